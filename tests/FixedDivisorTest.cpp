// The integer digit step for a fixed divisor against the six steps written out on the x87 unit
// (elsewhere, against the program's own extended steps): the same digit and the same stored top
// after every step, on named inputs over long runs and on thousands of random ones from
// generators aimed at the edges. LONGDIV_LONG_TESTS=1 makes the runs long enough for 10^9 steps
// in all.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "division/DigitEngine.h"
#include "division/DivisionRun.h"
#include "division/FixedDivisor.h"
#include "platform/runtime/RunTimeError.h"
#include "tests/ExtendedBits.h"

namespace {

constexpr bool hostHasX87 = LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384;

bool longRuns() {
    return std::getenv("LONGDIV_LONG_TESTS") != nullptr;
}

uint64_t bitsOf(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// All 80 bits equal, a sign of zero included.
bool sameExtended(Extended a, Extended b) {
    return a.significand == b.significand && a.signExponent == b.signExponent;
}

double fromBits(uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The six steps written out on long double, the x87 unit on x86, with nothing shared with the
// program's engine: top becomes ten times the remainder, and the new top's digit is returned.
// Without the unit, the program's own extended steps (checked against the unit on x86).
Extended sixSteps(double& top, double bottom) {
    if constexpr (hostHasX87) {
        long double quotient = static_cast<long double>(top) / bottom;
        long double digit = floorl(quotient);
        long double product = digit * bottom;
        long double remainder = top - product;
        long double tenfold = remainder * 10;
        top = static_cast<double>(tenfold);
        return extendedbits::toExtended(floorl(static_cast<long double>(top) / bottom));
    }
    advanceRemainder(top, bottom);
    return currentDigit(top, bottom);
}

// The digit loop's use of the integer step: fixed while it can be, else DigitEngine's steps, and
// back to fixed as soon as a top fits.
struct Chain {
    FixedDivisor divisor;
    bool divisorFits;
    bool fixed;
    uint64_t remainder;
    int fixedDigit;
    double top;  // while fixed, only after top()
    Extended digit;
    uint64_t fixedSteps;
};

void tryEntry(Chain& chain) {
    chain.fixed = chain.divisorFits && enterFixedDivisor(chain.divisor, chain.top, chain.remainder);
    if (chain.fixed) chain.fixedDigit = extendedToInt32(chain.digit);
}

Chain startChain(double top, double bottom) {
    Chain chain{};
    chain.divisorFits = prepareFixedDivisor(chain.divisor, bottom);
    chain.top = top;
    chain.digit = currentDigit(top, bottom);
    tryEntry(chain);
    return chain;
}

void stepChain(Chain& chain, double bottom) {
    if (chain.fixed) {
        const int next = nextFixedDigit(chain.divisor, chain.remainder);
        if (next >= 0) {
            chain.fixedDigit = next;
            ++chain.fixedSteps;
            return;
        }
        chain.top = fixedDivisorTop(chain.divisor, chain.fixedDigit, chain.remainder);
        chain.digit = extendedFromInteger(chain.fixedDigit);
    }
    chain.digit = nextDigit(chain.top, bottom, chain.digit);
    tryEntry(chain);
}

double chainTop(const Chain& chain) {
    return chain.fixed ? fixedDivisorTop(chain.divisor, chain.fixedDigit, chain.remainder)
                       : chain.top;
}

Extended chainDigit(const Chain& chain) {
    return chain.fixed ? extendedFromInteger(chain.fixedDigit) : chain.digit;
}

// Runs both for up to `steps` steps (fewer when the top overflows) and stops at the first
// difference, printing both sides in hex. Returns the steps the integer step made, and adds
// the steps compared to checkedSteps.
uint64_t checkedSteps = 0;

uint64_t expectSameSteps(double top, double bottom, uint64_t steps) {
    Chain chain = startChain(top, bottom);
    double referenceTop = top;
    for (uint64_t step = 1; step <= steps; ++step) {
        ++checkedSteps;
        const Extended referenceDigit = sixSteps(referenceTop, bottom);
        stepChain(chain, bottom);
        const double shownTop = chainTop(chain);
        const Extended shownDigit = chainDigit(chain);
        if (bitsOf(shownTop) != bitsOf(referenceTop) || !sameExtended(shownDigit, referenceDigit)) {
            ADD_FAILURE() << std::hexfloat << top << " / " << bottom << " step " << step
                          << (chain.fixed ? " (fixed)" : " (extended)") << ": top " << shownTop
                          << " digit " << extendedbits::hexOf(shownDigit) << ", six steps: top "
                          << referenceTop << " digit " << extendedbits::hexOf(referenceDigit);
            return chain.fixedSteps;
        }
        if (!std::isfinite(referenceTop)) break;
    }
    return chain.fixedSteps;
}

class FixedDivisorAgainstSixSteps : public ::testing::Test {
protected:
    void SetUp() override { resetProgramState(); }
    void TearDown() override {
        if (longRuns())
            std::printf("%llu steps compared\n", static_cast<unsigned long long>(checkedSteps));
        resetProgramState();
    }
};

// ---- Long runs on named inputs ----

// The benchmark's five classes and two more: whole numbers, and a quotient just below an integer.
// Nearly every step is the integer step's; the first few of 1E-5 / 7.7 are finer than the unit.
TEST_F(FixedDivisorAgainstSixSteps, NamedInputsOverLongRuns) {
    const double named[][2] = {{0.1, 0.3},  {1, 3.3}, {2, 0.7},  {3.14159, 2.71828},
                               {1e-5, 7.7}, {22, 7},  {0.3, 0.1}};
    const uint64_t steps = longRuns() ? 100'000'000 : 300'000;
    for (const auto& input : named) {
        SCOPED_TRACE(testing::Message() << input[0] << " / " << input[1]);
        const uint64_t fixedSteps = expectSameSteps(input[0], input[1], steps);
        EXPECT_GE(fixedSteps, steps - 10);
    }
}

// ---- Random inputs from edge-aimed generators ----

double anyPositiveDouble(std::mt19937_64& random) {
    for (;;) {
        const double value = fromBits(random() >> 1);  // sign clear
        if (std::isfinite(value) && value > 0) return value;
    }
}

double scaled(std::mt19937_64& random, int lowExponent, int highExponent) {
    const double significand = 1 + static_cast<double>(random() >> 12) * 0x1p-52;
    const int span = highExponent - lowExponent + 1;
    return std::ldexp(significand, lowExponent + static_cast<int>(random() % span));
}

struct RandomInput {
    double top, bottom;
};

// One input of class `kind`; each class probes one edge of the integer step's domain.
RandomInput randomInput(std::mt19937_64& random, int kind) {
    switch (kind) {
        case 0:  // fractional operands of ordinary size
            return {scaled(random, -40, 40), scaled(random, -40, 40)};
        case 1:  // huge tops: the first steps are inexact and far outside the domain
            return {scaled(random, 900, 1023), scaled(random, -60, 60)};
        case 2:  // tiny tops, subnormal ones included: many steps finer than the unit
            return {fromBits(random() % bitsOf(0x1p-900)), scaled(random, -60, 60)};
        case 3:  // subnormal divisors: outside the integer step's range
            return {scaled(random, -1074, -1000), fromBits(1 + random() % bitsOf(0x1p-1022))};
        case 4: {  // divisors near 2^53 / 10, whole or not, over whole and fractional tops
            const double near = std::floor(0x1p53 / 10) + static_cast<double>(random() % 64) - 32;
            const double top = static_cast<double>(random() >> 11);
            return {random() % 2 ? top : top / 3, random() % 2 ? near : near * 1.5};
        }
        case 5: {  // divisors near the largest double: at and beyond the range's top edge
            const double bottom = fromBits(bitsOf(DBL_MAX) - random() % bitsOf(0x1p-1000));
            return {bottom * static_cast<double>(random() % 1000) / 999, bottom};
        }
        case 6: {  // divisors at the range's low edge 2^-964, on either side of it
            const double bottom = fromBits(bitsOf(0x1p-964) + random() % 2048 - 1024);
            return {bottom * static_cast<double>(random() % 100000) / 7, bottom};
        }
        case 7: {  // tops next to a whole multiple of the divisor: quotients near an integer
            const double bottom = scaled(random, -30, 30);
            const double multiple = static_cast<double>(random() >> (4 + random() % 60));
            const double top = bottom * multiple;
            return {fromBits(bitsOf(top) + random() % 5 - 2), bottom};
        }
        default:  // any bit patterns
            return {anyPositiveDouble(random), anyPositiveDouble(random)};
    }
}

TEST_F(FixedDivisorAgainstSixSteps, RandomInputsFromEveryClass) {
    constexpr int kinds = 9;
    const int inputs = longRuns() ? 200'000 : 2'700;
    const uint64_t steps = longRuns() ? 1'700 : 300;
    std::mt19937_64 random(20261224);
    uint64_t fixedSteps = 0;
    for (int n = 0; n < inputs && !HasFailure(); ++n) {
        const RandomInput input = randomInput(random, n % kinds);
        fixedSteps += expectSameSteps(input.top, input.bottom, steps);
    }
    // Most classes settle into the domain within a few steps.
    EXPECT_GT(fixedSteps, static_cast<uint64_t>(inputs) * steps / 2);
}

// d rounds up to the integer here: (2^20 + 1 + 2^-32) / (1 + 2^-52) lies 2^-52 below
// 2^20 + 1, within half a unit of the quotient's last place. The integer part comes out as
// 2^20 + 1, the product rounds back to top, and every later top is 0.
TEST_F(FixedDivisorAgainstSixSteps, QuotientThatRoundsUpToAnInteger) {
    const double top = 0x1p20 + 1 + 0x1p-32, bottom = 1 + 0x1p-52;
    EXPECT_EQ(extendedToInt64(currentDigit(top, bottom)), (1 << 20) + 1);
    EXPECT_EQ(expectSameSteps(top, bottom, 1000), 999u);  // the first step is the engine's
}

// ---- The pieces, at their boundaries ----

// The divisors the integer step takes: 2^-964 <= bottom < 2^1020, nothing else.
TEST(FixedDivisorParts, DivisorRange) {
    const struct {
        double bottom;
        bool fits;
    } cases[] = {
        {0x1p-964, true},
        {std::nextafter(0x1p-964, 0.0), false},
        {std::nextafter(0x1p1020, 0.0), true},
        {0x1p1020, false},
        {DBL_MAX, false},
        {1, true},
        {0.3, true},
        {0x1p-1074, false},  // subnormal
        {0, false},
        {-1, false},
        {INFINITY, false},
        {NAN, false},
    };
    for (const auto& c : cases) {
        FixedDivisor divisor;
        EXPECT_EQ(prepareFixedDivisor(divisor, c.bottom), c.fits) << std::hexfloat << c.bottom;
    }
}

// The tops it takes for bottom 3: whole multiples of the unit 2^-57 with a digit of 0 to 9.
TEST(FixedDivisorParts, TopsItEnters) {
    const double bottom = 3;
    FixedDivisor divisor;
    ASSERT_TRUE(prepareFixedDivisor(divisor, bottom));
    const struct {
        double top;
        bool enters;
    } cases[] = {
        {0, true},
        {-0.0, true},
        {1, true},
        {std::nextafter(30.0, 0.0), true},     // digit 9
        {30, false},                           // digit 10
        {0x1p-5, true},                        // ulp 2^-57: just the unit
        {std::nextafter(0x1p-5, 0.0), false},  // ulp 2^-58: finer
        {-1, false},
        {INFINITY, false},
        {NAN, false},
    };
    for (const auto& c : cases) {
        uint64_t remainder = 12345;
        EXPECT_EQ(enterFixedDivisor(divisor, c.top, remainder), c.enters) << std::hexfloat << c.top;
        if (!c.enters) {
            EXPECT_EQ(remainder, 12345u);
            continue;
        }
        const int digit = extendedToInt32(currentDigit(c.top, bottom));
        EXPECT_EQ(bitsOf(fixedDivisorTop(divisor, digit, remainder)),
                  bitsOf(c.top == 0 ? 0.0 : c.top))
            << std::hexfloat << c.top;
    }
}

// The rounding to 53 bits is the double conversion's, ties to even, over lengths 1 to 63 of the
// even numbers the step rounds (each the tenfold of half of it).
TEST(FixedDivisorParts, RoundingTo53Bits) {
    const struct {
        uint64_t x, rounded;
    } cases[] = {
        {0, 0},
        {2, 2},
        {(1ull << 53) - 2, (1ull << 53) - 2},
        {(1ull << 53) + 2, (1ull << 53) + 2},      // 54 bits: the last one goes, and it is 0
        {(1ull << 54) + 2, 1ull << 54},            // tie at bit 1, down to even
        {(1ull << 54) + 6, (1ull << 54) + 8},      // tie at bit 1, up to even
        {(1ull << 55) + 6, (1ull << 55) + 8},      // above the tie at bit 2
        {(1ull << 62) - 2, 1ull << 62},            // carries into a longer length
        {(1ull << 62) + (1ull << 9), 1ull << 62},  // tie at bit 10
        {(1ull << 62) + (3ull << 9), (1ull << 62) + (1ull << 11)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fixeddivisor::roundTenfold(c.x / 2), c.rounded) << std::hex << c.x;
    std::mt19937_64 random(53);
    for (int n = 0; n < 1'000'000; ++n) {
        const uint64_t x = ((random() >> 2) >> (random() % 62)) & ~uint64_t{1};
        const uint64_t converted = static_cast<uint64_t>(static_cast<double>(x));
        ASSERT_EQ(fixeddivisor::roundTenfold(x / 2), converted) << std::hex << x;
    }
}

// The high product by 32-bit halves (the page's) is the 128-bit product's high half, the
// carries out of the middle products included.
TEST(FixedDivisorParts, HighProductByHalves) {
    const uint64_t ones = ~uint64_t{0};
    const uint64_t edges[] = {
        0,        1,   0xFFFFFFFF, 1ull << 32, (1ull << 32) + 1, 1ull << 63, ones - 0xFFFFFFFF,
        ones - 1, ones};
    auto high = [](uint64_t a, uint64_t b) {
        return static_cast<uint64_t>((static_cast<unsigned __int128>(a) * b) >> 64);
    };
    for (uint64_t a : edges)
        for (uint64_t b : edges)
            EXPECT_EQ(fixeddivisor::highProductByHalves(a, b), high(a, b))
                << std::hex << a << " " << b;
    std::mt19937_64 random(64);
    for (int n = 0; n < 1'000'000; ++n) {
        const uint64_t a = random() >> (random() % 64), b = random() >> (random() % 64);
        ASSERT_EQ(fixeddivisor::highProductByHalves(a, b), high(a, b)) << std::hex << a << " " << b;
    }
}

// The page's estimate from one 64-bit product: floor(10 * m / M) or one less, for divisors and
// remainders across their range, tested natively.
TEST(FixedDivisorParts, EstimateInOneProduct) {
    std::mt19937_64 random(31);
    int shortOnes = 0;
    for (int n = 0; n < 200'000; ++n) {
        FixedDivisor divisor;
        ASSERT_TRUE(
            prepareFixedDivisor(divisor, std::ldexp(1.0 + double(random() >> 12) * 0x1p-52, 0)));
        const uint64_t m = n % 2 ? random() % divisor.units : divisor.units - 1 - random() % 1024;
        const uint64_t exact = static_cast<uint64_t>(
            static_cast<unsigned __int128>(10 * static_cast<unsigned __int128>(m)) / divisor.units);
        const uint64_t estimate = fixeddivisor::estimateDigitInOneProduct(m, divisor);
        ASSERT_TRUE(estimate == exact || estimate + 1 == exact) << std::hex << m;
        shortOnes += estimate != exact;
    }
    EXPECT_LT(shortOnes, 100);
}

// The step where its reciprocal falls short, and the one step it leaves to the extended steps.
TEST(FixedDivisorParts, EstimateMissesAndTheDigitTen) {
    FixedDivisor divisor;
    // Half of the divisor 3 (M = 3 * 2^57): ten of it is exactly 5 M, where the estimate, its
    // reciprocal short of 10 * 2^118 / M by 2 / 3, gives 4.
    ASSERT_TRUE(prepareFixedDivisor(divisor, 3));
    uint64_t remainder = divisor.units / 2;
    EXPECT_EQ(fixeddivisor::estimateDigit(remainder, divisor), 4u);
    EXPECT_EQ(nextFixedDigit(divisor, remainder), 5);
    EXPECT_EQ(remainder, 0u);
    ASSERT_TRUE(prepareFixedDivisor(divisor, 1));  // M = 2^58
    // One unit short of the divisor: 10 M - 10 rounds to 10 M. No top held as a double reaches
    // this remainder, but the step still hands it back unchanged.
    remainder = divisor.units - 1;
    EXPECT_EQ(nextFixedDigit(divisor, remainder), -1);
    EXPECT_EQ(remainder, divisor.units - 1);
}

// ---- Divisors that never round ----

// The form of FixedDivisor.h: an odd part D of at most 2^53 / 10 at any scale, a remainder
// a * 2^z. Every later step keeps the form, never refuses, and is integer long division of a by
// D; the tops it stands for step as the six steps step them. The widest D is in the form and the
// next odd one is not.
TEST_F(FixedDivisorAgainstSixSteps, ExactFormIsIntegerLongDivision) {
    constexpr uint64_t widest = (uint64_t{1} << 53) / 10;
    std::mt19937_64 random(53);
    for (int run = 0; run < 200; ++run) {
        const uint64_t odd = run == 0 ? widest : (random() % widest) | 1;  // widest is odd
        const double bottom =
            std::ldexp(static_cast<double>(odd), static_cast<int>(random() % 121) - 60);
        SCOPED_TRACE(testing::Message() << std::hexfloat << bottom);
        FixedDivisor divisor;
        ASSERT_TRUE(prepareFixedDivisor(divisor, bottom));
        ASSERT_GE(divisor.exactShift, 0);
        ASSERT_EQ(exactFormDivisor(divisor), odd);
        uint64_t a = random() % odd;
        uint64_t remainder = a << divisor.exactShift;
        ASSERT_TRUE(exactFormReached(divisor, remainder));
        if (run < 20) expectSameSteps(fixedDivisorTop(divisor, 0, remainder), bottom, 2000);
        for (int step = 0; step < 2000; ++step) {
            const int digit = nextFixedDigit(divisor, remainder);
            ASSERT_EQ(digit, static_cast<int>(10 * a / odd)) << step;
            a = 10 * a % odd;
            ASSERT_EQ(remainder, a << divisor.exactShift) << step;
        }
    }
    FixedDivisor beyond;
    ASSERT_TRUE(prepareFixedDivisor(beyond, static_cast<double>(widest + 2)));
    EXPECT_EQ(beyond.exactShift, -1);
    ASSERT_TRUE(prepareFixedDivisor(beyond, 0.7));
    EXPECT_EQ(beyond.exactShift, -1);
}

}  // namespace
