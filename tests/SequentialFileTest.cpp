// The results file's writer: the bytes on disk, the open rules, and every failure with the bytes
// it leaves behind. Host failures are made through the host call table.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "division/DivisionRun.h"
#include "io/SequentialFile.h"
#include "numbers/NumberText.h"
#include "platform/host/HostFiles.h"
#include "platform/host/LineWriter.h"
#include "platform/runtime/RunSettings.h"
#include "platform/runtime/RunTimeError.h"
#include "tests/ExtendedBits.h"

namespace {

// ---- Host calls that fail on purpose ---------------------------------------------------------

int injectedErrno = 0;       // what the failing call reports
int callsBeforeFailure = 0;  // calls that still go through to the host
long long spaceLeft = 0;     // bytes the fake disk still takes
int writeCalls = 0;          // writes that reached the fake
std::vector<int> closedHandles;

bool failNow() {
    return callsBeforeFailure-- <= 0;
}

ssize_t failingWrite(int handle, const void* bytes, size_t count) {
    ++writeCalls;
    if (failNow()) {
        errno = injectedErrno;
        return -1;
    }
    return realHostFileCalls.write(handle, bytes, count);
}

// A disk with spaceLeft bytes free: a write that does not fit stores what fits, the next one
// finds the disk full.
ssize_t fillingWrite(int handle, const void* bytes, size_t count) {
    ++writeCalls;
    if (spaceLeft <= 0) {
        errno = ENOSPC;
        return -1;
    }
    size_t fits = count < static_cast<size_t>(spaceLeft) ? count : static_cast<size_t>(spaceLeft);
    ssize_t written = realHostFileCalls.write(handle, bytes, fits);
    spaceLeft -= written;
    return written;
}

// Interrupted once, then a byte at a time for a few calls: a host that is slow, not failing.
ssize_t haltingWrite(int handle, const void* bytes, size_t count) {
    ++writeCalls;
    if (writeCalls == 1) {
        errno = EINTR;
        return -1;
    }
    return realHostFileCalls.write(handle, bytes, writeCalls < 5 ? 1 : count);
}

ssize_t storesNothingWrite(int, const void*, size_t) {
    ++writeCalls;
    return 0;
}

ssize_t countingWrite(int handle, const void* bytes, size_t count) {
    ++writeCalls;
    return realHostFileCalls.write(handle, bytes, count);
}

int failingOpen(const char* path, int flags, mode_t mode) {
    if (failNow()) {
        errno = injectedErrno;
        return -1;
    }
    return realHostFileCalls.open(path, flags, mode);
}

// What the host does for an unprivileged user opening an existing read-only file; for root,
// which permissions do not stop.
int readOnlyOpen(const char* path, int flags, mode_t mode) {
    struct stat info;
    if (stat(path, &info) == 0 && (info.st_mode & S_IWUSR) == 0 && (flags & O_ACCMODE) != 0) {
        errno = EACCES;
        return -1;
    }
    return realHostFileCalls.open(path, flags, mode);
}

int failingTruncate(int handle, off_t length) {
    if (failNow()) {
        errno = injectedErrno;
        return -1;
    }
    return realHostFileCalls.ftruncate(handle, length);
}

// Closes for real, so nothing leaks, and then reports the failure.
int failingClose(int handle) {
    closedHandles.push_back(handle);
    realHostFileCalls.close(handle);
    if (failNow()) {
        errno = injectedErrno;
        return -1;
    }
    return 0;
}

int recordingClose(int handle) {
    closedHandles.push_back(handle);
    return realHostFileCalls.close(handle);
}

// ---- Fixture ---------------------------------------------------------------------------------

class SequentialFileTest : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override {
        char pattern[] = "/tmp/longdiv-file-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        hostFileCalls = realHostFileCalls;
        closeAllFilesAtEnd();
        injectedErrno = 0;
        callsBeforeFailure = 0;
        spaceLeft = 0;
        writeCalls = 0;
        closedHandles.clear();
        resetProgramState();
        // Each failure is looked for at the call that makes its write: the writer beside the
        // run is off here (tests/LineWriterTest.cpp and the whole runs have it on).
        runSettings.overlappedWrites = false;
    }

    void TearDown() override {
        runSettings.overlappedWrites = writerThreadByDefault;
        hostFileCalls = realHostFileCalls;
        closeAllFilesAtEnd();
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(dir);
    }

    std::string path(const std::string& name = "answer.txt") const { return dir + "/" + name; }

    static std::string contents(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    static void put(const std::string& file, const std::string& bytes) {
        std::ofstream(file, std::ios::binary) << bytes;
    }

    // The run-time error the action raises, 0 when it raises none.
    static int errorOf(const std::function<void()>& action) {
        try {
            action();
        } catch (const ProgramEnd& end) {
            return end.code;
        }
        return 0;
    }
};

// ---- Bytes on disk ---------------------------------------------------------------------------

// Each line shape alone, as its exact bytes: quotes around text, bare numbers, CR LF, no 1A.
TEST_F(SequentialFileTest, ItemsAndLineEndsAsBytes) {
    struct Case {
        const char* what;
        std::function<void()> write;
        std::string bytes;
    } cases[] = {
        {"text abc", [] { writeTextItem(1, "abc"); },
         "\x22"
         "abc"
         "\x22\x0D\x0A"},
        {"empty text", [] { writeTextItem(1, ""); }, "\x22\x22\x0D\x0A"},
        {"quote inside", [] { writeTextItem(1, "a\"b"); }, "\"a\"b\"\r\n"},
        {"number 3", [] { writeNumberItem(1, formatNumberItem(toExtended(3.0L)).view()); },
         "\x33\x0D\x0A"},
        {"number -3", [] { writeNumberItem(1, formatNumberItem(toExtended(-3.0L)).view()); },
         "\x2D\x33\x0D\x0A"},
        {"number 0", [] { writeNumberItem(1, formatNumberItem(toExtended(0.0L)).view()); },
         "0\r\n"},
    };
    for (const Case& c : cases) {
        openForOutput(path(), 1);
        c.write();
        writeLineEnd(1);
        closeFile(1);
        EXPECT_EQ(contents(path()), c.bytes) << c.what;
    }
}

// A text line is the text item and the line end in one write, the same bytes, for the longest
// digit line too; a text too long to gather still comes out whole.
TEST_F(SequentialFileTest, TextLineIsItemAndLineEndInOneWrite) {
    const std::string digits(502, '7');
    const std::string longText(10000, 'x');
    hostFileCalls.write = countingWrite;
    hostFileCalls.writev = writeFirstPiece;  // every byte through that write
    openForOutput(path(), 1);
    writeTextLine(1, "abc");
    writeTextLine(1, "");
    writeTextLine(1, digits);
    EXPECT_EQ(writeCalls, 3);
    writeTextLine(1, longText);
    closeFile(1);
    EXPECT_EQ(contents(path()),
              "\"abc\"\r\n\"\"\r\n\"" + digits + "\"\r\n\"" + longText + "\"\r\n");
}

// A 500-character item is one line of 502 characters: a file has no line width.
TEST_F(SequentialFileTest, LongItemIsOneLine) {
    const std::string text(500, '5');
    openForOutput(path(), 1);
    writeTextItem(1, text);
    writeLineEnd(1);
    writeTextItem(1, std::string(5000, 'y'));
    closeFile(1);
    std::string bytes = contents(path());
    EXPECT_EQ(bytes.substr(0, 504), "\"" + text + "\"\r\n");
    EXPECT_EQ(bytes.size(), 504u + 5002u);
    EXPECT_EQ(bytes.back(), '"');
}

// An existing file loses its old contents at the open, and keeps only the new lines.
TEST_F(SequentialFileTest, ExistingFileIsEmptied) {
    put(path(), std::string(10000, 'o') + "\x1A");
    openForOutput(path(), 1);
    EXPECT_EQ(contents(path()), "");
    writeTextLine(1, "new");
    closeFile(1);
    EXPECT_EQ(contents(path()), "\"new\"\r\n");
}

// ---- Names and numbers -----------------------------------------------------------------------

// The name as spelled (no capitals), each name in its path cut to 255 characters and the
// whole path to 4095.
TEST_F(SequentialFileTest, NameIsUsedAsSpelledUpToTheHostsLimits) {
    openForOutput(path("answer.txt"), 1);
    closeFile(1);
    EXPECT_TRUE(std::filesystem::exists(path("answer.txt")));
    EXPECT_FALSE(std::filesystem::exists(path("ANSWER.TXT")));

    // A long name in a path that is not long: the name cut, the path kept.
    std::filesystem::create_directory(path(std::string(200, 'd')));
    openForOutput(path(std::string(200, 'd') + "/" + std::string(300, 'n')), 2);
    closeFile(2);
    EXPECT_TRUE(std::filesystem::exists(path(std::string(200, 'd') + "/" + std::string(255, 'n'))));

    // A path of more than 4095 bytes, of short names: cut at 4095.
    std::string longPath = path("");
    while (longPath.size() < 4095 - 20)
        longPath += "./";
    const std::string kept = longPath + std::string(4095 - longPath.size(), 'p');
    openForOutput(kept + "qqq", 3);
    closeFile(3);
    EXPECT_TRUE(std::filesystem::exists(kept));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                            std::filesystem::directory_iterator()),
              3);
}

TEST_F(SequentialFileTest, BadNamesAre64AndCreateNothing) {
    const std::string names[] = {"", path("*"), path("a?.txt"), path("ans*"),
                                 path("answer.txt") + std::string(1, '\0') + ".bak"};
    for (const std::string& name : names)
        EXPECT_EQ(errorOf([&] { openForOutput(name, 1); }), 64);
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    // The number stayed free.
    EXPECT_EQ(errorOf([] { writeLineEnd(1); }), 52);
}

TEST_F(SequentialFileTest, OpenNumberAndUnopenedNumber) {
    openForOutput(path(), 1);
    EXPECT_EQ(errorOf([&] { openForOutput(path("other.txt"), 1); }), 55);
    EXPECT_FALSE(std::filesystem::exists(path("other.txt")));
    writeTextLine(1, "kept");

    // Every writer looks its number up first: nothing is written, not even for a bad number.
    EXPECT_EQ(errorOf([] { writeTextItem(2, "x"); }), 52);
    EXPECT_EQ(errorOf([] { writeTextLine(2, "x"); }), 52);
    EXPECT_EQ(errorOf([] { writeNumberItem(2, "3"); }), 52);
    EXPECT_EQ(errorOf([] { writeNumberItem(2, ""); }), 52);
    EXPECT_EQ(errorOf([] { writeLineEnd(2); }), 52);

    closeFile(1);
    EXPECT_EQ(errorOf([] { closeFile(1); }), 0);
    EXPECT_EQ(errorOf([] { closeFile(7); }), 0);
    EXPECT_EQ(errorOf([] { writeLineEnd(1); }), 52);
    EXPECT_EQ(contents(path()), "\"kept\"\r\n");
}

// A number with no text raises 6 before a byte is written; the line so far stays.
TEST_F(SequentialFileTest, NumberWithoutTextWritesNothing) {
    openForOutput(path(), 1);
    writeTextItem(1, "a");
    EXPECT_EQ(
        errorOf([] {
            writeNumberItem(
                1,
                formatNumberItem(toExtended(std::numeric_limits<long double>::infinity())).view());
        }),
        6);
    closeFile(1);
    EXPECT_EQ(contents(path()), "\"a\"");
}

TEST_F(SequentialFileTest, SeveralFilesCloseNewestFirst) {
    openForOutput(path("one"), 1);
    openForOutput(path("two"), 2);
    openForOutput(path("three"), 3);
    writeTextLine(2, "second");
    hostFileCalls.close = recordingClose;
    closeAllFiles();
    EXPECT_EQ(closedHandles.size(), 3u);
    EXPECT_GT(closedHandles[0], closedHandles[1]);  // handles grow with each open
    EXPECT_GT(closedHandles[1], closedHandles[2]);
    EXPECT_EQ(contents(path("two")), "\"second\"\r\n");
    EXPECT_EQ(errorOf([] { writeLineEnd(1); }), 52);
}

// ---- Failures of the open --------------------------------------------------------------------

TEST_F(SequentialFileTest, MissingDirectoryIs76) {
    put(path("plain"), "x");
    EXPECT_EQ(errorOf([&] { openForOutput(path("nowhere/answer.txt"), 1); }), 76);
    EXPECT_EQ(errorOf([&] { openForOutput(path("plain/answer.txt"), 1); }), 76);  // ENOTDIR
    EXPECT_EQ(errorOf([&] { openForOutput(dir, 1); }), 75);                       // a directory
    EXPECT_EQ(errorOf([] { writeLineEnd(1); }), 52);
}

// Unprivileged, the host refuses the open itself; as root, which permissions do not stop, the
// host call table gives the refusal the host would give.
TEST_F(SequentialFileTest, ReadOnlyExistingFileIs75AndUnchanged) {
    put(path(), "old contents\r\n");
    chmod(path().c_str(), 0444);
    if (geteuid() == 0) hostFileCalls.open = readOnlyOpen;
    EXPECT_EQ(errorOf([&] { openForOutput(path(), 1); }), 75);
    EXPECT_EQ(contents(path()), "old contents\r\n");
    EXPECT_EQ(errorOf([] { writeLineEnd(1); }), 52);
}

// A failure of the open, the create or the emptying raises its code, leaves the number free and
// leaves no handle open.
TEST_F(SequentialFileTest, HostFailuresOfTheOpen) {
    struct Case {
        const char* what;
        int err;
        int callsThrough;  // host calls that succeed before the failing one
        bool existing;
        bool emptying;  // the emptying fails, not the open
        int code;
    } cases[] = {
        {"too many open files", EMFILE, 0, true, false, 67},
        {"system table full", ENFILE, 0, false, false, 67},
        {"read-only file system", EROFS, 0, true, false, 70},
        {"create on read-only file system", EROFS, 1, false, false, 70},
        {"permission denied", EACCES, 0, true, false, 75},
        {"no memory", ENOMEM, 0, true, false, 7},
        {"input/output error", EIO, 0, true, false, 72},
        {"emptying: input/output error", EIO, 0, true, true, 72},
        {"emptying: not permitted", EPERM, 0, true, true, 75},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(path());
        if (c.existing) put(path(), "old");
        injectedErrno = c.err;
        callsBeforeFailure = c.callsThrough;
        closedHandles.clear();
        hostFileCalls = realHostFileCalls;
        hostFileCalls.close = recordingClose;
        if (c.emptying) {
            hostFileCalls.ftruncate = failingTruncate;
        } else {
            hostFileCalls.open = failingOpen;
        }
        EXPECT_EQ(errorOf([&] { openForOutput(path(), 1); }), c.code) << c.what;
        EXPECT_EQ(closedHandles.size(), c.emptying ? 1u : 0u) << c.what;
        hostFileCalls = realHostFileCalls;
        EXPECT_EQ(errorOf([] { writeLineEnd(1); }), 52) << c.what;
        openForOutput(path(), 1);  // the number is free again
        closeFile(1);
    }
}

// ---- Failures of the writes ------------------------------------------------------------------

// The disk fills in the middle of a digit line: 61, every earlier line complete, and nothing of
// the line that did not fit. Once there is room again, the file goes on from the last whole line.
TEST_F(SequentialFileTest, DiskFullKeepsWholeLinesOnly) {
    const std::string header = "\"Time Started: 12-31-1999 23:59:59\"\r\n\"\"\r\n";
    const std::string digits(502, '3');
    openForOutput(path(), 1);
    writeTextLine(1, "Time Started: 12-31-1999 23:59:59");
    writeTextItem(1, "");
    writeLineEnd(1);
    hostFileCalls.write = fillingWrite;
    hostFileCalls.writev = writeFirstPiece;  // every byte through that write
    spaceLeft = 100;
    EXPECT_EQ(errorOf([&] { writeTextLine(1, digits); }), 61);
    EXPECT_EQ(contents(path()), header);
    EXPECT_EQ(errorOf([] { writeLineEnd(1); }), 61);
    hostFileCalls.write = realHostFileCalls.write;
    writeTextLine(1, "after");
    closeFile(1);
    EXPECT_EQ(contents(path()), header + "\"after\"\r\n");
}

TEST_F(SequentialFileTest, WriteErrorsRaiseTheirCodes) {
    struct Case {
        int err;
        int code;
    } cases[] = {{ENOSPC, 61}, {EDQUOT, 61}, {EFBIG, 61}, {EIO, 72}, {EBADF, 51}, {EINVAL, 75}};
    for (const Case& c : cases) {
        openForOutput(path(), 1);
        writeTextLine(1, "first");
        hostFileCalls.write = failingWrite;
        hostFileCalls.writev = writeFirstPiece;  // every byte through that write
        injectedErrno = c.err;
        callsBeforeFailure = 0;
        writeCalls = 0;
        // The items of a line are gathered: its line end makes the one write.
        EXPECT_EQ(errorOf([] { writeTextItem(1, "second"); }), 0) << c.err;
        EXPECT_EQ(errorOf([] { writeNumberItem(1, "3"); }), 0) << c.err;
        EXPECT_EQ(writeCalls, 0) << c.err;
        EXPECT_EQ(errorOf([] { writeLineEnd(1); }), c.code) << c.err;
        EXPECT_EQ(errorOf([] { writeTextLine(1, "third"); }), c.code) << c.err;
        hostFileCalls.write = realHostFileCalls.write;
        closeFile(1);
        EXPECT_EQ(contents(path()), "\"first\"\r\n") << c.err;
    }
}

// A write that is interrupted or stores only part is carried on to the end: no error, no byte
// lost or doubled. One that stores nothing at all is a full disk, not an endless loop.
TEST_F(SequentialFileTest, InterruptedAndPartialWritesAreCompleted) {
    openForOutput(path(), 1);
    hostFileCalls.write = haltingWrite;
    hostFileCalls.writev = writeFirstPiece;  // every byte through that write
    writeTextLine(1, "0123456789");
    EXPECT_EQ(writeCalls, 5);  // interrupted, 3 single bytes, the rest
    hostFileCalls.write = storesNothingWrite;
    EXPECT_EQ(errorOf([] { writeLineEnd(1); }), 61);
    hostFileCalls.write = realHostFileCalls.write;
    closeFile(1);
    EXPECT_EQ(contents(path()), "\"0123456789\"\r\n");
}

// ---- Failures of the close -------------------------------------------------------------------

// The record is gone before the code is raised: a second close does nothing.
TEST_F(SequentialFileTest, CloseFailureRaisesAfterTheRecordIsGone) {
    openForOutput(path(), 1);
    hostFileCalls.close = failingClose;
    injectedErrno = EIO;
    EXPECT_EQ(errorOf([] { closeFile(1); }), 72);
    EXPECT_EQ(errorOf([] { closeFile(1); }), 0);
    EXPECT_EQ(errorOf([] { writeLineEnd(1); }), 52);
    EXPECT_EQ(closedHandles.size(), 1u);

    // An interrupted close has released the handle all the same: no error.
    openForOutput(path(), 1);
    injectedErrno = EINTR;
    callsBeforeFailure = 0;
    EXPECT_EQ(errorOf([] { closeFile(1); }), 0);
}

// Raising, closing all stops at the first failure and leaves the older files open; at the
// program's end failures are passed over and every file is closed.
TEST_F(SequentialFileTest, CloseAllStopsOrIgnoresFailures) {
    openForOutput(path("one"), 1);
    openForOutput(path("two"), 2);
    openForOutput(path("three"), 3);
    hostFileCalls.close = failingClose;
    injectedErrno = EIO;
    callsBeforeFailure = 1;  // "three" closes, "two" fails
    EXPECT_EQ(errorOf([] { closeAllFiles(); }), 72);
    EXPECT_EQ(closedHandles.size(), 2u);
    EXPECT_EQ(errorOf([] { writeLineEnd(2); }), 52);
    writeTextLine(1, "still open");

    openForOutput(path("four"), 4);
    callsBeforeFailure = 0;  // every close fails
    EXPECT_EQ(errorOf([] { closeAllFilesAtEnd(); }), 0);
    EXPECT_EQ(closedHandles.size(), 4u);
    EXPECT_EQ(errorOf([] { writeLineEnd(1); }), 52);
    EXPECT_EQ(contents(path("one")), "\"still open\"\r\n");
}

}  // namespace
