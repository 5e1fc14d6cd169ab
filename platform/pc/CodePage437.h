// CodePage437: the IBM PC character set as Unicode, both ways.
//
// The terminal display prints the screen's characters as the Unicode characters that look the
// same, and takes the characters a terminal types back to the PC's byte values. Bytes 0, 32
// and 255 all look blank and print as a space.
#pragma once

#include <cstdint>

// The Unicode character that looks like the byte's glyph (never a control character).
char32_t unicodeOfCp437(uint8_t byte);

// The byte whose glyph a typed Unicode character is: 1..255 when the set has it, -1 when it
// does not (and for the control characters, which are keys, not glyphs).
int cp437OfUnicode(char32_t character);

// Writes the character as UTF-8 at out (room for 4 bytes); returns the number of bytes.
int encodeUtf8(char32_t character, char* out);
