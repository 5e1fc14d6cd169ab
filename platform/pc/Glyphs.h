// Glyphs: the IBM PC character set (code page 437) as the built-in 8 x 16 font of the screen.
//
// Every byte 0..255 has a glyph, the symbols of 1..31 and 127 included; byte 0 is blank. The
// table is generated data (tools/make-glyphs, from GNU Unifont), compiled in: no font file is
// ever opened.
#pragma once

#include <cstdint>

// glyphs[c][line]: pixel line 0..15 (top first) of character c; bit 7 is the leftmost pixel.
extern const uint8_t glyphs[256][16];
