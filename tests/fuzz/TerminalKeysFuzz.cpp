// The terminal's key decoder on any bytes, read as they may come: each call takes at least one
// byte and no more than it was given, an unfinished sequence is held back only until the wait
// is over, and the keys are those of the PC keyboard (a character, or 0 with a scan code).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/terminal/TerminalKeys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t at = 0;
    while (at < size) {
        KeyPress key{};
        size_t used = 0;
        KeyDecoding decoded = decodeTerminalKey(data + at, size - at, false, &key, &used);
        if (decoded == KeyDecoding::needMore)  // nothing more came within the wait
            decoded = decodeTerminalKey(data + at, size - at, true, &key, &used);
        if (decoded == KeyDecoding::needMore) std::abort();
        if (used == 0 || used > size - at) std::abort();
        if (decoded == KeyDecoding::key && key.character == 0 && key.scanCode == 0) std::abort();
        at += used;
    }
    return 0;
}
