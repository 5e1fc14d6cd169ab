// StepCycle: a walker over the run's passes, the search, and the second walk.
#include "division/StepCycle.h"

#include <cmath>
#include <cstring>

#include "division/CycleSearch.h"
#include "division/DigitEngine.h"
#include "division/FixedDivisor.h"
#include "platform/runtime/FloatUnit.h"

namespace {

constexpr uint64_t progressEvery = uint64_t{1} << 20;
constexpr uint64_t topTag = uint64_t{1} << 63;  // a top's bits (below 2^63, >= 0) as a state

// The run's passes from the first on, as the digit loop makes them: the integer step wherever
// it takes the top, else the extended steps.
struct Walker {
    double top, bottom;
    Extended digit;  // the value of place, in the extended steps
    FixedDivisor divisor;
    bool divisorFits, integer, ended;
    int small;           // the value of place as 0..9, or -1
    uint64_t remainder;  // in the integer step: m
    uint64_t place;
};

// Into the integer step where it takes the top, as the digit loop goes in after every pass.
void tryInteger(Walker& walker) {
    uint64_t entered = 0;
    if (walker.divisorFits && walker.small >= 0 &&
        enterFixedDivisor(walker.divisor, walker.top, entered)) {
        walker.integer = true;
        walker.remainder = entered;
    }
}

// At place 0: the dividend, whose digit is the integer part.
Walker startWalker(double top, double bottom) {
    Walker walker = {};
    walker.top = top;
    walker.bottom = bottom;
    walker.digit = currentDigit(top, bottom);
    walker.small = smallValue(walker.digit);
    walker.divisorFits = prepareFixedDivisor(walker.divisor, bottom);
    tryInteger(walker);
    return walker;
}

// The next place's value.
void step(Walker& walker) {
    ++walker.place;
    if (walker.integer) {
        const int next = nextFixedDigit(walker.divisor, walker.remainder);
        if (next >= 0) {
            walker.small = next;
            return;
        }
        // A digit of 10: the extended steps make this pass from the same top.
        walker.integer = false;
        walker.top = fixedDivisorTop(walker.divisor, walker.small, walker.remainder);
        walker.digit = extendedFromInteger(walker.small);
    }
    walker.digit = nextDigit(walker.top, walker.bottom, walker.digit);
    if (std::isinf(walker.top)) {
        clearFloatFlags();
        walker.ended = true;
        return;
    }
    walker.small = smallValue(walker.digit);
    tryInteger(walker);
}

// The state after the walker's place, which decides every later value.
uint64_t stateOf(const Walker& walker) {
    if (walker.integer) return walker.remainder;
    uint64_t bits;
    std::memcpy(&bits, &walker.top, sizeof bits);
    return bits | topTag;
}

bool goOn(const Walker& walker, StepProgress progress, void* context, uint64_t walked) {
    return walker.place % progressEvery != 0 || progress == nullptr || progress(walked, context);
}

}  // namespace

StepCycle searchStepCycle(double top, double bottom, uint64_t lastPlace, StepProgress progress,
                          void* context) {
    StepCycle cycle;
    CycleSearch search;
    startCycleSearch(search);
    Walker walker = startWalker(top, bottom);
    while (!walker.ended && walker.place < lastPlace) {
        step(walker);
        const uint64_t state = stateOf(walker);
        if (cycleCheckHits(search.markBelow, search.saved, state) &&
            noteState(search, state, walker.place)) {
            cycle.period = search.period;
            cycle.foundAt = search.foundAt;
            break;
        }
        if (walker.place % 256 == 0) passCheckpoint(search, state, walker.place);
        if (!goOn(walker, progress, context, walker.place)) break;
    }
    cycle.searched = walker.place;
    endCycleSearch(search);
    return cycle;
}

uint64_t locateStepCycle(double top, double bottom, uint64_t period, uint64_t foundAt,
                         StepProgress progress, void* context) {
    Walker behind = startWalker(top, bottom), ahead = behind;
    while (ahead.place < period) {
        step(ahead);
        if (!goOn(ahead, progress, context, ahead.place)) return 0;
    }
    while (stateOf(behind) != stateOf(ahead) && behind.place < foundAt) {
        step(behind);
        step(ahead);
        if (!goOn(behind, progress, context, period + 2 * behind.place)) return 0;
    }
    return behind.place + 1;
}
