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

namespace {

// The length of the well-formed UTF-8 character at the start of text that is no C1 control,
// 0 when there is none there.
size_t printableCharacterLength(std::string_view text) {
    const auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(0);
    size_t length = lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
    if (length == 0 || text.size() < length) return 0;
    for (size_t at = 1; at < length; ++at)
        if ((byte(at) & 0xC0) != 0x80) return 0;
    const unsigned char second = byte(1);
    if (lead == 0xC2 && second < 0xA0) return 0;   // C1 controls
    if (lead == 0xE0 && second < 0xA0) return 0;   // overlong
    if (lead == 0xED && second >= 0xA0) return 0;  // surrogates
    if (lead == 0xF0 && second < 0x90) return 0;   // overlong
    if (lead == 0xF4 && second >= 0x90) return 0;  // beyond U+10FFFF
    return length;
}

}  // namespace

size_t quoteControls(std::string_view text, char* out, size_t room) {
    if (room == 0) return 0;
    size_t written = 0;
    for (size_t at = 0; at < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        size_t length = lead >= 0x20 && lead < 0x7F ? 1 : printableCharacterLength(text.substr(at));
        if (length != 0) {
            if (written + length >= room) break;
            for (size_t k = 0; k < length; ++k)
                out[written++] = text[at + k];
            at += length;
        } else {
            if (written + 4 >= room) break;
            out[written++] = '\\';
            out[written++] = static_cast<char>('0' + (lead >> 6));
            out[written++] = static_cast<char>('0' + ((lead >> 3) & 7));
            out[written++] = static_cast<char>('0' + (lead & 7));
            at += 1;
        }
    }
    out[written] = '\0';
    return written;
}
