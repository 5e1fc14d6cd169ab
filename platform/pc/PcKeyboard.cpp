// PcKeyboard: scan codes of the US layout.
#include "platform/pc/PcKeyboard.h"

namespace {

// Scan codes of the main block, by the unshifted character of each key and its shifted one.
struct KeyCaps {
    char plain;
    char shifted;
    uint8_t scan;
};
// Backspace, Tab, Enter and Escape are absent because characterKey answers them before it searches
// here. Space carries the same character twice, as Shift does not change it.
constexpr KeyCaps mainBlock[] = {
    {'1', '!', 0x02}, {'2', '@', 0x03},  {'3', '#', 0x04}, {'4', '$', 0x05}, {'5', '%', 0x06},
    {'6', '^', 0x07}, {'7', '&', 0x08},  {'8', '*', 0x09}, {'9', '(', 0x0A}, {'0', ')', 0x0B},
    {'-', '_', 0x0C}, {'=', '+', 0x0D},  {'q', 'Q', 0x10}, {'w', 'W', 0x11}, {'e', 'E', 0x12},
    {'r', 'R', 0x13}, {'t', 'T', 0x14},  {'y', 'Y', 0x15}, {'u', 'U', 0x16}, {'i', 'I', 0x17},
    {'o', 'O', 0x18}, {'p', 'P', 0x19},  {'[', '{', 0x1A}, {']', '}', 0x1B}, {'a', 'A', 0x1E},
    {'s', 'S', 0x1F}, {'d', 'D', 0x20},  {'f', 'F', 0x21}, {'g', 'G', 0x22}, {'h', 'H', 0x23},
    {'j', 'J', 0x24}, {'k', 'K', 0x25},  {'l', 'L', 0x26}, {';', ':', 0x27}, {'\'', '"', 0x28},
    {'`', '~', 0x29}, {'\\', '|', 0x2B}, {'z', 'Z', 0x2C}, {'x', 'X', 0x2D}, {'c', 'C', 0x2E},
    {'v', 'V', 0x2F}, {'b', 'B', 0x30},  {'n', 'N', 0x31}, {'m', 'M', 0x32}, {',', '<', 0x33},
    {'.', '>', 0x34}, {'/', '?', 0x35},  {' ', ' ', 0x39},
};

}  // namespace

KeyPress characterKey(uint8_t character) {
    switch (character) {
        case 8:
            return KeyPress{8, scanCode::backspace};
        case 9:
            return KeyPress{9, scanCode::tab};
        case 13:
            return enterKey;
        case 27:
            return KeyPress{27, scanCode::escape};
        default:
            break;
    }
    if (character >= 1 && character <= 26) {  // Ctrl+A to Ctrl+Z
        // Character 3 becomes 'c', whose table entry gives 2Eh. The inner call goes no deeper,
        // since 'a' to 'z' lie above 26 and are in the table.
        return KeyPress{character,
                        characterKey(static_cast<uint8_t>('a' + character - 1)).scanCode};
    }
    for (const KeyCaps& key : mainBlock) {
        if (key.plain == static_cast<char>(character) ||
            key.shifted == static_cast<char>(character))
            return KeyPress{character, key.scan};
    }
    // Character 0, 28 to 31, 127 and the bytes from 128 up end here, as no table entry holds them.
    return KeyPress{character, 0};
}

uint8_t modifiedScanCode(uint8_t plain, bool shift, bool control, bool alt) {
    bool functionKey = plain >= scanCode::f1 && plain <= scanCode::f10;
    // Alt+F3 gives 68h + 2 = 6Ah. Alt returns in either case, so Ctrl and Shift held with it
    // change nothing.
    if (alt)
        return functionKey ? static_cast<uint8_t>(scanCode::altF1 + (plain - scanCode::f1)) : 0;
    if (control) {
        if (functionKey) return static_cast<uint8_t>(scanCode::ctrlF1 + (plain - scanCode::f1));
        switch (plain) {
            case scanCode::left:
                return scanCode::ctrlLeft;
            case scanCode::right:
                return scanCode::ctrlRight;
            case scanCode::end:
                return scanCode::ctrlEnd;
            case scanCode::pageDown:
                return scanCode::ctrlPageDown;
            case scanCode::home:
                return scanCode::ctrlHome;
            case scanCode::pageUp:
                return scanCode::ctrlPageUp;
            default:
                return 0;
        }
    }
    // Shift moves just the function keys: F10 gives 54h + 9 = 5Dh, while Left stays 4Bh.
    if (shift && functionKey)
        return static_cast<uint8_t>(scanCode::shiftF1 + (plain - scanCode::f1));
    return plain;
}

bool editingKeyPress(EditingKey which, bool shift, bool control, bool alt, KeyPress* key) {
    switch (which) {
        case EditingKey::enter:
            *key = control ? KeyPress{10, scanCode::enter} : enterKey;
            return true;
        case EditingKey::backspace:
            *key = control ? KeyPress{127, scanCode::backspace} : characterKey(8);
            return true;
        case EditingKey::escape:
            *key = characterKey(27);
            return true;
        case EditingKey::tab:
            // Returns before key is written, so the caller's pair keeps its old value. Alt is
            // looked at for Tab alone; Alt+Enter gives the plain Enter pair.
            if (control || alt) return false;
            *key = shift ? extendedKey(scanCode::tab) : characterKey(9);
            return true;
    }
    return false;
}

KeyPress controlLetterKey(char letter) {
    // The letter must be lower case: 'c' gives 99 - 97 + 1 = 3.
    return characterKey(static_cast<uint8_t>(letter - 'a' + 1));
}
