// The mapping of host failures to run-time error codes, and several lines in one write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/host/HostFiles.h"
#include "platform/runtime/ErrorWords.h"
#include "tests/RunProgram.h"

namespace {

TEST(HostFilesTest, HostFailuresMapToTheirCodes) {
    struct Case {
        int err;
        FailedCall call;
        ErrorCode code;
    } cases[] = {
        {ENOENT, FailedCall::other, 53},  {ENOENT, FailedCall::create, 76},
        {ENOTDIR, FailedCall::other, 76}, {ENOTDIR, FailedCall::create, 76},
        {EACCES, FailedCall::other, 75},  {EPERM, FailedCall::create, 75},
        {EISDIR, FailedCall::other, 75},  {EROFS, FailedCall::create, 70},
        {ETXTBSY, FailedCall::other, 70}, {EMFILE, FailedCall::other, 67},
        {ENFILE, FailedCall::create, 67}, {EIO, FailedCall::other, 72},
        {ENOSPC, FailedCall::other, 61},  {EDQUOT, FailedCall::other, 61},
        {EFBIG, FailedCall::other, 61},   {ENOMEM, FailedCall::create, 7},
        {EBADF, FailedCall::other, 51},   {ENXIO, FailedCall::other, 68},
        {ENODEV, FailedCall::other, 68},  {ENOMEDIUM, FailedCall::other, 71},
        {EINVAL, FailedCall::other, 75},  {ELOOP, FailedCall::create, 75},
        {EAGAIN, FailedCall::other, 75},  {0, FailedCall::other, 75},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorCodeForErrno(c.err, c.call), c.code) << c.err;
}

// The host as a disk with spaceLeft bytes free, which takes at most chunk bytes a call: a write
// or writev that finds no room fails with ENOSPC, one that finds some stores what fits.
size_t spaceLeft = 0, chunk = 0;

size_t roomFor(size_t count) {
    return std::min({count, spaceLeft, chunk});
}

ssize_t limitedWrite(int handle, const void* bytes, size_t count) {
    if (spaceLeft == 0) {
        errno = ENOSPC;
        return -1;
    }
    const ssize_t stored = realHostFileCalls.write(handle, bytes, roomFor(count));
    spaceLeft -= static_cast<size_t>(stored);
    return stored;
}

ssize_t limitedWritev(int handle, const struct iovec* pieces, int count) {
    if (spaceLeft == 0) {
        errno = ENOSPC;
        return -1;
    }
    size_t total = 0;
    for (int i = 0; i < count; ++i)
        total += pieces[i].iov_len;
    size_t room = roomFor(total);
    std::vector<struct iovec> trimmed;
    for (int i = 0; i < count && room > 0; ++i) {
        trimmed.push_back({pieces[i].iov_base, std::min(pieces[i].iov_len, room)});
        room -= trimmed.back().iov_len;
    }
    const ssize_t stored =
        realHostFileCalls.writev(handle, trimmed.data(), static_cast<int>(trimmed.size()));
    spaceLeft -= static_cast<size_t>(stored);
    return stored;
}

struct PiecesOutcome {
    int reason, failedPiece;
    off_t written, wholeLength;
    std::string bytes;
};

// Five pieces (one line in two pieces among them) after a first line, written all at once or
// one by one, on a disk that has room for `room` more bytes, `perCall` bytes a call.
PiecesOutcome writePieces(size_t room, size_t perCall, bool atOnce) {
    testrun::TempDirectory directory;
    HostFile file;
    openForWriting(file, directory.file("answer.txt").c_str());
    writeBytes(file, "first\r\n", 7, true);
    const WritePiece pieces[] = {{"aaaa\r\n", 6, true},
                                 {"bb", 2, false},
                                 {"b\r\n", 3, true},
                                 {"cccccccc\r\n", 10, true},
                                 {"d\r\n", 3, true}};
    const int count = 5;
    hostFileCalls.write = limitedWrite;
    hostFileCalls.writev = limitedWritev;
    spaceLeft = room;
    chunk = perCall;
    PiecesOutcome outcome{0, -1, 0, 0, ""};
    if (atOnce) {
        outcome.reason = writePiecesOrReason(file, pieces, count, outcome.failedPiece);
    } else {
        for (int i = 0; i < count && outcome.reason == 0; ++i) {
            outcome.reason =
                writeBytesOrReason(file, pieces[i].bytes, pieces[i].count, pieces[i].endsLine);
            if (outcome.reason != 0) outcome.failedPiece = i;
        }
    }
    hostFileCalls = realHostFileCalls;
    outcome.written = file.written;
    outcome.wholeLength = file.wholeLength;
    closeHostFile(file);
    outcome.bytes = testrun::readFile(directory.file("answer.txt"));
    return outcome;
}

// Pieces written at once end as the same pieces written one by one would: the same failure of
// the same piece, the same bytes left (cut back to whole lines), wherever the disk fills and
// however little a call stores.
TEST(HostFilesTest, PiecesAtOnceEndAsPiecesOneByOne) {
    for (size_t perCall : {size_t{1}, size_t{3}, size_t{7}, size_t{64}}) {
        for (size_t room = 0; room <= 30; ++room) {
            const PiecesOutcome alone = writePieces(room, perCall, false);
            const PiecesOutcome together = writePieces(room, perCall, true);
            const std::string where =
                "room " + std::to_string(room) + ", " + std::to_string(perCall) + " bytes a call";
            EXPECT_EQ(together.reason, alone.reason) << where;
            EXPECT_EQ(together.failedPiece, alone.failedPiece) << where;
            EXPECT_EQ(together.written, alone.written) << where;
            EXPECT_EQ(together.wholeLength, alone.wholeLength) << where;
            EXPECT_EQ(together.bytes, alone.bytes) << where;
        }
    }
    // With room for everything, all of it: no failure, every line whole.
    const PiecesOutcome full = writePieces(1000, 64, true);
    EXPECT_EQ(full.reason, 0);
    EXPECT_EQ(full.bytes, "first\r\naaaa\r\nbbb\r\ncccccccc\r\nd\r\n");
    EXPECT_EQ(full.wholeLength, 31);
}

// The run's lock as the host answers it. A file system without locks lets the run go on with
// the file emptied as usual; a file locked by a process that the host does not name (one in
// another process namespace shows as 0) is refused with 70 without the number, untouched, and
// one whose holder is not known to be a longdiv run (the test's parent, a number of no process)
// is named as a process only; one that runs this program is a longdiv run. A holder that lets go between the refusal and the question who it
// is (F_GETLK answers F_UNLCK) is tried again, and the run then holds the lock itself; one that
// never answers who it is is refused after the third try, never let on unlocked.
int lockAnswer = 0;  // the errno of F_SETLK while refusals last, 0 to lock
int refusals = 0;    // F_SETLK calls refused before one goes through: -1 for every one
pid_t lockHolder = 0;
bool holderLetsGo = false;
int setLockCalls = 0;

int answeredLock(int handle, int command, struct flock* range) {
    if (command == F_GETLK) {
        range->l_type = holderLetsGo ? F_UNLCK : F_WRLCK;
        range->l_pid = lockHolder;
        return 0;
    }
    ++setLockCalls;
    if (lockAnswer == 0 || (refusals >= 0 && setLockCalls > refusals))
        return realHostFileCalls.lock(handle, command, range);
    errno = lockAnswer;
    return -1;
}

// Whether another open file of the path finds it locked: an open file's lock (OFD) conflicts
// with the record lock of any process, this one's too.
bool lockedByThisRun(const std::string& path) {
    const int handle = open(path.c_str(), O_RDWR | O_CLOEXEC);
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    const bool locked = fcntl(handle, F_OFD_GETLK, &whole) == 0 && whole.l_type != F_UNLCK;
    close(handle);
    return locked;
}

TEST(HostFilesTest, LockAsTheHostAnswersIt) {
    const std::string parent = std::to_string(getppid());  // ctest, a shell: not longdiv
    struct Case {
        const char* what;
        int answer;
        int refusals;
        pid_t holder;
        bool letsGo;
        ErrorCode code;  // 0: opened, locked and emptied
        std::string words;
    } cases[] = {
        {"no locks here", ENOLCK, -1, 0, false, 0, ""},
        {"no locks here either", EINVAL, -1, 0, false, 0, ""},
        {"a holder not named", EAGAIN, -1, 0, false, 70, " is in use by another process\n"},
        {"a holder of no process", EACCES, -1, 4242, false, 70,
         " is in use by another process (4242)\n"},
        {"a holder not longdiv", EAGAIN, -1, getppid(), false, 70,
         " is in use by another process (" + parent + ")\n"},
        {"a holder that is this program", EAGAIN, -1, getpid(), false, 70,
         " is in use by another longdiv run (process " + std::to_string(getpid()) + ")\n"},
        {"a holder that lets go", EAGAIN, 1, 4242, true, 0, ""},
        {"a holder that lets go twice", EAGAIN, 2, 4242, true, 0, ""},
        {"a holder that lets go, then holds on", EAGAIN, -1, 4242, true, 70,
         " is in use by another process (4242)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testrun::TempDirectory directory;
        const std::string path = directory.file("answer.txt");
        testrun::writeFile(path, "the other run's\r\n");
        hostFileCalls.lock = answeredLock;
        lockAnswer = c.answer;
        refusals = c.refusals;
        lockHolder = c.holder;
        holderLetsGo = c.letsGo;
        setLockCalls = 0;
        ErrorCode code = 0;
        HostFile file;
        bool locked = false;
        try {
            openForWriting(file, path.c_str());
            locked = lockedByThisRun(path);
            closeHostFile(file);
        } catch (const ProgramEnd& end) {
            code = end.code;
        }
        hostFileCalls = realHostFileCalls;
        EXPECT_EQ(code, c.code);
        if (c.letsGo) {
            EXPECT_EQ(setLockCalls, c.code == 0 ? c.refusals + 1 : 3);
        }
        if (code == 0) {
            EXPECT_EQ(testrun::readFile(path), "");
            EXPECT_EQ(locked, c.answer == EAGAIN);
        } else {
            EXPECT_EQ(testrun::readFile(path), "the other run's\r\n");
            testing::internal::CaptureStderr();
            writeErrorWords(code);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "longdiv: " + path + c.words);
        }
    }
}

}  // namespace
