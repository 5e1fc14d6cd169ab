// HostFiles: the host's file calls, and the one place where a host failure becomes an error code.
//
// Every file call of the program goes through the table hostFileCalls, so a test can put its own
// function in a row and make a call fail (ENOSPC, EIO, EMFILE, ...) or write short, then put the
// real row back from realHostFileCalls. The rows have the POSIX signatures and meanings: -1 and
// errno on failure.
//   hostFileCalls.open / lseek / ftruncate / close   used directly by the sequential file
//   writeAllBytes()                                  every write, with the retry rules below
//   errorCodeForErrno()                              every failure, to its run-time error code
//   raiseHostFailure()                               every failure: its code, with its words
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "platform/RunTimeError.h"

// One row per host call the file layer makes.
struct HostFileCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*write)(int handle, const void* bytes, size_t count);
    off_t (*lseek)(int handle, off_t offset, int whence);
    int (*ftruncate)(int handle, off_t length);
    int (*close)(int handle);
};

// The calls in use: the host's own unless a test has replaced a row.
extern HostFileCalls hostFileCalls;

// The host's own calls, for putting the table back.
extern const HostFileCalls realHostFileCalls;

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

// The name of the file that the calls work on, for the words of a failure; the file layer sets
// it before it calls (nullptr: "the file").
extern const char* hostFileName;

// Raises the code of a host failure (errorCodeForErrno) after noting it in words: "cannot
// <action> <hostFileName>: <the system's reason>", such as "cannot write answer.txt: No space
// left on device". An err of 0 is a write that stored nothing without a reason.
[[noreturn]] void raiseHostFailure(const char* action, int err,
                                   FailedCall call = FailedCall::other);

// Writes all count bytes (count > 0) to the handle, or raises. An interrupted call is repeated
// and a short write is continued from where it stopped, so only a real failure ends it: its
// code by errorCodeForErrno, or 61 (disk full) when a write stores nothing without an error.
// The bytes that were stored before a failure stay in the file.
void writeAllBytes(int handle, const char* bytes, size_t count);
