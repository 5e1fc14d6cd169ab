// The digit map: where the values of a division land, their colours (values beyond 16 bits
// included), the row steps and the page wait, with the real digit engine and surface.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "division/DigitEngine.h"
#include "tests/ExtendedBits.h"
#include "tests/ScreenFixture.h"

namespace {

using screentest::countNonZero;
using screentest::pixelOf;
using screentest::script;

class DigitMapTest : public screentest::ScreenTest {
protected:
    screentest::PlainLoop loop;

    void divide(double dividend, double divisor) {
        loop = screentest::startPlainLoop(dividend, divisor);
    }
    void pass() { screentest::plainPass(loop); }
    uint8_t colourAt(int x, int y) {
        PixelPosition pixel = pixelOf(x, y);
        return readPixel(pixel.column, pixel.row);
    }
};

// 22 / 7 to 5 places: 3 alone on row 1, then 1 4 2 8 at the start of row 2.
TEST_F(DigitMapTest, TwentyTwoSeventhsFirstPoints) {
    divide(22, 7);
    for (int i = 0; i < 5; ++i)
        pass();
    EXPECT_EQ(readPixel(1, 1), 3);  // (1, 499)
    EXPECT_EQ(colourAt(1, 498), 1);
    EXPECT_EQ(colourAt(3, 498), 4);
    EXPECT_EQ(colourAt(5, 498), 2);
    EXPECT_EQ(colourAt(7, 498), 8);
    EXPECT_EQ(countNonZero(0, surfaceHeight - 1), 5);
    EXPECT_EQ(digitMap.row, 2);
    EXPECT_EQ(digitMap.col, 9);
}

// The 250th decimal digit ends row 2 at x = 499; the next value starts row 3.
TEST_F(DigitMapTest, RowOfTwoHundredFiftyDigits) {
    divide(22, 7);
    for (int i = 0; i < 251; ++i)
        pass();
    // v(250): the digits repeat 142857, and 250 = 6 * 41 + 4 is the fourth of them.
    EXPECT_EQ(colourAt(499, 498), 8);
    PixelPosition last = pixelOf(499, 498);
    EXPECT_EQ(last.column, 638);
    EXPECT_EQ(digitMap.row, 3);
    EXPECT_EQ(digitMap.col, 1);
    pass();
    EXPECT_EQ(colourAt(1, 497), 5);
}

// The first page holds 1 + 499 * 250 = 124,751 points; the last one's row step ends the page:
// one key wait, then a clear screen, and the next value at (1, 499).
TEST_F(DigitMapTest, FirstPageThenKeyWaitAndClear) {
    divide(1, 3);  // 0, then 3 for ever: every decimal point visible
    for (int i = 0; i < 124750; ++i)
        pass();
    EXPECT_EQ(script.keysTaken, 0);
    EXPECT_EQ(digitMap.row, 500);
    EXPECT_EQ(digitMap.col, 499);
    EXPECT_EQ(readPixel(638, 479), 0);

    plotDigit(currentDigit(loop.top, loop.bottom));  // point 124,751 at (499, 0)
    EXPECT_EQ(readPixel(638, 479), 3);
    // Rows y = 498..0 (pixel rows 2..479) are full; row 1 holds only the invisible 0.
    EXPECT_EQ(countNonZero(0, surfaceHeight - 1), 478 * 250);
    advanceRemainder(loop.top, loop.bottom);
    EXPECT_TRUE(stepColumn());
    EXPECT_EQ(digitMap.row, 501);
    checkPage();
    EXPECT_EQ(script.keysTaken, 1);
    EXPECT_EQ(countNonZero(0, surfaceHeight - 1), 0);
    EXPECT_EQ(digitMap.row, 1);
    EXPECT_EQ(digitMap.col, 1);
    EXPECT_EQ(textCursor.row, 1);
    EXPECT_EQ(textCursor.column, 1);
    plotDigit(currentDigit(loop.top, loop.bottom));
    EXPECT_EQ(readPixel(1, 1), 3);
}

TEST_F(DigitMapTest, RowAndPageSteps) {
    struct Case {
        int16_t row, col;
        int16_t nextRow, nextCol;
        bool completed;
    } cases[] = {
        {2, 1, 2, 3, false},
        {2, 497, 2, 499, false},
        {2, 499, 3, 1, true},
        {500, 499, 501, 1, true},
    };
    for (const Case& c : cases) {
        digitMap = {c.row, c.col};
        EXPECT_EQ(stepColumn(), c.completed);
        EXPECT_EQ(digitMap.row, c.nextRow);
        EXPECT_EQ(digitMap.col, c.nextCol);
    }
    storePixel(3, 3, 7);
    digitMap = {500, 1};
    checkPage();  // not past the last row: nothing
    EXPECT_EQ(script.keysTaken, 0);
    EXPECT_EQ(readPixel(3, 3), 7);
}

// Rows passed where nothing sees them move the map as their ends and the full pages' checks
// do: the row after them, the page count, and the screen cleared only where a page filled.
TEST_F(DigitMapTest, UnseenRowsMoveAsTheRowsDo) {
    for (int16_t start : {1, 2, 250, 499, 500})
        for (uint64_t rows : {1, 498, 499, 500, 501, 2080, 12345}) {
            SCOPED_TRACE(std::to_string(start) + " + " + std::to_string(rows));
            digitMap = {start, 1, 3};
            for (uint64_t i = 0; i < rows; ++i) {
                EXPECT_TRUE(moveToColumnIndex(digitMapPointsPerRow));
                checkPage();
            }
            const DigitMapPosition byRows = digitMap;
            digitMap = {start, 1, 3};
            storePixel(3, 3, 7);
            passUnseenRows(rows);
            EXPECT_EQ(digitMap.row, byRows.row);
            EXPECT_EQ(digitMap.col, byRows.col);
            EXPECT_EQ(digitMap.page, byRows.page);
            EXPECT_EQ(readPixel(3, 3), byRows.page == 3 ? 7 : 0);
        }
}

// Any whole number gets the colour of its low four bits, however large, and the run goes on:
// no fault is held. Fractions round to nearest, ties to even.
TEST_F(DigitMapTest, ValuesBeyondSixteenBitsKeepTheirLowFourBits) {
    const long double twoTo63 = ldexpl(1, 63), twoTo64 = ldexpl(1, 64);
    struct Case {
        long double value;
        uint8_t colour;
    } cases[] = {
        {32767, 15},
        {32768, 0},
        {40000, 0},  // 40000 = 2500 * 16
        {33333, 5},  // the integer part of 100000 / 3
        {-32768, 0},
        {-32769, 15},
        {-1, 15},
        {-7, 9},
        {-0.0L, 0},
        {2.5L, 2},
        {40001.5L, 2},       // 40002
        {twoTo63 + 15, 15},  // the 64-bit significand still holds the low bits
        {twoTo64 - 1, 15},
        {twoTo64 + 2, 2},
        {-(twoTo64 - 3), 3},
        {ldexpl(1, 66) + 8, 8},
        {1e600L, 0},  // a multiple of a large power of two
        {LDBL_MAX, 0},
        {-LDBL_MAX, 0},
    };
    for (const Case& c : cases) {
        storePixel(1, 1, 6);
        digitMap = {1, 1};
        plotDigit(toExtended(c.value));
        EXPECT_EQ(readPixel(1, 1), c.colour) << static_cast<double>(c.value);
        EXPECT_EQ(heldFault.code, 0);
        EXPECT_EQ(heldFault.flag, 0);
    }
}

// A value that is no number has no colour: the conversion's fault is held and nothing is drawn.
TEST_F(DigitMapTest, NonNumbersHoldSixAndDrawNothing) {
    for (long double value : {static_cast<long double>(NAN), static_cast<long double>(INFINITY),
                              -static_cast<long double>(INFINITY)}) {
        plotDigit(toExtended(value));
        EXPECT_EQ(countNonZero(0, surfaceHeight - 1), 0);
        EXPECT_EQ(heldFault.code, 6);
        EXPECT_EQ(heldFault.flag, 0);
        heldFault.code = 0;
    }
}

// A whole row plotted at once (shuffled 16 pixels at a time) against its 250 single points: the
// same pixel row, on every map row of the window, the pixels between the points left 0.
TEST_F(DigitMapTest, WholeRowMatchesItsSinglePoints) {
    prepareDigitMapPixels();
    ASSERT_TRUE(digitMapRowsWhole());
    uint32_t seed = 2026;
    char pairs[2 * 250 + 16] = {};
    for (int16_t row = 1; row <= 500; ++row) {
        for (int i = 0; i < 250; ++i) {
            seed = seed * 1103515245 + 12345;
            pairs[2 * i] = ' ';
            pairs[2 * i + 1] = static_cast<char>('0' + (seed >> 16) % 10);
        }
        uint8_t whole[surfaceWidth], single[surfaceWidth] = {};
        std::memset(whole, 0xEE, sizeof whole);
        plotDigitMapRow(whole, pairs);
        for (int i = 0; i < 250; ++i)
            plotMapPixel(single, i, static_cast<uint8_t>(pairs[2 * i + 1] - '0'));
        ASSERT_EQ(std::memcmp(whole, single, sizeof whole), 0) << "map row " << row;
        EXPECT_EQ(digitMapRowPixels(row), surfacePixels[pixelOf(1, 500 - row).row]);
    }
}

}  // namespace
