// DivisionRun: the main sequence, its statement checks and its program locations.
#include "division/DivisionRun.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "division/DigitEngine.h"
#include "division/DigitMap.h"
#include "division/FixedDivisor.h"
#include "division/ResultsFile.h"
#include "graphics/GraphicsScreen.h"
#include "graphics/GraphicsText.h"
#include "io/SequentialFile.h"
#include "numbers/KeyboardInput.h"
#include "numbers/NumberText.h"
#include "platform/displays/Display.h"
#include "platform/runtime/FloatUnit.h"
#include "platform/runtime/RunTimeError.h"

namespace {

// Program locations: every place of the main sequence that can fail has its own number, in
// the order the places stand in the sequence. A report "Error 6 at pgm-ctr: 24" names the
// place by this table.
enum Location : uint32_t {
    atSetMode = 1,
    atSetWindow,
    atTopInput,
    atBottomInput,
    atPlacesInput,
    atCountStart,
    atZeroDivisorTest,
    atZeroDivisorWait,
    atTopSignTest,
    atBottomSignTest,
    atNoticeWait,
    atTopAbsolute,
    atBottomAbsolute,
    atOpenResults,
    atHeaderLine1,  // the six header lines take 1 to 6
    atHeaderLine6 = atHeaderLine1 + 5,
    atPlotPoint,
    atRemainderUpdate,
    atColumnStep,
    atCountUpdate,
    atDigitLine,
    atPageCheck,
    atDecimalRowTest,
    atLastDigitLine,
    atFinalWait,
    atFinishLine,
    atCloseResults,
};

// The run's variables.
double top, bottom, places, count;

// Stores a typed number into its double: the rounding store that can overflow.
void storeInput(double& variable, Extended value, uint32_t location) {
    variable = extendedToDouble(value);
    holdFloatFaults(FloatOperation::arithmetic);
    checkPending(location);
}

// Shows a message line and waits for a key; the hint says what the key does.
void showMessage(std::string_view message, const char* hint, uint32_t location) {
    writeText(message);
    endLine();
    announceMessage(message);
    programLocation = location;
    showWaitHint(hint);
    waitForKey();
}

// Passes the loop makes: it goes on while places + 1 > count (places + 1 in extended, not
// rounded) and count is k + 1 after pass k, so it stops after the first pass k >= 2 with
// places <= k: 2 for places up to 2, else ceil(places). From 2^53 on count + 1 no longer
// changes count, and the loop never ends; UINT64_MAX passes stand for that.
uint64_t passCount(double placesAsked) {
    if (placesAsked <= 2) return 2;
    if (placesAsked >= 0x1p53) return UINT64_MAX;
    return static_cast<uint64_t>(std::ceil(placesAsked));
}

// The display and the progress are looked at every 64 rows (16,000 digits), not after every
// row: each look reads the clock, which cost 3 % of a run on the exact path. 64 rows take a
// few milliseconds at most, on the slowest path, well within a frame of the display (33 ms).
constexpr int rowsPerTick = 64;
int rowsToTick = rowsPerTick;

// The end of a stretch of inRow passes that began at map column index first and appended
// text: the digit text, the counter, the map position, and when the row is complete its digit
// line, now and then the progress, and the page.
void finishPasses(int first, int inRow, std::string_view text) {
    appendDigitText(text);
    count += inRow;  // inRow additions of 1, exact below 2^53
    if (!moveToColumnIndex(first + inRow)) return;
    programLocation = atColumnStep;
    writeDigitLine(atDigitLine);
    checkInterrupted();
    if (--rowsToTick == 0) {
        rowsToTick = rowsPerTick;
        tickDisplay(count - 1, places);
    }
    programLocation = atPageCheck;
    checkPage();
}

// How many passes fit in the current map row from column index first on.
int passesInRow(int first, uint64_t passesLeft) {
    return static_cast<int>(
        std::min<uint64_t>(passesLeft, static_cast<uint64_t>(digitMapPointsPerRow - first)));
}

// The passes after the first when every step is exact: integer long division gives the
// values, 0 to 9 each, a row at a time. No step can fault (every intermediate is an exact
// integer below 2^53), so no statement check of the loop has a fault to find.
void runExactRows(uint64_t passesLeft, int current) {
    ExactDigits digits;
    startExactDigits(digits, top, bottom);
    prepareDigitMapPixels();
    const bool wholeRows = digitMapRowsWhole();
    // The pair of the value each pass plots: line[2 * i + 1] for pass i of the row, which is the
    // current value and then the text of the values the row appends (from line + 2 on), and
    // room for the 16-byte reads of plotDigitMapRow.
    char line[digitTextLength * (1 + digitMapPointsPerRow) + 16] = {};
    char* text = line + 2;
    while (passesLeft != 0) {
        const int first = digitMapColumnIndex(), inRow = passesInRow(first, passesLeft);
        putDigitText(line, current);
        takeExactDigitText(digits, text, inRow);
        uint8_t* rowPixels = digitMapRowPixels(digitMap.row);
        if (wholeRows && inRow == digitMapPointsPerRow) {
            plotDigitMapRow(rowPixels, line);
        } else {
            for (int i = 0; i < inRow; ++i)
                plotMapPixel(rowPixels, first + i, static_cast<uint8_t>(line[2 * i + 1] - '0'));
        }
        current = text[2 * inRow - 1] - '0';
        passesLeft -= static_cast<uint64_t>(inRow);
        finishPasses(first, inRow, std::string_view(text, 2 * static_cast<size_t>(inRow)));
    }
}

// A value of the engine as 0..9 when it is a decimal digit, else -1. One store as an integer
// decides it (cheaper than two comparisons); a value beyond
// the int range stores as the integer indefinite with the invalid flag, which is cleared at
// once, since no fault is meant.
int smallValue(Extended whole) {
    int value = wholeAsInt(whole);
    if (static_cast<unsigned>(value) <= 9) [[likely]]
        return value;
    if (value == INT32_MIN) clearFloatFlags();
    return -1;
}

// Eight digits, the first in the low byte, to bytes at out in their order.
inline void storeDigitBytes(uint8_t* out, uint64_t eight) {
    if constexpr (std::endian::native == std::endian::big) eight = __builtin_bswap64(eight);
    std::memcpy(out, &eight, sizeof eight);
}

// The passes of a row from column index first on by the integer step alone, for as long as it
// makes them: their text goes after the current value's pair at the start of line, and their
// points are plotted afterwards, the whole row at once when it can be. Returns the number made;
// fewer than inRow when a step's digit would be 10 or more, which the caller's passes then
// take from the same remainder. The loop stores once in eight digits and plots nothing: the
// stores of the last line's hand-over, which wait for cache lines the writer thread holds, then
// do not fill the processor's store queue and hold up the steps (a whole run of 2 / 0.7 went
// from 4.15 to 3.6 ns a digit in its loop), and the text is made 16 digits at a time.
int runFixedPasses(const FixedDivisor& divisor, uint64_t& remainder, int& small, char* line,
                   uint8_t* rowPixels, int first, int inRow, bool wholeRows) {
    putDigitText(line, small);
    char* text = line + digitTextLength;
    // The digits one to a byte, eight to a store, and room for the text's 16-digit pieces.
    uint8_t digits[digitMapPointsPerRow + digitTextPiece] = {};
    uint64_t eight = 0;  // the digits made since the last store, the newest in the top byte
    int made = 0;
    for (; made < inRow; ++made) {
        const int next = nextFixedDigit(divisor, remainder);
        if (next < 0) [[unlikely]]
            break;
        eight = eight >> 8 | static_cast<uint64_t>(next) << 56;
        if (made % 8 == 7) storeDigitBytes(digits + made - 7, eight);
    }
    if (made % 8 != 0) storeDigitBytes(digits + made - made % 8, eight >> 8 * (8 - made % 8));
    putDigitTextsOf(text, digits, made);
    if (wholeRows && made == digitMapPointsPerRow) {
        plotDigitMapRow(rowPixels, line);
    } else {
        for (int i = 0; i < made; ++i)
            plotMapPixel(rowPixels, first + i, static_cast<uint8_t>(line[2 * i + 1] - '0'));
    }
    if (made > 0) small = digits[made - 1];
    return made;
}

// The passes after the first by the extended steps, one division a pass (nextDigit), or by the
// integer step for the divisor (nextFixedDigit) wherever it gives the same tops and digits. The
// values are digits 0 to 9 for ordinary inputs and anything for extreme ones (a negative
// remainder, a huge integer part), which take the plain plot and text. Once a row, the
// remainder is looked at: when it has become a whole number that the exact path takes (with a
// whole divisor it does within some 60 passes, or some 400 from a tiny dividend such as
// 1E-300), the rest of the run goes there, with the same digits.
void runExtendedRows(uint64_t passesLeft, Extended digit) {
    prepareDigitMapPixels();
    const bool wholeRows = digitMapRowsWhole();
    // The pair of the current value, then the row's text, and room for the 16-byte reads of
    // plotDigitMapRow.
    char line[digitTextLength + longestDigitLine + 16] = {};
    char* text = line + digitTextLength;
    int small = smallValue(digit);
    // While fixed, top is held as small and remainder and the double is written back only at
    // the end of a row or when a step goes back to the extended steps; so the current value
    // must be a digit 0..9 to enter. A fixed step cannot fault, so it has no statement check to
    // make.
    FixedDivisor divisor;
    const bool divisorFits = prepareFixedDivisor(divisor, bottom);
    // The step's remainder is entered through a copy: a remainder whose address a call takes
    // is kept in memory, with a store and a load on the step's chain.
    uint64_t remainder = 0, entered = 0;
    bool fixed = divisorFits && small >= 0 && enterFixedDivisor(divisor, top, entered);
    remainder = entered;
    while (passesLeft != 0) {
        const int first = digitMapColumnIndex(), inRow = passesInRow(first, passesLeft);
        uint8_t* rowPixels = digitMapRowPixels(digitMap.row);
        size_t length = 0;
        int index = first;
        if (fixed) [[likely]] {
            const int made =
                runFixedPasses(divisor, remainder, small, line, rowPixels, first, inRow, wholeRows);
            index += made;
            length = digitTextLength * static_cast<size_t>(made);
        }
        for (; index < first + inRow; ++index) {
            if (fixed) {
                // The integer step stopped at a digit of 10 or more: this pass by the extended
                // steps, from the same top.
                top = fixedDivisorTop(divisor, small, remainder);
                digit = extendedFromInteger(small);
                fixed = false;
            } else if (small >= 0) [[likely]] {
                plotMapPixel(rowPixels, index, static_cast<uint8_t>(small));
            } else {
                moveToColumnIndex(index);
                programLocation = atPlotPoint;
                plotDigit(digit);
                checkPending(atPlotPoint);
            }
            digit = nextDigit(top, bottom, digit);
            // The store into top is the one step that can fault; its overflow leaves top
            // infinite, and only then are the flags read to hold the fault.
            if (std::isinf(top)) [[unlikely]]
                holdFloatFaults(FloatOperation::arithmetic);
            checkPending(atRemainderUpdate);
            small = smallValue(digit);
            if (small >= 0) [[likely]] {
                putDigitText(text + length, small);
                length += digitTextLength;
            } else {
                NumberString wide = formatNumber(digit);
                std::memcpy(text + length, wide.bytes, wide.length);
                length += wide.length;
            }
            fixed = divisorFits && small >= 0 && enterFixedDivisor(divisor, top, entered);
            if (fixed) {
                // The rest of the row by the integer step, after this pass's pair.
                remainder = entered;
                const int made =
                    runFixedPasses(divisor, remainder, small, text + length - digitTextLength,
                                   rowPixels, index + 1, first + inRow - index - 1, wholeRows);
                index += made;
                length += digitTextLength * static_cast<size_t>(made);
            }
        }
        if (fixed) top = fixedDivisorTop(divisor, small, remainder);
        passesLeft -= static_cast<uint64_t>(inRow);
        finishPasses(first, inRow, std::string_view(text, length));
        if (small >= 0 && exactDigitsAllowed && isExactDivision(top, bottom)) [[unlikely]] {
            runExactRows(passesLeft, small);
            return;
        }
    }
}

}  // namespace

bool exactDigitsAllowed = true;

void divisionRun() {
    // The screen: 640 x 480 in 16 colours, a logical window of 500 x 500 units, y upward.
    programLocation = atSetMode;
    setMode(12);
    programLocation = atSetWindow;
    setWindow(0.0f, 0.0f, 500.0f, 500.0f, false);
    checkPending(atSetWindow);
    clearScreen();

    programLocation = atTopInput;
    showTypingHint("type the dividend and press Enter");
    storeInput(top, inputNumber("Top #:"), atTopInput);
    programLocation = atBottomInput;
    showTypingHint("type the divisor and press Enter");
    storeInput(bottom, inputNumber("Bottom #:"), atBottomInput);
    programLocation = atPlacesInput;
    showTypingHint("type the number of decimal places and press Enter");
    storeInput(places, inputNumber("Decimal Places #:"), atPlacesInput);

    count = 1;
    checkPending(atCountStart);
    resetDigitMap();
    clearScreen();

    // A zero divisor (either sign) is refused before any file is touched.
    bool zeroDivisor = bottom == 0;
    checkPending(atZeroDivisorTest);
    if (zeroDivisor) {
        showMessage("Error! Can't Divide by 0", "press a key to end", atZeroDivisorWait);
        endProgram(1);
    }

    // One notice for negative inputs; bottom is not compared when top is already negative.
    bool negative = top < 0;
    checkPending(atTopSignTest);
    if (!negative) {
        negative = bottom < 0;
        checkPending(atBottomSignTest);
    }
    if (negative) {
        showMessage("Absolute value will be shown.", "press a key to go on", atNoticeWait);
        top = std::fabs(top);
        checkPending(atTopAbsolute);
        bottom = std::fabs(bottom);
        checkPending(atBottomAbsolute);
        clearScreen();
    }

    programLocation = atOpenResults;
    openResultsFile();
    Extended digit = currentDigit(top, bottom);  // v(0), the integer part
    writeHeader(places, top, bottom, digit, atHeaderLine1);

    // The digit loop. Pass k plots v(k-1) and appends v(k) to the file's digit text. The first
    // pass is made step by step; the rest run a map row at a time, by integer long division
    // when every step is exact (runExactRows) and by the extended steps, or the integer step
    // for the divisor that gives the same values, otherwise (runExtendedRows).
    const bool exact = exactDigitsAllowed && isExactDivision(top, bottom);
    const uint64_t passes = passCount(places);
    programLocation = atPlotPoint;
    plotDigit(digit);
    checkPending(atPlotPoint);
    programLocation = atRemainderUpdate;
    advanceRemainder(top, bottom);
    checkPending(atRemainderUpdate);
    digit = currentDigit(top, bottom);
    appendDigit(digit);
    programLocation = atColumnStep;
    stepColumn();  // column 3 of row 1: no row completes in the first pass
    count = count + 1;
    checkPending(atCountUpdate);
    bool firstPass = 3 > count;  // always true here: count is 2
    checkPending(atDecimalRowTest);
    if (firstPass) startDecimalRow();
    if (exact) {
        runExactRows(passes - 1, extendedToInt32(digit));  // a digit 0 to 9: exact
    } else {
        runExtendedRows(passes - 1, digit);
    }

    if (hasPendingDigits()) writeDigitLine(atLastDigitLine);
    programLocation = atFinalWait;
    showWaitHint("press a key to finish");
    waitForKey();
    writeFinishLine(atFinishLine);
    programLocation = atCloseResults;
    closeResultsFile();
    endProgram(0);
}
