// TerminalKeys: the bytes a terminal sends for its keys, turned into PC key pairs.
//
// Printable characters (UTF-8, taken back to the PC's character set) and control characters
// are keys of their own; ESC sequences in the forms xterm, tmux, rxvt and the Linux console
// send are the cursor keys, Home, End, PgUp, PgDn, Ins, Del and F1 to F10, with Shift, Ctrl
// and Alt as the PC keyboard gives them. A lone ESC is the Esc key once no more bytes follow
// within the caller's short wait. A line feed is Enter: the terminal's line mode turns an
// Enter typed ahead of raw mode into one (so Ctrl-J is Enter too).
#pragma once

#include <cstddef>

#include "platform/pc/PcKeyboard.h"

enum class KeyDecoding {
    key,       // *key holds the key; *used bytes are taken
    noKey,     // *used bytes are taken and make no key (F11, F12, an unknown sequence)
    needMore,  // the bytes may be the start of a sequence: wait a moment for the rest
};

// Decodes the key at the front of bytes[0 .. length), length >= 1. With complete set (no more
// bytes came within the wait) the front is never held back: an unfinished sequence is then
// the Esc key (one byte taken) and an unfinished UTF-8 character is dropped.
KeyDecoding decodeTerminalKey(const unsigned char* bytes, size_t length, bool complete,
                              KeyPress* key, size_t* used);
