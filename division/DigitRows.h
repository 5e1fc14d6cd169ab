// DigitRows: the digit loop after its first pass, a map row at a time, in one of four ways.
//
// Every way makes the same values, plots them and hands their text to the results file as the
// pass order of the main sequence does; they differ in how a digit is made:
//   exact rows      integer long division, many digits at once, where no step can round
//   integer rows    the integer step for the divisor (division/FixedDivisor.h), a digit a step
//   extended rows   the six extended steps (division/DigitEngine.h), a pass at a time
//   copied rows     the digits one period back, once the integer step's state has come back
//                   (division/DigitCycle.h)
// The run moves between them where a switch's condition holds: its functions in DigitRows.cpp
// state each one.
#pragma once

#include <cstdint>

#include "platform/arithmetic/ExtendedArithmetic.h"

// The run's variables, as the main sequence keeps them.
struct DivisionState {
    double top;             // the dividend; after each pass, the running remainder times ten
    double bottom;          // the divisor
    double places;          // as typed: the header and the loop's end test
    double count;           // 1 before the first pass, plus 1 in every pass
    int rowsToTick;         // map rows until the display and the progress are looked at again
    uint64_t placesCopied;  // of the passes, those whose digits were copied from a period back
    double dividend;        // the top as the loop began, its absolute value
    uint64_t cyclePeriod;   // the digits' period where the run found it, else 0
    uint64_t cycleFoundAt;  // the place whose state closed that cycle
};

// The display and the progress are looked at every 64 rows (16,000 digits), not after every
// row: each look reads the clock, which cost 3 % of a run on the exact path. 64 rows take a
// few milliseconds at most, on the slowest path, well within a frame of the display (33 ms).
constexpr int rowsPerTick = 64;

// The state of a run before its inputs: every number 0, the tick a whole count of rows away.
constexpr DivisionState freshDivisionState = {0, 0, 0, 0, rowsPerTick, 0, 0, 0, 0};

// The passes after the first, passesLeft of them, given the value the next pass plots (v(1)),
// with the map at row 2 column 1 and the file's header written. Leaves the digit lines of every
// completed row in the file and the rest pending, and run.count as the passes left it (run.top
// is the last top the extended or integer steps made: the exact and copied rows do not follow
// it, and nothing after the loop reads it).
void runDigitRows(DivisionState& run, uint64_t passesLeft, Extended digit);
