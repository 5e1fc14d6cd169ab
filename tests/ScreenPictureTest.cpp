// The whole screen against a golden picture: prompts and their echo with the block cursor, a
// line scrolled off the top, a wrapped line at the bottom, and 300 digits of 22 / 7 as points.
//
// The picture is tests/golden/screen.png. After a deliberate change to what the screen shows,
// regenerate it with
//     LONGDIV_UPDATE_GOLDEN=1 build/longdiv_tests --gtest_filter='ScreenPictureTest.*'
// then look at the new picture before committing it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "division/DigitEngine.h"
#include "platform/displays/PngWriter.h"
#include "tests/ExtendedBits.h"
#include "tests/PngRead.h"
#include "tests/ScreenFixture.h"

namespace {

class ScreenPictureTest : public screentest::ScreenTest {};

// A prompt and its typed answer as the line editor shows them: the block after the prompt,
// each echo replacing it and the block moving on; Enter hides it and ends the line.
void typeAnswer(std::string_view prompt, std::string_view answer, bool pressEnter) {
    writeChars(prompt);
    toggleCursorBlock();
    for (char key : answer) {
        writeChars(std::string_view(&key, 1));
        toggleCursorBlock();
    }
    if (!pressEnter) return;
    toggleCursorBlock();
    endLine();
}

void drawTheScreen() {
    clearScreen();
    writeChars("This line scrolls off the top.");
    for (int i = 0; i < 3; ++i)
        endLine();
    typeAnswer("Top #:", "22", true);
    typeAnswer("Bottom #:", "7", false);  // still typing: the block shows
    while (textCursor.row < 29)
        endLine();
    std::string longLine;
    for (int i = 0; i < 9; ++i)
        longLine += "0123456789";
    writeText(longLine);  // 80 on row 29, one scroll, 10 more on the new row 29

    screentest::PlainLoop loop = screentest::startPlainLoop(22, 7);
    for (int pass = 0; pass < 300; ++pass)
        screentest::plainPass(loop);
}

TEST_F(ScreenPictureTest, MatchesTheGoldenPicture) {
    drawTheScreen();
    const std::string golden = std::string(LONGDIV_SOURCE_DIR) + "/tests/golden/screen.png";
    const char* update = std::getenv("LONGDIV_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
        ASSERT_TRUE(writeSurfacePng(golden.c_str())) << golden;
        GTEST_SKIP() << "golden picture written: " << golden;
    }
    const std::string written = testing::TempDir() + "screen-" + std::to_string(getpid()) + ".png";
    ASSERT_TRUE(writeSurfacePng(written.c_str())) << written;
    // Pixel by pixel: the same picture may be compressed to other bytes by another zlib.
    testrun::Picture expected, actual;
    ASSERT_TRUE(testrun::readPicture(golden, &expected)) << "missing or unreadable: " << golden;
    ASSERT_TRUE(testrun::readPicture(written, &actual)) << written;
    std::remove(written.c_str());
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    long differing = 0;
    unsigned firstX = 0, firstY = 0;
    for (unsigned y = 0; y < expected.height; ++y)
        for (unsigned x = 0; x < expected.width; ++x)
            if (actual.at(x, y) != expected.at(x, y) && differing++ == 0) {
                firstX = x;
                firstY = y;
            }
    EXPECT_EQ(differing, 0) << "the screen differs from " << golden << ", first at (" << firstX
                            << ", " << firstY << "); see the comment at the top of this test to "
                            << "regenerate it";
}

// What the picture must show, checked on the surface itself so that a wrong golden file
// cannot hide it.
TEST_F(ScreenPictureTest, ShowsPromptsEchoAndDigits) {
    drawTheScreen();
    using screentest::cellShows;
    for (int column = 1; column <= 8; ++column)
        EXPECT_TRUE(cellShows(3, column, "Top #:22"[column - 1])) << column;
    EXPECT_TRUE(cellShows(4, 10, '7'));
    EXPECT_TRUE(screentest::cellShows(4, 11, 0xDB));  // the block: a full white cell
    EXPECT_TRUE(cellShows(28, 80, '9'));
    EXPECT_TRUE(cellShows(29, 10, '9'));
    EXPECT_EQ(readPixel(1, 1), 3);  // the integer part
    EXPECT_EQ(readPixel(1, 2), 1);  // then 1 4 2 8 5 7 ...
    EXPECT_EQ(readPixel(4, 2), 4);
}

}  // namespace
