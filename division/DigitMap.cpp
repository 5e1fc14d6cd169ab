// DigitMap: placing the values, their colours, and the row and page steps.
#include "division/DigitMap.h"

#include <cmath>

#include "division/DivisionRun.h"
#include "graphics/GraphicsScreen.h"
#include "io/RunTimeError.h"

DigitMapPosition digitMap = {1, 1};

namespace {

constexpr int16_t mapExtent = 500;  // the window's extent, and the row and column limit
constexpr int16_t columnStep = 2;   // 250 points to a row of 500 units
constexpr int16_t decimalRow = 2;

// The colour of a value beyond 16 bits: its whole number modulo 16, exactly (fmodl is exact
// for every extended value, 2^63 and beyond included), made non-negative.
[[gnu::noinline]] int16_t wideColour(long double value) {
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

int16_t colourOf(long double value) {
    // In range the 16-bit store cannot fault; it rounds to nearest like the wide path.
    if (value >= -32768.0L && value <= 32767.0L) [[likely]]
        return storeSmallInteger(value);
    return wideColour(value);
}

}  // namespace

void resetDigitMap() {
    digitMap = {1, 1};
}

void plotDigit(long double value) {
    int16_t colour = colourOf(value);
    plotPoint(digitMap.col, mapExtent - digitMap.row, colour);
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
