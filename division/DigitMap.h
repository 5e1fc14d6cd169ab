// DigitMap: the quotient as a picture, one point per value of the digit engine.
//
// Points run along a row at logical x = 1, 3, ..., 499 (250 to a row) and rows run down the
// window from y = 499 (row 1) to y = 0 (row 500); a point's colour is its value's low four
// bits. Row 1 of the first page holds the integer part alone, so that page takes
// 1 + 499 * 250 = 124,751 points and every later page 125,000. A full page waits for a key.
#pragma once

#include <cstdint>

// The map position, 16-bit like every counter of the main sequence (additions trap on
// overflow, which these bounds never reach).
struct DigitMapPosition {
    int16_t row;  // 1..500 between passes; 501 for a moment when a page fills
    int16_t col;  // the logical x: 1, 3, ..., 499 between passes; 501 when a row fills
};
extern DigitMapPosition digitMap;

// The run's start: row 1, column 1.
void resetDigitMap();

// Plots a value at (col, 500 - row) in the colour of its whole number's low four bits: the
// number modulo 16 (-1 gives 15), however large, with no fault. Only a value that is not a
// number or infinite holds error 6 and plots nothing. Leaves the position as it is.
void plotDigit(long double value);

// col + 2; past 500 the next row begins at column 1. True when a row was completed.
bool stepColumn();

// After the last row of a page (row > 500): back to row 1 column 1, wait for a key, then
// clear the screen. Otherwise nothing.
void checkPage();

// Row 2, column 1: where the decimal digits begin, below the integer part.
void startDecimalRow();
