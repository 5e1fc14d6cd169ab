// Integer long division, the digit path where every step is exact, against the six plain steps,
// which are the oracle. (The one-division pass, nextDigit, is held to the x87 unit's six steps
// in FixedDivisorTest.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "division/DigitEngine.h"
#include "platform/runtime/RunTimeError.h"
#include "tests/ExtendedBits.h"

namespace {

constexpr double twoTo53 = 9007199254740992.0;

// Whole numbers drawn near the edges of the exact range, and beyond it.
double edgeWhole(std::mt19937_64& random, double limit) {
    switch (random() % 4) {
        case 0:
            return limit - static_cast<double>(random() % 1000);  // just below the edge
        case 1:
            return std::floor(limit / static_cast<double>(1 + random() % 1000));
        case 2:
            return static_cast<double>(1 + random() % 100);  // small
        default:
            return static_cast<double>(random() % static_cast<uint64_t>(limit));
    }
}

TEST(ExactDigitsTest, ExactPathTakenOnlyInRangeAndGivesThePlainDigits) {
    loadArithmeticSettings();
    const double topLimit = twoTo53 - 1, bottomLimit = std::floor(twoTo53 / 10);
    struct Edge {
        double top, bottom;
        bool exact;
    } edges[] = {
        {topLimit, bottomLimit, true},
        {twoTo53, 7, false},
        {0, 1, true},
        {-0.0, 3, true},
        {1, bottomLimit + 1, false},
        {0.5, 3, false},
        {22, 7.5, false},
        {22, 0.5, false},
        {1e300, 7, false},
    };
    for (const Edge& e : edges)
        EXPECT_EQ(isExactDivision(e.top, e.bottom), e.exact) << e.top << " / " << e.bottom;

    std::mt19937_64 random(1995);
    int exactRuns = 0;
    for (int run = 0; run < 100000; ++run) {
        // One in eight draws lies beyond the exact range, where only the plain steps may run.
        bool beyond = run % 8 == 0;
        double top = edgeWhole(random, beyond ? 4 * twoTo53 : topLimit);
        double bottom = std::max(1.0, edgeWhole(random, beyond ? 4 * bottomLimit : bottomLimit));
        bool exact = isExactDivision(top, bottom);
        ASSERT_EQ(exact, top < twoTo53 && bottom <= bottomLimit) << top << " / " << bottom;
        if (!exact) continue;
        ++exactRuns;
        // The digits are taken in chunks of changing sizes, so that blocks are cut anywhere.
        ExactDigits fast;
        startExactDigits(fast, top, bottom);
        char text[2 * 1000];
        for (int taken = 0, chunk; taken < 1000; taken += chunk) {
            chunk = std::min<int>(1000 - taken, 1 + static_cast<int>(random() % 300));
            takeExactDigitText(fast, text + 2 * taken, chunk);
        }
        double plainTop = top;
        for (int place = 0; place < 1000; ++place) {
            advanceRemainder(plainTop, bottom);
            long double plainDigit = toLong(currentDigit(plainTop, bottom));
            ASSERT_EQ(text[2 * place], ' ');
            ASSERT_EQ(text[2 * place + 1] - '0', plainDigit)
                << top << " / " << bottom << " at place " << place + 1;
        }
    }
    EXPECT_GT(exactRuns, 80000);
    EXPECT_EQ(heldFault.code, 0);
}

}  // namespace
