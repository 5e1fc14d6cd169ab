// Text on the graphics screen: where characters land, the fits-on-line rule, the pending wrap
// at the bottom right, scrolling with the points, stepping back and the cursor block.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/ScreenFixture.h"

namespace {

using screentest::cellBlank;
using screentest::cellShows;
using screentest::countNonZero;

class GraphicsTextTest : public screentest::ScreenTest {
protected:
    static void moveTo(int row, int column) {
        textCursor = {static_cast<int16_t>(row), static_cast<int16_t>(column)};
    }
    static void expectCursor(int row, int column) {
        EXPECT_EQ(textCursor.row, row);
        EXPECT_EQ(textCursor.column, column);
    }
    // A text of distinct printable characters, so that a misplaced one shows.
    static std::string pattern(size_t length) {
        std::string text;
        for (size_t i = 0; i < length; ++i)
            text += static_cast<char>('!' + i % 94);
        return text;
    }
};

TEST_F(GraphicsTextTest, MessageFillsItsCellsAndEndLineGoesDown) {
    const std::string message = "Error! Can't Divide by 0";
    writeText(message);
    for (size_t i = 0; i < message.size(); ++i)
        EXPECT_TRUE(cellShows(1, static_cast<int>(i) + 1, message[i])) << i;
    EXPECT_TRUE(cellBlank(1, 25));
    expectCursor(1, 25);
    endLine();
    expectCursor(2, 1);
}

// A text of at most 80 bytes that would run past column 80 starts on the next row; a longer
// one starts where the cursor is and wraps.
TEST_F(GraphicsTextTest, FitsOnLineRule) {
    struct Case {
        size_t length;
        int startColumn;
        int firstRow, firstColumn;  // where its first character lands (from row 5)
        int endRow, endColumn;      // the cursor afterwards
    } cases[] = {
        {75, 10, 6, 1, 6, 76},    // 10 + 75 - 1 = 84 > 80: next row
        {75, 6, 5, 6, 6, 1},      // 6 + 75 - 1 = 80: stays, ends in column 80
        {80, 2, 6, 1, 7, 1},      // a full line from column 1
        {100, 10, 5, 10, 6, 30},  // too long to fit anywhere: wraps after column 80
        {0, 70, 5, 70, 5, 70},    // empty: nothing at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " at column " << c.startColumn);
        clearScreen();
        moveTo(5, c.startColumn);
        std::string text = pattern(c.length);
        writeText(text);
        expectCursor(c.endRow, c.endColumn);
        if (c.length == 0) {
            EXPECT_EQ(countNonZero(0, surfaceHeight - 1), 0);
            continue;
        }
        EXPECT_TRUE(cellShows(c.firstRow, c.firstColumn, text[0]));
        int row = c.firstRow, column = c.firstColumn;
        for (char ch : text) {
            ASSERT_TRUE(cellShows(row, column, ch)) << row << "," << column;
            if (++column > 80) column = 1, ++row;
        }
    }
}

// Bytes that are control codes elsewhere are glyphs here, one cell each.
TEST_F(GraphicsTextTest, ControlBytesAreGlyphs) {
    writeChars(std::string_view("a\x0D\x07\x00z", 5));
    EXPECT_TRUE(cellShows(1, 2, 0x0D));
    EXPECT_TRUE(cellShows(1, 3, 0x07));
    EXPECT_TRUE(cellBlank(1, 4));
    EXPECT_TRUE(cellShows(1, 5, 'z'));
    EXPECT_FALSE(cellBlank(1, 3));
    expectCursor(1, 6);
}

// The last cell of the text area leaves the wrap pending without a scroll; the next operation
// resolves it with one scroll before it acts.
TEST_F(GraphicsTextTest, PendingWrapOnRowTwentyNine) {
    struct Case {
        const char* name;
        void (*next)();
        int lastCellRow;  // where the character of row 29 column 80 ends up
        int row, column;
    } cases[] = {
        {"writeChars", [] { writeChars("y"); }, 28, 29, 2},
        {"endLine", [] { endLine(); }, 27, 29, 1},  // one scroll for the wrap, one for the line
        {"stepBack", [] { stepBack(); }, 28, 28, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearScreen();
        moveTo(28, 80);
        writeChars("w");
        moveTo(29, 80);
        writeChars("x");
        expectCursor(29, 0);
        EXPECT_TRUE(cellShows(28, 80, 'w'));  // no scroll yet
        EXPECT_TRUE(cellShows(29, 80, 'x'));
        c.next();
        expectCursor(c.row, c.column);
        EXPECT_TRUE(cellShows(c.lastCellRow, 80, 'x'));
        EXPECT_TRUE(cellShows(c.lastCellRow - 1, 80, 'w'));
        if (std::strcmp(c.name, "writeChars") == 0) {
            EXPECT_TRUE(cellShows(29, 1, 'y'));
        }
    }
}

// Within one text the scroll at the bottom comes at once, before the next byte.
TEST_F(GraphicsTextTest, WrapInsideTextScrollsAtOnce) {
    moveTo(29, 79);
    writeChars("abc");
    EXPECT_TRUE(cellShows(28, 79, 'a'));
    EXPECT_TRUE(cellShows(28, 80, 'b'));
    EXPECT_TRUE(cellShows(29, 1, 'c'));
    expectCursor(29, 2);
}

// A scroll moves text and points of pixel rows 16..463 up by 16, loses rows 0..15 and leaves
// row 30 (pixel rows 464..479) alone.
TEST_F(GraphicsTextTest, ScrollMovesPointsAndSparesRowThirty) {
    moveTo(29, 1);
    writeChars("bottom");
    storePixel(5, 3, 9);      // in the lost row
    storePixel(600, 16, 10);  // the first row that moves
    storePixel(7, 300, 11);
    storePixel(639, 463, 12);  // the last row that moves
    fillSurfaceRows(464, 479, 4);
    moveTo(29, 10);
    endLine();
    expectCursor(29, 1);
    EXPECT_TRUE(cellShows(28, 1, 'b'));
    EXPECT_TRUE(cellShows(28, 6, 'm'));
    for (int column = 1; column <= 80; ++column)
        ASSERT_TRUE(cellBlank(29, column));
    EXPECT_EQ(readPixel(600, 0), 10);
    EXPECT_EQ(readPixel(7, 284), 11);
    EXPECT_EQ(readPixel(639, 447), 12);
    EXPECT_EQ(readPixel(5, 3), 0);
    EXPECT_EQ(readPixel(7, 300), 0);
    EXPECT_EQ(countNonZero(464, 479), 640 * 16);
    // Rows 0 and 284 hold one point each; rows 432..447 hold "bottom" and the point of row 447.
    EXPECT_EQ(countNonZero(0, 463), 2 + countNonZero(432, 447));
}

// Long output at the bottom scrolls many times and never writes row 30.
TEST_F(GraphicsTextTest, RowThirtyIsNeverTouched) {
    fillSurfaceRows(464, 479, 6);
    for (int i = 0; i < 40; ++i) {
        writeText(pattern(100));
        endLine();
    }
    writeChars(pattern(2500));
    stepBack();
    toggleCursorBlock();
    EXPECT_EQ(textCursor.row, 29);
    for (int y = 464; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(readPixel(x, y), 6) << x << "," << y;
}

TEST_F(GraphicsTextTest, StepBackAcrossRowsAndAtHome) {
    moveTo(5, 1);
    stepBack();
    expectCursor(4, 80);
    stepBack();
    expectCursor(4, 79);
    moveTo(1, 1);
    stepBack();
    expectCursor(1, 1);
}

// The block inverts every pixel of the cell (0 -> 15, 6 -> 9, 15 -> 0); twice is no change.
// With the wrap pending it stands on row 29 column 80, and the cursor stays pending.
TEST_F(GraphicsTextTest, CursorBlockIsAnXorOfItsCell) {
    for (auto [row, column] : {std::pair{3, 7}, std::pair{29, 0}}) {
        SCOPED_TRACE(column);
        clearScreen();
        int cellRow = column == 0 ? 29 : row, cellColumn = column == 0 ? 80 : column;
        int top = (cellRow - 1) * 16, left = (cellColumn - 1) * 8;
        storePixel(left, top, 6);
        storePixel(left + 7, top + 15, 15);
        moveTo(row, column);
        toggleCursorBlock();
        EXPECT_EQ(readPixel(left, top), 9);
        EXPECT_EQ(readPixel(left + 7, top + 15), 0);
        EXPECT_EQ(readPixel(left + 3, top + 8), 15);
        EXPECT_EQ(countNonZero(0, surfaceHeight - 1), 127);  // the cell only
        toggleCursorBlock();
        EXPECT_EQ(readPixel(left, top), 6);
        EXPECT_EQ(readPixel(left + 7, top + 15), 15);
        EXPECT_EQ(countNonZero(0, surfaceHeight - 1), 2);
        expectCursor(row, column);
    }
}

// A character cell is drawn opaque: the points under it are gone, also where the glyph has
// no ink; the neighbouring cells keep theirs.
TEST_F(GraphicsTextTest, GlyphBlanksThePointsOfItsCell) {
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
            storePixel(x, y, 2);
    moveTo(1, 2);
    writeChars(".");
    EXPECT_TRUE(cellShows(1, 2, '.'));
    EXPECT_EQ(readPixel(0, 0), 2);
    EXPECT_EQ(readPixel(23, 15), 2);
}

}  // namespace
