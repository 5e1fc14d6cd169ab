// The command line's reading on any arguments and environment: the input's pieces between NUL
// bytes are the arguments, and a piece that starts with byte 1 is an environment entry (the
// rest of it, NAME=value). Whatever they hold, the parse ends in one action; a refusal says
// why in one line; a run has at most three answers, each one of the arguments.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> arguments = {"longdiv"}, environment;
    std::string piece;
    auto take = [&] {
        if (!piece.empty() && piece[0] == 1)
            environment.push_back(piece.substr(1));
        else
            arguments.push_back(piece);
        piece.clear();
    };
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            take();
        else
            piece += static_cast<char>(data[i]);
    }
    if (size > 0) take();
    std::vector<char*> argv, envp;
    for (std::string& each : arguments)
        argv.push_back(each.data());
    argv.push_back(nullptr);
    for (std::string& each : environment)
        envp.push_back(each.data());
    envp.push_back(nullptr);

    const int argc = static_cast<int>(arguments.size());
    ParsedCommandLine parsed = parseCommandLine(argc, argv.data(), envp.data());
    switch (parsed.action) {
        case CommandLineAction::refuse:
            if (parsed.refusal.empty() || parsed.refusal.find('\n') != std::string::npos)
                std::abort();
            break;
        case CommandLineAction::cycle:  // --cycle TOP BOTTOM [PLACES]
            if (parsed.answerCount < 2) std::abort();
            [[fallthrough]];
        case CommandLineAction::run:
            if (parsed.answerCount < 0 || parsed.answerCount > 3) std::abort();
            for (int i = 0; i < parsed.answerCount; ++i) {
                bool found = false;
                for (int j = 1; j < argc; ++j)
                    found = found || parsed.answers[i] == argv[j];
                if (!found) std::abort();
            }
            break;
        case CommandLineAction::help:
        case CommandLineAction::version:
            break;
        default:
            std::abort();
    }
    return 0;
}
