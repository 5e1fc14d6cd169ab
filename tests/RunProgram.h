// Starts the tests' child processes, all through spawnProcess, and runs the built longdiv as a
// user would: in a directory of its own, keys on standard input, no display unless asked;
// collects the exit status, standard output and error, and answer.txt.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace testrun {

// A line of answer.txt that holds the clock: the same in two runs by its form only.
inline const std::regex clockLine(
    R"re("Time (Started|Finished): \d\d-\d\d-\d{4} \d\d:\d\d:\d\d")re");

struct RunResult {
    int exitStatus = -1;  // the status, or 128 + signal when killed; -1 when it had to be stopped
    std::string standardError;
    std::string standardOutput;
    bool timedOut = false;
    double secondsAfterSignal = -1;  // from the signal to the end, when one was sent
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
    bool appendOutput = false;             // ... or appended to (O_APPEND, as >> opens it)
    int outputDescriptor = -1;             // ... or this descriptor of the test's, as it stands
    std::string errors = "/dev/null";      // standard error, likewise
    // Non-empty: the child leads a session of its own with this terminal as its controlling
    // terminal, standard input and standard output.
    std::string terminal;
    long fileSizeLimit = 0;  // RLIMIT_FSIZE in bytes, 0 for none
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

// True for a program of the cross build's target, an ELF file for 64-bit ARM (machine B7h).
inline bool isTargetProgram(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char header[20] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    const unsigned char elf[4] = {0x7F, 'E', 'L', 'F'};
    return in && std::memcmp(header, elf, sizeof elf) == 0 && header[18] == 0xB7 && header[19] == 0;
}

// The command as it is started: in a cross build a program of the target (the built longdiv,
// an installed copy) runs in the emulator that runs the tests, put in front of it wherever it
// stands (after a prefix such as setpriv).
inline std::vector<std::string> emulatedCommand(std::vector<std::string> command) {
#ifdef LONGDIV_TEST_EMULATOR
    for (size_t at = 0; at < command.size(); ++at) {
        if (command[at].find('/') == std::string::npos || !isTargetProgram(command[at])) continue;
        std::vector<std::string> emulator;
        std::string words = LONGDIV_TEST_EMULATOR;  // its words joined by '|'
        for (size_t start = 0; start <= words.size();) {
            size_t end = std::min(words.find('|', start), words.size());
            emulator.push_back(words.substr(start, end - start));
            start = end + 1;
        }
        command.insert(command.begin() + static_cast<std::ptrdiff_t>(at), emulator.begin(),
                       emulator.end());
        break;
    }
#endif
    return command;
}

// Starts the child and returns its process id, or -1 when it cannot enter the directory, open
// its streams or start the program. posix_spawn, not fork: no copy of the tests' process (with
// the state of its threads) is made for a child that only starts another program.
inline pid_t spawnProcess(const Spawn& asked) {
    Spawn spawn = asked;
    spawn.command = emulatedCommand(asked.command);
    std::string program = programPath(spawn);
    std::vector<std::string> args = spawn.command, env = spawn.environment;
    std::vector<char*> argv, envp;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    if (!spawn.directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, spawn.directory.c_str());
    if (spawn.terminal.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, spawn.input.c_str(), O_RDONLY, 0);
        if (spawn.outputDescriptor >= 0)
            posix_spawn_file_actions_adddup2(&actions, spawn.outputDescriptor, STDOUT_FILENO);
        else
            posix_spawn_file_actions_addopen(
                &actions, STDOUT_FILENO, spawn.output.c_str(),
                O_WRONLY | O_CREAT | (spawn.appendOutput ? O_APPEND : O_TRUNC), 0666);
    } else {
        // A session of its own first, so that opening the terminal makes it the controlling one.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, spawn.terminal.c_str(), O_RDWR, 0);
        posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, spawn.errors.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0666);
    // posix_spawn has no limits of its own: the child takes the file size limit from this
    // process, whose soft limit is set for the moment of the start (nothing here writes
    // meanwhile) and given back; the hard one stays, as it could not be raised again.
    rlimit previous = {};
    const bool limited = spawn.fileSizeLimit > 0;
    if (limited) {
        if (getrlimit(RLIMIT_FSIZE, &previous) != 0) return -1;
        const rlimit limit = {static_cast<rlim_t>(spawn.fileSizeLimit), previous.rlim_max};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return -1;
    }
    pid_t child = -1;
    if (posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), envp.data()) != 0)
        child = -1;
    if (limited) setrlimit(RLIMIT_FSIZE, &previous);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return child;
}

// Waits for a child, killing it when the time is up; the exit status, 128 + signal, or -1.
inline int waitForChild(pid_t child, double seconds) {
    if (child <= 0) return -1;  // no process started: never wait for or kill "any" (-1)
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
    int signalAfterMilliseconds = 0;  // or, when not 0, this long after the start
    long fileSizeLimit = 0;           // RLIMIT_FSIZE of the run in bytes, 0 for none
    std::string inputPath;            // standard input from this file instead (/dev/zero)
    std::string outputPath;           // standard output appended to this file, which stays
    int outputDescriptor = -1;        // or standard output this descriptor of the test's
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
    // The defaults where the run names none of its own (one entry a name: an emulator may keep
    // the last of two where the program reads the first).
    Spawn spawn;
    spawn.environment = options.environment;
    for (std::string entry : {"PATH=/usr/bin:/bin", "LONGDIV_DISPLAY=none", "TZ=UTC"}) {
        const std::string name = entry.substr(0, entry.find('=') + 1);
        if (std::none_of(options.environment.begin(), options.environment.end(),
                         [&](const std::string& own) { return own.rfind(name, 0) == 0; }))
            spawn.environment.push_back(entry);
    }
    spawn.command = options.prefix;
    spawn.command.push_back(options.program);
    spawn.command.insert(spawn.command.end(), options.arguments.begin(), options.arguments.end());
    spawn.directory = directory;
    spawn.input = options.inputPath.empty() ? inputPath : options.inputPath;
    spawn.output = options.outputPath.empty() ? outputPath : options.outputPath;
    spawn.appendOutput = !options.outputPath.empty();
    spawn.outputDescriptor = options.outputDescriptor;
    spawn.errors = errorPath;
    spawn.fileSizeLimit = options.fileSizeLimit;
    pid_t child = spawnProcess(spawn);
    RunResult result;
    if (child < 0) {  // never a wait or a signal for pid -1, which would mean every process
        ADD_FAILURE() << "cannot start " << LONGDIV_BINARY;
        unlink(inputPath.c_str());
        unlink(errorPath.c_str());
        return result;
    }
    int status = 0;
    auto start = std::chrono::steady_clock::now();
    auto deadline = start + std::chrono::seconds(options.timeoutSeconds);
    bool signalled = options.signalNumber == 0;
    auto signalTime = start;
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
            signalTime = std::chrono::steady_clock::now();
        }
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            if (options.signalNumber != 0 && signalled)
                result.secondsAfterSignal =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - signalTime)
                        .count();
            break;
        }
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
