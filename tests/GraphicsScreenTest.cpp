// The graphics mode, the adapter classification, the logical window and point plotting, on the
// real surface.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "platform/runtime/RunSettings.h"
#include "tests/ExtendedBits.h"
#include "tests/ScreenFixture.h"

namespace {

using screentest::errorOf;
using screentest::pixelOf;
using screentest::script;

class GraphicsScreenTest : public screentest::ScreenTest {};

uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The environment steers the classification; on the host only CGASNOWCHK (set either way)
// changes the outcome, and then the graphics mode cannot be had.
TEST_F(GraphicsScreenTest, EnvironmentSteersTheAdapterClassification) {
    struct Case {
        const char* name;
        const char* value;
        bool vgaClass, egaColour, snowCheck;
        int setModeError;
    } cases[] = {
        {nullptr, nullptr, true, true, false, 0},
        {"CGASNOWCHK", "Yes", false, false, true, 5},
        {"CGASNOWCHK", "n", false, false, false, 5},
        {"CGASNOWCHK", "true", false, false, true, 5},
        {"CGASNOWCHK", "maybe", true, true, false, 0},  // neither yes nor no: not set
        {"CGASNOWCHK", "", true, true, false, 0},       // a name followed by nothing
        {"VGA", "N", true, true, false, 0},             // the host still answers as a VGA
        {"VGA", "Y", true, true, false, 0},
        {"HERC", "Y", true, true, false, 0},  // consulted only in monochrome mode 7
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? std::string(c.name) + "=" + c.value : "nothing set");
        restoreDisplay();
        const char*& setting = !c.name                                  ? runSettings.vgaSwitch
                               : std::strcmp(c.name, "CGASNOWCHK") == 0 ? runSettings.cgaSnowCheck
                               : std::strcmp(c.name, "HERC") == 0       ? runSettings.herculesSwitch
                                                                        : runSettings.vgaSwitch;
        if (c.name) setting = c.value;
        detectAdapter();
        setting = nullptr;
        EXPECT_TRUE(graphicsScreen.adapterCaps.cgaClass);
        EXPECT_FALSE(graphicsScreen.adapterCaps.monoText || graphicsScreen.adapterCaps.egaMono ||
                     graphicsScreen.adapterCaps.hercules);
        EXPECT_EQ(graphicsScreen.adapterCaps.vgaClass, c.vgaClass);
        EXPECT_EQ(graphicsScreen.adapterCaps.egaColour, c.egaColour);
        EXPECT_EQ(graphicsScreen.cgaSnowCheck, c.snowCheck);
        EXPECT_EQ(errorOf([] { setMode(12); }), c.setModeError);
        EXPECT_EQ(graphicsActive(), c.setModeError == 0);
    }
}

TEST_F(GraphicsScreenTest, ModesOtherThanTwelveAreRefused) {
    restoreDisplay();
    for (int16_t mode : {0, 3, 11, 13, 18, -12})
        EXPECT_EQ(errorOf([&] { setMode(mode); }), 5);
    EXPECT_FALSE(graphicsActive());
}

// A display that cannot start makes the switch fail with nothing changed: still in text mode,
// the surface and the text cursor as they were.
TEST_F(GraphicsScreenTest, DisplayThatCannotOpenFailsTheSwitch) {
    storePixel(300, 300, 7);
    writeChars("abc");
    restoreDisplay();
    script.canOpen = false;
    EXPECT_EQ(errorOf([] { setMode(12); }), 5);
    EXPECT_FALSE(graphicsActive());
    EXPECT_EQ(readPixel(300, 300), 7);
    EXPECT_EQ(textCursor.row, 1);
    EXPECT_EQ(textCursor.column, 4);
    EXPECT_EQ(errorOf([] { plotPoint(toExtended(1), toExtended(1), 1); }), 5);
    EXPECT_EQ(errorOf([] { setWindow(0, 0, 500, 500, false); }), 5);
}

TEST_F(GraphicsScreenTest, SwitchingClearsButAlreadyInTwelveKeepsEverything) {
    plotPoint(toExtended(250), toExtended(250), 14);
    writeChars("Top #:");
    setMode(12);  // already in mode 12
    EXPECT_EQ(readPixel(319, 239), 14);
    EXPECT_TRUE(screentest::cellShows(1, 1, 'T'));
    EXPECT_EQ(textCursor.column, 7);
    EXPECT_TRUE(graphicsScreen.logicalWindow.enabled);
    EXPECT_EQ(script.opens, 1);

    restoreDisplay();
    EXPECT_EQ(script.closes, 1);
    EXPECT_FALSE(graphicsActive());
    setMode(12);
    EXPECT_EQ(screentest::countNonZero(0, surfaceHeight - 1), 0);
    EXPECT_EQ(textCursor.row, 1);
    EXPECT_EQ(textCursor.column, 1);
    EXPECT_FALSE(graphicsScreen.logicalWindow.enabled);
}

// The scales are binary32 and not the decimal quotients; the corners come in any order.
TEST_F(GraphicsScreenTest, WindowScalesAreBinary32AndCornersAnyOrder) {
    EXPECT_EQ(bitsOf(graphicsScreen.logicalWindow.xScale), 0x3FA39581u);
    EXPECT_EQ(bitsOf(graphicsScreen.logicalWindow.yScale), 0x3F753F7Du);
    EXPECT_TRUE(graphicsScreen.logicalWindow.yUp);

    std::vector<PixelPosition> straight;
    for (int y = 0; y <= 500; y += 7)
        for (int x = 0; x <= 500; x += 3)
            straight.push_back(pixelOf(x, y));
    for (auto corners : {std::array<float, 4>{500, 500, 0, 0}, {0, 500, 500, 0}}) {
        setWindow(corners[0], corners[1], corners[2], corners[3], false);
        size_t i = 0;
        for (int y = 0; y <= 500; y += 7) {
            for (int x = 0; x <= 500; x += 3, ++i) {
                PixelPosition pixel = pixelOf(x, y);
                ASSERT_EQ(pixel.column, straight[i].column);
                ASSERT_EQ(pixel.row, straight[i].row);
            }
        }
    }
}

TEST_F(GraphicsScreenTest, EqualCornersRaiseFiveAndKeepTheWindow) {
    setWindow(10, 20, 110, 220, false);
    LogicalWindow before = graphicsScreen.logicalWindow;
    EXPECT_EQ(errorOf([] { setWindow(0, 0, 0, 500, false); }), 5);
    EXPECT_EQ(errorOf([] { setWindow(0, 7, 500, 7, false); }), 5);
    EXPECT_EQ(std::memcmp(&before, &graphicsScreen.logicalWindow, sizeof before), 0);
}

// The reference points of the program's window, the tie at (250, 250) included: with the
// decimal scales 1.278 and 0.958 both values would be exact ties and give (320, 240).
TEST_F(GraphicsScreenTest, MappingOfTheProgramsWindow) {
    struct Case {
        long double x, y;
        int column, row;
    } cases[] = {
        {0, 0, 0, 479},     {1, 499, 1, 1},     {3, 499, 4, 1},
        {499, 0, 638, 479}, {500, 500, 639, 0}, {250, 250, 319, 239},
    };
    for (const Case& c : cases) {
        PixelPosition pixel = pixelOf(c.x, c.y);
        EXPECT_EQ(pixel.column, c.column) << static_cast<double>(c.x);
        EXPECT_EQ(pixel.row, c.row) << static_cast<double>(c.y);
    }
}

// 500 logical rows on 479 pixel rows: every row 1..479 is reached, row 0 never, and exactly 21
// pairs of neighbouring rows share a pixel row.
TEST_F(GraphicsScreenTest, TheFiveHundredRowsShareTwentyOnePixelRows) {
    std::set<int> reached;
    std::vector<int> sharedAfter;  // y values whose row equals the row of y - 1
    int previous = -1;
    for (int y = 0; y <= 499; ++y) {
        int row = pixelOf(1, y).row;
        if (row == previous) sharedAfter.push_back(y);
        reached.insert(row);
        previous = row;
    }
    EXPECT_EQ(reached.size(), 479u);
    EXPECT_EQ(*reached.begin(), 1);
    EXPECT_EQ(*reached.rbegin(), 479);
    EXPECT_EQ(sharedAfter.size(), 21u);
    EXPECT_EQ(pixelOf(1, 11).row, 468);
    EXPECT_EQ(pixelOf(1, 12).row, 468);
    EXPECT_EQ(pixelOf(1, 250).row, 239);
    EXPECT_EQ(pixelOf(1, 251).row, 239);
}

// The 250 odd columns land on 250 pixel columns, 2 or 3 apart.
TEST_F(GraphicsScreenTest, OddColumnsStepByTwoOrThree) {
    std::vector<int> columns;
    for (int x = 1; x <= 499; x += 2)
        columns.push_back(pixelOf(x, 0).column);
    EXPECT_EQ(std::vector<int>(columns.begin(), columns.begin() + 6),
              (std::vector<int>{1, 4, 6, 9, 12, 14}));
    EXPECT_EQ(columns[248], 635);
    EXPECT_EQ(columns[249], 638);
    for (size_t i = 1; i < columns.size(); ++i) {
        int step = columns[i] - columns[i - 1];
        EXPECT_TRUE(step == 2 || step == 3) << "x = " << 2 * i + 1;
    }
}

// Off the screen nothing is drawn; beyond 16 bits the store's fault is held (error 6) and the
// flag it sets is taken by the mapping, so only the held code remains.
TEST_F(GraphicsScreenTest, ClipsAndHoldsSixBeyondSixteenBits) {
    struct Case {
        long double x, y;
        int heldCode;
    } cases[] = {
        {501, 250, 0},    // column 640
        {-1, 250, 0},     // column -1
        {250, 501, 0},    // row -1
        {250, -1, 0},     // row 480
        {30000, 0, 6},    // column 38340: not 16 bits
        {0, -40000, 6},   // row 38799
        {1e4000L, 0, 6},  // far beyond any integer store
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<double>(c.x));
        plotPoint(toExtended(c.x), toExtended(c.y), 15);
        EXPECT_EQ(screentest::countNonZero(0, surfaceHeight - 1), 0);
        EXPECT_EQ(heldFault.code, c.heldCode);
        EXPECT_EQ(heldFault.flag, 0);
        heldFault.code = 0;
    }
}

// The edges of the 16-bit store, in pixel coordinates (no window): rounding to nearest-even
// decides what fits, and whatever does not fit holds 6, from just past the edge to NaN.
TEST_F(GraphicsScreenTest, SixteenBitEdgesRoundToEven) {
    restoreDisplay();
    setMode(12);
    ASSERT_FALSE(graphicsScreen.logicalWindow.enabled);
    struct Case {
        long double value;
        int heldCode;
    } cases[] = {
        {32767.4L, 0}, {32767.5L, 6},      {-32768.5L, 0},      {-32768.6L, 6},
        {40000, 6},    {ldexpl(1, 31), 6}, {-ldexpl(1, 40), 6}, {NAN, 6},
    };
    for (const Case& c : cases) {
        for (bool asRow : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << static_cast<double>(c.value) << (asRow ? " row" : " column"));
            PixelPosition pixel;
            EXPECT_FALSE(asRow ? mapToPixel(toExtended(5), toExtended(c.value), &pixel)
                               : mapToPixel(toExtended(c.value), toExtended(5), &pixel));
            EXPECT_EQ(heldFault.code, c.heldCode);
            EXPECT_EQ(heldFault.flag, 0);
            heldFault.code = 0;
        }
    }
    PixelPosition pixel;
    EXPECT_TRUE(mapToPixel(toExtended(638.5L), toExtended(478.5L), &pixel));  // ties to even
    EXPECT_EQ(pixel.column, 638);
    EXPECT_EQ(pixel.row, 478);
    EXPECT_FALSE(mapToPixel(toExtended(639.5L), toExtended(5), &pixel));  // 640: off the screen
    EXPECT_EQ(heldFault.code, 0);
}

// A fault held earlier in the same statement (the flag still set) keeps the point off the
// screen; the mapping clears the flag and leaves the held code alone.
TEST_F(GraphicsScreenTest, SetFlagMakesThePointOutside) {
    holdFault(6);
    plotPoint(toExtended(250), toExtended(250), 15);
    EXPECT_EQ(readPixel(319, 239), 0);
    EXPECT_EQ(heldFault.flag, 0);
    EXPECT_EQ(heldFault.code, 6);
    heldFault.code = 0;
    plotPoint(toExtended(250), toExtended(250), 15);
    EXPECT_EQ(readPixel(319, 239), 15);
}

TEST_F(GraphicsScreenTest, ColourKeepsItsLowFourBits) {
    struct Case {
        int16_t colour;
        uint8_t pixel;
    } cases[] = {{33, 1}, {16, 0}, {255, 15}, {-1, 15}, {-7, 9}, {9, 9}, {-32768, 0}, {32767, 15}};
    for (const Case& c : cases) {
        storePixel(319, 239, 5);
        plotPoint(toExtended(250), toExtended(250), c.colour);
        EXPECT_EQ(readPixel(319, 239), c.pixel) << c.colour;
    }
}

TEST_F(GraphicsScreenTest, ClearScreenBlanksAllAndHomesTheCursor) {
    for (int x = 1; x <= 499; x += 2)
        plotPoint(toExtended(x), toExtended(0), 12);
    fillSurfaceRows(464, 479, 3);
    writeChars("Decimal Places #:");
    endLine();
    clearScreen();
    EXPECT_EQ(screentest::countNonZero(0, surfaceHeight - 1), 0);
    EXPECT_EQ(textCursor.row, 1);
    EXPECT_EQ(textCursor.column, 1);
    EXPECT_TRUE(graphicsScreen.logicalWindow.enabled);
}

}  // namespace
