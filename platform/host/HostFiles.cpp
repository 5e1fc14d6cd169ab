// HostFiles: the host's file calls, their table, the open and write rules, and the mapping of
// host failures to codes.
//
// Divisions: the table; failures and their codes; the standard descriptors; the open (symbolic
// links, FIFOs, emptying); the writes and the cut back to whole lines; the close.
#include "platform/host/HostFiles.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/runtime/ErrorWords.h"
#include "platform/runtime/HostSignals.h"

namespace {

// open is variadic in the C library; the table needs a plain signature.
int hostOpen(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}

// fcntl is variadic too.
int hostLock(int handle, int command, struct flock* range) {
    return ::fcntl(handle, command, range);
}

int hostControl(int handle, int command, int argument) {
    return ::fcntl(handle, command, argument);
}

// The codes of the platform-error table, by their names in platform/runtime/ErrorCodes.h.
using namespace errorCode;

}  // namespace

const HostFileCalls realHostFileCalls = {hostOpen,    ::write, ::writev, ::lseek,
                                         ::ftruncate, ::close, hostLock, hostControl,
                                         ::pread,     ::fstat, ::stat,   ::lstat};

HostFileCalls hostFileCalls = realHostFileCalls;

// ---- failures and their codes ----

ErrorCode errorCodeForErrno(int err, FailedCall call) {
    switch (err) {
        case ENOENT:
            return call == FailedCall::create ? pathNotFound : fileNotFound;
        case ENOTDIR:
            return pathNotFound;
        case EACCES:
        case EPERM:
        case EISDIR:
            return accessDenied;
        case EROFS:
        case ETXTBSY:
            return writeProtected;  // ETXTBSY: a running program, as a sharing violation
        case EMFILE:
        case ENFILE:
            return tooManyFiles;
        case EIO:
            return deviceFault;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return diskFull;  // EFBIG: the file may grow no further, to the user a full disk
        case ENOMEM:
            return outOfMemory;
        case EBADF:
            return badFileHandle;
        // No such device: the device is absent, not merely not ready (no medium is "not ready").
        case ENXIO:
        case ENODEV:
            return deviceUnavailable;
        case ENOMEDIUM:
            return diskNotReady;
        default:
            return accessDenied;
    }
}

size_t longestNamePart(const char* path) {
    size_t longest = 0, length = 0;
    for (const char* at = path; *at != '\0'; ++at) {
        length = *at == '/' ? 0 : length + 1;
        longest = std::max(longest, length);
    }
    return longest;
}

namespace {

// Copies a name of up to maxHostFileName bytes, cut there, with its NUL.
void copyFileName(char (&out)[maxHostFileName + 1], const char* name) {
    size_t length = strnlen(name, maxHostFileName);
    std::memcpy(out, name, length);
    out[length] = '\0';
}

// Notes in words what failed and why ("cannot write answer.txt: No space left on device"),
// then raises its code.
[[noreturn]] void raiseHostFailure(const char* fileName, const char* action, ErrorCode code,
                                   const char* reason) {
    noteFailure(code, "cannot %s %s: %s", action, fileName, reason);
    raiseError(code);
}

[[noreturn]] void raiseHostErrno(const char* fileName, const char* action, int err,
                                 FailedCall call = FailedCall::other) {
    raiseHostFailure(fileName, action, errorCodeForErrno(err, call), std::strerror(err));
}

}  // namespace

// ---- the standard descriptors ----

void openMissingStandardDescriptors() {
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (hostFileCalls.control(descriptor, F_GETFD, 0) >= 0 || errno != EBADF) continue;
        // The lowest free number is this one, since the ones below it are open by now.
        int opened = hostFileCalls.open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY, 0);
        if (opened >= 0 && opened != descriptor) hostFileCalls.close(opened);
    }
}

// ---- the open ----

namespace {

// The directory part of a name: "." for a bare name, "/" for one in the root.
void directoryOf(const char* name, char* directory) {
    const char* slash = std::strrchr(name, '/');
    if (slash == nullptr) {
        std::strcpy(directory, ".");
    } else if (slash == name) {
        std::strcpy(directory, "/");
    } else {
        size_t length = static_cast<size_t>(slash - name);
        std::memcpy(directory, name, length);
        directory[length] = '\0';
    }
}

// In a directory with the sticky bit that others may write, anyone may plant a name, and only
// its owner can remove it again. Such a name that belongs neither to this user nor to the
// directory's owner may have been put there to make this user write somewhere it should not (a
// link to a file of root's, for root), or to take what it writes. Whether the name of this owner
// is such a one: in a directory writable by all, or with othersOrGroup by its group too. These
// are the kernel's protected_symlinks and protected_regular=2 (protected_fifos=2) rules, which
// not every host turns on.
bool isPlanted(const char* name, uid_t owner, bool othersOrGroup) {
    struct stat directory;
    char directoryName[maxHostFileName + 1];
    directoryOf(name, directoryName);
    if (hostFileCalls.stat(directoryName, &directory) != 0) return false;
    const mode_t writable = othersOrGroup ? S_IWOTH | S_IWGRP : S_IWOTH;
    if ((directory.st_mode & S_ISVTX) == 0 || (directory.st_mode & writable) == 0) return false;
    return owner != geteuid() && owner != directory.st_uid;
}

[[noreturn]] void raisePlanted(const char* name, const char* what, const char* refusal) {
    char reason[200];
    std::snprintf(reason, sizeof reason,
                  "%s of another user in a shared directory (sticky and writable by others) is "
                  "not %s",
                  what, refusal);
    raiseHostFailure(name, "open", accessDenied, reason);
}

// A symbolic link in a shared directory is not followed when another user planted it.
bool mayFollowLink(const char* name) {
    struct stat link;
    if (hostFileCalls.lstat(name, &link) != 0) return true;
    return !isPlanted(name, link.st_uid, false);
}

// An existing regular file or FIFO (its status) in a shared directory is not written when
// another user planted it.
void refuseIfPlanted(const char* name, const struct stat& info) {
    if ((S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode)) && isPlanted(name, info.st_uid, true))
        raisePlanted(name, S_ISFIFO(info.st_mode) ? "a FIFO" : "a file", "written");
}

bool isSymbolicLink(const char* name) {
    struct stat info;
    return hostFileCalls.lstat(name, &info) == 0 && S_ISLNK(info.st_mode);
}

bool isFifo(const char* name) {
    struct stat info;
    return hostFileCalls.stat(name, &info) == 0 && S_ISFIFO(info.st_mode);
}

bool isSameFile(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Whether the name stands for the file standard output writes to (/dev/stdout, a link to it,
// or the file itself under its name), which the shell has opened and which is written where it
// stands. Such a name is never emptied: it may hold what came before the run (a log appended
// to), and a stream there (a socket) cannot be opened by name at all.
bool standsForStandardOutput(const char* name) {
    struct stat named, output;
    return hostFileCalls.stat(name, &named) == 0 &&
           hostFileCalls.fstat(STDOUT_FILENO, &output) == 0 && isSameFile(named, output);
}

// How often a FIFO without a reader is tried again. An open that blocks until a reader comes
// could not be woken by an interrupt that arrives just before it, so the open never blocks.
constexpr int readerPollMilliseconds = 10;

// Waits a moment, or less when an interrupt comes; then ends the run if one came.
void pauseForReader() {
    pollfd wake = {interruptWakeDescriptor(), POLLIN, 0};
    poll(&wake, wake.fd >= 0 ? 1 : 0, readerPollMilliseconds);
    checkInterrupted();
}

// Whether the process is a longdiv run, as far as the host tells: its command name, or its
// program the same file as this one's (a longdiv under another name, or both run by one
// emulator).
bool isLongdiv(pid_t process) {
    char path[40];
    std::snprintf(path, sizeof path, "/proc/%ld/comm", static_cast<long>(process));
    const int handle = hostFileCalls.open(path, O_RDONLY | O_CLOEXEC, 0);
    if (handle >= 0) {
        char name[16] = {};
        const ssize_t got = hostFileCalls.pread(handle, name, sizeof name - 1, 0);
        hostFileCalls.close(handle);
        if (got > 0 && std::strcmp(name, "longdiv\n") == 0) return true;
    }
    std::snprintf(path, sizeof path, "/proc/%ld/exe", static_cast<long>(process));
    struct stat holder, own;
    return hostFileCalls.stat(path, &holder) == 0 &&
           hostFileCalls.stat("/proc/self/exe", &own) == 0 && isSameFile(holder, own);
}

// One run per results file: a second run on the file would empty it under the first and mix
// its lines into the first's. So a run holds a write lock on the whole file from before it
// empties it to its close, and a run that finds the file locked is refused, the file untouched.
// A record lock (F_SETLK), which belongs to the process, not a lock of the open file (OFD,
// flock): only a record lock tells who holds it. A record lock is also dropped by any close of
// the file in this process, which opens the results file once and closes it at its end.
void lockForThisRun(HostFile& file) {
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    // A holder that lets go between the refusal and the question who it is: tried again, twice;
    // a third time the run is refused all the same, never let on unlocked.
    for (int attempt = 0;; ++attempt) {
        int taken;
        while ((taken = hostFileCalls.lock(file.handle, F_SETLK, &whole)) != 0 && errno == EINTR) {
        }
        if (taken == 0) return;
        // Any other failure is a file system without locks (ENOLCK, EINVAL, EOPNOTSUPP): the
        // lock guards the file, it is not needed to write it.
        if (errno != EAGAIN && errno != EACCES) return;
        struct flock holder = whole;
        if (hostFileCalls.lock(file.handle, F_GETLK, &holder) == 0 && holder.l_type == F_UNLCK &&
            attempt < 2)
            continue;
        closeAtEnd(file);
        // A holder in another process namespace shows as 0.
        if (holder.l_pid <= 0)
            noteFailure(writeProtected, "%s is in use by another process", file.name);
        else if (isLongdiv(holder.l_pid))
            noteFailure(writeProtected, "%s is in use by another longdiv run (process %ld)",
                        file.name, static_cast<long>(holder.l_pid));
        else
            noteFailure(writeProtected, "%s is in use by another process (%ld)", file.name,
                        static_cast<long>(holder.l_pid));
        raiseError(writeProtected);
    }
}

// A file's record as an open leaves it before it knows more: a stream with no bytes written,
// nothing read back.
void clearRecord(HostFile& file) {
    file.regular = false;
    file.start = file.written = file.wholeLength = 0;
    file.readHandle = -1;
    file.keepsEveryByte = false;
}

// Empties a regular file; the host's errno, or 0.
int emptyFile(int handle) {
    while (hostFileCalls.ftruncate(handle, 0) < 0)
        if (errno != EINTR) return errno;
    return 0;
}

}  // namespace

void openForWriting(HostFile& file, const char* name) {
    copyFileName(file.name, name);
    if (isSymbolicLink(file.name) && !mayFollowLink(file.name))
        raisePlanted(file.name, "a symbolic link", "followed");
    if (standsForStandardOutput(file.name)) {
        openStandardOutput(file);
        copyFileName(file.name, name);
        return;
    }
    // Never blocking: a FIFO without a reader fails at once and is waited for below, and a
    // stream's writes wait in writeBytes, where an interrupt can end them.
    int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int handle = -1;
    for (;;) {
        FailedCall call = FailedCall::other;
        handle = hostFileCalls.open(file.name, flags, 0);
        if (handle < 0 && errno == ENOENT) {
            call = FailedCall::create;
            handle = hostFileCalls.open(file.name, flags | O_CREAT, 0666);
        }
        if (handle >= 0) break;
        int err = errno;
        if (err == ELOOP && (flags & O_NOFOLLOW) != 0 && isSymbolicLink(file.name)) {
            if (!mayFollowLink(file.name)) raisePlanted(file.name, "a symbolic link", "followed");
            flags &= ~O_NOFOLLOW;
        } else if (err == ENXIO && isFifo(file.name)) {
            struct stat info;
            if (hostFileCalls.stat(file.name, &info) == 0) refuseIfPlanted(file.name, info);
            pauseForReader();  // a FIFO without a reader yet
        } else if (err == EINTR) {
            checkInterrupted();
        } else {
            raiseHostErrno(file.name, call == FailedCall::create ? "create" : "open", err, call);
        }
    }

    struct stat info;
    const bool known = hostFileCalls.fstat(handle, &info) == 0;
    clearRecord(file);
    file.regular = known && S_ISREG(info.st_mode);
    file.handle = handle;
    if (known) {
        try {
            refuseIfPlanted(file.name, info);
        } catch (const ProgramEnd&) {
            closeAtEnd(file);
            throw;
        }
    }
    if (!file.regular) return;
    // Writes to a regular file do not wait on readers; blocking is the plain way there.
    hostFileCalls.control(handle, F_SETFL, hostFileCalls.control(handle, F_GETFL, 0) & ~O_NONBLOCK);
    lockForThisRun(file);
    // A file just created, or empty already, is left as it is: the cut would change nothing
    // there, but it costs ext4 a write-back of the whole new file at its close (38 ms for
    // 200 MB, 1.14 times the time of a 10^8-place run of 1 / 7).
    if (info.st_size == 0) return;
    if (int err = emptyFile(handle)) {
        closeAtEnd(file);
        raiseHostErrno(file.name, "empty", err);
    }
}

void openStandardOutput(HostFile& file) {
    copyFileName(file.name, "standard output");
    struct stat info;
    int handle = -1;
    clearRecord(file);
    const bool known = hostFileCalls.fstat(STDOUT_FILENO, &info) == 0;
    if (known && S_ISREG(info.st_mode)) {
        // The same open file, its position shared.
        handle = hostFileCalls.control(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        // Appended to, every write lands at the file's end, whatever the position says (0 on a
        // descriptor not yet written): the run's bytes begin at its length.
        const int flags = handle >= 0 ? hostFileCalls.control(handle, F_GETFL, 0) : -1;
        struct stat now;
        off_t start = -1;
        if (flags >= 0 && (flags & O_APPEND) != 0)
            start = hostFileCalls.fstat(handle, &now) == 0 ? now.st_size : -1;
        else if (flags >= 0)
            start = hostFileCalls.lseek(handle, 0, SEEK_CUR);
        if (start >= 0) {
            file.regular = true;
            file.start = file.written = file.wholeLength = start;
            file.handle = handle;
            lockForThisRun(file);  // like a results file: one run on it at a time
            return;
        }
    } else if (known && (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode))) {
        // A handle of its own for the same pipe or device (Linux opens the pipe itself).
        handle =
            hostFileCalls.open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    }
    if (handle < 0) handle = hostFileCalls.control(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (handle < 0) raiseHostErrno(file.name, "open", errno);
    file.handle = handle;
}

// ---- the writes ----

namespace {

// Cuts a regular file back to the end of its last whole line, and writes on from there. A cut
// that fails leaves the file as the host has it; the failure being raised is the one to report.
// Only the run's own bytes go: a file that no longer ends where the run's writes end holds bytes
// of another writer after them (a log others append to) or its own beyond them (standard output
// taken mid-file), which a cut would take too, so it is left as it is; and the cut never goes
// below where the run began.
void cutToWholeLines(HostFile& file) {
    if (!file.regular || file.keepsEveryByte || file.written == file.wholeLength) return;
    struct stat info;
    if (hostFileCalls.fstat(file.handle, &info) != 0 || info.st_size != file.written) return;
    const off_t to = std::max(file.wholeLength, file.start);
    while (hostFileCalls.ftruncate(file.handle, to) < 0 && errno == EINTR) {
    }
    hostFileCalls.lseek(file.handle, to, SEEK_SET);
    file.written = to;
}

// Waits until the stream can take bytes; false when an interrupt came first.
bool waitToWrite(const HostFile& file) {
    pollfd waits[2] = {{file.handle, POLLOUT, 0}, {interruptWakeDescriptor(), POLLIN, 0}};
    poll(waits, waits[1].fd >= 0 ? 2 : 1, interruptibleTimeout(-1));
    return interruptSignal == 0;
}

// What a write call that stored no byte (stored <= 0, errno set when negative) means: 0 to make
// the call again (interrupted, or a stream that can take more now), else the reason, with a
// regular file already cut back to its whole lines. A call that stores nothing and reports
// nothing would be repeated forever: the disk is full as far as this program can tell.
int reasonOfStoringNothing(HostFile& file, ssize_t stored) {
    const int err = stored == 0 ? storedNothing : errno;
    if (err == EINTR) return interruptSignal != 0 ? EINTR : 0;
    if (err == EAGAIN && !file.regular) return waitToWrite(file) ? 0 : EINTR;
    cutToWholeLines(file);
    return err;
}

}  // namespace

int writeBytesOrReason(HostFile& file, const char* bytes, size_t count, bool endsLine) {
    while (count > 0) {
        ssize_t stored = hostFileCalls.write(file.handle, bytes, count);
        if (stored <= 0) {
            if (int reason = reasonOfStoringNothing(file, stored)) return reason;
            continue;
        }
        file.written += stored;
        bytes += stored;
        count -= static_cast<size_t>(stored);
    }
    if (endsLine) file.wholeLength = file.written;
    return 0;
}

void raiseWriteFailure(const char* fileName, int reason) {
    if (reason == EINTR) endInterrupted();
    if (reason == EPIPE) endProgram(128 + SIGPIPE);
    if (reason == storedNothing)
        raiseHostFailure(fileName, "write", diskFull,
                         "nothing more could be written (the disk is full)");
    raiseHostErrno(fileName, "write", reason);
}

ssize_t writeFirstPiece(int handle, const struct iovec* pieces, int count) {
    return count > 0 ? hostFileCalls.write(handle, pieces[0].iov_base, pieces[0].iov_len) : 0;
}

int writePiecesOrReason(HostFile& file, const WritePiece* pieces, int count, int& failedPiece) {
    constexpr int mostVectors = 1024;  // IOV_MAX
    // Pieces that follow each other in memory go as one vector (a batch of lines made one after
    // the other is one), except through writeFirstPiece, which writes each piece by itself.
    const bool joinPieces = hostFileCalls.writev != writeFirstPiece;
    int next = 0;       // the first piece not yet stored whole
    size_t offset = 0;  // the bytes of it already stored
    while (next < count) {
        const WritePiece& piece = pieces[next];
        // One piece, or a stream: the one-write rules (a stream may have to be waited for).
        if (count - next == 1 || !file.regular) {
            if (int reason = writeBytesOrReason(file, piece.bytes + offset, piece.count - offset,
                                                piece.endsLine)) {
                failedPiece = next;
                return reason;
            }
            ++next;
            offset = 0;
            continue;
        }
        struct iovec vector[mostVectors];
        int vectors = 0;
        for (int i = next; i < count; ++i) {
            const size_t skip = i == next ? offset : 0;
            char* bytes = const_cast<char*>(pieces[i].bytes + skip);
            const size_t length = pieces[i].count - skip;
            if (joinPieces && vectors > 0 &&
                static_cast<char*>(vector[vectors - 1].iov_base) + vector[vectors - 1].iov_len ==
                    bytes) {
                vector[vectors - 1].iov_len += length;
                continue;
            }
            if (vectors == mostVectors) break;
            vector[vectors++] = {bytes, length};
        }
        // A failure is the failure of the first piece not stored, as its own write's would be.
        const ssize_t stored = hostFileCalls.writev(file.handle, vector, vectors);
        if (stored <= 0) {
            if (int reason = reasonOfStoringNothing(file, stored)) {
                failedPiece = next;
                return reason;
            }
            continue;
        }
        // The pieces the stored bytes complete, and part of the next when they stop short.
        auto left = static_cast<size_t>(stored);
        while (left > 0) {
            const size_t rest = pieces[next].count - offset;
            const size_t part = std::min(left, rest);
            file.written += static_cast<off_t>(part);
            left -= part;
            if (part < rest) {
                offset += part;
                break;
            }
            if (pieces[next].endsLine) file.wholeLength = file.written;
            ++next;
            offset = 0;
        }
    }
    return 0;
}

void writeBytes(HostFile& file, const char* bytes, size_t count, bool endsLine) {
    if (int reason = writeBytesOrReason(file, bytes, count, endsLine)) [[unlikely]]
        raiseWriteFailure(file.name, reason);
}

// ---- reading back ----

int openForReadingBack(HostFile& file) {
    if (!file.regular) return -1;
    if (file.readHandle < 0) {
#if defined(__EMSCRIPTEN__)
        // The page's files are in its own memory, where no one else renames one: the name still
        // stands for the file, and the page's file system has no descriptors' links to open.
        file.readHandle = hostFileCalls.open(file.name, O_RDONLY | O_CLOEXEC, 0);
#else
        // The file itself, through its open handle, not its name: the name may stand for
        // another file by now.
        char path[40];
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", file.handle);
        file.readHandle = hostFileCalls.open(path, O_RDONLY | O_CLOEXEC, 0);
#endif
        if (file.readHandle < 0) return -1;
    }
    struct stat written, read;
    if (hostFileCalls.fstat(file.handle, &written) != 0 ||
        hostFileCalls.fstat(file.readHandle, &read) != 0 || !isSameFile(written, read) ||
        read.st_size != file.written)
        return -1;
    return file.readHandle;
}

long readBackAt(int handle, uint64_t offset, char* out, size_t count) {
    for (;;) {
        const ssize_t got = hostFileCalls.pread(handle, out, count, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR) return static_cast<long>(got);
    }
}

// ---- the close ----

namespace {

// The host's errno, or 0 when it closed. An interrupted close has still released the handle on
// Linux and must not be repeated.
int closeHandle(int handle) {
    if (hostFileCalls.close(handle) == 0 || errno == EINTR) return 0;
    return errno;
}

// The read-back handle is closed with the file, not before: any close of the file drops the
// run's lock on it.
void closeReadHandle(HostFile& file) {
    if (file.readHandle >= 0) closeHandle(file.readHandle);
    file.readHandle = -1;
}

}  // namespace

void closeHostFile(HostFile& file) {
    closeReadHandle(file);
    if (int err = closeHandle(file.handle)) raiseHostErrno(file.name, "close", err);
}

void closeAtEnd(HostFile& file) {
    closeReadHandle(file);
    closeHandle(file.handle);
}
