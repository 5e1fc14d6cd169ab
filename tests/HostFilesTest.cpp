// The mapping of host failures to run-time error codes.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/HostFiles.h"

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

}  // namespace
