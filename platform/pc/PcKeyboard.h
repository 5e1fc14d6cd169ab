// PcKeyboard: the (character code, scan code) pairs a PC keyboard with a US layout delivers.
//
// Every display turns its host's keys into these pairs: printable characters and control
// characters come with the scan code of the key that types them; keys without a character
// (cursor keys, Home, End, PgUp, PgDn, Ins, Del, F1 to F10) come as character 0 with their
// scan code. F11 and F12 give no key, as that keyboard service does not deliver them.
#pragma once

#include <cstdint>

// One key as a PC keyboard delivers it: the character code, 0 for an extended key, and the
// scan code, 0 where the key has none.
struct KeyPress {
    uint8_t character;
    uint8_t scanCode;
};

// Scan codes of the keys the program and its displays name.
namespace scanCode {
constexpr uint8_t escape = 0x01, backspace = 0x0E, tab = 0x0F, enter = 0x1C;
constexpr uint8_t f1 = 0x3B;  // F1 to F10 are 3Bh to 44h
constexpr uint8_t home = 0x47, up = 0x48, pageUp = 0x49, left = 0x4B, right = 0x4D;
constexpr uint8_t end = 0x4F, down = 0x50, pageDown = 0x51, insert = 0x52, del = 0x53;
constexpr uint8_t f10 = 0x44;
// F1 to F10 held with Shift, Ctrl or Alt: ten codes each from these on.
constexpr uint8_t shiftF1 = 0x54, ctrlF1 = 0x5E, altF1 = 0x68;
// The cursor block with Ctrl (Ctrl with Up, Down, Ins or Del gives no key).
constexpr uint8_t ctrlLeft = 0x73, ctrlRight = 0x74, ctrlEnd = 0x75, ctrlPageDown = 0x76;
constexpr uint8_t ctrlHome = 0x77, ctrlPageUp = 0x84;
}  // namespace scanCode

// The key pair for a character code typed on the US layout (Ctrl+letter gives 1 to 26 with
// the letter's scan code; a byte no key types gets scan code 0).
KeyPress characterKey(uint8_t character);

// The scan code an extended key (scan code plain) gives with Shift, Ctrl or Alt held, as the
// keyboard service reports it: Alt first, then Ctrl, then Shift decide; 0 where that service
// delivers nothing for the combination (Alt with a cursor key, Ctrl with Up, Down, Ins or Del).
uint8_t modifiedScanCode(uint8_t plain, bool shift, bool control, bool alt);

// The four keys that type a control character, as a display names them for editingKey.
enum class EditingKey : uint8_t { enter, backspace, escape, tab };

// The pair such a key gives with the modifiers held: Ctrl+Enter 10, Ctrl+Backspace 127,
// Shift+Tab the extended Tab; false where the keyboard service gives nothing (Ctrl or Alt with
// Tab).
bool editingKeyPress(EditingKey which, bool shift, bool control, bool alt, KeyPress* key);

// Ctrl with the letter key a to z: the control character 1 to 26 with the letter's scan code.
KeyPress controlLetterKey(char letter);

// The key pair of an extended key: character 0 and the scan code.
constexpr KeyPress extendedKey(uint8_t scan) {
    return KeyPress{0, scan};
}

// The Enter key, also the answer to every wait once no key can come any more.
constexpr KeyPress enterKey{13, scanCode::enter};
