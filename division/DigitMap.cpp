// DigitMap: placing the values, their colours, and the row and page steps.
#include "division/DigitMap.h"

#include <cmath>

#include "division/DivisionRun.h"
#include "graphics/GraphicsScreen.h"
#include "io/RunTimeError.h"

DigitMapPosition digitMap = {1, 1};

namespace {

constexpr int16_t mapExtent = digitMapExtent;
constexpr int16_t columnStep = 2;  // 250 points to a row of 500 units
constexpr int16_t decimalRow = 2;

}  // namespace

// Its whole number modulo 16, exactly (fmodl is exact for every extended value, 2^63 and
// beyond included), made non-negative.
int16_t wideDigitColour(long double value) {
    if (!std::isfinite(value)) [[unlikely]] {
        // No whole number and no colour: the 16-bit store's invalid fault, as for any
        // conversion that cannot be made; the mapping then sees the flag and draws nothing.
        int16_t colour = storeSmallInteger(value);
        holdFloatFaults(FloatOperation::integerStore);
        return colour;
    }
    long double residue = fmodl(nearbyintl(value), 16.0L);
    if (residue < 0) residue += 16;
    return static_cast<int16_t>(residue);
}

DigitMapPixels digitMapPixels;

void prepareDigitMapPixels() {
    PixelPosition pixel;
    for (int index = 0; index < 250; ++index) {
        mapToPixel(1 + 2 * index, mapExtent - 1, &pixel);
        digitMapPixels.column[index] = pixel.column;
    }
    for (int row = 1; row <= mapExtent; ++row) {
        mapToPixel(1, mapExtent - row, &pixel);
        digitMapPixels.row[row] = pixel.row;
    }
    digitMapPixels.row[0] = digitMapPixels.row[1];
}

void resetDigitMap() {
    digitMap = {1, 1};
}

bool stepColumn() {
    digitMap.col = addSmall(digitMap.col, columnStep);
    if (digitMap.col <= mapExtent) return false;
    digitMap.row = addSmall(digitMap.row, 1);
    digitMap.col = 1;
    return true;
}

void checkPage() {
    if (digitMap.row <= mapExtent) return;
    digitMap = {1, 1};
    waitForKey();
    clearScreen();
}

void startDecimalRow() {
    digitMap = {decimalRow, 1};
}
