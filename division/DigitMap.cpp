// DigitMap: placing the values, their colours, and the row and page steps.
#include "division/DigitMap.h"

#include <cmath>
#include <cstdio>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "graphics/GraphicsScreen.h"
#include "numbers/KeyboardInput.h"
#include "platform/displays/Display.h"
#include "platform/runtime/RunTimeError.h"

DigitMapPosition digitMap = {1, 1, 1};

namespace {

constexpr int16_t mapExtent = digitMapExtent;
constexpr int16_t columnStep = digitMapColumnStep;
constexpr int pointsPerRow = digitMapPointsPerRow;
constexpr int16_t decimalRow = 2;

}  // namespace

// Its whole number (rounded to nearest) modulo 16, exactly, from the bits of the whole
// number, made non-negative: -1 gives 15.
int16_t wideDigitColour(Extended value) {
    if (!extendedIsFinite(value)) [[unlikely]] {
        // No whole number and no colour: the 16-bit store's invalid fault, as for any
        // conversion that cannot be made; the mapping then sees the flag and draws nothing.
        int16_t colour = extendedToInt16(value);
        holdFloatFaults(FloatOperation::integerStore);
        return colour;
    }
    Extended whole = extendedRoundToWhole(value, RoundingMode::nearestEven);
    if (extendedIsZero(whole)) return 0;
    // whole = sig * 2^(e - 63) with e >= 0: its low four bits are the significand's bits at
    // 63 - e and up, or zeros shifted in from below when e > 63.
    int e = (whole.signExponent & 0x7FFF) - 0x3FFF;
    uint64_t sig = whole.significand;
    unsigned low = e <= 63      ? static_cast<unsigned>(sig >> (63 - e)) & 15
                   : e - 63 < 4 ? static_cast<unsigned>(sig << (e - 63)) & 15
                                : 0;
    if (extendedIsNegative(whole) && low != 0) low = 16 - low;
    return static_cast<int16_t>(low);
}

// Apart from the position: made once for the window in force and read by every point, while the
// position is set whole by the run's steps and the tests.
DigitMapPixels digitMapPixels;

namespace {

constexpr int chunkPixels = digitMapChunkPixels, chunks = digitMapChunks;  // 16 and 40

void prepareRowShuffle() {
#if defined(__x86_64__)
    digitMapPixels.rowsWhole = __builtin_cpu_supports("ssse3");
#elif defined(__aarch64__) || defined(__wasm_simd128__)
    // Every 64-bit ARM has the table lookup, WebAssembly the swizzle.
    digitMapPixels.rowsWhole = true;
#else
    // No byte shuffle (the page's build): the points one by one.
    digitMapPixels.rowsWhole = false;
#endif
    for (int chunk = 0; chunk < chunks; ++chunk) {
        int firstPoint = 0;
        while (firstPoint < pointsPerRow - 1 &&
               digitMapPixels.column[firstPoint] < chunk * chunkPixels)
            ++firstPoint;
        digitMapPixels.firstPoint[chunk] = static_cast<int16_t>(firstPoint);
        for (int pixel = 0; pixel < chunkPixels; ++pixel)
            digitMapPixels.pick[chunk][pixel] = 0x80;
        for (int point = firstPoint; point < pointsPerRow; ++point) {
            int pixel = digitMapPixels.column[point] - chunk * chunkPixels;
            if (pixel < 0 || pixel >= chunkPixels) break;
            int offset = 2 * (point - firstPoint) + 1;
            if (offset >= 16) digitMapPixels.rowsWhole = false;  // more than 8 points in 16 pixels
            digitMapPixels.pick[chunk][pixel] = static_cast<uint8_t>(offset);
        }
    }
    // Every column must be some chunk's point, and a column outside the screen is none.
    for (int point = 0; point < pointsPerRow; ++point) {
        int column = digitMapPixels.column[point];
        if (column < 0 || column >= surfaceWidth) digitMapPixels.rowsWhole = false;
    }
}

}  // namespace

bool digitMapRowsWhole() {
    return digitMapPixels.rowsWhole;
}

#if defined(__x86_64__)

__attribute__((target("ssse3"))) void plotDigitMapRow(uint8_t* rowPixels, const char* pairs) {
    const __m128i zeroDigit = _mm_set1_epi8('0');
    for (int chunk = 0; chunk < chunks; ++chunk) {
        __m128i window = _mm_loadu_si128(
            reinterpret_cast<const __m128i*>(pairs + 2 * digitMapPixels.firstPoint[chunk]));
        __m128i pick = _mm_load_si128(reinterpret_cast<const __m128i*>(digitMapPixels.pick[chunk]));
        __m128i colours = _mm_shuffle_epi8(_mm_sub_epi8(window, zeroDigit), pick);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rowPixels + chunk * chunkPixels), colours);
    }
}

#elif defined(__aarch64__)

// The same shuffle by the table lookup, which gives 0 for any offset of 16 or more, 80h included.
void plotDigitMapRow(uint8_t* rowPixels, const char* pairs) {
    const uint8x16_t zeroDigit = vdupq_n_u8('0');
    for (int chunk = 0; chunk < chunks; ++chunk) {
        uint8x16_t window = vld1q_u8(
            reinterpret_cast<const uint8_t*>(pairs + 2 * digitMapPixels.firstPoint[chunk]));
        uint8x16_t colours =
            vqtbl1q_u8(vsubq_u8(window, zeroDigit), vld1q_u8(digitMapPixels.pick[chunk]));
        vst1q_u8(rowPixels + chunk * chunkPixels, colours);
    }
}

#elif defined(__wasm_simd128__)

// The same shuffle by the swizzle, which, like the ARM lookup, gives 0 for any offset of 16 or
// more.
void plotDigitMapRow(uint8_t* rowPixels, const char* pairs) {
    const v128_t zeroDigit = wasm_i8x16_splat('0');
    for (int chunk = 0; chunk < chunks; ++chunk) {
        v128_t window = wasm_v128_load(pairs + 2 * digitMapPixels.firstPoint[chunk]);
        v128_t colours = wasm_i8x16_swizzle(wasm_i8x16_sub(window, zeroDigit),
                                            wasm_v128_load(digitMapPixels.pick[chunk]));
        wasm_v128_store(rowPixels + chunk * chunkPixels, colours);
    }
}

#else

void plotDigitMapRow(uint8_t*, const char*) {}  // never called: rows are never whole there

#endif

void prepareDigitMapPixels() {
    PixelPosition pixel;
    for (int index = 0; index < pointsPerRow; ++index) {
        mapToPixel(extendedFromInteger(1 + columnStep * index), extendedFromInteger(mapExtent - 1),
                   &pixel);
        digitMapPixels.column[index] = pixel.column;
    }
    for (int row = 1; row <= mapExtent; ++row) {
        mapToPixel(extendedFromInteger(1), extendedFromInteger(mapExtent - row), &pixel);
        digitMapPixels.row[row] = pixel.row;
    }
    digitMapPixels.row[0] = digitMapPixels.row[1];
    prepareRowShuffle();
}

void resetDigitMap() {
    digitMap = {1, 1, 1};
}

bool stepColumn() {
    return moveToColumnIndex(digitMapColumnIndex() + 1);
}

bool moveToColumnIndex(int index) {
    if (index < pointsPerRow) {
        digitMap.col = static_cast<int16_t>(1 + columnStep * index);
        return false;
    }
    digitMap.row = addSmall(digitMap.row, 1);
    digitMap.col = 1;
    return true;
}

void checkPage() {
    if (digitMap.row <= mapExtent) return;
    digitMap.row = digitMap.col = 1;
    char hint[40];
    std::snprintf(hint, sizeof hint, "page %u is full: press a key", digitMap.page++);
    showWaitHint(hint);
    waitForKey();
    clearScreen();
}

void passUnseenRows(uint64_t rows) {
    const uint64_t fromPageTop = static_cast<uint64_t>(digitMap.row - 1) + rows;
    const uint64_t pagesFilled = fromPageTop / static_cast<uint64_t>(mapExtent);
    digitMap.row = static_cast<int16_t>(1 + fromPageTop % static_cast<uint64_t>(mapExtent));
    digitMap.col = 1;
    digitMap.page += static_cast<unsigned>(pagesFilled);
    if (pagesFilled != 0) clearScreen();
}

void startDecimalRow() {
    digitMap.row = decimalRow;
    digitMap.col = 1;
}
