// HostFiles: the host's file calls, and the one place where a host failure becomes an error code.
//
// Every file call of the program goes through the table hostFileCalls, so a test can put its own
// function in a row and make a call fail (ENOSPC, EIO, EMFILE, ...) or write short, then put the
// real row back from realHostFileCalls. The rows have the POSIX signatures and meanings: -1 and
// errno on failure. In the order a caller uses them:
//   openMissingStandardDescriptors()   at start: descriptors 0, 1 and 2 are open, whatever came
//   openForWriting()                   a file to be written from its start, locked for the run
//   openStandardOutput()               standard output, written where it stands
//   writeBytes()                       every write: all the bytes, or cut back and raised
//   writePiecesOrReason()              several lines at once, each as writeBytes would write it
//   closeHostFile() / closeAtEnd()     the close, reported or not
//   errorCodeForErrno()                every failure, to its run-time error code
// Every failure is noted in words for the report (platform/runtime/ErrorWords.h): "cannot write
// answer.txt: No space left on device".
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>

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
};

// The calls in use: the host's own unless a test has replaced a row.
extern HostFileCalls hostFileCalls;

// The host's own calls, for putting the table back.
extern const HostFileCalls realHostFileCalls;

// A writev row made of the table's write row: one write of the first piece, as a writev that
// stores short. A test that replaces write puts this in the writev row too, so that every byte
// goes through its write, one call a piece.
ssize_t writeFirstPiece(int handle, const struct iovec* pieces, int count);

// The longest file name kept, without its NUL.
constexpr size_t maxHostFileName = 255;

// A file open for writing, as the host sees it.
struct HostFile {
    int handle;
    bool regular;       // a regular file: it can be emptied and cut back; else it is a stream
    off_t written;      // the file's length as written: bytes since the open, from its start
    off_t wholeLength;  // of them, the bytes up to the end of the last whole line
    bool keepsEveryByte;  // one plain text streamed: a failed write is never cut back
    char name[maxHostFileName + 1];
};

// Opens standard input, output and error on /dev/null where they are closed, so that no file
// of the program's own (a pipe, the results file) takes their numbers and is taken for them. A
// closed standard input then reads as an input that has ended. Call it first of all.
void openMissingStandardDescriptors();

// Opens the named file (at most 255 bytes) write-only from its start: an existing regular file
// is emptied, a missing one created (mode 0666 less the umask); anything else (a FIFO, a
// terminal, /dev/null) is written as it is, without emptying. A FIFO is waited for until it has
// a reader, and an interrupt ends that wait (the run then ends as interrupted). A symbolic link
// is followed, except in a world-writable directory with the sticky bit when the link belongs
// neither to this user nor to the directory's owner: then the open is refused with 75. One run
// per results file: a regular file is locked for this run before it is emptied, until its
// close; one that another run holds is refused at once with 70 and left untouched ("answer.txt
// is in use by another longdiv run (process 1234)"), and on a file system without locks the
// run goes on without one. Any other failure raises its code by errorCodeForErrno. Nothing is
// left open on a failure.
void openForWriting(HostFile& file, const char* name);

// Opens standard output for writing where it stands, without emptying it (the shell made it).
// A regular file is written from its position on (appended to with >>) and cut back to whole
// lines there on a failure; a pipe, FIFO or terminal gets a handle of its own, non-blocking,
// so that standard output keeps its flags for whoever shares it, and is written as a stream;
// anything else (a socket) is written through a copy of standard output as it is. A failure
// raises its code by errorCodeForErrno; the file is named "standard output" in the words.
void openStandardOutput(HostFile& file);

// Writes all count bytes (count > 0), or raises. An interrupted call is repeated and a short
// write is continued from where it stopped; a stream that cannot take more yet is waited for.
// On a failure, or a write that stores nothing (61, disk full), a regular file is first cut back
// to wholeLength, so that no part of an unfinished line stays in it; then the code is raised.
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

// Closes the file; a failure raises its code (the handle is released all the same).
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
