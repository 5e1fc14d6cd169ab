// StandardError: bounded writes to standard error.
#include "platform/runtime/StandardError.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace {

// How long a message waits for standard error: long enough for a terminal or a reader that is
// merely busy, short enough that an end is not held up to be seen.
constexpr int momentMilliseconds = 100;

// A message was dropped after its moment: standard error is stuck (the window's thread writes
// here too).
std::atomic<bool> stuck = false;

long millisecondsNow() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Writes the bytes when standard error takes them within the milliseconds; true when all went.
// A write only follows a poll that finds room, and takes at most PIPE_BUF bytes: a pipe with
// room takes that many whole, and a terminal has room only while it is not paused, so the write
// itself does not wait. A signal that comes meanwhile ends a wait as it ends the poll.
bool writeWithin(const char* bytes, size_t count, int milliseconds) {
    const long deadline = millisecondsNow() + milliseconds;
    while (count > 0) {
        const long left = deadline - millisecondsNow();
        pollfd wait = {STDERR_FILENO, POLLOUT, 0};
        const int ready = poll(&wait, 1, left > 0 ? static_cast<int>(left) : 0);
        if (ready < 0 && errno == EINTR && left > 0) continue;
        if (ready <= 0 || (wait.revents & POLLOUT) == 0) return false;
        const ssize_t wrote = write(STDERR_FILENO, bytes, count < PIPE_BUF ? count : PIPE_BUF);
        if (wrote > 0) {
            bytes += wrote;
            count -= static_cast<size_t>(wrote);
        } else if (wrote == 0 || (errno != EINTR && errno != EAGAIN)) {
            return false;  // gone (EPIPE, EBADF, EIO): nothing more can be said there
        } else if (millisecondsNow() >= deadline) {
            return false;
        }
    }
    return true;
}

}  // namespace

void showOnStandardError(const char* bytes, size_t count) {
    writeWithin(bytes, count, 0);
}

void sayOnStandardError(const char* format, ...) {
    char text[8192];
    va_list arguments;
    va_start(arguments, format);
    int length = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (length <= 0) return;
    size_t count = static_cast<size_t>(length);
    if (count >= sizeof text) {
        count = sizeof text - 1;
        text[count - 1] = '\n';  // a cut line still ends as a line
    }
    stuck = !writeWithin(text, count, stuck ? 0 : momentMilliseconds);
}
