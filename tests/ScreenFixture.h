// The graphics screen as the program sets it up (mode 12, window (0, 0)-(500, 500) with y up,
// cleared), on the real surface, with the scripted display (tests/ScriptedDisplay.h), which
// has an Enter whenever a key is asked for.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "division/DigitEngine.h"
#include "division/DigitMap.h"
#include "division/DivisionRun.h"
#include "graphics/GraphicsScreen.h"
#include "graphics/GraphicsText.h"
#include "platform/displays/Display.h"
#include "platform/pc/Glyphs.h"
#include "platform/pc/Surface.h"
#include "platform/runtime/RunTimeError.h"
#include "tests/ExtendedBits.h"
#include "tests/ScriptedDisplay.h"

namespace screentest {

using scripted::script;

// The code of the run-time error that an action raises, 0 when it raises none.
template <typename Action>
int errorOf(Action action) {
    try {
        action();
    } catch (const ProgramEnd& end) {
        return end.code;
    }
    return 0;
}

// The pixel a logical point of the program's window lands on (asserting that it is inside).
inline PixelPosition pixelOf(long double x, long double y) {
    PixelPosition pixel{-1, -1};
    EXPECT_TRUE(mapToPixel(toExtended(x), toExtended(y), &pixel))
        << "(" << static_cast<double>(x) << ", " << static_cast<double>(y) << ")";
    return pixel;
}

// Whether the text cell (row, column from 1) shows a character in colour 15 on 0.
inline bool cellShows(int row, int column, unsigned char character) {
    for (int line = 0; line < cellHeight; ++line) {
        for (int bit = 0; bit < cellWidth; ++bit) {
            uint8_t ink = (glyphs[character][line] & (0x80 >> bit)) ? 15 : 0;
            if (readPixel((column - 1) * cellWidth + bit, (row - 1) * cellHeight + line) != ink)
                return false;
        }
    }
    return true;
}

// Whether every pixel of the text cell is colour 0.
inline bool cellBlank(int row, int column) {
    return cellShows(row, column, 0);
}

inline int countNonZero(int firstRow, int lastRow) {
    int count = 0;
    for (int y = firstRow; y <= lastRow; ++y)
        for (int x = 0; x < surfaceWidth; ++x)
            count += surfacePixels[y][x] != 0;
    return count;
}

// The digit loop written out pass by pass with the plain steps: the reference the program's
// faster loop is held to.
struct PlainLoop {
    double top = 0, bottom = 1;
    double count = 1;       // as the main sequence counts: 1 before the first pass
    long double digit = 0;  // the digit of top, plotted by the next pass
};

// Starts a division on a fresh digit map.
inline PlainLoop startPlainLoop(double top, double bottom) {
    resetDigitMap();
    return {top, bottom, 1, toLong(currentDigit(top, bottom))};
}

// One pass, as the main sequence makes it: plots the digit, raises a held fault, advances the
// remainder and takes its digit, steps the column, counts, checks the page and starts the
// decimal row after the first pass. True when the column step completed a row.
inline bool plainPass(PlainLoop& loop) {
    plotDigit(toExtended(loop.digit));
    checkPending(1);
    advanceRemainder(loop.top, loop.bottom);
    loop.digit = toLong(currentDigit(loop.top, loop.bottom));
    bool rowCompleted = stepColumn();
    loop.count += 1;
    checkPage();  // the page waits take their pictures through the display
    if (3 > loop.count) startDecimalRow();
    return rowCompleted;
}

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetProgramState();
        previousDisplay = &currentDisplay();
        restoreDisplay();
        script = {};
        useDisplay(scripted::display);
        detectAdapter();
        setMode(12);
        setWindow(0, 0, 500, 500, false);
        clearScreen();
    }
    void TearDown() override {
        restoreDisplay();
        useDisplay(*previousDisplay);
        EXPECT_EQ(heldFault.code, 0) << "a fault was left held";
        resetProgramState();
    }

private:
    const Display* previousDisplay = nullptr;
};

}  // namespace screentest
