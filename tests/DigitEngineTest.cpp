// The digit sequences of the long-division engine, bit for bit, and its one fault.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "division/DigitEngine.h"
#include "division/DivisionRun.h"
#include "platform/runtime/RunTimeError.h"
#include "tests/ExtendedBits.h"

namespace {

struct DigitCase {
    double top;
    double bottom;
    long double integerPart;
    const char* digits;  // the first decimal digits v(1), v(2), ...
};

std::string digitsOf(double top, double bottom, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        advanceRemainder(top, bottom);
        text += static_cast<char>('0' + static_cast<int>(toLong(currentDigit(top, bottom))));
    }
    return text;
}

class DigitEngineTest : public ::testing::Test {
protected:
    void SetUp() override { resetProgramState(); }
};

// Whole numbers are exact; fractional inputs follow the roundings of the store to double from
// about the sixteenth digit on, and only extended intermediates give these tails (with every
// intermediate rounded to double, 0.1 / 0.3 drifts from them), so a build or a rewrite that
// loses the extended precision fails here.
TEST_F(DigitEngineTest, KnownSequences) {
    const DigitCase cases[] = {
        {22, 7, 3, "142857142857142857142857142857"},
        {1, 3, 0, "333333333333333333333333333333"},
        {0.1, 0.3, 0, "333333333333333349781081846298"},
        {0.3, 0.1, 2, "999999999999999728612149536072"},
        {2, 0.7, 2, "857142857142857323483631045417"},
        {0, 7, 0, "000000000000000000000000000000"},
    };
    for (const DigitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.top << " / " << c.bottom);
        EXPECT_EQ(toLong(currentDigit(c.top, c.bottom)), c.integerPart);
        EXPECT_EQ(digitsOf(c.top, c.bottom, 30), c.digits);
        EXPECT_EQ(heldFault.code, 0);
    }
}

// A divisor above a tenth of the largest double: the tenfold remainder overflows the store.
TEST_F(DigitEngineTest, OverflowOfTheStoreIsHeldAsError6) {
    double top = 5e307;
    EXPECT_EQ(toLong(currentDigit(top, 1e308)), 0);
    advanceRemainder(top, 1e308);
    EXPECT_EQ(heldFault.code, 6);
    EXPECT_EQ(heldFault.flag, 6);
}

TEST_F(DigitEngineTest, LargeIntegerPartIsExtendedNotDouble) {
    // 1e300 / 1e-300 is beyond the double range; the engine hands on the extended value.
    long double part = toLong(currentDigit(1e300, 1e-300));
    EXPECT_GT(part, 1e308L);
    EXPECT_EQ(heldFault.code, 0);
}

}  // namespace
