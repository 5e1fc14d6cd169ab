// HostFiles: the host's file calls, and the one place where a host failure becomes an error code.
//
// Every host call of the file layer on the files it writes (the opens, writes, reads back,
// locks, status queries and closes of the results file, standard output and the plain digits)
// goes through the table hostFileCalls, so a test can put its own function in a row and
// make a call fail (ENOSPC, EIO, EMFILE, ...) or write or read short, then put the real row
// back from realHostFileCalls. The rows have the POSIX signatures and meanings: -1 and errno
// on failure. In the order a caller uses them:
//   openMissingStandardDescriptors()   at start: descriptors 0, 1 and 2 are open, whatever came
//   openForWriting()                   a file to be written from its start, locked for the run
//   openStandardOutput()               standard output, written where it stands
//   writeBytes()                       every write: all the bytes, or cut back and raised
//   writePiecesOrReason()              several lines at once, each as writeBytes would write it
//   openForReadingBack() / readBackAt()  the bytes already written, read through a handle of
//                                      their own
//   closeHostFile() / closeAtEnd()     the close, reported or not
//   errorCodeForErrno()                every failure, to its run-time error code
// Every failure is noted in words for the report (platform/runtime/ErrorWords.h): "cannot write
// answer.txt: No space left on device".
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>

#include "platform/runtime/RunTimeError.h"

// One row per host call the file layer makes.
struct HostFileCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*write)(int handle, const void* bytes, size_t count);
    ssize_t (*writev)(int handle, const struct iovec* pieces, int count);
    off_t (*lseek)(int handle, off_t offset, int whence);
    int (*ftruncate)(int handle, off_t length);
    int (*close)(int handle);
    int (*lock)(int handle, int command, struct flock* range);  // fcntl's F_SETLK and F_GETLK
    int (*control)(int handle, int command, int argument);  // fcntl's F_GETFL, F_SETFL, F_DUPFD..
    ssize_t (*pread)(int handle, void* bytes, size_t count, off_t offset);
    int (*fstat)(int handle, struct stat* info);
    int (*stat)(const char* path, struct stat* info);
    int (*lstat)(const char* path, struct stat* info);
};

// The calls in use: the host's own unless a test has replaced a row.
extern HostFileCalls hostFileCalls;

// The host's own calls, for putting the table back.
extern const HostFileCalls realHostFileCalls;

// A writev row made of the table's write row: one write of the first piece, as a writev that
// stores short. A test that replaces write puts this in the writev row too, so that every byte
// goes through its write, one call a piece.
ssize_t writeFirstPiece(int handle, const struct iovec* pieces, int count);

// The longest path kept, without its NUL, and the longest name in it (between slashes).
constexpr size_t maxHostFileName = 4095;
constexpr size_t maxHostNamePart = 255;

// The length of the longest name between the slashes of the path.
size_t longestNamePart(const char* path);

// A file open for writing, as the host sees it.
struct HostFile {
    int handle;
    bool regular;       // a regular file: it can be emptied and cut back; else it is a stream
    off_t start;        // where the run's own bytes begin: 0 after an emptying open, else where
                        // the file stood (its length, when it is appended to)
    off_t written;      // where the run's writes end: start and the bytes written since
    off_t wholeLength;  // of them, the bytes up to the end of the last whole line
    int readHandle;       // the file read back (openForReadingBack), or -1
    bool keepsEveryByte;  // one plain text streamed: a failed write is never cut back
    char name[maxHostFileName + 1];
};

// Opens standard input, output and error on /dev/null where they are closed, so that no file
// of the program's own (a pipe, the results file) takes their numbers and is taken for them. A
// closed standard input then reads as an input that has ended. Call it first of all.
void openMissingStandardDescriptors();

// Opens the named file (a path of at most 4095 bytes) write-only from its start: an existing
// regular file is emptied, a missing one created (mode 0666 less the umask); anything else (a
// FIFO, a terminal, /dev/null) is written as it is, without emptying. A name that stands for
// standard output's own file (/dev/stdout, or a link to it) is standard output: written where it
// stands, never emptied, as openStandardOutput writes it, whatever it is (a socket too). A FIFO is
// waited for until it has a reader, and an interrupt ends that wait (the run then ends as
// interrupted). In a directory with the sticky bit that others may write (such as /tmp), where
// anyone may plant a name and only its owner can remove it, a name that belongs neither to this
// user nor to the directory's owner is refused with 75 and left untouched: a symbolic link
// there is not followed when the directory is writable by all, and an existing regular file or
// FIFO there is not written when it is writable by all or by its group. One run per results
// file: a regular file is locked for this run before it is emptied, until its close; one that
// another process holds is refused at once with 70 and left untouched ("answer.txt is in use by
// another longdiv run (process 1234)" where the holder is known to be longdiv, else "in use by
// another process (1234)"), and on a file system without locks the run goes on without one. Any
// other failure raises its code by errorCodeForErrno. Nothing is left open on a failure.
void openForWriting(HostFile& file, const char* name);

// Opens standard output for writing where it stands, without emptying it (the shell made it).
// A regular file is locked as openForWriting locks one, written from its position on (from its
// end when it is appended to with >>, as every write then lands) and cut back to whole lines on
// a failure, never below where the run began; a pipe, FIFO or terminal gets a handle of its own,
// non-blocking, so that standard output keeps its flags for whoever shares it, and is written
// as a stream; anything else (a socket) is written through a copy of standard output as it is.
// A failure raises its code by errorCodeForErrno; the file is named "standard output" in the
// words.
void openStandardOutput(HostFile& file);

// Writes all count bytes (count > 0), or raises. An interrupted call is repeated and a short
// write is continued from where it stopped; a stream that cannot take more yet is waited for.
// On a failure, or a write that stores nothing (61, disk full), a regular file is first cut back
// to wholeLength, so that no part of an unfinished line stays in it; then the code is raised.
// The cut takes only the run's own bytes: it is made only where the file ends where the run's
// writes end (no other writer has added to it, nothing of the file's own lies beyond), and never
// below start.
// An interrupt recorded while a stream is waited for ends the run as interrupted. With
// endsLine, the bytes complete a line: wholeLength moves to their end.
void writeBytes(HostFile& file, const char* bytes, size_t count, bool endsLine);

// The two halves of writeBytes, for a thread that may not end the run itself: the write, which
// gives 0 when every byte is stored, EINTR when an interrupt ended a wait, else the host's
// reason with the file already cut back (storedNothing for a write that stored nothing and
// reported nothing) ...
int writeBytesOrReason(HostFile& file, const char* bytes, size_t count, bool endsLine);
constexpr int storedNothing = -1;
// ... and the end of the run for that reason, as writeBytes ends it. A stream whose reader
// has gone (EPIPE) ends the run quietly with status 141, as a pipeline expects (128 + SIGPIPE,
// the signal being ignored): no report, as after an interrupt.
[[noreturn]] void raiseWriteFailure(const char* fileName, int reason);

// One write of writePiecesOrReason: bytes and whether they complete a line.
struct WritePiece {
    const char* bytes;
    size_t count;  // > 0
    bool endsLine;
};

// Writes count pieces (1 or more) in order, with one call for all of them where the host takes
// them (a regular file: pieces that follow each other in memory as one vector, up to 1,024
// vectors a call), and gives what writeBytesOrReason would give for the pieces written one
// by one: 0 when all are stored, else the reason of the first that failed, whose index goes to
// failedPiece; the pieces before it are stored whole, nothing of those after it, and the file is
// cut back as writeBytesOrReason cuts it.
int writePiecesOrReason(HostFile& file, const WritePiece* pieces, int count, int& failedPiece);

// A handle that reads the regular file back, kept with the file (in readHandle) until its close,
// so that its close does not drop the file's lock: -1 where the file cannot be read back (not a
// regular file, no read permission, another file by now under its handle's name, or a length
// other than where the run's writes end, when another process has written to it).
int openForReadingBack(HostFile& file);

// Reads up to count bytes from offset on through the handle: the number read, fewer at the
// file's end, or -1 when the read fails (an interrupted read is repeated).
long readBackAt(int handle, uint64_t offset, char* out, size_t count);

// Closes the file (and its read-back handle); a failure raises its code (the handles are
// released all the same).
void closeHostFile(HostFile& file);

// Closes the file at the program's end, where a failure can no longer be reported.
void closeAtEnd(HostFile& file);

// Which call failed, where it changes the meaning: a missing name is "file not found" (53) to
// any call but a create, and "path not found" (76) to a create, since a create that cannot find
// its name is missing a directory of the path.
enum class FailedCall : uint8_t { other, create };

// The run-time error code for a host failure (errno value), by the platform-error table:
//   ENOENT 53, on a create 76    ENOTDIR 76            EACCES, EPERM, EISDIR 75
//   EROFS 70                     ETXTBSY 70 (sharing)  EMFILE, ENFILE 67
//   EIO 72                       ENOSPC, EDQUOT, EFBIG 61 (disk full)
//   ENOMEM 7                     EBADF 51              ENXIO, ENODEV 68 (device unavailable)
//   ENOMEDIUM 71 (not ready)     anything else 75
ErrorCode errorCodeForErrno(int err, FailedCall call = FailedCall::other);
