// StepCycle: the program's own cycle of a division, found on its steps without writing digits.
//
// The digit loop's steps are a function of the top alone (division/DigitEngine.h): where the
// integer step takes the tops, of its remainder m (division/FixedDivisor.h), elsewhere of the
// top's own bits. So the digits repeat from the first place whose state comes back; the search
// (division/CycleSearch.h) finds that it came back, and a second walk with two walkers a period
// apart finds the first place of the repeat exactly. The walk makes the values of the run's
// passes in the run's own arithmetic, the same values as the digit loop's, but keeps none.
//
// In the order a caller uses them:
//   searchStepCycle()   the cycle, searched up to a place or until told to stop
//   locateStepCycle()   the place where the repeat begins, given its period
#pragma once

#include <cstdint>

struct StepCycle {
    uint64_t period = 0;    // 0: none found within the places searched
    uint64_t foundAt = 0;   // the place whose state closed the cycle
    uint64_t searched = 0;  // the places walked
};

// Told the places walked every 2^20 places; false stops the walk (an interrupt).
using StepProgress = bool (*)(uint64_t placesWalked, void* context);

// The cycle of top / bottom (both >= 0 and finite, bottom > 0, as the run takes them) among
// the states after places 0 (the dividend) to lastPlace: found, not found there, or stopped by
// progress. A top that overflows ends the walk with none found. Never raises.
StepCycle searchStepCycle(double top, double bottom, uint64_t lastPlace, StepProgress progress,
                          void* context);

// The first place x (1 or more) from which every value is the value period places on: the
// state after place x - 1 is the state after x - 1 + period. Precondition: the cycle was found
// at foundAt with that period; walks at most foundAt places twice. 0 when stopped by progress.
uint64_t locateStepCycle(double top, double bottom, uint64_t period, uint64_t foundAt,
                         StepProgress progress, void* context);
