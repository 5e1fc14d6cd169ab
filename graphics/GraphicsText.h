// GraphicsText: text in 8 x 16 cells on the graphics screen, white on black, drawn opaque.
//
// The grid is 80 columns x 30 rows; output stays in the text area, rows 1..29, and row 30 is
// never written or scrolled. Every byte is drawn as its glyph (no control codes). The cursor
// keeps a pending wrap after column 80 of row 29, resolved by the next operation that moves or
// draws. Nothing here fails. Callers use it only while the graphics mode is in effect.
#pragma once

#include <cstdint>
#include <string_view>

// Where the next character goes: row 1..29, column 1..80, or column 0 when the last character
// filled column 80 of row 29 and the scroll that makes room is still to come.
struct TextCursor {
    int16_t row;
    int16_t column;
};
extern TextCursor textCursor;

// Puts the cursor at row 1, column 1 (the mode switch and clearScreen do this).
void homeTextCursor();

// Writes a message: a text of at most 80 bytes that would run past column 80 starts on the
// next row; a longer one starts at the cursor and wraps. Empty: nothing happens.
void writeText(std::string_view text);

// Draws the bytes at the cursor and advances it, wrapping after column 80 and scrolling at
// the bottom of the text area; after the last byte at row 29 column 80 the wrap stays pending.
void writeChars(std::string_view text);

// Moves the cursor to column 1 of the next row, scrolling on row 29 (twice with a wrap pending).
void endLine();

// Moves the cursor one cell back, to column 80 of the row above from column 1; at row 1
// column 1 it stays. A pending wrap is resolved first.
void stepBack();

// Inverts the cursor's cell (colour XOR 15 for each of its 128 pixels); a second call restores
// it. With a wrap pending the block stands on row 29 column 80, the cell just written.
void toggleCursorBlock();

// Scrolls rows 1..29 up one row (row 1 lost, row 29 blank, points move with the text) and puts
// the cursor at row 29, column 1.
void scrollTextArea();
