// DigitRows: the four ways of making a row's digits, and the switches between them.
#include "division/DigitRows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "division/DigitChunks.h"
#include "division/DigitCycle.h"
#include "division/DigitEngine.h"
#include "division/DigitMap.h"
#include "division/FixedDivisor.h"
#include "division/ResultsFile.h"
#include "division/RunLocations.h"
#include "numbers/NumberText.h"
#include "platform/displays/Display.h"
#include "platform/runtime/FloatUnit.h"
#include "platform/runtime/RunSettings.h"
#include "platform/runtime/RunTimeError.h"
#ifdef __EMSCRIPTEN__
#include "platform/displays/WebDisplay.h"
#endif

namespace {

// ---- The row ----

// A map row being made: passes at column indexes first to first + inRow - 1, of which those
// before index are made. The line holds the pair of the value the next pass plots at
// line + length (for the whole-row plot) and, from line + 2 on, the text the row's passes
// appended, with room for the 16-byte reads of plotDigitMapRow.
struct Row {
    int first, inRow, index;
    size_t length;        // bytes of text appended
    uint64_t firstPlace;  // the place of the digit the row's first pass appends
    uint8_t* pixels;
    char line[digitTextLength + longestDigitLine + 16];
};

char* rowText(Row& row) {
    return row.line + digitTextLength;
}

// The passes of the row still to be made, the place of the next one's digit, and where its text
// goes (after the current value's pair and the text made so far).
int rowPassesLeft(const Row& row) {
    return row.first + row.inRow - row.index;
}
uint64_t rowNextPlace(const Row& row) {
    return row.firstPlace + static_cast<uint64_t>(row.index - row.first);
}
char* rowNextText(Row& row) {
    return row.line + row.length;
}

bool rowComplete(const Row& row) {
    return rowPassesLeft(row) == 0;
}

// The next row from the map position on, its first place the one after the row before (whose
// passes are all made): as many passes as fit in it and are left.
void beginRow(Row& row, uint64_t passesLeft) {
    row.firstPlace = rowNextPlace(row);
    row.first = row.index = digitMapColumnIndex();
    row.inRow = static_cast<int>(
        std::min<uint64_t>(passesLeft, static_cast<uint64_t>(digitMapPointsPerRow - row.first)));
    row.length = 0;
    row.pixels = digitMapRowPixels(digitMap.row);
}

// The end of a row's passes: the digit text, the counter, the map position, and when the map
// row is complete its digit line, now and then the progress, and the page. The history of the
// digits' text, where one is kept, takes the row; a value whose text is not two bytes ends the
// cycle's use for the run, since places then no longer map to bytes of the file.
void finishRow(DivisionState& run, Row& row, DigitCycle& cycle, uint64_t& passesLeft) {
    const std::string_view text(rowText(row), row.length);
    if (text.size() != digitTextLength * static_cast<size_t>(row.inRow)) [[unlikely]]
        abandonDigitCycle(cycle);
    keepHistory(cycle, row.firstPlace, text.data(), row.inRow);
    appendDigitText(text);
    run.count += row.inRow;  // inRow additions of 1, exact below 2^53
#ifdef __EMSCRIPTEN__
    noteWebDigitsMade(run.count - 1);
#endif
    passesLeft -= static_cast<uint64_t>(row.inRow);
    if (!moveToColumnIndex(row.first + row.inRow)) return;
    writeDigitLine(atDigitLine);
    checkInterrupted();
    if (--run.rowsToTick == 0) {
        run.rowsToTick = rowsPerTick;
        tickDisplay(run.count - 1, run.places);
    }
    programLocation = atPageCheck;
    checkPage();
}

// How a row's digits are plotted: not at all where nothing can see the map (no display shows
// it and no picture is saved: keyWaitIsUnseen), a point at a time, or the whole row at once
// where the processor can (digitMapRowsWhole).
enum class Plot { unseen, points, wholeRows };

// Plots the row's digits from its line: the whole row at once where it can be.
void plotRowDigits(const Row& row, const char* pairs, int from, int count, Plot plot) {
    if (plot == Plot::unseen) return;
    if (plot == Plot::wholeRows && count == digitMapPointsPerRow) {
        plotDigitMapRow(row.pixels, pairs);
        return;
    }
    for (int i = 0; i < count; ++i)
        plotMapPixel(row.pixels, from + i, static_cast<uint8_t>(pairs[2 * i + 1] - '0'));
}

// The end of a row whose text was filled whole (the exact and the copied rows), after the
// current value's pair: the row's points and its end (finishRow). Gives the new current value,
// the row's last.
int finishFilledRow(DivisionState& run, Row& row, DigitCycle& cycle, uint64_t& passesLeft,
                    int current, Plot plot) {
    putDigitText(row.line, current);
    plotRowDigits(row, row.line, row.first, row.inRow, plot);
    row.length = digitTextLength * static_cast<size_t>(row.inRow);
    row.index += row.inRow;
    current = rowText(row)[row.length - 1] - '0';
    finishRow(run, row, cycle, passesLeft);
    return current;
}

// ---- The engine's state, as the ways hand it over ----

struct Engine {
    FixedDivisor divisor;
    bool divisorFits;  // the integer step can take some tops of this divisor
    Plot plot;
    Extended digit;      // the current value, the one the next pass plots
    int small;           // it as 0..9, or -1
    uint64_t remainder;  // in the integer rows: m of the top, which run.top then lags
    DigitCycle cycle;
};

// ---- The switches ----

// Into the integer rows: the divisor is in the step's range (prepareFixedDivisor), the current
// value is a digit 0..9 (the step's state holds no other), and the top is a whole multiple of
// the divisor's unit whose digit is below 10 (enterFixedDivisor); then remainder is its m.
bool integerStepTakesTop(Engine& engine, double top) {
    uint64_t entered = 0;  // the step's remainder is entered through a copy, kept in a register
    if (!engine.divisorFits || engine.small < 0 || !enterFixedDivisor(engine.divisor, top, entered))
        return false;
    engine.remainder = entered;
    return true;
}

// Out of the integer rows: the step refused the next top (its digit would be 10 or more, from a
// tenfold remainder rounded up to 10 * M), or the way ends. The top is written back, exactly,
// and the current value becomes the extended steps'.
void leaveIntegerStep(DivisionState& run, Engine& engine) {
    run.top = fixedDivisorTop(engine.divisor, engine.small, engine.remainder);
    engine.digit = extendedFromInteger(engine.small);
}

// Into the exact rows from the integer rows, at a row's end: no later step can round (the form
// proved in division/FixedDivisor.h: the remainder a multiple of 2^z, the divisor's odd part at
// most 2^53 / 10), so integer long division of a by D gives every later digit.
bool remainderTurnsExact(const Engine& engine) {
    return runSettings.exactDigitsAllowed && exactFormReached(engine.divisor, engine.remainder);
}

// Into the copied rows, at a row's end: the integer step's state has come back, so the places
// from here on repeat those one period back (division/DigitCycle.h), and their text can be had.
bool cycleReached(Engine& engine, uint64_t nextPlace) {
    return engine.cycle.search.period != 0 && startCopy(engine.cycle, nextPlace);
}

// A wide value (the extended steps' value is not a digit 0..9: a negative remainder, a huge
// quotient, a digit of 10): its point by the full conversion, which can hold error 6.
void plotWideValue(Row& row, Extended value) {
    moveToColumnIndex(row.index);
    programLocation = atPlotPoint;
    plotDigit(value);
    checkPending(atPlotPoint);
}

// ---- The ways ----

enum class Way { exact, integer, extended, copied, done };

// The passes of a row from column index first on by the integer step alone, for as long as it
// makes them: their text goes after the current value's pair at the start of line, and their
// points are plotted afterwards, the whole row at once when it can be. Returns the number made;
// fewer than inRow when a step's digit would be 10 or more, which the extended steps then take
// from the same remainder. The loop stores once in eight digits and plots nothing: the stores
// of the last line's hand-over, which wait for cache lines the writer thread holds, then do not
// fill the processor's store queue and hold up the steps (a whole run of 2 / 0.7 went from 4.15
// to 3.6 ns a digit in its loop), and the text is made 16 digits at a time. Each new state is
// put to the cycle's search when it is marked, off the step's chain.
int runIntegerPasses(Engine& engine, uint64_t& remainder, Row& row) {
    char* const line = rowNextText(row);
    const int first = row.index, inRow = rowPassesLeft(row);
    const uint64_t firstPlace = rowNextPlace(row);
    putDigitText(line, engine.small);
    char* text = line + digitTextLength;
    // The digits one to a byte, eight to a store, and room for the text's 16-digit pieces.
    uint8_t digits[digitMapPointsPerRow + digitTextPiece] = {};
    uint64_t eight = 0;  // the digits made since the last store, the newest in the top byte
    CycleSearch& search = engine.cycle.search;
    uint64_t markBelow = search.markBelow, saved = search.saved;
    int made = 0;
    for (; made < inRow; ++made) {
        const int next = nextFixedDigit(engine.divisor, remainder);
        if (next < 0) [[unlikely]]
            break;
        if (cycleCheckHits(markBelow, saved, remainder)) [[unlikely]] {
            noteState(search, remainder, firstPlace + static_cast<uint64_t>(made));
            markBelow = search.markBelow;
            saved = search.saved;
        }
        eight = eight >> 8 | static_cast<uint64_t>(next) << 56;
        if (made % 8 == 7) std::memcpy(digits + made - 7, &eight, sizeof eight);
    }
    if (made % 8 != 0) {
        eight >>= 8 * (8 - made % 8);
        std::memcpy(digits + made - made % 8, &eight, sizeof eight);
    }
    putDigitTextsOf(text, digits, made);
    plotRowDigits(row, line, first, made, engine.plot);
    if (made > 0) engine.small = digits[made - 1];
    return made;
}

// The page's engine runs a function in its optimised form only from the function's next call
// on, and the page's linker folds a function called from one place into its caller: the ways'
// loop runs once a run, so the rows' digits folded into it would keep their first, unoptimised
// form for the whole run (the integer passes of 0.1 / 0.3 took 15% longer so, and the exact
// rows' text was folded in the same way). Called through pointers there, they stay functions
// of their own, entered again every row.
#if defined(__wasm__)
int (*volatile integerPasses)(Engine&, uint64_t&, Row&) = runIntegerPasses;
void (*volatile exactDigitText)(ExactDigits&, char*, int) = takeExactDigitText;
#else
constexpr auto integerPasses = runIntegerPasses;
constexpr auto exactDigitText = takeExactDigitText;
#endif

// Where nothing sees the pages, the lines from the start of a row on that may go in chunks
// (division/DigitChunks.h): all but the last row's, within the count's exact range. 0 where
// they may not, yet.
uint64_t chunkableLines(const DivisionState& run, uint64_t passesLeft) {
    constexpr uint64_t linePlaces = DigitLineLayout::linePlaces;
    // The count stays a whole number up to 2^53, exact in its double, as the rows keep it.
    if (digitMapColumnIndex() != 0 || passesLeft <= linePlaces * digitChunkLines ||
        !(run.count < 0x1p52) || !digitChunksApply())
        return 0;
    const uint64_t countRoom = (uint64_t{1} << 53) - static_cast<uint64_t>(run.count);
    const uint64_t lines = std::min((passesLeft - 1) / linePlaces, countRoom / linePlaces);
    return lines < digitChunkLines ? 0 : lines;
}

// After lines made and written in chunks: the run moved past them as their rows would move it.
void passChunkedLines(DivisionState& run, Row& row, uint64_t& passesLeft, uint64_t lines) {
    const uint64_t passes = lines * DigitLineLayout::linePlaces;
    run.count += static_cast<double>(passes);
    passesLeft -= passes;
    row.firstPlace += passes;
    passUnseenRows(lines);
}

// The exact rows' lines in chunks, from the start of a row on. True once that is done, or tried
// where the chunks' memory cannot be had; false where they may not be made so, yet.
bool passRowsInChunks(DivisionState& run, Row& row, uint64_t& passesLeft, ExactDigits& digits,
                      int& current) {
    const uint64_t lines = chunkableLines(run, passesLeft);
    if (lines == 0) return false;
    const int last = writeDigitChunks(digits, lines, run.count - 1, run.places);
    if (last < 0) return true;
    passChunkedLines(run, row, passesLeft, lines);
    current = last;
    return true;
}

// The copied rows' lines in chunks, from the period's text, where the history holds it: as
// passRowsInChunks.
bool passCopiedRowsInChunks(DivisionState& run, Engine& engine, Row& row, uint64_t& passesLeft,
                            int& current) {
    const uint64_t lines = chunkableLines(run, passesLeft);
    if (lines == 0) return false;
    const uint64_t nextPlace = rowNextPlace(row);
    const char* text = periodTextAt(engine.cycle, nextPlace);
    if (text == nullptr) return true;
    const int last =
        writePeriodChunks(text, engine.cycle.search.period, lines, run.count - 1, run.places);
    if (last < 0) {
        passCopiedPlaces(engine.cycle, nextPlace);  // none passed: the text given back
        return true;
    }
    passChunkedLines(run, row, passesLeft, lines);
    run.placesCopied += lines * DigitLineLayout::linePlaces;
    passCopiedPlaces(engine.cycle, rowNextPlace(row));
    current = last;
    return true;
}

// The exact rows: integer long division gives the values, 0 to 9 each, a row at a time, to the
// end of the run, or in chunks where nothing sees them. No step can fault (every intermediate is
// an exact integer below 2^53), so no statement check of the loop has a fault to find.
void runExactRows(DivisionState& run, Engine& engine, Row& row, uint64_t passesLeft,
                  ExactDigits& digits) {
    int current = engine.small;
    bool chunksDone = false;
    while (passesLeft != 0) {
        // Looked at once a row until the chunks are taken: standard input is found spent at the
        // first page's wait.
        if (!chunksDone) chunksDone = passRowsInChunks(run, row, passesLeft, digits, current);
        beginRow(row, passesLeft);
        exactDigitText(digits, rowText(row), row.inRow);
        current = finishFilledRow(run, row, engine.cycle, passesLeft, current, engine.plot);
    }
}

// The integer rows, from the row's index on: the integer step makes every pass of a row until
// it refuses a top (then the extended rows go on from the same pass), the run ends, no later
// step can round (the exact rows), or the cycle is reached (the copied rows).
Way runIntegerRows(DivisionState& run, Engine& engine, Row& row, uint64_t& passesLeft) {
    // The step's remainder is a local of this loop: one whose address a call takes is kept in
    // memory, with a store and a load on the step's chain.
    uint64_t remainder = engine.remainder;
    for (;;) {
        if (rowComplete(row)) {
            engine.remainder = remainder;
            finishRow(run, row, engine.cycle, passesLeft);
            const uint64_t nextPlace = rowNextPlace(row);
            passCheckpoint(engine.cycle.search, remainder, nextPlace - 1);
            if (passesLeft == 0) {
                leaveIntegerStep(run, engine);
                return Way::done;
            }
            if (remainderTurnsExact(engine)) [[unlikely]] {
                leaveIntegerStep(run, engine);
                return Way::exact;
            }
            if (cycleReached(engine, nextPlace)) [[unlikely]] {
                leaveIntegerStep(run, engine);
                return Way::copied;
            }
            beginRow(row, passesLeft);
        }
        const int left = rowPassesLeft(row);
        const int made = integerPasses(engine, remainder, row);
        row.index += made;
        row.length += digitTextLength * static_cast<size_t>(made);
        if (made < left) [[unlikely]] {
            engine.remainder = remainder;
            leaveIntegerStep(run, engine);
            return Way::extended;
        }
    }
}

// One pass by the extended steps: plots the current value, divides once (nextDigit) and
// appends the new value's text. The store into top is the one step that can fault; its
// overflow leaves top infinite, and only then are the flags read to hold the fault.
void makeExtendedPass(DivisionState& run, Engine& engine, Row& row) {
    if (engine.small >= 0) [[likely]] {
        plotMapPixel(row.pixels, row.index, static_cast<uint8_t>(engine.small));
    } else {
        plotWideValue(row, engine.digit);
    }
    engine.digit = nextDigit(run.top, run.bottom, engine.digit);
    if (std::isinf(run.top)) [[unlikely]]
        holdFloatFaults(FloatOperation::arithmetic);
    checkPending(atRemainderUpdate);
    engine.small = smallValue(engine.digit);
    char* text = rowText(row) + row.length;
    if (engine.small >= 0) [[likely]] {
        putDigitText(text, engine.small);
        row.length += digitTextLength;
    } else {
        NumberString wide = formatNumber(engine.digit);
        std::memcpy(text, wide.bytes, wide.length);
        row.length += wide.length;
    }
    ++row.index;
}

// The extended rows, from the row's index on: a pass at a time, until the integer step takes a
// top (checked after every pass: a top finer than the unit grows tenfold a pass, a value of 10
// passes in one) or the run ends.
Way runExtendedRows(DivisionState& run, Engine& engine, Row& row, uint64_t& passesLeft) {
    for (;;) {
        if (rowComplete(row)) {
            finishRow(run, row, engine.cycle, passesLeft);
            if (passesLeft == 0) return Way::done;
            beginRow(row, passesLeft);
        }
        makeExtendedPass(run, engine, row);
        if (integerStepTakesTop(engine, run.top)) return Way::integer;
    }
}

// Where a copy's read back fails: the integer step's state at the place before nextPlace, from
// the state at the end of the row where the cycle was reached, which comes back every period.
void recoverState(DivisionState& run, Engine& engine, uint64_t anchorPlace,
                  uint64_t anchorRemainder, int anchorSmall, uint64_t nextPlace) {
    uint64_t steps = (nextPlace - 1 - anchorPlace) % engine.cycle.search.period;
    uint64_t remainder = anchorRemainder;
    engine.small = anchorSmall;
    for (; steps > 0; --steps) {
        const int next = nextFixedDigit(engine.divisor, remainder);
        if (next < 0) break;  // the extended steps take the rest from this top
        engine.small = next;
    }
    engine.remainder = remainder;
    leaveIntegerStep(run, engine);
    for (; steps > 0; --steps)
        engine.digit = nextDigit(run.top, run.bottom, engine.digit);
    engine.small = smallValue(engine.digit);
}

// The copied rows: every place from here to the end of the run is the one a period back, its
// text copied and its point plotted from it. Ends with the run, or where a read back fails:
// then the integer step's state is recovered and the extended rows go on (the step is taken
// again at their first pass).
Way runCopiedRows(DivisionState& run, Engine& engine, Row& row, uint64_t& passesLeft) {
    const uint64_t anchorPlace = rowNextPlace(row) - 1;
    const uint64_t anchorRemainder = engine.remainder;
    const int anchorSmall = engine.small;
    int current = engine.small;
    bool chunksDone = false;
    while (passesLeft != 0) {
        if (!chunksDone) chunksDone = passCopiedRowsInChunks(run, engine, row, passesLeft, current);
        beginRow(row, passesLeft);
        if (!copyDigitText(engine.cycle, row.firstPlace, rowText(row), row.inRow)) {
            recoverState(run, engine, anchorPlace, anchorRemainder, anchorSmall, row.firstPlace);
            abandonDigitCycle(engine.cycle);
            return Way::extended;
        }
        run.placesCopied += static_cast<uint64_t>(row.inRow);
        current = finishFilledRow(run, row, engine.cycle, passesLeft, current, engine.plot);
    }
    return Way::done;
}

// The ways one after another from the first, to the run's end. A function of its own, outside
// the scope of the cycle's hold: in the page, every call made where a destructor has to run
// should the callee raise goes out through the page's script and back (its exceptions), some
// tenths of a microsecond each, and the rows' calls made that way were a fifth of a run.
[[gnu::noinline]] void runWays(DivisionState& run, Engine& engine, Row& row, uint64_t passesLeft,
                               ExactDigits& exact, Way way) {
    for (;;) {
        switch (way) {
            case Way::exact:
                endDigitCycle(engine.cycle);  // exact rows never copy: keep no history for them
                if (exact.divisor == 0)
                    startExactDigitsFrom(exact,
                                         exactFormRemainder(engine.divisor, engine.remainder),
                                         exactFormDivisor(engine.divisor));
                runExactRows(run, engine, row, passesLeft, exact);
                return;
            case Way::integer:
                way = runIntegerRows(run, engine, row, passesLeft);
                break;
            case Way::extended:
                way = runExtendedRows(run, engine, row, passesLeft);
                break;
            case Way::copied:
                way = runCopiedRows(run, engine, row, passesLeft);
                break;
            case Way::done:
                return;
        }
    }
}

// Gives the cycle's memory and handle back however the loop ends, a raised error included, and
// keeps the period found, for the closing line.
struct CycleHold {
    DivisionState& run;
    DigitCycle& cycle;
    ~CycleHold() {
        if (cycle.search.period != 0) {
            run.cyclePeriod = cycle.search.period;
            run.cycleFoundAt = cycle.search.foundAt;
        }
        endDigitCycle(cycle);
    }
};

}  // namespace

void runDigitRows(DivisionState& run, uint64_t passesLeft, Extended digit) {
    prepareDigitMapPixels();
    static Row row;  // 6 KB: kept off the stack
    Engine engine = {};
    engine.plot = keyWaitIsUnseen()     ? Plot::unseen
                  : digitMapRowsWhole() ? Plot::wholeRows
                                        : Plot::points;
    engine.digit = digit;
    engine.small = smallValue(digit);
    row.index = row.first = digitMapColumnIndex();
    row.inRow = 0;
    row.firstPlace = static_cast<uint64_t>(run.count);  // and no pass made before it
    if (passesLeft == 0) return;
    beginRow(row, passesLeft);

    Way way = Way::extended;
    ExactDigits exact = {};
    if (runSettings.exactDigitsAllowed && engine.small >= 0 &&
        isExactDivision(run.top, run.bottom)) {
        startExactDigits(exact, run.top, run.bottom);
        way = Way::exact;
    } else {
        startDigitCycle(engine.cycle, passesLeft, resultsFileNumber);
        // v(1), already in the digit text, must take two bytes for places to map to the file's.
        if (engine.small < 0) abandonDigitCycle(engine.cycle);
        engine.divisorFits = prepareFixedDivisor(engine.divisor, run.bottom);
        if (integerStepTakesTop(engine, run.top)) way = Way::integer;
    }
    CycleHold hold{run, engine.cycle};
    runWays(run, engine, row, passesLeft, exact, way);
}
