// DigitMap: the quotient as a picture, one point per value of the digit engine.
//
// Points run along a row at logical x = 1, 3, ..., 499 (250 to a row) and rows run down the
// window from y = 499 (row 1) to y = 0 (row 500); a point's colour is its value's low four
// bits. Row 1 of the first page holds the integer part alone, so that page takes
// 1 + 499 * 250 = 124,751 points and every later page 125,000. A full page waits for a key.
#pragma once

#include <cstdint>

#include "graphics/GraphicsScreen.h"
#include "platform/pc/Surface.h"
#include "platform/runtime/FloatUnit.h"

// The logical window's extent: the limit of row and col, and y = 500 - row.
constexpr int16_t digitMapExtent = 500;

// Points stand at every other unit of a row, col = 1, 3, ..., 499: 500 / 2 = 250 to a row, at
// column indexes 0..249.
constexpr int16_t digitMapColumnStep = 2;
constexpr int digitMapPointsPerRow = digitMapExtent / digitMapColumnStep;  // 250

// The map position, 16-bit like every counter of the main sequence (additions trap on
// overflow, which these bounds never reach), and the page on the screen.
struct DigitMapPosition {
    int16_t row;        // 1..500 between passes; 501 for a moment when a page fills
    int16_t col;        // the logical x: 1, 3, ..., 499 between passes; 501 when a row fills
    unsigned page = 1;  // counted for the hint of the wait at its end
};
extern DigitMapPosition digitMap;

// The run's start: page 1, row 1, column 1.
void resetDigitMap();

// Plots a value at (col, 500 - row) in the colour of its whole number's low four bits: the
// number modulo 16 (-1 gives 15), however large, with no fault. Only a value that is not a
// number or infinite holds error 6 and plots nothing. Leaves the position as it is.
inline void plotDigit(Extended value);

// col + 2; past 500 the next row begins at column 1. True when a row was completed.
bool stepColumn();

// The column index 0..249 of the position between passes: (col - 1) / 2.
inline int digitMapColumnIndex() {
    return (digitMap.col - 1) / digitMapColumnStep;
}

// Moves the position to column index 0..249 of its row; index 250, the row's end, begins the
// next row at column 1 and returns true (a row was completed). stepColumn is the move to the
// next index.
bool moveToColumnIndex(int index);

// After the last row of a page (row > 500): back to row 1 column 1, wait for a key, then
// clear the screen. Otherwise nothing.
void checkPage();

// From column 1 of a row: rows whole rows made where nothing sees them (every key wait ends at
// once and shows nothing), the map left as their ends and the full pages' checks would leave it:
// the row after them, the page count, and the screen cleared where a page filled.
void passUnseenRows(uint64_t rows);

// Row 2, column 1: where the decimal digits begin, below the integer part.
void startDecimalRow();

// ---- Whole rows at a time ----
//
// The mapping of a point is a pure function of its column and its row (the window is fixed once
// set, and no fault is held while points are plotted: the run raises a held fault before its
// next point). So the digit loop maps each of the 250 columns and 500 rows once and then plots
// a point as one byte store.

// A map row as 40 chunks of 16 pixels: each chunk takes its points from a 16-byte window of
// the row's digit text that starts at the pair of its first point, through a byte shuffle.
constexpr int digitMapChunkPixels = 16, digitMapChunks = surfaceWidth / digitMapChunkPixels;

// The pixel column of each map column 1, 3, ..., 499 (index (col - 1) / 2) and the pixel row
// of each map row 1..500, by mapToPixel, and the byte shuffle that plots a whole row.
struct DigitMapPixels {
    int16_t column[digitMapPointsPerRow];
    int16_t row[501];  // row[0] unused
    bool rowsWhole;    // the shuffle below can be used (digitMapRowsWhole)
    int16_t firstPoint[digitMapChunks];
    alignas(16) uint8_t pick[digitMapChunks][digitMapChunkPixels];  // offset, or 80h for 0
};
extern DigitMapPixels digitMapPixels;

// Maps every column and row of the map through the logical window in force.
void prepareDigitMapPixels();

// The surface row that map row `row` plots into.
inline uint8_t* digitMapRowPixels(int16_t row) {
    return surfacePixels[digitMapPixels.row[row]];
}

// Plots a whole map row of 250 decimal digits at once, given as their text: digit i is the
// byte pairs[2 * i + 1] ('0' to '9'), and pairs must be readable 16 bytes past the last digit.
// The row's 640 pixels are written whole, the 390 that no column maps to with 0: this is the
// same picture as 250 single points only while those pixels are 0, as they are in the digit
// loop (the screen holds nothing but points between its clears). Precondition:
// digitMapRowsWhole().
void plotDigitMapRow(uint8_t* rowPixels, const char* pairs);

// True when plotDigitMapRow can be used (the processor has the byte shuffle it needs, and the
// window's columns fall at most seven to 16 pixels, as the program's window does).
bool digitMapRowsWhole();

// Plots a colour 0..15 at map column index 0..249 of a row from digitMapRowPixels.
inline void plotMapPixel(uint8_t* rowPixels, int columnIndex, uint8_t colour) {
    rowPixels[digitMapPixels.column[columnIndex]] = colour;
}

// ---- The per-point path ----

// The colour of a value outside -32768..32767 (or not a number), out of the hot path.
int16_t wideDigitColour(Extended value);

inline void plotDigit(Extended value) {
    // In range the 16-bit store cannot fault; it rounds to nearest like the wide path.
    constexpr Extended lowest = extendedNegate(extendedConstant(32768));
    constexpr Extended highest = extendedConstant(32767);
    int16_t colour = extendedLessOrEqual(lowest, value) && extendedLessOrEqual(value, highest)
                         ? extendedToInt16(value)
                         : wideDigitColour(value);
    plotWholePoint(digitMap.col, static_cast<int16_t>(digitMapExtent - digitMap.row), colour);
}
