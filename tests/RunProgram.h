// Runs the built longdiv as a user would: in a directory of its own, keys on standard input,
// no display unless asked; collects the exit status, standard error and answer.txt.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace testrun {

struct RunResult {
    int exitStatus = -1;  // the status, or 128 + signal when killed; -1 when it had to be stopped
    std::string standardError;
    bool timedOut = false;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines of answer.txt without their CR LF; a file that does not end with CR LF fails the
// test, and its unfinished last line is left out.
inline std::vector<std::string> fileLines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "answer.txt does not end with CR LF";
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline bool fileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// A fresh directory under /tmp, removed by the destructor.
struct TempDirectory {
    std::string path;
    TempDirectory() {
        char pattern[] = "/tmp/longdiv-test-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempDirectory() {
        std::string command = "umount -q '" + path + "' 2>/dev/null; rm -rf '" + path + "'";
        int ignored = std::system(command.c_str());
        (void)ignored;
    }
    std::string file(const std::string& name) const { return path + "/" + name; }
};

struct RunOptions {
    std::vector<std::string> environment;  // NAME=value entries added to a minimal environment
    std::vector<std::string> prefix;       // a command to run longdiv under (setpriv ...)
    int timeoutSeconds = 60;
    int signalNumber = 0;  // sent once, when answer.txt has grown to signalAfterFileBytes
    long signalAfterFileBytes = 0;
    int signalAfterMilliseconds = 0;  // or, when not 0, this long after the start
    long fileSizeLimit = 0;           // RLIMIT_FSIZE of the run in bytes, 0 for none
};

// Runs longdiv in directory with input as its standard input (a file, so it ends).
inline RunResult runLongdiv(const std::string& directory, const std::string& input,
                            const RunOptions& options = {}) {
    // The keys and the report live outside the run's directory, which may be full or removed.
    char inputPattern[] = "/tmp/longdiv-keys-XXXXXX";
    char errorPattern[] = "/tmp/longdiv-stderr-XXXXXX";
    close(mkstemp(inputPattern));
    close(mkstemp(errorPattern));
    std::string inputPath = inputPattern, errorPath = errorPattern;
    writeFile(inputPath, input);
    pid_t child = fork();
    if (child == 0) {
        if (chdir(directory.c_str()) != 0) _exit(120);
        int in = open(inputPath.c_str(), O_RDONLY);
        int err = open(errorPath.c_str(), O_WRONLY | O_TRUNC);
        int out = open("/dev/null", O_WRONLY);
        if (in < 0 || err < 0 || out < 0) _exit(121);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (options.fileSizeLimit > 0) {
            rlimit limit = {static_cast<rlim_t>(options.fileSizeLimit),
                            static_cast<rlim_t>(options.fileSizeLimit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(123);
        }
        // The run's own entries first: the first of two entries with one name is the one read.
        std::vector<std::string> env = options.environment;
        for (const char* entry : {"PATH=/usr/bin:/bin", "LONGDIV_DISPLAY=none", "TZ=UTC"})
            env.push_back(entry);
        std::vector<char*> envp;
        for (std::string& entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::vector<std::string> argv = options.prefix;
        argv.push_back(LONGDIV_BINARY);
        std::vector<char*> args;
        for (std::string& arg : argv)
            args.push_back(arg.data());
        args.push_back(nullptr);
        execve(args[0], args.data(), envp.data());
        _exit(122);
    }
    RunResult result;
    int status = 0;
    auto start = std::chrono::steady_clock::now();
    auto deadline = start + std::chrono::seconds(options.timeoutSeconds);
    bool signalled = options.signalNumber == 0;
    for (;;) {
        struct stat results;
        bool due = options.signalAfterMilliseconds > 0
                       ? std::chrono::steady_clock::now() - start >=
                             std::chrono::milliseconds(options.signalAfterMilliseconds)
                       : stat((directory + "/answer.txt").c_str(), &results) == 0 &&
                             results.st_size >= options.signalAfterFileBytes;
        if (!signalled && due) {
            kill(child, options.signalNumber);
            signalled = true;
        }
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            result.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!result.timedOut)
        result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.standardError = readFile(errorPath);
    unlink(inputPath.c_str());
    unlink(errorPath.c_str());
    return result;
}

}  // namespace testrun
