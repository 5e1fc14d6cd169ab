// The command line's reading on any arguments (the input's pieces between NUL bytes): it
// returns, or ends the process with status 0 (--help, --version), 1 (those could not be
// written) or 2 (a refusal), never anything else and never a fault. The ends are caught here:
// the harness is linked with --wrap=exit, and an exit inside the reading comes back as a throw.
#include <getopt.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/CommandLine.h"

extern "C" [[noreturn]] void __real_exit(int status);

namespace {

bool reading = false;

struct Ended {
    int status;
};

}  // namespace

extern "C" [[noreturn]] void __wrap_exit(int status) {
    if (!reading) __real_exit(status);
    reading = false;
    throw Ended{status};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> pieces = {"longdiv"};
    std::string piece;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            pieces.push_back(piece);
            piece.clear();
        } else {
            piece += static_cast<char>(data[i]);
        }
    }
    if (size > 0) pieces.push_back(piece);
    std::vector<char*> argv;
    for (std::string& each : pieces)
        argv.push_back(each.data());
    argv.push_back(nullptr);
    unsetenv("LONGDIV_WAIT");
    optind = 0;  // getopt's whole state anew, should the reading use it
    reading = true;
    try {
        readCommandLine(static_cast<int>(pieces.size()), argv.data());
    } catch (const Ended& end) {
        if (end.status < 0 || end.status > 2) std::abort();
    }
    reading = false;
    return 0;
}
