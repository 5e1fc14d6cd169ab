// Whole runs in the conditions that used to hold a run or spoil its file: two runs on one
// results file, keys that never end a line, a pictures path with no room for a picture's name,
// pictures that cannot be saved, settings that are not valid, and escape sequences that the
// input's buffer cuts in two.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <regex>
#include <string>
#include <thread>
#include <vector>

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
