// Where the digits of a fraction of whole numbers repeat, by number theory, against the digits
// themselves: schoolbook division of every fraction with a small divisor, and large divisors
// whose period is known.
#include "division/Repetend.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// The repetend from the remainders of long division: the first place whose remainder comes
// back, and how many places later.
Repetend byLongDivision(uint64_t top, uint64_t bottom) {
    std::map<uint64_t, uint64_t> placeOf;  // remainder after a place -> the place
    uint64_t remainder = top % bottom;
    for (uint64_t place = 0;; ++place) {
        const auto seen = placeOf.find(remainder);
        if (seen != placeOf.end()) return {seen->second + 1, place - seen->second};
        placeOf[remainder] = place;
        remainder = remainder * 10 % bottom;
    }
}

TEST(RepetendTest, SmallDivisorsAsLongDivisionGives) {
    for (uint64_t bottom = 1; bottom <= 1500; ++bottom) {
        for (uint64_t top : {uint64_t{1}, uint64_t{7}, uint64_t{22}, bottom, 3 * bottom + 2}) {
            const Repetend expected = byLongDivision(top, bottom), got = repetendOf(top, bottom);
            ASSERT_EQ(got.from, expected.from) << top << " / " << bottom;
            ASSERT_EQ(got.period, expected.period) << top << " / " << bottom;
        }
    }
}

TEST(RepetendTest, LargeDivisors) {
    struct Case {
        uint64_t top, bottom, from, period;
    };
    const Case cases[] = {
        {1, 97, 1, 96},
        {1, 300017, 1, 300016},                    // a prime with 10 of full order
        {1, 8388609, 1, 1398101},                  // 2^23 + 1 = 3 * 2796203
        {1, 1000000007, 1, 1000000006},            // a prime of 30 bits
        {1, 900719925474099, 1, 84630},            // 2^53 / 10: 3 * 53 * 157 * 1613 * 2731 * 8191
        {1, 999999999999989, 1, 999999999999988},  // a prime of 50 bits
        {3, 1024 * 3125 * 7, 11, 6},               // 2^10 * 5^5 * 7: from place 11
    };
    for (const Case& c : cases) {
        const Repetend got = repetendOf(c.top, c.bottom);
        EXPECT_EQ(got.from, c.from) << c.bottom;
        EXPECT_EQ(got.period, c.period) << c.bottom;
    }
}

}  // namespace
