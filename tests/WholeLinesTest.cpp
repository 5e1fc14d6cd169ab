// answer.txt holds whole lines after every failure: failing and short writes at every write of a
// run, a full disk, a file-size limit; and answer.txt as a stream (a FIFO, /dev/null, /dev/full,
// a pipe), as a symbolic link in a shared directory, with the standard descriptors closed or
// broken, and with the signals that end a process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "division/DivisionRun.h"
#include "graphics/GraphicsScreen.h"
#include "io/SequentialFile.h"
#include "platform/displays/Display.h"
#include "platform/host/HostFiles.h"
#include "platform/host/LineWriter.h"
#include "platform/runtime/RunTimeError.h"
#include "tests/RunProgram.h"
#include "tests/ScriptedDisplay.h"

namespace {

using testrun::fileLines;
using testrun::readFile;
using testrun::runLongdiv;
using testrun::RunOptions;
using testrun::RunResult;
using testrun::TempDirectory;

const std::regex clockLine(R"re("Time (Started|Finished): \d\d-\d\d-\d{4} \d\d:\d\d:\d\d")re");
const std::regex reportLine(R"(Error (\d+) at pgm-ctr: (\d+)\nlongdiv: [^\n]+\n)");

// The file holds whole lines only, each ending in CR LF, and they are the first lines of the
// complete run's file (the clock lines by their form): count of them, or at least one when
// count is -1. Returns how many there are.
size_t expectWholeLinesOf(const std::string& bytes, const std::vector<std::string>& complete,
                          int count = -1) {
    if (!bytes.empty()) {
        EXPECT_EQ(bytes.substr(bytes.size() - std::min<size_t>(2, bytes.size())), "\r\n")
            << "the file ends inside a line";
    }
    std::vector<std::string> lines = fileLines(bytes);
    if (count >= 0) {
        EXPECT_EQ(lines.size(), static_cast<size_t>(count));
    } else {
        EXPECT_GT(lines.size(), 0u);
    }
    EXPECT_LE(lines.size(), complete.size());
    for (size_t i = 0; i < lines.size() && i < complete.size(); ++i) {
        if (std::regex_match(complete[i], clockLine)) {
            EXPECT_TRUE(std::regex_match(lines[i], clockLine)) << "line " << i + 1;
        } else {
            EXPECT_EQ(lines[i], complete[i]) << "line " << i + 1;
        }
    }
    return lines.size();
}

// ---- failing writes at every write of a run, in this process --------------------------------

// How the chosen write fails.
enum class WriteFault { none, eio, enospc, halfThenFull, storesNothing };

WriteFault fault = WriteFault::none;
int failingCall = -1;                  // the index of the write that fails
int writeIndex = 0;                    // writes made so far
std::vector<uint32_t> writeLocations;  // the program location at each write

// Called by the writer thread when writes overlap the run, which then keeps programLocation
// to itself: the locations are recorded only in a run without the overlap.
ssize_t faultyWrite(int handle, const void* bytes, size_t count) {
    int index = writeIndex++;
    if (!overlappedWrites) writeLocations.push_back(programLocation);
    if (fault == WriteFault::halfThenFull && index == failingCall + 1) {
        errno = ENOSPC;
        return -1;
    }
    if (index != failingCall || fault == WriteFault::none)
        return realHostFileCalls.write(handle, bytes, count);
    switch (fault) {
        case WriteFault::eio:
            errno = EIO;
            return -1;
        case WriteFault::enospc:
            errno = ENOSPC;
            return -1;
        case WriteFault::halfThenFull:
            return realHostFileCalls.write(handle, bytes, (count + 1) / 2);
        default:
            return 0;
    }
}

struct InProcessRun {
    ProgramEnd end{-1, 0, 0};
    std::string bytes;
};

// The whole run in this process, in a directory of its own, with the writes going through
// faultyWrite.
InProcessRun runInProcess(const std::string& keys) {
    TempDirectory directory;
    char previous[4096];
    EXPECT_NE(getcwd(previous, sizeof previous), nullptr);
    EXPECT_EQ(chdir(directory.path.c_str()), 0);
    scripted::script = {};
    scripted::type(keys);
    writeIndex = 0;
    writeLocations.clear();
    const Display* previousDisplay = &currentDisplay();
    useDisplay(scripted::display);
    detectAdapter();
    resetProgramState();
    hostFileCalls.write = faultyWrite;
    hostFileCalls.writev = writeFirstPiece;  // every byte through that write
    InProcessRun run;
    try {
        divisionRun();
    } catch (const ProgramEnd& end) {
        run.end = end;
    }
    try {  // as the program's end does it
        completeFileWrites();
    } catch (const ProgramEnd& end) {
        run.end = end;
    }
    closeAllFilesAtEnd();
    hostFileCalls = realHostFileCalls;
    restoreDisplay();
    useDisplay(*previousDisplay);
    run.bytes = readFile("answer.txt");
    EXPECT_EQ(chdir(previous), 0);
    return run;
}

// A write that fails, stores half and then fails, or stores nothing, at each write of a small
// run: the failure's code at the place of the failing line's own write, and the file holds
// exactly the lines before it. The second division has lines of wide values, longer than any
// digit line of a plain division. The same with the writes made at once and made by the writer
// beside the run.
TEST(WholeLinesTest, FailingWriteAtEveryWriteLeavesTheLinesBefore) {
    struct FaultCase {
        WriteFault fault;
        ErrorCode code;
    } faults[] = {{WriteFault::eio, 72},
                  {WriteFault::enospc, 61},
                  {WriteFault::halfThenFull, 61},
                  {WriteFault::storesNothing, 61}};
    for (const char* keys : {"1\n7\n600\n", "2E20\n2E-8\n600\n"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(keys)));
        fault = WriteFault::none;
        overlappedWrites = false;
        InProcessRun clean = runInProcess(keys);
        ASSERT_EQ(clean.end.exitStatus, 0);
        const std::vector<std::string> complete = fileLines(clean.bytes);
        const std::vector<uint32_t> locations = writeLocations;
        ASSERT_EQ(locations.size(), complete.size()) << "one write per line";
        for (bool overlapped : {false, true}) {
            if (overlapped && !writerThreadByDefault) continue;  // no writer thread in this build
            overlappedWrites = overlapped;
            for (const FaultCase& c : faults) {
                for (int index = 0; index < static_cast<int>(locations.size()); ++index) {
                    SCOPED_TRACE("fault " + std::to_string(static_cast<int>(c.fault)) +
                                 " at write " + std::to_string(index) +
                                 (overlapped ? ", overlapped" : ", at once"));
                    fault = c.fault;
                    failingCall = index;
                    InProcessRun run = runInProcess(keys);
                    EXPECT_EQ(run.end.code, c.code);
                    EXPECT_EQ(run.end.location, locations[index]);
                    expectWholeLinesOf(run.bytes, complete, index);
                }
            }
        }
    }
    overlappedWrites = writerThreadByDefault;
    fault = WriteFault::none;
}

// ---- whole runs of the program -----------------------------------------------------------------

// The lines of a complete run of these keys.
std::vector<std::string> completeLines(const std::string& keys) {
    TempDirectory directory;
    RunResult result = runLongdiv(directory.path, keys);
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    return fileLines(readFile(directory.file("answer.txt")));
}

// A disk that fills during the run, at sizes where it fills at different places of a line: 61
// with the words of a full disk, and the file ends with the last line that fitted whole, the
// digit lines of 1/7 (251 digits on the first, 250 on each further one) up to there.
TEST(WholeLinesTest, FullDiskKeepsWholeLines) {
    const std::string keys = "1\n7\n100000\n";
    const std::vector<std::string> complete = completeLines(keys);
    for (size_t kilobytes : {4, 8, 12, 20, 64}) {
        const std::string size = "size=" + std::to_string(kilobytes) + "k";
        SCOPED_TRACE(size);
        TempDirectory directory;
        if (mount("tmpfs", directory.path.c_str(), "tmpfs", 0, size.c_str()) != 0)
            GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): the full disk did not "
                            "run";
        RunResult result = runLongdiv(directory.path, keys);
        EXPECT_EQ(result.exitStatus, 61) << result.standardError;
        EXPECT_TRUE(std::regex_match(result.standardError, reportLine)) << result.standardError;
        EXPECT_EQ(result.standardError.substr(result.standardError.find('\n') + 1),
                  "longdiv: cannot write answer.txt: No space left on device\n");
        const std::string bytes = readFile(directory.file("answer.txt"));
        EXPECT_LE(bytes.size(), kilobytes * 1024);
        expectWholeLinesOf(bytes, complete);
        std::vector<std::string> lines = fileLines(bytes);
        ASSERT_GT(lines.size(), 7u);
        EXPECT_EQ(lines[3], "\" 1 / 7 =\"");
        std::string firstLine;
        for (int digit = 0; digit < 251; ++digit)
            firstLine += std::string(" ") + "142857"[digit % 6];
        EXPECT_EQ(lines[6], "\"" + firstLine + "\"");
        for (size_t i = 7; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].size(), 502u) << i;
    }
}

// A file-size limit is a full disk: 61 and whole lines, where the process used to be killed by
// SIGXFSZ with half a line.
TEST(WholeLinesTest, FileSizeLimitIsAFullDisk) {
    const std::string keys = "1\n7\n100000\n";
    const std::vector<std::string> complete = completeLines(keys);
    TempDirectory directory;
    RunOptions options;
    options.fileSizeLimit = 10000;
    RunResult result = runLongdiv(directory.path, keys, options);
    EXPECT_EQ(result.exitStatus, 61) << result.standardError;
    EXPECT_TRUE(std::regex_match(result.standardError, reportLine)) << result.standardError;
    std::string bytes = readFile(directory.file("answer.txt"));
    EXPECT_LE(bytes.size(), 10000u);
    EXPECT_GT(expectWholeLinesOf(bytes, complete), 20u);
}

// answer.txt as a stream: it is written as it is, never emptied or cut. A FIFO without a reader
// is waited for, and SIGTERM ends that wait at once; with a reader, the reader gets the file.
TEST(WholeLinesTest, StreamsAreWrittenAsTheyAre) {
    const std::string keys = "1\n7\n3000\n";
    const std::vector<std::string> complete = completeLines(keys);
    {
        SCOPED_TRACE("a FIFO without a reader, then SIGTERM");
        TempDirectory directory;
        ASSERT_EQ(mkfifo(directory.file("answer.txt").c_str(), 0644), 0);
        RunOptions options;
        options.signalNumber = SIGTERM;
        options.signalAfterMilliseconds = 300;
        options.timeoutSeconds = 10;
        auto start = std::chrono::steady_clock::now();
        RunResult result = runLongdiv(directory.path, keys, options);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitStatus, 143);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1300));
    }
    {
        SCOPED_TRACE("a FIFO with a reader");
        TempDirectory directory;
        std::string fifo = directory.file("answer.txt");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
        std::string received;
        std::thread reader([&] {
            int handle = open(fifo.c_str(), O_RDONLY);
            char buffer[4096];
            for (ssize_t got; (got = read(handle, buffer, sizeof buffer)) > 0;)
                received.append(buffer, static_cast<size_t>(got));
            close(handle);
        });
        RunResult result = runLongdiv(directory.path, keys);
        reader.join();
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
        expectWholeLinesOf(received, complete, static_cast<int>(complete.size()));
    }
    struct DeviceCase {
        const char* target;
        int status;
    } devices[] = {{"/dev/null", 0}, {"/dev/full", 61}};
    for (const DeviceCase& c : devices) {
        SCOPED_TRACE(c.target);
        TempDirectory directory;
        ASSERT_EQ(symlink(c.target, directory.file("answer.txt").c_str()), 0);
        RunResult result = runLongdiv(directory.path, keys);
        EXPECT_EQ(result.exitStatus, c.status) << result.standardError;
        if (c.status != 0) {
            EXPECT_TRUE(std::regex_match(result.standardError, reportLine)) << result.standardError;
        }
    }
    {
        SCOPED_TRACE("/dev/stdout, a pipe");
        TempDirectory directory;
        ASSERT_EQ(symlink("/dev/stdout", directory.file("answer.txt").c_str()), 0);
        RunOptions options;
        // "$0" "$@": the program, or in a cross build the emulator and the program.
        options.prefix = {"/bin/bash", "-c", "set -o pipefail; \"$0\" \"$@\" | cat > piped.txt"};
        RunResult result = runLongdiv(directory.path, keys, options);
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
        expectWholeLinesOf(readFile(directory.file("piped.txt")), complete,
                           static_cast<int>(complete.size()));
    }
}

// Closed standard descriptors are opened on /dev/null: a closed standard input is an input that
// has ended (no divisor: refused, status 1), where the run used to wait for ever.
TEST(WholeLinesTest, ClosedStandardDescriptors) {
    for (const char* closing : {"<&-", "<&- >&- 2>&-"}) {
        SCOPED_TRACE(closing);
        TempDirectory directory;
        RunOptions options;
        options.prefix = {"/bin/sh", "-c", std::string("exec \"$0\" ") + closing};
        options.timeoutSeconds = 10;
        RunResult result = runLongdiv(directory.path, "", options);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_FALSE(testrun::fileExists(directory.file("answer.txt")));
    }
}

// Standard error on a pipe whose reader has gone: the report cannot be written, and the status
// is still the run's own.
TEST(WholeLinesTest, BrokenStandardErrorKeepsTheStatus) {
#ifdef LONGDIV_TEST_EMULATOR
    GTEST_SKIP() << "not in a cross build: the emulator itself ends with SIGPIPE on the broken "
                    "standard error, before the program's own handling";
#endif
    struct Case {
        const char* keys;
        int status;
    } cases[] = {{"1E400\n", 6}, {"22\n7\n5\n", 0}, {"5\n0\n", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        TempDirectory directory;
        RunOptions options;
        options.prefix = {"/bin/bash", "-c", "exec 2> >(exec true); sleep 0.2; exec \"$0\""};
        RunResult result = runLongdiv(directory.path, c.keys, options);
        EXPECT_EQ(result.exitStatus, c.status);
    }
}

// A symbolic link answer.txt in a shared directory (sticky and writable by all, as /tmp): one
// that belongs to another user is refused with 75 and its target is left untouched; one of this
// user's own or of the directory's owner, and any link in another directory, is followed.
TEST(WholeLinesTest, SymbolicLinksInSharedDirectories) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
    constexpr uid_t otherUser = 64123;  // a user of no account: only its number matters
    struct LinkCase {
        const char* what;
        mode_t directoryMode;
        uid_t directoryOwner, linkOwner;
        bool followed;
    } cases[] = {
        {"another user's link in a shared directory", 01777, 0, otherUser, false},
        {"my own link in a shared directory", 01777, 0, 0, true},
        {"the directory owner's link", 01777, otherUser, otherUser, true},
        {"another user's link, not sticky", 0777, 0, otherUser, true},
        {"another user's link, sticky but not writable by all", 01775, 0, otherUser, true},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDirectory shared, elsewhere;
        std::string target = elsewhere.file("precious.txt");
        testrun::writeFile(target, "root's own\n");
        ASSERT_EQ(chmod(shared.path.c_str(), c.directoryMode), 0);
        ASSERT_EQ(chown(shared.path.c_str(), c.directoryOwner, 0), 0);
        std::string link = shared.file("answer.txt");
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
        ASSERT_EQ(lchown(link.c_str(), c.linkOwner, 0), 0);
        RunResult result = runLongdiv(shared.path, "22\n7\n5\n");
        if (c.followed) {
            EXPECT_EQ(result.exitStatus, 0) << result.standardError;
            EXPECT_EQ(fileLines(readFile(target)).size(), 8u);
        } else {
            EXPECT_EQ(result.exitStatus, 75);
            EXPECT_NE(result.standardError.find("symbolic link"), std::string::npos)
                << result.standardError;
            EXPECT_EQ(readFile(target), "root's own\n");
        }
    }
}

}  // namespace
