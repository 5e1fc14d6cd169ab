// Whole runs in the conditions that used to hold a run or spoil its file: two runs on one
// results file, keys that never end a line, a pictures path with no room for a picture's name,
// pictures that cannot be saved, settings that are not valid, and escape sequences that the
// input's buffer cuts in two.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "division/ResultsFile.h"
#include "tests/RunProgram.h"

namespace {

using testrun::fileExists;
using testrun::fileLines;
using testrun::readFile;
using testrun::runLongdiv;
using testrun::RunOptions;
using testrun::RunResult;
using testrun::TempDirectory;

using testrun::clockLine;

// The lines of a file with its two clock lines as their form alone, to compare two runs' files.
std::vector<std::string> linesWithoutTime(const std::string& bytes) {
    std::vector<std::string> lines = fileLines(bytes);
    for (std::string& line : lines)
        if (std::regex_match(line, clockLine)) line = line.substr(0, line.find(':')) + "\"";
    return lines;
}

// The file of a clean run of 22 / 7 to 5 places.
std::vector<std::string> cleanTwentyTwoSevenths() {
    TempDirectory directory;
    RunResult clean = runLongdiv(directory.path, "22\n7\n5\n");
    EXPECT_EQ(clean.exitStatus, 0) << clean.standardError;
    return linesWithoutTime(readFile(directory.file("answer.txt")));
}

// A directory name of exactly `length` bytes under base, made of components of 200 bytes (a
// component may have 255); it is not made.
std::string pathOfLength(const std::string& base, size_t length) {
    std::string path = base;
    while (path.size() + 1 + 200 < length)
        path += "/" + std::string(200, 'd');
    path += "/" + std::string(length - path.size() - 1, 'e');
    return path;
}

// Each case used to hang for ever, or to be silent about what it did not take. The runs that
// end by a signal must end promptly: the limit stands for "at once" (the runs take a few
// milliseconds) against "never", with room for a loaded machine and the sanitizers.
TEST(HostileRunsTest, NothingHoldsARunOrGoesUnsaid) {
    TempDirectory base;
    const std::string longPictures = pathOfLength(base.path, 4094);
    const std::string pictureTooLong = "longdiv: cannot save the picture screen-0001.png in " +
                                       longPictures +
                                       ": the name is longer than the 4095 bytes a path may "
                                       "have\n";
    const std::string scaleNotTaken =
        " is not a whole number from 1 to 16: the window takes the largest scale that fits the "
        "screen\n";
    struct Case {
        const char* what;
        std::string keys;
        std::string inputPath;  // instead of the keys
        std::vector<std::string> environment;
        int signalNumber;
        int exitStatus;
        std::string standardError;
        bool resultsToNull = false;  // answer.txt a link to /dev/null: a long run fills no disk
    } cases[] = {
        {"keys that never end a line (/dev/zero), then SIGTERM",
         "",
         "/dev/zero",
         {},
         SIGTERM,
         143,
         ""},
        {"keys that never end a line (/dev/zero), then SIGINT",
         "",
         "/dev/zero",
         {},
         SIGINT,
         130,
         ""},
        {"a pictures path with no room for a name",
         "22\n7\n5\n",
         "",
         {"LONGDIV_PICTURES=" + longPictures},
         0,
         0,
         pictureTooLong},
        {"a pictures path with no room for a name, then SIGTERM",
         "1\n7\n1E12\n",
         "",
         {"LONGDIV_PICTURES=" + longPictures},
         SIGTERM,
         143,
         pictureTooLong,
         true},
        {"LONGDIV_SCALE=-5",
         "22\n7\n5\n",
         "",
         {"LONGDIV_SCALE=-5"},
         0,
         0,
         "longdiv: LONGDIV_SCALE='-5'" + scaleNotTaken},
        {"LONGDIV_SCALE=zz",
         "22\n7\n5\n",
         "",
         {"LONGDIV_SCALE=zz"},
         0,
         0,
         "longdiv: LONGDIV_SCALE='zz'" + scaleNotTaken},
        {"LONGDIV_SCALE huge",
         "22\n7\n5\n",
         "",
         {"LONGDIV_SCALE=99999999999999999999"},
         0,
         0,
         "longdiv: LONGDIV_SCALE='99999999999999999999'" + scaleNotTaken},
        {"CGASNOWCHK=maybe",
         "22\n7\n5\n",
         "",
         {"CGASNOWCHK=maybe"},
         0,
         0,
         "longdiv: CGASNOWCHK=maybe is neither yes (Y, T) nor no (N, F): it is taken as not "
         "set\n"},
    };
    const std::vector<std::string> clean = cleanTwentyTwoSevenths();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDirectory directory;
        if (c.resultsToNull) {
            ASSERT_EQ(symlink("/dev/null", directory.file("answer.txt").c_str()), 0);
        }
        RunOptions options;
        options.environment = c.environment;
        options.inputPath = c.inputPath;
        options.signalNumber = c.signalNumber;
        options.signalAfterMilliseconds = 1000;
        options.timeoutSeconds = 20;
        RunResult result = runLongdiv(directory.path, c.keys, options);
        EXPECT_FALSE(result.timedOut);
        if (result.timedOut) continue;
        EXPECT_EQ(result.exitStatus, c.exitStatus) << result.standardError;
        EXPECT_EQ(result.standardError, c.standardError);
        if (c.signalNumber != 0) {
            EXPECT_LT(result.secondsAfterSignal, 3.0);
        }
        if (c.keys == "22\n7\n5\n") {
            EXPECT_EQ(linesWithoutTime(readFile(directory.file("answer.txt"))), clean);
        }
    }
}

// A picture that cannot be saved is said once, however many waits follow, and the run goes on
// to its normal end. Permissions stop nothing for root, so the run is the user nobody's then.
TEST(HostileRunsTest, PictureThatCannotBeSavedIsSaidOnce) {
    RunOptions options;
    TempDirectory directory;
    const std::string pictures = directory.file("pictures");
    ASSERT_EQ(mkdir(pictures.c_str(), 0555), 0);
    if (geteuid() == 0) {
        if (!fileExists("/usr/bin/setpriv")) GTEST_SKIP() << "needs setpriv to drop root";
        options.prefix = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        ASSERT_EQ(chown(directory.path.c_str(), 65534, 65534), 0);
    }
    chmod(directory.path.c_str(), 0755);
    options.environment = {"LONGDIV_PICTURES=" + pictures};
    // Two full pages and the final wait: three pictures asked for.
    RunResult result = runLongdiv(directory.path, "1\n7\n300000\n", options);
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_EQ(result.standardError, "longdiv: cannot save the picture " + pictures +
                                        "/screen-0001.png: Permission denied\n");
    std::vector<std::string> lines = fileLines(readFile(directory.file("answer.txt")));
    ASSERT_EQ(lines.size(), 7u + 1200u);
    EXPECT_TRUE(std::regex_match(lines.back(), clockLine));
}

// One run per results file: a second run on the file of a run that is still going is refused
// at once with 70, naming the first run's process, and the first run's file is as a clean
// run's. The first run is held at its final wait, by keys that come only when the test says.
// A stream (here /dev/null) is not locked: two runs may write into it at once.
TEST(HostileRunsTest, SecondRunOnTheSameFileIsRefused) {
    const std::vector<std::string> clean = cleanTwentyTwoSevenths();
    for (bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "answer.txt a link to /dev/null" : "answer.txt a file");
        TempDirectory directory, keys;
        if (stream) {
            ASSERT_EQ(symlink("/dev/null", directory.file("answer.txt").c_str()), 0);
        }
        const std::string fifo = keys.file("keys");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // Opened for reading and writing, so that the child's open of it does not wait.
        int keysHeld = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(keysHeld, 0);
        testrun::Spawn first;
        first.command = {LONGDIV_BINARY, "22", "7", "5"};
        first.environment = {"PATH=/usr/bin:/bin", "LONGDIV_DISPLAY=none", "TZ=UTC"};
        first.directory = directory.path;
        first.input = fifo;
        const pid_t firstRun = testrun::spawnProcess(first);
        ASSERT_GT(firstRun, 0);

        // At the final wait every line but the last is written.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!stream && fileLines(readFile(directory.file("answer.txt"))).size() < 7 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (stream) std::this_thread::sleep_for(std::chrono::milliseconds(300));

        RunOptions second;
        second.arguments = {"22", "7", "5"};
        second.timeoutSeconds = 10;
        RunResult refused = runLongdiv(directory.path, "", second);
        if (stream) {
            EXPECT_EQ(refused.exitStatus, 0) << refused.standardError;
        } else {
            EXPECT_EQ(refused.exitStatus, 70);
            EXPECT_TRUE(std::regex_match(
                refused.standardError,
                std::regex("Error 70 at pgm-ctr: \\d+\nlongdiv: answer\\.txt is in use by "
                           "another longdiv run \\(process " +
                           std::to_string(firstRun) + "\\)\n")))
                << refused.standardError;
            std::vector<std::string> held =
                linesWithoutTime(readFile(directory.file("answer.txt")));
            EXPECT_EQ(held, std::vector<std::string>(clean.begin(), clean.begin() + 7));
        }

        ASSERT_EQ(write(keysHeld, "\n", 1), 1);
        close(keysHeld);
        EXPECT_EQ(testrun::waitForChild(firstRun, 20), 0);
        if (!stream) {
            EXPECT_EQ(linesWithoutTime(readFile(directory.file("answer.txt"))), clean);
            // The lock goes with its run.
            RunResult after = runLongdiv(directory.path, "22\n7\n5\n");
            EXPECT_EQ(after.exitStatus, 0) << after.standardError;
        }
    }
}

// Standard input is read 4096 bytes at a time. A sequence that the end of the buffer cuts in
// two reads as the same key as anywhere else: every sequence with its ESC (or CR) at every
// offset around that end gives the file it gives at the start of the input. The bytes before
// it are Backspaces on an empty line, which change nothing; the "1" before the sequence shows
// what the key did to the line (Left erases it, the other keys add a NUL after it, Esc would
// erase it and type the rest of the sequence).
TEST(HostileRunsTest, EscapeSequencesReadTheSameAcrossTheInputBuffer) {
    const char* sequences[] = {"\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D", "\x1bOP",
                               "\x1bOQ", "\x1bOR", "\x1bOS", "\r\n"};
    for (const char* sequence : sequences) {
        const std::string tail = std::string("1") + sequence + "5\n7\n3\n";
        TempDirectory reference;
        RunResult first = runLongdiv(reference.path, tail);
        ASSERT_EQ(first.exitStatus, 0) << first.standardError;
        const std::vector<std::string> expected =
            linesWithoutTime(readFile(reference.file("answer.txt")));
        for (size_t offset = 4090; offset <= 4100; ++offset) {
            SCOPED_TRACE(testing::PrintToString(std::string(sequence)) + " at byte " +
                         std::to_string(offset));
            TempDirectory directory;
            RunResult result = runLongdiv(directory.path, std::string(offset - 1, '\b') + tail);
            EXPECT_EQ(result.exitStatus, 0) << result.standardError;
            EXPECT_EQ(linesWithoutTime(readFile(directory.file("answer.txt"))), expected);
        }
    }
}

}  // namespace

namespace {

// ---- A failure cuts only the run's own bytes ----

std::string keepLines(size_t bytes) {
    std::string lines;
    while (lines.size() < bytes)
        lines += "keep\n";
    return lines;
}

// Whether bytes are whole lines of a run, the first its start line.
void expectWholeLinesOfARun(const std::string& bytes) {
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.rfind("\"Time Started: ", 0), 0u) << bytes.substr(0, 40);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    EXPECT_EQ(bytes.find('\0'), std::string::npos);
}

// Standard output a regular file that holds a user's lines, appended to (>>) or taken where a
// descriptor stands within it, and a write that fails (a file-size limit, a full disk): the
// run's error, every byte that was there before the run, and after them whole lines of the run
// (or the plain digits, every one stored). The run cuts back only what it wrote itself, and only
// where the file ends with its writes.
TEST(HostileRunsTest, FailureCutsOnlyTheRunsOwnBytes) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        size_t held;     // bytes of the user's lines in the file before the run
        off_t takenAt;   // standard output taken here (a shared descriptor); -1: appended
        long sizeLimit;  // RLIMIT_FSIZE; 0: a full disk of fullDisk bytes
        bool runLines;   // the run's whole lines follow what the file held
    } cases[] = {
        {"-o -, appended, a file-size limit",
         {"-o", "-", "--no-wait", "1", "7", "500000"},
         200000,
         -1,
         400000,
         true},
        {"--digits, appended, a file-size limit",
         {"--digits", "-o", "/dev/null", "--no-wait", "1", "7", "500000"},
         200000,
         -1,
         400000,
         false},
        {"-o -, appended, a full disk",
         {"-o", "-", "--no-wait", "1", "7", "1000000"},
         500000,
         -1,
         0,
         true},
        {"--digits, appended, a full disk",
         {"--digits", "-o", "/dev/null", "--no-wait", "1", "7", "1000000"},
         500000,
         -1,
         0,
         false},
        {"-o -, taken mid-file, the run passing the file's end",
         {"-o", "-", "--no-wait", "1", "7", "500000"},
         200000,
         100000,
         400000,
         true},
        {"-o -, taken mid-file, the limit before the file's end",
         {"-o", "-", "--no-wait", "1", "7", "500000"},
         2000000,
         100000,
         150000,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDirectory directory;
        if (c.sizeLimit == 0 &&
            mount("tmpfs", directory.path.c_str(), "tmpfs", 0, "size=1m") != 0) {
            std::printf("[  SKIPPED ] %s: cannot mount a tmpfs here (needs root)\n", c.what);
            continue;
        }
        const std::string log = directory.file("log");
        const std::string before = keepLines(c.held);
        testrun::writeFile(log, before);
        RunOptions options;
        options.arguments = c.arguments;
        options.fileSizeLimit = c.sizeLimit;
        int taken = -1;
        if (c.takenAt < 0) {
            options.outputPath = log;
        } else {
            taken = open(log.c_str(), O_WRONLY | O_CLOEXEC);
            ASSERT_EQ(lseek(taken, c.takenAt, SEEK_SET), c.takenAt);
            options.outputDescriptor = taken;
        }
        RunResult result = runLongdiv(directory.path, "", options);
        if (taken >= 0) close(taken);
        EXPECT_EQ(result.exitStatus, 61) << result.standardError;
        const std::string after = readFile(log);
        const size_t start = c.takenAt < 0 ? c.held : static_cast<size_t>(c.takenAt);
        if (after.size() < start || after.compare(0, start, before, 0, start) != 0) {
            ADD_FAILURE() << "the bytes before the run are not all there: " << after.size();
            continue;
        }
        if (c.takenAt < 0 && !c.runLines) {
            // The plain digits: every digit stored stays, after what the file held.
            const std::string digits = after.substr(start);
            EXPECT_TRUE(digits.size() > 2 && digits.rfind("0.", 0) == 0 &&
                        digits.find_first_not_of("0123456789", 2) == std::string::npos)
                << digits.substr(0, 40);
        }
        if (c.runLines) expectWholeLinesOfARun(after.substr(start));
        if (c.takenAt >= 0 && !c.runLines) {
            // The run's last line stops at the limit, over the user's lines; those after it stay.
            ASSERT_EQ(after.size(), before.size());
            EXPECT_TRUE(after.compare(c.sizeLimit, std::string::npos, before, c.sizeLimit) == 0);
        }
    }
}

// A results name that stands for standard output (a link to /dev/stdout) is written as standard
// output is: appended to a log, nothing of the log is lost; on a socket, written as -o - writes
// there.
TEST(HostileRunsTest, ResultsNameForStandardOutputIsStandardOutput) {
    const std::vector<std::string> clean = cleanTwentyTwoSevenths();
    {
        SCOPED_TRACE("appended to a log");
        TempDirectory directory;
        ASSERT_EQ(symlink("/dev/stdout", directory.file("answer.txt").c_str()), 0);
        const std::string log = directory.file("log.txt");
        testrun::writeFile(log, "keep\n");
        RunOptions options;
        options.outputPath = log;
        RunResult result = runLongdiv(directory.path, "22\n7\n5\n", options);
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
        const std::string bytes = readFile(log);
        ASSERT_EQ(bytes.rfind("keep\n", 0), 0u) << bytes;
        EXPECT_EQ(linesWithoutTime(bytes.substr(5)), clean);
    }
    {
        SCOPED_TRACE("a socket");
        TempDirectory directory;
        ASSERT_EQ(symlink("/dev/stdout", directory.file("answer.txt").c_str()), 0);
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        RunOptions options;
        options.outputDescriptor = pair[1];
        RunResult result = runLongdiv(directory.path, "22\n7\n5\n", options);
        close(pair[1]);
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
        std::string bytes;
        char piece[4096];
        for (ssize_t got; (got = read(pair[0], piece, sizeof piece)) > 0;)
            bytes.append(piece, static_cast<size_t>(got));
        close(pair[0]);
        EXPECT_EQ(linesWithoutTime(bytes), clean);
    }
}

// ---- What is read back is checked ----

// Another process truncates answer.txt (as logrotate's copytruncate does) or changes a digit in
// place while 2 / 0.7 runs to 2 x 10^7 places: its copy of the period (from place 6.5 million
// on, from the history read back from places 1.57 to 6.3 million) finds the bytes read back are
// not those it wrote, and computes the digits instead: the file is the one the run computing
// every digit gives, with the other process's change and nothing more (after a truncation the
// host fills the cut part with NUL bytes as the run writes on). The run is held at its page
// wait at place 2,624,751 (5.2 MB into the file) while the file is changed.
TEST(HostileRunsTest, FileChangedUnderTheRunGivesTheComputedDigits) {
    const std::string keys = "2\n.7\n20000000\n";
    TempDirectory referenceDirectory;
    RunOptions computing;
    computing.environment = {"LONGDIV_DIGIT_CYCLE=off"};
    RunResult computed = runLongdiv(referenceDirectory.path, keys, computing);
    ASSERT_EQ(computed.exitStatus, 0) << computed.standardError;
    const std::string reference = readFile(referenceDirectory.file("answer.txt"));
    // The file at the wait after page 21: the header, then the digit lines up to that page.
    size_t headerEnd = 0;
    for (int line = 0; line < 6; ++line)
        headerEnd = reference.find("\r\n", headerEnd) + 2;
    const uint64_t placesAtWait = 124751 + 20 * 125000;
    const size_t sizeAtWait =
        headerEnd + DigitLineLayout::lineOffset(DigitLineLayout::lineOf(placesAtWait) + 1);
    ASSERT_EQ(reference.compare(sizeAtWait - 3, 3, "\"\r\n"), 0);

    for (bool truncated : {true, false}) {
        SCOPED_TRACE(truncated ? "truncated" : "a digit changed");
        TempDirectory directory, keysDirectory;
        const std::string fifo = keysDirectory.file("keys");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        int keysHeld = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(keysHeld, 0);
        testrun::Spawn run;
        run.command = {LONGDIV_BINARY};
        run.environment = {"PATH=/usr/bin:/bin", "LONGDIV_DISPLAY=none", "TZ=UTC"};
        run.directory = directory.path;
        run.input = fifo;
        const pid_t child = testrun::spawnProcess(run);
        ASSERT_GT(child, 0);
        // The keys, and the 20 pages before the wait.
        const std::string ahead = keys + std::string(20, '\n');
        ASSERT_EQ(write(keysHeld, ahead.data(), ahead.size()), static_cast<ssize_t>(ahead.size()));
        const std::string path = directory.file("answer.txt");
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        struct stat info = {};
        while ((stat(path.c_str(), &info) != 0 || static_cast<size_t>(info.st_size) < sizeAtWait) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(static_cast<size_t>(info.st_size), sizeAtWait);
        std::string expected = reference;
        if (truncated) {
            ASSERT_EQ(truncate(path.c_str(), 0), 0);
            expected.replace(0, sizeAtWait, sizeAtWait, '\0');
        } else {
            // Place 2,000,000's digit, one the copy reads back.
            const size_t at = headerEnd + DigitLineLayout::textOffset(2000000) + 1;
            const char changed = reference[at] == '9' ? '0' : static_cast<char>(reference[at] + 1);
            int handle = open(path.c_str(), O_WRONLY | O_CLOEXEC);
            ASSERT_EQ(pwrite(handle, &changed, 1, static_cast<off_t>(at)), 1);
            close(handle);
            expected[at] = changed;
        }
        const std::string rest(400, '\n');  // the other 140 pages and the final wait
        ASSERT_EQ(write(keysHeld, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
        EXPECT_EQ(testrun::waitForChild(child, 120), 0);
        close(keysHeld);
        const std::string bytes = readFile(path);
        ASSERT_EQ(bytes.size(), expected.size());
        // The start and finishing times are the runs' own.
        const size_t firstEnd = expected.find("\r\n") + 2;
        const size_t lastStart = expected.rfind("\"Time Finished");
        if (!truncated) {
            EXPECT_TRUE(std::regex_match(bytes.substr(0, firstEnd - 2), clockLine));
        }
        EXPECT_TRUE(bytes.compare(firstEnd, lastStart - firstEnd, expected, firstEnd,
                                  lastStart - firstEnd) == 0)
            << "the first difference at byte "
            << std::mismatch(bytes.begin() + firstEnd, bytes.end(), expected.begin() + firstEnd)
                       .first -
                   bytes.begin();
    }
}

}  // namespace

namespace {

// ---- The lock ----

// A first run of keys on answer.txt held at its final wait (its keys from a FIFO kept open),
// every line but the last written; release() lets it end.
struct HeldRun {
    TempDirectory keys;
    int keysHeld = -1;
    pid_t pid = -1;
    HeldRun(const std::string& directory, const std::string& typed, size_t linesBeforeWait) {
        const std::string fifo = keys.file("keys");
        EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        keysHeld = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        testrun::Spawn first;
        first.command = {LONGDIV_BINARY};
        first.environment = {"PATH=/usr/bin:/bin", "LONGDIV_DISPLAY=none", "TZ=UTC"};
        first.directory = directory;
        first.input = fifo;
        pid = testrun::spawnProcess(first);
        EXPECT_EQ(write(keysHeld, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Line ends counted, as the file may end in a line being written.
        auto lines = [&] {
            const std::string bytes = readFile(directory + "/answer.txt");
            return static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
        };
        while (lines() < linesBeforeWait && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    int release() {
        EXPECT_EQ(write(keysHeld, "\n", 1), 1);
        close(keysHeld);
        return testrun::waitForChild(pid, 60);
    }
};

// One run per file, whoever holds it and however the second run reaches it: a run whose digits
// were copied from the file read back holds its lock to its end, standard output appended to
// another run's file is refused like the file by name, and a holder that is not longdiv (a
// Python lockf) is named as a process only.
TEST(HostileRunsTest, LockHoldsForEveryWayToTheFile) {
    const std::string refusedWords = "Error 70 at pgm-ctr: \\d+\nlongdiv: %s is in use by %s\n";
    auto wordsOf = [&](const char* name, const std::string& holder) {
        char words[200];
        std::snprintf(words, sizeof words, refusedWords.c_str(), name, holder.c_str());
        return std::regex(words);
    };
    {
        SCOPED_TRACE("the digits copied from the file read back, then the final wait");
        TempDirectory directory;
        HeldRun first(directory.path, "2\n.7\n10000000\n" + std::string(80, '\n'), 40006);
        const std::string held = readFile(directory.file("answer.txt"));
        RunOptions second;
        second.arguments = {"22", "7", "5"};
        RunResult refused = runLongdiv(directory.path, "", second);
        EXPECT_EQ(refused.exitStatus, 70) << refused.standardError;
        EXPECT_TRUE(std::regex_match(
            refused.standardError, wordsOf("answer\\.txt", "another longdiv run \\(process " +
                                                               std::to_string(first.pid) + "\\)")))
            << refused.standardError;
        EXPECT_TRUE(readFile(directory.file("answer.txt")) == held) << "the first run's file";
        EXPECT_EQ(first.release(), 0);
    }
    {
        SCOPED_TRACE("-o -, standard output appended to another run's file");
        TempDirectory directory;
        HeldRun first(directory.path, "22\n7\n5\n", 7);
        const std::string held = readFile(directory.file("answer.txt"));
        RunOptions second;
        second.arguments = {"-o", "-", "22", "7", "5"};
        second.outputPath = directory.file("answer.txt");
        RunResult refused = runLongdiv(directory.path, "", second);
        EXPECT_EQ(refused.exitStatus, 70) << refused.standardError;
        EXPECT_TRUE(std::regex_match(
            refused.standardError,
            wordsOf("standard output",
                    "another longdiv run \\(process " + std::to_string(first.pid) + "\\)")))
            << refused.standardError;
        EXPECT_TRUE(readFile(directory.file("answer.txt")) == held) << "the first run's file";
        EXPECT_EQ(first.release(), 0);
    }
    {
        SCOPED_TRACE("a Python lockf");
        TempDirectory directory, report;
        testrun::writeFile(directory.file("answer.txt"), "Python's\n");
        testrun::Spawn holder;
        holder.command = {"python3", "-c",
                          "import fcntl, sys, time\n"
                          "f = open('answer.txt', 'a')\n"
                          "fcntl.lockf(f, fcntl.LOCK_EX)\n"
                          "print('locked', flush=True)\n"
                          "time.sleep(60)\n"};
        holder.environment = {"PATH=/usr/bin:/bin"};
        holder.directory = directory.path;
        holder.output = report.file("out");
        const pid_t python = testrun::spawnProcess(holder);
        ASSERT_GT(python, 0);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (readFile(holder.output) != "locked\n" && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        RunResult refused = runLongdiv(directory.path, "22\n7\n5\n");
        kill(python, SIGKILL);
        testrun::waitForChild(python, 20);
        EXPECT_EQ(refused.exitStatus, 70) << refused.standardError;
        EXPECT_TRUE(std::regex_match(
            refused.standardError,
            wordsOf("answer\\.txt", "another process \\(" + std::to_string(python) + "\\)")))
            << refused.standardError;
        EXPECT_EQ(readFile(directory.file("answer.txt")), "Python's\n");
    }
}

}  // namespace

namespace {

// -o takes a path up to the host's limits: 4095 bytes in all, 255 in each name of it. A longer
// one is refused before anything is opened, as it would open another file.
TEST(HostileRunsTest, ResultsPathWithinTheHostsLimits) {
    TempDirectory base;
    const std::string deep = pathOfLength(base.path, 1000);  // names of 200 bytes
    std::filesystem::create_directories(deep.substr(0, deep.rfind('/')));
    RunOptions options;
    options.arguments = {"-o", deep, "22", "7", "5"};
    RunResult result = runLongdiv(base.path, "", options);
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_EQ(fileLines(readFile(deep)).size(), 8u);

    struct Refused {
        std::string path;
        std::string words;
    } refused[] = {
        {base.file(std::string(256, 'n')), " has a name in it longer than 255 bytes\n"},
        {pathOfLength(base.path, 4096), " is longer than 4095 bytes\n"},
    };
    for (const Refused& r : refused) {
        options.arguments = {"-o", r.path, "22", "7", "5"};
        result = runLongdiv(base.path, "", options);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_NE(result.standardError.find(r.words), std::string::npos) << result.standardError;
    }
}

}  // namespace
