// The cycle's search from the states alone: every period found exactly, wherever the cycle
// starts, by the checkpoint where no state is marked and by the marks through their thinning.
#include "division/CycleSearch.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// The multiplicative inverse of the mark's mixer modulo 2^64 (Newton's iteration), so that a
// test can make states with the hash it wants.
constexpr uint64_t inverseMixer() {
    uint64_t inverse = cycleMixer;  // right in the lowest 3 bits
    for (int i = 0; i < 5; ++i)
        inverse *= 2 - cycleMixer * inverse;
    return inverse;
}
static_assert(inverseMixer() * cycleMixer == 1);

enum class Marks { none, some, all };

// A sequence of distinct states from place 1 to start - 1, then a cycle of period states from
// start on, each of them marked as asked (none: only the checkpoint can find the cycle).
struct Sequence {
    uint64_t start, period;
    Marks marks;
    uint64_t stateAt(uint64_t place) const {
        const uint64_t index = place < start ? place : start + (place - start) % period;
        const uint64_t hash = index * 0x2545F4914F6CDD1D;  // distinct for distinct indexes
        switch (marks) {
            case Marks::none:
                return (hash | uint64_t{1} << 63) * inverseMixer();  // hash >= every bar
            case Marks::all:
                return (hash >> 16) * inverseMixer();  // hash < the first bar
            case Marks::some:
                break;
        }
        return hash;
    }
};

struct Found {
    uint64_t place = 0, period = 0;
};

// The search run over the sequence as the digit loop runs it: every state checked, the
// checkpoint passed at the end of each row of 250.
Found search(const Sequence& sequence, uint64_t lastPlace) {
    CycleSearch cycle;
    startCycleSearch(cycle);
    Found found;
    for (uint64_t place = 1; place <= lastPlace; ++place) {
        const uint64_t state = sequence.stateAt(place);
        if (cycleCheckHits(cycle.markBelow, cycle.saved, state) && noteState(cycle, state, place)) {
            found = {cycle.foundAt, cycle.period};
            break;
        }
        EXPECT_LT(cycle.used, 16384u);
        if (place % 250 == 0) passCheckpoint(cycle, state, place);
    }
    endCycleSearch(cycle);
    return found;
}

TEST(CycleSearchTest, EveryPeriodFoundWhereverItStarts) {
    const uint64_t periods[] = {1, 2, 3, 7, 249, 35036, (uint64_t{1} << 23) + 1};
    const uint64_t starts[] = {1, 2, 1000, 1'000'003};
    for (Marks marks : {Marks::none, Marks::some}) {
        for (uint64_t period : periods) {
            for (uint64_t start : starts) {
                SCOPED_TRACE(testing::Message() << "period " << period << " from place " << start
                                                << (marks == Marks::none ? ", none marked" : ""));
                const Sequence sequence{start, period, marks};
                const uint64_t bound = 5 * (start + period) + 1024;  // the checkpoint's
                const Found found = search(sequence, bound);
                EXPECT_EQ(found.period, period);
                EXPECT_GE(found.place, start + period);  // its first state's second time
                EXPECT_EQ(sequence.stateAt(found.place), sequence.stateAt(found.place - period));
            }
        }
    }
}

// A sequence that never comes back: nothing found, and the table within its bound.
TEST(CycleSearchTest, NoCycleNothingFound) {
    const Sequence sequence{~uint64_t{0} / 2, 1, Marks::some};
    EXPECT_EQ(search(sequence, 3'000'000).period, 0u);
}

// A tail of 60,000 states, then a period of 50,000, every state marked at first: the table thins
// out three times, keeps no more than its bound, and still finds the period.
TEST(CycleSearchTest, MarksFindThePeriodThroughThinningOut) {
    const Sequence sequence{60000, 50000, Marks::all};
    const Found found = search(sequence, 10 * 110000);
    EXPECT_EQ(found.period, 50000u);
    EXPECT_GE(found.place, 110000u);
}

// A stopped search hits no state and finds nothing.
TEST(CycleSearchTest, StoppedSearchHitsNothing) {
    CycleSearch cycle;
    startCycleSearch(cycle);
    passCheckpoint(cycle, 5, 1);
    stopCycleSearch(cycle);
    passCheckpoint(cycle, 5, 1000);
    EXPECT_FALSE(cycleCheckHits(cycle.markBelow, cycle.saved, 5));
    EXPECT_FALSE(noteState(cycle, 5, 2000));
    EXPECT_EQ(cycle.period, 0u);
    endCycleSearch(cycle);
}

}  // namespace
