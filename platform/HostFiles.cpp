// HostFiles: the host's file calls, their table, and the mapping of host failures to codes.
#include "platform/HostFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ErrorWords.h"

namespace {

// open is variadic in the C library; the table needs a plain signature.
int hostOpen(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}

// The codes of the platform-error table, by their names in platform/ErrorCodes.h.
using namespace errorCode;

}  // namespace

const HostFileCalls realHostFileCalls = {hostOpen, ::write, ::lseek, ::ftruncate, ::close};

HostFileCalls hostFileCalls = realHostFileCalls;

const char* hostFileName = nullptr;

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

void raiseHostFailure(const char* action, int err, FailedCall call) {
    ErrorCode code = err != 0 ? errorCodeForErrno(err, call) : diskFull;
    noteFailure(code, "cannot %s %s: %s", action,
                hostFileName != nullptr ? hostFileName : "the file",
                err != 0 ? std::strerror(err) : "nothing more could be written (the disk is full)");
    raiseError(code);
}

void writeAllBytes(int handle, const char* bytes, size_t count) {
    while (count > 0) {
        ssize_t written = hostFileCalls.write(handle, bytes, count);
        if (written < 0) {
            if (errno == EINTR) continue;
            raiseHostFailure("write", errno);
        }
        // A write that stores nothing and reports nothing would be repeated forever: the disk is
        // full as far as this program can tell.
        if (written == 0) raiseHostFailure("write", 0);
        bytes += written;
        count -= static_cast<size_t>(written);
    }
}
