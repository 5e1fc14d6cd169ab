// TerminalDisplay: the screen shown in the terminal the program was started from, with its keys.
//
// The 80 x 30 text grid maps onto the terminal's top-left 80 x 30 cells, one terminal cell for
// each 8 x 16 cell of the surface, on the terminal's alternate screen. A cell that is exactly
// one glyph in two colours prints as that character, so text stays text; any other cell prints
// as an upper half block whose two colours are the dominant colours of its upper and lower
// 8 x 8 pixels. Keys come from the terminal in raw mode (Ctrl-C still interrupts, Ctrl-Z still
// stops), through TerminalKeys. The line below the screen is the status line: what the program
// waits for or what is being typed for, and the progress. A terminal smaller than 80 x 30 shows
// the screen's top left, a sentence that says the size it needs, and the status line as its
// last line. The row of the display table is `terminalDisplay`.
#pragma once

#include <cstdint>

#include "platform/pc/DisplayRow.h"

extern const Display terminalDisplay;

// What one terminal cell shows: a character in a foreground colour on a background colour
// (colour indices 0..15). A space has foreground == background.
struct TerminalCell {
    char32_t character;
    uint8_t foreground, background;
    bool operator==(const TerminalCell&) const = default;
};

// The look of the surface's cell at a 0-based grid position (cellRow 0..29, cellColumn 0..79):
// one colour: a space on it; one glyph in two colours: that glyph's character, the glyph's
// pixels as the foreground; otherwise U+2580 with the dominant colours of the upper and lower
// halves (the colour with the most pixels other than 0, the first to reach that count when
// several tie; 0 only where a half has no other colour). Halves of one colour give a space.
// Pixels count by their low four bits, whatever else the surface holds.
TerminalCell terminalCellLook(int cellRow, int cellColumn);
