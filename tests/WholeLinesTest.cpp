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
#include "platform/runtime/RunSettings.h"
#include "platform/runtime/RunTimeError.h"
#include "division/ResultsFile.h"
#include "tests/RunProgram.h"
#include "tests/ScriptedDisplay.h"

namespace {

using testrun::fileLines;
using testrun::readFile;
using testrun::runLongdiv;
using testrun::RunOptions;
using testrun::RunResult;
using testrun::TempDirectory;

using testrun::clockLine;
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

// At every key wait once the keys are typed: the lines of answer.txt as the host has them then.
std::vector<size_t> linesAtWaits;
void recordLinesAtWait() {
    if (testrun::fileExists("answer.txt"))
        linesAtWaits.push_back(fileLines(readFile("answer.txt")).size());
}

// How the chosen write fails.
enum class WriteFault { none, eio, enospc, halfThenFull, storesNothing };

WriteFault fault = WriteFault::none;
int failingCall = -1;                  // the index of the write that fails
int writeIndex = 0;                    // writes made so far
std::vector<uint32_t> writeLocations;  // the program location at each write

// Called by the writer thread when writes overlap the run, which then keeps programLocation
// to itself: the locations are recorded only in a run without the overlap.
bool slowWrites = false;  // each write takes a millisecond, as on a slow disk

ssize_t faultyWrite(int handle, const void* bytes, size_t count) {
    int index = writeIndex++;
    if (slowWrites) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!runSettings.overlappedWrites) writeLocations.push_back(programLocation);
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
InProcessRun runInProcess(const std::string& keys, void (*whenKeysRunOut)() = nullptr) {
    TempDirectory directory;
    char previous[4096];
    EXPECT_NE(getcwd(previous, sizeof previous), nullptr);
    EXPECT_EQ(chdir(directory.path.c_str()), 0);
    scripted::script = {};
    scripted::type(keys);
    scripted::script.whenKeysRunOut = whenKeysRunOut;
    writeIndex = 0;
    writeLocations.clear();
    const Display* previousDisplay = &currentDisplay();
    useDisplay(scripted::display);
    detectAdapter();
    const RunSettings settings = runSettings;  // the case's own (the writer on or off)
    resetProgramState();
    runSettings = settings;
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
        runSettings.overlappedWrites = false;
        InProcessRun clean = runInProcess(keys);
        ASSERT_EQ(clean.end.exitStatus, 0);
        const std::vector<std::string> complete = fileLines(clean.bytes);
        const std::vector<uint32_t> locations = writeLocations;
        ASSERT_EQ(locations.size(), complete.size()) << "one write per line";
        for (bool overlapped : {false, true}) {
            if (overlapped && !writerThreadByDefault) continue;  // no writer thread in this build
            runSettings.overlappedWrites = overlapped;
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
    runSettings.overlappedWrites = writerThreadByDefault;
    fault = WriteFault::none;
}

// Every key wait hands over the lines made before it first: while the program waits at a full
// page and at the end, the file holds every line made so far, even with writes that take a
// millisecond each (the writer beside the run would otherwise still hold some). A page of 1 / 7
// and a few rows more: 499 digit lines at the page's wait (its first row holds the integer
// part), and at the end every line but the finishing one.
TEST(WholeLinesTest, KeyWaitsComeAfterEveryLineMadeBeforeThem) {
    const char* keys = "1\n7\n130000\n";
    for (bool overlapped : {false, true}) {
        if (overlapped && !writerThreadByDefault) continue;
        SCOPED_TRACE(overlapped ? "overlapped" : "at once");
        runSettings.overlappedWrites = overlapped;
        fault = WriteFault::none;
        slowWrites = true;
        linesAtWaits.clear();
        InProcessRun run = runInProcess(keys, recordLinesAtWait);
        slowWrites = false;
        EXPECT_EQ(run.end.exitStatus, 0);
        const size_t total = fileLines(run.bytes).size();
        EXPECT_EQ(linesAtWaits, (std::vector<size_t>{6 + 499, total - 1}));
    }
    runSettings.overlappedWrites = writerThreadByDefault;
}

// ---- whole runs of the program -----------------------------------------------------------------

// The whole-program cases run with the writer thread and without it (LONGDIV_WRITER=inline).
std::vector<RunOptions> writerModes() {
    RunOptions thread, inline_;
    inline_.environment = {"LONGDIV_WRITER=inline"};
    return {thread, inline_};
}

std::string writerModeName(const RunOptions& options) {
    return options.environment.empty() ? ", the writer thread" : ", written at once";
}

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
    for (size_t kilobytes : {4, 8, 12, 20, 64})
        for (const RunOptions& options : writerModes()) {
            const std::string size = "size=" + std::to_string(kilobytes) + "k";
            SCOPED_TRACE(size + writerModeName(options));
            TempDirectory directory;
            if (mount("tmpfs", directory.path.c_str(), "tmpfs", 0, size.c_str()) != 0)
                GTEST_SKIP()
                    << "cannot mount a small tmpfs here (needs root): the full disk did not "
                       "run";
            RunResult result = runLongdiv(directory.path, keys, options);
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

// Page waits that show nothing and find their key there do not wait for the writer; a write that
// fails past them still ends the run as one that waited does: the same file, code and location.
TEST(WholeLinesTest, UnseenWaitsEndARunAsWaitsThatWait) {
    const std::string keys = "1\n7\n400000\n";  // three full pages before the end
    for (RunOptions options : writerModes()) {
        SCOPED_TRACE(writerModeName(options));
        options.fileSizeLimit = 600000;  // past the second page's wait
        TempDirectory unseen, pictured;
        RunResult skipped = runLongdiv(unseen.path, keys, options);
        options.environment.push_back("LONGDIV_PICTURES=" + pictured.file("pictures"));
        RunResult waited = runLongdiv(pictured.path, keys, options);
        EXPECT_EQ(skipped.exitStatus, 61) << skipped.standardError;
        EXPECT_EQ(waited.exitStatus, 61) << waited.standardError;
        EXPECT_EQ(skipped.standardError, waited.standardError);
        std::vector<std::string> skippedLines = fileLines(readFile(unseen.file("answer.txt")));
        std::vector<std::string> waitedLines = fileLines(readFile(pictured.file("answer.txt")));
        ASSERT_EQ(skippedLines.size(), waitedLines.size());
        for (size_t i = 0; i < skippedLines.size(); ++i) {
            if (!std::regex_match(waitedLines[i], clockLine)) {
                EXPECT_EQ(skippedLines[i], waitedLines[i]) << "line " << i + 1;
            }
        }
    }
}

// A file-size limit is a full disk: 61 and whole lines, where the process used to be killed by
// SIGXFSZ with half a line.
TEST(WholeLinesTest, FileSizeLimitIsAFullDisk) {
    const std::string keys = "1\n7\n100000\n";
    const std::vector<std::string> complete = completeLines(keys);
    for (RunOptions options : writerModes()) {
        SCOPED_TRACE(writerModeName(options));
        TempDirectory directory;
        options.fileSizeLimit = 10000;
        RunResult result = runLongdiv(directory.path, keys, options);
        EXPECT_EQ(result.exitStatus, 61) << result.standardError;
        EXPECT_TRUE(std::regex_match(result.standardError, reportLine)) << result.standardError;
        std::string bytes = readFile(directory.file("answer.txt"));
        EXPECT_LE(bytes.size(), 10000u);
        EXPECT_GT(expectWholeLinesOf(bytes, complete), 20u);
    }
}

// A run killed outright (SIGKILL, which nothing can catch) leaves its lines in order, the first
// lines of the complete run: at most those still waiting for the writer are missing. The host
// itself may stop a write that a SIGKILL meets at a page boundary of the file, so the last line
// may be cut there; what is before it is whole.
TEST(WholeLinesTest, KilledRunLeavesTheFirstLinesInOrder) {
    const std::string keys = "1\n7\n1E8\n";
    const std::string cycle = "142857";
    // Digit line k (from 0) holds the places the layout gives it.
    auto digitLine = [&](uint64_t k) {
        std::string line = "\"";
        const uint64_t first = DigitLineLayout::firstPlaceOf(k);
        for (uint64_t digit = first; digit < first + DigitLineLayout::placesInLine(k); ++digit) {
            line += ' ';
            line += cycle[(digit - 1) % 6];
        }
        return line + "\"\r\n";
    };
    for (RunOptions options : writerModes()) {
        SCOPED_TRACE(writerModeName(options));
        TempDirectory directory;
        options.signalNumber = SIGKILL;
        options.signalAfterFileBytes = 3000000;
        RunResult result = runLongdiv(directory.path, keys, options);
        EXPECT_EQ(result.exitStatus, 128 + SIGKILL);
        const std::string bytes = readFile(directory.file("answer.txt"));
        size_t at = 0;  // the end of the six header lines
        for (int header = 0; header < 6 && at != std::string::npos + 2; ++header)
            at = bytes.find("\r\n", at) + 2;
        ASSERT_NE(at, std::string::npos + 2) << "not even the header is whole";
        const std::vector<std::string> header = fileLines(bytes.substr(0, at));
        EXPECT_EQ(header[3], "\" 1 / 7 =\"");
        for (size_t k = 0; at < bytes.size(); ++k) {
            const std::string line = digitLine(k);
            const std::string held = bytes.substr(at, line.size());
            if (held.size() < line.size()) {
                // The end: a line the host's write was stopped in, cut at a page boundary.
                EXPECT_EQ(held, line.substr(0, held.size())) << "digit line " << k;
                EXPECT_EQ((at + held.size()) % 4096, 0u) << "a cut away from a page boundary";
                break;
            }
            ASSERT_EQ(held, line) << "digit line " << k;
            at += line.size();
        }
    }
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

// A writer thread the host refuses (a limit of one process, for a user other than root, whom
// the limit does not hold): the run writes its lines itself, the same file, status 0, where it
// used to abort with an empty file.
TEST(WholeLinesTest, RefusedWriterThreadWritesTheSameFile) {
#ifdef LONGDIV_TEST_EMULATOR
    GTEST_SKIP() << "not in a cross build: the emulator needs threads of its own (the writer's "
                    "test hook covers this there)";
#endif
    if (!testrun::fileExists("/usr/bin/prlimit")) GTEST_SKIP() << "needs prlimit";
    const std::vector<std::string> complete = completeLines("22\n7\n5\n");
    TempDirectory directory;
    ASSERT_EQ(chmod(directory.path.c_str(), 0777), 0);
    RunOptions options;
    if (geteuid() == 0) {
        if (!testrun::fileExists("/usr/bin/setpriv")) GTEST_SKIP() << "needs setpriv to drop root";
        options.prefix = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    options.prefix.insert(options.prefix.end(), {"/usr/bin/prlimit", "--nproc=1"});
    // A leak check at the end of a sanitized build needs a thread of its own.
    options.environment = {"ASAN_OPTIONS=detect_leaks=0"};
    RunResult result = runLongdiv(directory.path, "22\n7\n5\n", options);
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_EQ(result.standardError, "");
    expectWholeLinesOf(readFile(directory.file("answer.txt")), complete,
                       static_cast<int>(complete.size()));
}

// No descriptor left for the interrupt's wake-up pipe (a limit of four: the standard three and
// answer.txt): a run is as ever, and SIGTERM still ends one stuck writing to a FIFO whose reader
// has stopped reading, where it used to wait for ever.
TEST(WholeLinesTest, WithoutAWakeUpPipeSignalsStillEndWaits) {
#ifdef LONGDIV_TEST_EMULATOR
    GTEST_SKIP() << "not in a cross build: the emulator needs descriptors of its own";
#endif
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "not under AddressSanitizer, which needs descriptors of its own";
#endif
    if (!testrun::fileExists("/usr/bin/prlimit")) GTEST_SKIP() << "needs prlimit";
    const std::vector<std::string> complete = completeLines("22\n7\n5\n");
    for (RunOptions options : writerModes()) {
        SCOPED_TRACE(writerModeName(options));
        // Only the standard three open (a test runner may pass on descriptors of its own).
        options.prefix = {"/bin/bash", "-c",
                          "for fd in $(ls /proc/$$/fd); do [ \"$fd\" -gt 2 ] && eval \"exec "
                          "$fd>&-\"; done 2>/dev/null; exec /usr/bin/prlimit --nofile=4 \"$0\""};
        {
            TempDirectory directory;
            RunResult result = runLongdiv(directory.path, "22\n7\n5\n", options);
            EXPECT_EQ(result.exitStatus, 0) << result.standardError;
            expectWholeLinesOf(readFile(directory.file("answer.txt")), complete,
                               static_cast<int>(complete.size()));
        }
        TempDirectory directory;
        const std::string fifo = directory.file("answer.txt");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
        const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // never reads
        ASSERT_GE(reader, 0);
        options.signalNumber = SIGTERM;
        options.signalAfterMilliseconds = 500;
        options.timeoutSeconds = 10;
        RunResult result = runLongdiv(directory.path, "1\n7\n1E7\n", options);
        close(reader);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitStatus, 143) << result.standardError;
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

// answer.txt in a shared directory (sticky and writable by others, as /tmp), where anyone may
// plant a name: a symbolic link that belongs to another user is refused with 75 and its target
// is left untouched, where the directory is writable by all; so is an existing regular file or
// FIFO of another user's, where the directory is writable by all or by its group. One of this
// user's own or of the directory's owner, and any name in another directory, is written.
TEST(WholeLinesTest, NamesPlantedInSharedDirectories) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a name to another user";
    constexpr uid_t otherUser = 64123;  // a user of no account: only its number matters
    enum Kind { link, file, fifo };
    struct PlantedCase {
        const char* what;
        Kind kind;
        mode_t directoryMode;
        uid_t directoryOwner, owner;
        bool written;
    } cases[] = {
        {"another user's link in a shared directory", link, 01777, 0, otherUser, false},
        {"my own link in a shared directory", link, 01777, 0, 0, true},
        {"the directory owner's link", link, 01777, otherUser, otherUser, true},
        {"another user's link, not sticky", link, 0777, 0, otherUser, true},
        {"another user's link, sticky but not writable by all", link, 01775, 0, otherUser, true},
        {"another user's file in a shared directory", file, 01777, 0, otherUser, false},
        {"another user's file, sticky and writable by the group", file, 01770, 0, otherUser, false},
        {"my own file in a shared directory", file, 01777, 0, 0, true},
        {"the directory owner's file", file, 01777, otherUser, otherUser, true},
        {"another user's file, not sticky", file, 0777, 0, otherUser, true},
        {"another user's file, sticky, writable by its owner only", file, 01755, 0, otherUser,
         true},
        {"another user's FIFO in a shared directory", fifo, 01777, 0, otherUser, false},
        {"another user's FIFO, sticky and writable by the group", fifo, 01770, 0, otherUser, false},
    };
    for (const PlantedCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDirectory shared, elsewhere;
        ASSERT_EQ(chmod(shared.path.c_str(), c.directoryMode), 0);
        ASSERT_EQ(chown(shared.path.c_str(), c.directoryOwner, 0), 0);
        const std::string name = shared.file("answer.txt");
        std::string written = name;  // the file the run writes when it writes
        if (c.kind == link) {
            written = elsewhere.file("precious.txt");
            testrun::writeFile(written, "root's own\n");
            ASSERT_EQ(symlink(written.c_str(), name.c_str()), 0);
        } else if (c.kind == file) {
            testrun::writeFile(name, "root's own\n");
        } else {
            ASSERT_EQ(mkfifo(name.c_str(), 0666), 0);
        }
        ASSERT_EQ(lchown(name.c_str(), c.owner, 0), 0);
        RunResult result = runLongdiv(shared.path, "22\n7\n5\n");
        if (c.written) {
            EXPECT_EQ(result.exitStatus, 0) << result.standardError;
            EXPECT_EQ(fileLines(readFile(written)).size(), 8u);
        } else {
            EXPECT_EQ(result.exitStatus, 75);
            EXPECT_NE(result.standardError.find(" of another user in a shared directory (sticky "
                                                "and writable by others) is not "),
                      std::string::npos)
                << result.standardError;
            if (c.kind != fifo) {
                EXPECT_EQ(readFile(written), "root's own\n");
            }
        }
    }
}

}  // namespace
