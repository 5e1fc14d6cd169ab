// Surface: the 640 x 480 picture of 4-bit colour indices that stands for the VGA display memory.
//
// The surface is the one truth of what the screen shows: the graphics screen and its text draw
// into it, and every display (window, terminal, picture files) only reads it. One byte per
// pixel, values 0..15, row 0 at the top, column 0 at the left. The operations below are the
// display-memory services the program needs, in the terms of the PC's video BIOS.
#pragma once

#include <cstdint>

constexpr int surfaceWidth = 640, surfaceHeight = 480;

// Character cells of the 80 x 30 text grid: 8 pixels wide, 16 high.
constexpr int cellWidth = 8, cellHeight = 16;

// The last pixel row of the text area (grid rows 1..29 = pixel rows 0..463); grid row 30, pixel
// rows 464..479, is outside it and never scrolls.
constexpr int textAreaLastRow = 29 * cellHeight - 1;  // 463

extern uint8_t surfacePixels[surfaceHeight][surfaceWidth];

// The default 16-colour VGA palette as 8-bit RGB, index = colour number.
extern const uint8_t vgaPalette[16][3];

// The mode set: every pixel becomes colour 0.
void setSurfaceMode();

// Clears the whole surface to colour 0.
void clearSurface();

// Stores one pixel; the colour's low four bits are kept. Precondition: column 0..639, row 0..479.
inline void storePixel(int column, int row, uint8_t colour) {
    surfacePixels[row][column] = colour & 15;
}

// The colour of one pixel, 0..15. Precondition: column 0..639, row 0..479.
inline uint8_t readPixel(int column, int row) {
    return surfacePixels[row][column];
}

// Fills the pixel rows firstRow..lastRow (inclusive, clamped to the surface) with a colour.
void fillSurfaceRows(int firstRow, int lastRow, uint8_t colour);

// Scrolls the text area up one text row: pixel rows 16..463 move up by 16 (rows 0..15 are
// lost), rows 448..463 become colour 0, rows 464..479 stay as they are.
void scrollSurfaceText();

// Draws the glyph of a character opaque into the cell at a 0-based grid position (cellRow
// 0..29, cellColumn 0..79): glyph pixels in the colour's low four bits, the rest of the 8 x 16
// cell colour 0.
void drawGlyphCell(int cellRow, int cellColumn, uint8_t character, uint8_t colour);
