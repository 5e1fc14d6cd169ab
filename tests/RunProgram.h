// Starts the tests' child processes, all through spawnProcess, and runs the built longdiv as a
// user would: in a directory of its own, keys on standard input, no display unless asked;
// collects the exit status, standard output and error, and answer.txt.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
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
    std::string standardOutput;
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

// One child process: the command, its whole environment, where it runs and where its standard
// streams go.
struct Spawn {
    std::vector<std::string> command;      // a path, or a name looked up in the PATH given
    std::vector<std::string> environment;  // NAME=value, the child's whole environment
    std::string directory;                 // where it runs; empty: where the test runs
    std::string input = "/dev/null";       // standard input, read from this file
    std::string output = "/dev/null";      // standard output, into this file (made or emptied)
    std::string errors = "/dev/null";      // standard error, likewise
    // Non-empty: the child leads a session of its own with this terminal as its controlling
    // terminal, standard input and standard output.
    std::string terminal;
};

// The program a command names: as given with a slash, else the first match in the PATH entry
// of the environment (/usr/bin:/bin without one).
inline std::string programPath(const Spawn& spawn) {
    const std::string& name = spawn.command.at(0);
    if (name.find('/') != std::string::npos) return name;
    std::string path = "/usr/bin:/bin";
    for (const std::string& entry : spawn.environment)
        if (entry.rfind("PATH=", 0) == 0) path = entry.substr(5);
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        std::string candidate = path.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return name;
}

// Starts the child and returns its process id, or -1. It ends with status 120 when it cannot
// enter the directory, 121 when it cannot open its streams and 122 when the program does not
// start. Everything is made before the fork: the child only sets up and starts.
inline pid_t spawnProcess(const Spawn& spawn) {
    std::string program = programPath(spawn);
    std::vector<std::string> args = spawn.command, env = spawn.environment;
    std::vector<char*> argv, envp;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t child = fork();
    if (child != 0) return child;
    if (!spawn.directory.empty() && chdir(spawn.directory.c_str()) != 0) _exit(120);
    int in = -1, out = -1;
    if (spawn.terminal.empty()) {
        in = open(spawn.input.c_str(), O_RDONLY);
        out = open(spawn.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    } else {
        setsid();
        in = out = open(spawn.terminal.c_str(), O_RDWR);
    }
    int err = open(spawn.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (in < 0 || out < 0 || err < 0) _exit(121);
    // Above the standard descriptors first (the test's own may be closed), so that no dup2
    // below overwrites one still to be moved.
    in = fcntl(in, F_DUPFD, 3);
    out = fcntl(out, F_DUPFD, 3);
    err = fcntl(err, F_DUPFD, 3);
    if (in < 0 || out < 0 || err < 0) _exit(121);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(122);
}

// Waits for a child, killing it when the time is up; the exit status, 128 + signal, or -1.
inline int waitForChild(pid_t child, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    for (;;) {
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (done < 0) return -1;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Runs a command to its end (at most seconds) with its standard output in a file, which
// outlives any process the command leaves behind holding it; the status as waitForChild's, and
// the output when asked for.
inline int runCommand(Spawn spawn, double seconds, std::string* output = nullptr) {
    char outputPattern[] = "/tmp/longdiv-output-XXXXXX";
    int made = mkstemp(outputPattern);
    if (made < 0) return -1;
    close(made);
    spawn.output = outputPattern;
    pid_t child = spawnProcess(spawn);
    int status = child > 0 ? waitForChild(child, seconds) : -1;
    if (output != nullptr) *output = readFile(outputPattern);
    unlink(outputPattern);
    return status;
}

struct RunOptions {
    std::vector<std::string> environment;  // NAME=value entries added to a minimal environment
    std::vector<std::string> prefix;       // a command to run longdiv under (setpriv ...)
    std::vector<std::string> arguments;    // longdiv's own arguments
    std::string program = LONGDIV_BINARY;  // the longdiv to run (an installed one)
    int timeoutSeconds = 60;
    int signalNumber = 0;  // sent once, when answer.txt has grown to signalAfterFileBytes
    long signalAfterFileBytes = 0;
};

// Runs longdiv in directory with input as its standard input (a file, so it ends).
inline RunResult runLongdiv(const std::string& directory, const std::string& input,
                            const RunOptions& options = {}) {
    // The keys and the report live outside the run's directory, which may be full or removed.
    char inputPattern[] = "/tmp/longdiv-keys-XXXXXX";
    char errorPattern[] = "/tmp/longdiv-stderr-XXXXXX";
    char outputPattern[] = "/tmp/longdiv-stdout-XXXXXX";
    close(mkstemp(inputPattern));
    close(mkstemp(errorPattern));
    close(mkstemp(outputPattern));
    std::string inputPath = inputPattern, errorPath = errorPattern, outputPath = outputPattern;
    writeFile(inputPath, input);
    // The run's own entries first: the first of two entries with one name is the one read.
    Spawn spawn;
    spawn.environment = options.environment;
    for (const char* entry : {"PATH=/usr/bin:/bin", "LONGDIV_DISPLAY=none", "TZ=UTC"})
        spawn.environment.push_back(entry);
    spawn.command = options.prefix;
    spawn.command.push_back(options.program);
    spawn.command.insert(spawn.command.end(), options.arguments.begin(), options.arguments.end());
    spawn.directory = directory;
    spawn.input = inputPath;
    spawn.output = outputPath;
    spawn.errors = errorPath;
    pid_t child = spawnProcess(spawn);
    RunResult result;
    int status = 0;
    auto start = std::chrono::steady_clock::now();
    auto deadline = start + std::chrono::seconds(options.timeoutSeconds);
    bool signalled = options.signalNumber == 0;
    for (;;) {
        struct stat results;
        if (!signalled && stat((directory + "/answer.txt").c_str(), &results) == 0 &&
            results.st_size >= options.signalAfterFileBytes) {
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
    result.standardOutput = readFile(outputPath);
    unlink(inputPath.c_str());
    unlink(errorPath.c_str());
    unlink(outputPath.c_str());
    return result;
}

// Installs the build as a user does, cmake --install into the prefix; true when it worked.
inline bool installBuild(const std::string& prefix) {
    std::string binary = LONGDIV_BINARY;
    Spawn install;
    install.command = {"cmake", "--install", binary.substr(0, binary.rfind('/')), "--prefix",
                       prefix};
    install.environment = {"PATH=/usr/bin:/bin"};
    return runCommand(install, 120) == 0;
}

}  // namespace testrun
