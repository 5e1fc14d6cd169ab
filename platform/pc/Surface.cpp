// Surface: the pixel store and its mode set, clear, fill, scroll and glyph drawing.
#include "platform/pc/Surface.h"

#include <algorithm>
#include <cstring>

#include "platform/pc/Glyphs.h"

uint8_t surfacePixels[surfaceHeight][surfaceWidth];

// The VGA's power-on DAC values (6-bit 0, 2Ah, 15h, 3Fh) widened to 8 bits: 00, AA, 55, FF.
const uint8_t vgaPalette[16][3] = {
    {0x00, 0x00, 0x00},  //  0 black
    {0x00, 0x00, 0xAA},  //  1 blue
    {0x00, 0xAA, 0x00},  //  2 green
    {0x00, 0xAA, 0xAA},  //  3 cyan
    {0xAA, 0x00, 0x00},  //  4 red
    {0xAA, 0x00, 0xAA},  //  5 magenta
    {0xAA, 0x55, 0x00},  //  6 brown
    {0xAA, 0xAA, 0xAA},  //  7 light grey
    {0x55, 0x55, 0x55},  //  8 dark grey
    {0x55, 0x55, 0xFF},  //  9 light blue
    {0x55, 0xFF, 0x55},  // 10 light green
    {0x55, 0xFF, 0xFF},  // 11 light cyan
    {0xFF, 0x55, 0x55},  // 12 light red
    {0xFF, 0x55, 0xFF},  // 13 light magenta
    {0xFF, 0xFF, 0x55},  // 14 yellow
    {0xFF, 0xFF, 0xFF},  // 15 white
};

void setSurfaceMode() {
    clearSurface();
}

void clearSurface() {
    std::memset(surfacePixels, 0, sizeof surfacePixels);
}

void fillSurfaceRows(int firstRow, int lastRow, uint8_t colour) {
    firstRow = std::max(firstRow, 0);
    lastRow = std::min(lastRow, surfaceHeight - 1);
    for (int row = firstRow; row <= lastRow; ++row)
        std::memset(surfacePixels[row], colour & 15, surfaceWidth);
}

void scrollSurfaceText() {
    constexpr int movedRows = textAreaLastRow + 1 - cellHeight;  // rows 16..463: 448
    std::memmove(surfacePixels[0], surfacePixels[cellHeight], sizeof surfacePixels[0] * movedRows);
    fillSurfaceRows(movedRows, textAreaLastRow, 0);
}

void drawGlyphCell(int cellRow, int cellColumn, uint8_t character, uint8_t colour) {
    const uint8_t* glyph = glyphs[character];
    uint8_t ink = colour & 15;
    for (int line = 0; line < cellHeight; ++line) {
        uint8_t* pixel = &surfacePixels[cellRow * cellHeight + line][cellColumn * cellWidth];
        for (int bit = 0; bit < cellWidth; ++bit)
            pixel[bit] = (glyph[line] & (0x80 >> bit)) ? ink : 0;
    }
}
