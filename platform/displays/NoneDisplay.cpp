// NoneDisplay: no picture at all; the keys come from standard input, byte by byte.
//
// Every byte is the key that types it; a line end (LF, CR or CR LF) is one Enter; ESC [ A..D
// are the cursor keys and ESC O P..S are F1 to F4; any other ESC is the Esc key. Once standard
// input has ended no key can come any more, and every wait is answered with Enter, so that a
// run fed from a pipe always finishes.
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/displays/NoneDisplay.h"
#include "platform/pc/PcKeyboard.h"
#include "platform/runtime/HostSignals.h"
#include "platform/runtime/StandardError.h"

namespace {

constexpr int inputDescriptor = STDIN_FILENO;

// What standard input has given and not yet been taken as keys, and where the progress goes.
// The keys are read before the display opens (the prompts come first), so opening leaves this as
// it is: bytes typed ahead belong to the input, not to the display.
struct NoneState {
    unsigned char pending[4096];
    size_t pendingStart = 0, pendingEnd = 0;
    bool inputEnded = false;
    bool skipLineFeed = false;    // a CR was taken: an LF right after it belongs to the same Enter
    int progressToTerminal = -1;  // standard error is a terminal (1) or not (0); -1 not yet asked
};
NoneState none;

// How long the bytes that may follow an ESC are waited for before it counts as the Esc key.
constexpr int escapeWaitMilliseconds = 50;

size_t buffered() {
    return none.pendingEnd - none.pendingStart;
}

// Reads what standard input has, waiting at most timeoutMilliseconds (-1: until something comes
// or an interrupt arrives). Returns false when nothing more was read.
bool readMore(int timeoutMilliseconds) {
    if (none.inputEnded) return false;
    if (none.pendingStart == none.pendingEnd) none.pendingStart = none.pendingEnd = 0;
    // A sequence cut off by the end of the buffer is moved to its front, so that its rest can
    // follow: it reads the same wherever it falls in the input.
    if (none.pendingEnd == sizeof none.pending) {
        if (none.pendingStart == 0) return false;
        std::memmove(none.pending, none.pending + none.pendingStart, buffered());
        none.pendingEnd -= none.pendingStart;
        none.pendingStart = 0;
    }
    pollfd waits[2] = {{inputDescriptor, POLLIN, 0}, {interruptWakeDescriptor(), POLLIN, 0}};
    int count = poll(waits, waits[1].fd >= 0 ? 2 : 1, interruptibleTimeout(timeoutMilliseconds));
    if (count <= 0 || (waits[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0)
        return false;
    ssize_t got = read(inputDescriptor, none.pending + none.pendingEnd,
                       sizeof none.pending - none.pendingEnd);
    if (got > 0) {
        none.pendingEnd += static_cast<size_t>(got);
        return true;
    }
    if (got == 0 || (errno != EINTR && errno != EAGAIN)) none.inputEnded = true;
    return false;
}

// Makes sure count bytes are buffered if standard input can give them within the ESC wait.
bool haveBytes(size_t count) {
    while (buffered() < count) {
        if (!readMore(escapeWaitMilliseconds)) return false;
    }
    return true;
}

unsigned char byteAt(size_t offset) {
    return none.pending[none.pendingStart + offset];
}

// The extended key of an ESC sequence at the front of the buffer, with its length.
bool escapeSequence(KeyPress* key, size_t* length) {
    if (!haveBytes(3)) return false;
    unsigned char kind = byteAt(1), final = byteAt(2);
    if (kind == '[') {
        switch (final) {
            case 'A':
                *key = extendedKey(scanCode::up);
                break;
            case 'B':
                *key = extendedKey(scanCode::down);
                break;
            case 'C':
                *key = extendedKey(scanCode::right);
                break;
            case 'D':
                *key = extendedKey(scanCode::left);
                break;
            default:
                return false;
        }
    } else if (kind == 'O' && final >= 'P' && final <= 'S') {
        *key = extendedKey(static_cast<uint8_t>(scanCode::f1 + (final - 'P')));
    } else {
        return false;
    }
    *length = 3;
    return true;
}

bool probeNone() {
    return true;
}
bool openNone() {
    return true;
}
void presentNone(bool) {}

bool takeNoneKey(KeyPress* key) {
    for (;;) {
        if (buffered() == 0 && !readMore(0)) {
            if (!none.inputEnded) return false;
            *key = enterKey;
            return true;
        }
        unsigned char byte = byteAt(0);
        if (none.skipLineFeed) {
            none.skipLineFeed = false;
            if (byte == '\n') {
                ++none.pendingStart;
                continue;
            }
        }
        size_t length = 1;
        if (byte == '\n') {
            *key = enterKey;
        } else if (byte == '\r') {
            *key = enterKey;
            none.skipLineFeed = true;
        } else if (byte == 27) {
            if (!escapeSequence(key, &length)) *key = characterKey(27);
        } else {
            *key = characterKey(byte);
        }
        none.pendingStart += length;
        return true;
    }
}

void awaitNoneKey() {
    if (buffered() == 0 && !none.inputEnded) readMore(-1);
}

// One line on standard error, rewritten in place, when standard error is a terminal. It is cut
// to three columns less than the terminal is wide (read each time: it may be resized): a line
// that wrapped could no longer be rewritten or erased from its start, and the terminal echoes
// a Ctrl-C as "^C" after it, which must not wrap either.
void showNoneProgress(const char* text) {
    if (none.progressToTerminal < 0) none.progressToTerminal = isatty(STDERR_FILENO) ? 1 : 0;
    if (none.progressToTerminal == 0) return;
    constexpr int echoRoom = 3;  // "^C" and the cursor after it
    int length = static_cast<int>(std::strlen(text));
    winsize size;
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 &&
        length > size.ws_col - echoRoom)
        length = std::max(0, size.ws_col - echoRoom);
    // Never waited for: a terminal paused by Ctrl-S must not hold up the digits, nor the end.
    char line[512];
    int lineLength = std::snprintf(line, sizeof line, "\r%.*s\033[K", length, text);
    if (lineLength > 0 && static_cast<size_t>(lineLength) < sizeof line)
        showOnStandardError(line, static_cast<size_t>(lineLength));
}

void closeNone() {}

}  // namespace

bool noneKeysSpent() {
    return none.inputEnded && buffered() == 0;
}

const Display noneDisplay = {"none",       probeNone,        openNone,  presentNone, takeNoneKey,
                             awaitNoneKey, showNoneProgress, closeNone, false};
