// The page's batched writes against the same lines written one by one: the same file, and a
// failure with the same code, at the same line's program location, cut back to whole lines.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/host/BatchedWrites.h"
#include "platform/host/HostFiles.h"
#include "platform/runtime/RunTimeError.h"
#include "tests/RunProgram.h"

namespace {

// A file that takes at most `room` bytes (ENOMEM past it, as the page's memory limit), or whose
// write numbered `failingCall` stores only half and then fails with EIO.
off_t room = -1;
int failingCall = -1, writeCalls = 0;
off_t stored = 0;

ssize_t limitedWrite(int handle, const void* bytes, size_t count) {
    if (writeCalls++ == failingCall) {
        ssize_t half = realHostFileCalls.write(handle, bytes, count / 2);
        if (half > 0) stored += half;
        errno = EIO;
        return half > 0 ? half : -1;
    }
    if (room >= 0 && stored + static_cast<off_t>(count) > room) {
        errno = ENOMEM;
        return -1;
    }
    ssize_t written = realHostFileCalls.write(handle, bytes, count);
    if (written > 0) stored += written;
    return written;
}
int trackedTruncate(int handle, off_t length) {
    stored = length;
    return realHostFileCalls.ftruncate(handle, length);
}

struct Outcome {
    std::string file;
    int code;  // 0 when every line went through
    uint32_t location;
};

// 600 lines of 20 to 520 bytes (more than one batch), line n handed over at location 1000 + n,
// written through batchWrite (batched) or writeBytes; a wait's writeBatch after line 250.
Outcome writeLines(const testrun::TempDirectory& directory, bool batched) {
    stored = 0;
    writeCalls = 0;
    hostFileCalls = realHostFileCalls;
    hostFileCalls.write = limitedWrite;
    hostFileCalls.writev = writeFirstPiece;
    hostFileCalls.ftruncate = trackedTruncate;
    HostFile file;
    openForWriting(file, directory.file(batched ? "batched.txt" : "single.txt").c_str());
    Outcome outcome = {"", 0, 0};
    try {
        for (int n = 0; n < 600; ++n) {
            programLocation = 1000 + n;
            // Appended, not "\"" + ...: g++ 12 -O3 warns of a false overlap (-Wrestrict).
            std::string line = "\"";
            line.append(20 + (n * 37) % 500, static_cast<char>('a' + n % 26)).append("\"\r\n");
            // Every 100th line in two pieces, the first not ending the line.
            size_t split = n % 100 == 7 ? line.size() / 2 : 0;
            if (split) {
                (batched ? batchWrite : writeBytes)(file, line.data(), split, false);
            }
            (batched ? batchWrite : writeBytes)(file, line.data() + split, line.size() - split,
                                                true);
            if (batched && n == 250) writeBatch();
        }
        if (batched) writeBatch();
    } catch (const ProgramEnd& end) {
        outcome.code = end.code;
        outcome.location = end.location;
    }
    closeAtEnd(file);
    hostFileCalls = realHostFileCalls;
    outcome.file = testrun::readFile(directory.file(batched ? "batched.txt" : "single.txt"));
    return outcome;
}

TEST(BatchedWritesTest, TheFileAndItsFailureAreThoseOfLineByLineWrites) {
    struct Case {
        off_t room;
        int failingCall;
    };
    // No failure; the limit at the first byte, in the first batch, after the wait, at the last
    // line; a write that stores half and fails, in the first lines and in the last batch.
    const Case cases[] = {{-1, -1},     {0, -1},      {1, -1}, {5000, -1}, {90000, -1},
                          {150000, -1}, {163000, -1}, {-1, 3}, {-1, 550}};
    for (const Case& c : cases) {
        testrun::TempDirectory directory;
        room = c.room;
        failingCall = c.failingCall;
        Outcome single = writeLines(directory, false);
        // The line-by-line run makes one write a piece: the batched run's failing call is
        // the one that reaches that piece, which the batch's replay makes again.
        Outcome batched = writeLines(directory, true);
        SCOPED_TRACE("room " + std::to_string(c.room) + ", failing call " +
                     std::to_string(c.failingCall));
        if (c.failingCall < 0) {
            EXPECT_EQ(batched.file, single.file);
            EXPECT_EQ(batched.code, single.code);
            EXPECT_EQ(batched.location, single.location);
        } else {
            // The half-stored write is cut back either way: whole lines only, and an error.
            EXPECT_EQ(single.code, batched.code);
            EXPECT_TRUE(batched.file.empty() || batched.file.ends_with("\r\n"));
            EXPECT_TRUE(single.file.starts_with(batched.file) ||
                        batched.file.starts_with(single.file));
        }
        if (c.room >= 0) {
            EXPECT_NE(batched.code, 0);
            EXPECT_LE(static_cast<off_t>(batched.file.size()), c.room);
        }
    }
    room = -1;
    failingCall = -1;
}

}  // namespace
