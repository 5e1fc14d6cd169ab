// TerminalKeys: the terminal's key sequences and the PC pairs they stand for.
#include "platform/terminal/TerminalKeys.h"

#include <cstdint>

#include "platform/pc/CodePage437.h"
#include "platform/pc/PcKeyboard.h"

namespace {

constexpr unsigned char escape = 27;

// The keys a sequence can name, and the PC's scan codes for them.
enum class Named { none, up, down, right, left, home, end, insert, del, pageUp, pageDown, f1 };

uint8_t scanCodeOf(Named name) {
    switch (name) {
        case Named::up:
            return scanCode::up;
        case Named::down:
            return scanCode::down;
        case Named::right:
            return scanCode::right;
        case Named::left:
            return scanCode::left;
        case Named::home:
            return scanCode::home;
        case Named::end:
            return scanCode::end;
        case Named::insert:
            return scanCode::insert;
        case Named::del:
            return scanCode::del;
        case Named::pageUp:
            return scanCode::pageUp;
        case Named::pageDown:
            return scanCode::pageDown;
        default:
            return 0;
    }
}

// The xterm modifier parameter: 1 + (Shift 1, Alt 2, Ctrl 4); 0 or 1 is none.
struct Modifiers {
    bool shift, alt, control;
};
Modifiers modifiersOf(unsigned parameter) {
    unsigned bits = parameter > 1 ? parameter - 1 : 0;
    return {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
}

// Function key n (1..10) with modifiers, as the PC gives it: Alt first, then Ctrl, then Shift.
KeyDecoding functionKey(unsigned n, Modifiers with, KeyPress* key) {
    if (n < 1 || n > 10) return KeyDecoding::noKey;  // F11 and F12 give no key on the PC
    uint8_t plain = static_cast<uint8_t>(scanCode::f1 + n - 1);
    *key = extendedKey(modifiedScanCode(plain, with.shift, with.control, with.alt));
    return KeyDecoding::key;
}

// A cursor or editing key with modifiers; Shift changes nothing, Alt gives no key.
KeyDecoding namedKey(Named name, Modifiers with, KeyPress* key) {
    uint8_t plain = scanCodeOf(name);
    if (plain == 0) return KeyDecoding::noKey;
    uint8_t scan = modifiedScanCode(plain, with.shift, with.control, with.alt);
    if (scan == 0) return KeyDecoding::noKey;
    *key = extendedKey(scan);
    return KeyDecoding::key;
}

// The final letter of ESC [ ... or ESC O ...: cursor keys, Home, End, F1 to F4.
KeyDecoding letterKey(unsigned char final, Modifiers with, KeyPress* key) {
    switch (final) {
        case 'A':
            return namedKey(Named::up, with, key);
        case 'B':
            return namedKey(Named::down, with, key);
        case 'C':
            return namedKey(Named::right, with, key);
        case 'D':
            return namedKey(Named::left, with, key);
        case 'H':
            return namedKey(Named::home, with, key);
        case 'F':
            return namedKey(Named::end, with, key);
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            return functionKey(static_cast<unsigned>(final - 'P' + 1), with, key);
        case 'Z':
            *key = extendedKey(scanCode::tab);
            return KeyDecoding::key;  // Shift-Tab
        default:
            return KeyDecoding::noKey;
    }
}

// ESC [ n ~ and ESC [ n ; m ~ (xterm, tmux and rxvt editing and function keys).
KeyDecoding tildeKey(unsigned n, Modifiers with, KeyPress* key) {
    switch (n) {
        case 1:
        case 7:
            return namedKey(Named::home, with, key);
        case 2:
            return namedKey(Named::insert, with, key);
        case 3:
            return namedKey(Named::del, with, key);
        case 4:
        case 8:
            return namedKey(Named::end, with, key);
        case 5:
            return namedKey(Named::pageUp, with, key);
        case 6:
            return namedKey(Named::pageDown, with, key);
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return functionKey(n - 10, with, key);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return functionKey(n - 11, with, key);
        default:
            return KeyDecoding::noKey;  // F11, F12, F13 and up, paste marks
    }
}

// The keypad in application mode: ESC O p..y are the digits, ESC O M is Enter, and so on.
KeyDecoding keypadKey(unsigned char final, KeyPress* key) {
    if (final >= 'p' && final <= 'y') {
        *key = characterKey(static_cast<uint8_t>('0' + (final - 'p')));
        return KeyDecoding::key;
    }
    const char* symbols = "*+,-./";  // ESC O j..o
    if (final >= 'j' && final <= 'o') {
        *key = characterKey(static_cast<uint8_t>(symbols[final - 'j']));
        return KeyDecoding::key;
    }
    if (final == 'M') {
        *key = enterKey;
        return KeyDecoding::key;
    }
    if (final == 'X') {
        *key = characterKey('=');
        return KeyDecoding::key;
    }
    return letterKey(final, Modifiers{}, key);
}

// Reads the parameters "n;m;..." from bytes[start ..), keeping the first two; returns where
// they end. A private marker ('<', '=', '>', '?') or ':' marks a report, not a key.
size_t readParameters(const unsigned char* bytes, size_t length, size_t start,
                      unsigned parameters[2], bool* privateForm) {
    parameters[0] = parameters[1] = 0;
    *privateForm = false;
    size_t index = 0;
    size_t at = start;
    for (; at < length && bytes[at] >= 0x30 && bytes[at] <= 0x3F; ++at) {
        unsigned char byte = bytes[at];
        if (byte >= '0' && byte <= '9') {
            if (index < 2 && parameters[index] < 10000)
                parameters[index] = parameters[index] * 10 + (byte - '0');
        } else if (byte == ';') {
            ++index;
        } else {
            *privateForm = true;
        }
    }
    return at;
}

// An ESC sequence at the front: ESC [ ..., ESC O ..., or a lone ESC.
KeyDecoding escapeSequence(const unsigned char* bytes, size_t length, bool complete, KeyPress* key,
                           size_t* used) {
    auto loneEscape = [&] {
        *key = characterKey(escape);
        *used = 1;
        return KeyDecoding::key;
    };
    if (length < 2) return complete ? loneEscape() : KeyDecoding::needMore;
    unsigned char kind = bytes[1];
    if (kind != '[' && kind != 'O') return loneEscape();  // ESC ESC, or Esc then a character

    if (kind == '[' && length >= 3 && bytes[2] == '[') {  // the Linux console's F1 to F5
        if (length < 4) return complete ? loneEscape() : KeyDecoding::needMore;
        *used = 4;
        unsigned char final = bytes[3];
        if (final >= 'A' && final <= 'E')
            return functionKey(static_cast<unsigned>(final - 'A' + 1), Modifiers{}, key);
        return KeyDecoding::noKey;
    }

    unsigned parameters[2];
    bool privateForm;
    size_t at = readParameters(bytes, length, 2, parameters, &privateForm);
    unsigned first = parameters[0], second = parameters[1];
    while (at < length && bytes[at] >= 0x20 && bytes[at] <= 0x2F)
        ++at;  // intermediates
    if (at >= length) return complete ? loneEscape() : KeyDecoding::needMore;
    unsigned char final = bytes[at];
    if (final < 0x40 || final > 0x7E) return loneEscape();  // not a sequence after all
    *used = at + 1;
    if (privateForm) return KeyDecoding::noKey;
    if (kind == 'O') {
        // ESC O P, and the older modified form ESC O 5 P.
        if (first > 1) return letterKey(final, modifiersOf(first), key);
        return keypadKey(final, key);
    }
    if (final == '~') return tildeKey(first, modifiersOf(second), key);
    return letterKey(final, modifiersOf(second), key);
}

// A UTF-8 character at the front, taken to the PC byte with the same glyph.
KeyDecoding typedCharacter(const unsigned char* bytes, size_t length, bool complete, KeyPress* key,
                           size_t* used) {
    unsigned char lead = bytes[0];
    size_t size = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    *used = 1;
    if (size == 0 || lead > 0xF4) return KeyDecoding::noKey;  // not a lead byte
    char32_t character = lead & (0x7F >> size);
    for (size_t index = 1; index < size; ++index) {
        if (index >= length) return complete ? KeyDecoding::noKey : KeyDecoding::needMore;
        if ((bytes[index] & 0xC0) != 0x80) return KeyDecoding::noKey;
        character = (character << 6) | (bytes[index] & 0x3F);
    }
    *used = size;
    int byte = cp437OfUnicode(character);
    if (byte < 0) return KeyDecoding::noKey;
    *key = KeyPress{static_cast<uint8_t>(byte), 0};
    return KeyDecoding::key;
}

}  // namespace

KeyDecoding decodeTerminalKey(const unsigned char* bytes, size_t length, bool complete,
                              KeyPress* key, size_t* used) {
    unsigned char byte = bytes[0];
    if (byte == escape) return escapeSequence(bytes, length, complete, key, used);
    if (byte >= 0x80) return typedCharacter(bytes, length, complete, key, used);
    *used = 1;
    switch (byte) {
        case 0:
            *key = extendedKey(0x03);
            break;  // Ctrl-@
        case '\n':
            // What the terminal's line mode made of an Enter typed before raw mode took over.
            *key = enterKey;
            break;
        case 0x7F:
            *key = KeyPress{8, scanCode::backspace};
            break;  // the Backspace key
        case 0x1C:
            *key = KeyPress{0x1C, 0x2B};
            break;  // Ctrl-backslash
        case 0x1D:
            *key = KeyPress{0x1D, 0x1B};
            break;  // Ctrl-]
        case 0x1E:
            *key = KeyPress{0x1E, 0x07};
            break;  // Ctrl-^
        case 0x1F:
            *key = KeyPress{0x1F, 0x0C};
            break;  // Ctrl-_
        default:
            *key = characterKey(byte);
            break;
    }
    return KeyDecoding::key;
}
