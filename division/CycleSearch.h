// CycleSearch: where a sequence of states first comes back, and its period, from the states
// alone.
//
// The states are those of a deterministic step (the integer step's remainder, FixedDivisor.h):
// once the state after place j is the one after place i < j, every later state repeats with the
// period j - i. Two checks watch the states, each one comparison a step:
//   marked states  those whose hash lies below a bar: one state in 2^16 at first, fewer once the
//                  table fills (never more than 16,384 held, 1 MiB with the room to thin out).
//                  A long period is seen on the first marked state of the cycle that comes
//                  back, some 2^16 places after the period's second start in the mean.
//   a checkpoint   one saved state, taken again at places a power-of-two window apart, the
//                  window doubling each time (Brent's cycle search). It catches every period
//                  that no marked state lies in, the short ones: once the saved state lies in
//                  the cycle and the window is the period or longer, it comes back within one
//                  period. A cycle from place s with period n is found by about 2 * (s + n).
// Both report the least period: the first state seen again is seen again one period later.
//
// In the order a caller uses them:
//   startCycleSearch()     the table (or the checkpoint alone where it cannot be had)
//   cycleCheckHits()       every state: true for a marked state or the saved one
//   noteState()            a state that hit: true when it closes the cycle (then found is set)
//   passCheckpoint()       now and then (every row): the checkpoint taken where it is due
//   stopCycleSearch()      the search ended for the rest of the run (found or given up)
//   endCycleSearch()       the table given back
#pragma once

#include <cstdint>

struct CycleSearchMark {
    uint64_t state;
    uint64_t place;
};

// The search off, nothing held, as a search starts and ends.
struct CycleSearch {
    // The table, then as much room for thinning it out; null: the checkpoint alone.
    CycleSearchMark* marks = nullptr;
    uint32_t used = 0;
    uint64_t markBelow = 0;         // a state s is marked when s * cycleMixer < markBelow; 0: none
    uint64_t saved = ~uint64_t{0};  // the checkpoint's state; ~0, which no state is: none
    uint64_t savedPlace = 0;
    uint64_t nextCheckpoint = 0;  // the place from which the next checkpoint is taken
    uint64_t window = 0;          // the places to the one after that
    uint64_t period = 0;          // 0 until found; then state x = state x - period, x >= foundAt
    uint64_t foundAt = 0;         // the place whose state closed the cycle
};

constexpr uint64_t cycleMixer = 0x9E3779B97F4A7C15;  // odd: a bijection of the states
constexpr uint64_t noCycleState = ~uint64_t{0};      // above every state the step makes

// Starts the search: the checkpoint, and the table where it can be had (an optimisation: the
// search goes on with the checkpoint alone). States must be below 2^64 - 1. Never raises.
void startCycleSearch(CycleSearch& search);

// Whether the state must be put to noteState: a marked state or the checkpoint's. Cheap enough
// for every step, and off the step's chain: the caller keeps markBelow and saved in registers
// and reloads them after each noteState and passCheckpoint.
inline bool cycleCheckHits(uint64_t markBelow, uint64_t saved, uint64_t state) {
    return (state * cycleMixer < markBelow) | (state == saved);
}

// Notes the state after place (places rising). True when it was seen before: then period and
// foundAt are set and the search is stopped.
bool noteState(CycleSearch& search, uint64_t state, uint64_t place);

// Takes the checkpoint at the state after place when place has reached the next one.
inline void passCheckpoint(CycleSearch& search, uint64_t state, uint64_t place) {
    if (place < search.nextCheckpoint || search.window == 0) return;
    search.saved = state;
    search.savedPlace = place;
    search.nextCheckpoint = place + search.window;
    search.window *= 2;
}

// Ends the search for the rest of the run: no state hits from now on (the table is kept until
// endCycleSearch).
void stopCycleSearch(CycleSearch& search);

// Gives back the table. Never raises.
void endCycleSearch(CycleSearch& search);
