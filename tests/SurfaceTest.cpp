// The pixel surface, the character set's glyphs and the picture files written from them.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/displays/PngWriter.h"
#include "platform/pc/Glyphs.h"
#include "platform/pc/Surface.h"
#include "tests/PngRead.h"

namespace {

class SurfaceTest : public ::testing::Test {
protected:
    void SetUp() override { setSurfaceMode(); }
    static std::string tempPath(const char* name) {
        return testing::TempDir() + name + "-" + std::to_string(getpid()) + ".png";
    }
    // Every colour in stripes, and a pattern that compresses badly.
    static void paintNoise() {
        uint32_t seed = 12345;
        for (int y = 0; y < surfaceHeight; ++y) {
            for (int x = 0; x < surfaceWidth; ++x) {
                seed = seed * 1103515245 + 12345;
                storePixel(x, y, y < 16 ? x / 40 : (seed >> 16) & 15);
            }
        }
    }
};

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool blank(const uint8_t* glyph) {
    for (int line = 0; line < 16; ++line)
        if (glyph[line] != 0) return false;
    return true;
}

// Only the space, the no-break space (255) and byte 0 are blank; a byte that maps to a
// missing or wrong code point in the generator would show up here as blank or as a copy.
TEST_F(SurfaceTest, EveryCharacterButTheBlanksHasInk) {
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(blank(glyphs[c]), c == 0 || c == 32 || c == 255) << "byte " << c;
    for (int c = 1; c < 256; ++c) {
        if (c == 32 || c == 255) continue;
        for (int d = c + 1; d < 256; ++d)
            EXPECT_NE(std::memcmp(glyphs[c], glyphs[d], 16), 0) << c << " and " << d;
    }
}

// Characters whose shape is fixed by their job: the full block, the box lines that must join
// their neighbours edge to edge, and the ASCII letters.
TEST_F(SurfaceTest, GlyphShapes) {
    for (int line = 0; line < 16; ++line) {
        EXPECT_EQ(glyphs[0xDB][line], 0xFF);                    // full block
        EXPECT_NE(glyphs[0xB3][line] & 0x18, 0);                // vertical line through every line
        EXPECT_EQ(glyphs[0xDF][line], line < 8 ? 0xFF : 0x00);  // upper half block
    }
    bool fullRow = false;
    for (int line = 0; line < 16; ++line)
        fullRow |= glyphs[0xC4][line] == 0xFF;
    EXPECT_TRUE(fullRow);  // the horizontal line spans the cell
    EXPECT_NE(std::memcmp(glyphs[0x41], glyphs[0x61], 16), 0);  // 'A' and 'a'
}

TEST_F(SurfaceTest, GlyphCellIsOpaque) {
    fillSurfaceRows(0, 479, 6);
    drawGlyphCell(29, 79, 'A', 0x1F);  // the bottom right cell; colour's low bits: 15
    for (int line = 0; line < 16; ++line) {
        for (int bit = 0; bit < 8; ++bit) {
            uint8_t expected = (glyphs[0x41][line] & (0x80 >> bit)) ? 15 : 0;
            ASSERT_EQ(readPixel(632 + bit, 464 + line), expected);
        }
    }
    EXPECT_EQ(readPixel(631, 470), 6);
    EXPECT_EQ(readPixel(632, 463), 6);
}

TEST_F(SurfaceTest, ScrollMovesTextAreaUpOneRow) {
    for (int y = 0; y < surfaceHeight; ++y)
        storePixel(y % 640, y, 1 + y % 15);
    scrollSurfaceText();
    for (int y = 0; y < 448; ++y)
        ASSERT_EQ(readPixel((y + 16) % 640, y), 1 + (y + 16) % 15) << y;
    for (int y = 448; y < 464; ++y) {
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(readPixel(x, y), 0);
    }
    for (int y = 464; y < 480; ++y)
        EXPECT_EQ(readPixel(y % 640, y), 1 + y % 15);
}

TEST_F(SurfaceTest, FillClampsToTheSurface) {
    fillSurfaceRows(-5, 1, 0x2C);
    fillSurfaceRows(478, 900, 3);
    EXPECT_EQ(readPixel(639, 0), 12);
    EXPECT_EQ(readPixel(0, 1), 12);
    EXPECT_EQ(readPixel(0, 2), 0);
    EXPECT_EQ(readPixel(0, 477), 0);
    EXPECT_EQ(readPixel(639, 479), 3);
}

// The picture holds the surface pixel for pixel in the palette's colours, as a 4-bit palette
// PNG, and the same surface always gives the same bytes.
TEST_F(SurfaceTest, PictureIsTheSurfaceInPaletteColours) {
    paintNoise();
    const std::string first = tempPath("surface-a"), second = tempPath("surface-b");
    ASSERT_TRUE(writeSurfacePng(first.c_str()));
    ASSERT_TRUE(writeSurfacePng(second.c_str()));
    std::string bytes = bytesOf(first);
    EXPECT_EQ(bytes, bytesOf(second));
    ASSERT_GT(bytes.size(), 33u);
    EXPECT_EQ(bytes[24], 4);  // IHDR bit depth
    EXPECT_EQ(bytes[25], 3);  // colour type: palette
    EXPECT_EQ(bytes.find("tIME"), std::string::npos);

    testrun::Picture picture;
    ASSERT_TRUE(testrun::readPicture(first, &picture));
    ASSERT_EQ(picture.width, 640u);
    ASSERT_EQ(picture.height, 480u);
    for (int y = 0; y < surfaceHeight; ++y) {
        for (int x = 0; x < surfaceWidth; ++x) {
            const uint8_t* rgb = vgaPalette[readPixel(x, y)];
            uint32_t expected = uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
            ASSERT_EQ(picture.at(x, y), expected) << x << "," << y;
        }
    }
    EXPECT_EQ(picture.at(6 * 40, 0), 0xAA5500u);  // brown, not dark yellow
    std::remove(first.c_str());
    std::remove(second.c_str());
}

TEST_F(SurfaceTest, PictureFailureIsReportedWithErrno) {
    errno = 0;
    EXPECT_FALSE(writeSurfacePng("/nonexistent-directory/screen-0001.png"));
    EXPECT_EQ(errno, ENOENT);
}

// A write that fails half way (here: the file size limit) reports its errno and leaves no
// broken picture behind.
TEST_F(SurfaceTest, PictureHalfWrittenLeavesNothing) {
    paintNoise();
    const std::string path = tempPath("surface-limited");
    signal(SIGXFSZ, SIG_IGN);
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = 2000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    errno = 0;
    bool written = writeSurfacePng(path.c_str());
    int error = errno;
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(written);
    EXPECT_EQ(error, EFBIG);
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

}  // namespace
