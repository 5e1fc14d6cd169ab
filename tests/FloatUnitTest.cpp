// The arithmetic settings, the classification of faults and the held-fault rules.
#include <gtest/gtest.h>

#include <limits>

#include "division/DivisionRun.h"
#include "platform/runtime/FloatUnit.h"
#include "platform/runtime/RunTimeError.h"
#include "tests/ExtendedBits.h"

namespace {

#if defined(__x86_64__)
// The settings in force on the unit are the program's control word with every exception
// masked, less the infinity-control bit 12 that the unit ignores.
static_assert(((programControlWord | x87::allExceptionsMasked) & ~0x1000) ==
              x87::controlWordFor(RoundingMode::nearestEven));
#endif

class HeldFaultTest : public ::testing::Test {
protected:
    void SetUp() override { resetProgramState(); }
};

// The settings start with every flag clear, whatever was raised before.
TEST(FloatUnitTest, SettingsStartWithNoFlagRaised) {
    extendedDivide(toExtended(1), toExtended(3));
    ASSERT_NE(extendedFlagsRaised(), 0);
    loadArithmeticSettings();
    EXPECT_EQ(extendedFlagsRaised(), 0);
}

// Invalid decides first, then division by zero, then overflow; invalid depends on the
// instruction.
TEST(FloatUnitTest, ClassifiesFaultsByFlagAndOperation) {
    struct Case {
        uint16_t flags;
        FloatOperation operation;
        uint8_t code;
    } cases[] = {
        {0, FloatOperation::arithmetic, 0},
        {invalidFlag, FloatOperation::integerStore, 6},
        {invalidFlag, FloatOperation::division, 11},
        {invalidFlag, FloatOperation::arithmetic, 5},
        {divideByZeroFlag, FloatOperation::arithmetic, 11},
        {overflowFlag, FloatOperation::arithmetic, 6},
        {overflowFlag | divideByZeroFlag, FloatOperation::arithmetic, 11},
        {invalidFlag | overflowFlag, FloatOperation::arithmetic, 5},
        {invalidFlag | divideByZeroFlag, FloatOperation::integerStore, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classifyFault(c.flags, c.operation), c.code);
}

// The program's own operations raise the fault flags, and taking them clears them.
TEST_F(HeldFaultTest, RealOperationsRaiseTheirFlags) {
    const Extended zero = toExtended(0), one = toExtended(1), huge = toExtended(1e4000L);
    extendedDivide(one, zero);
    EXPECT_EQ(takeFaultFlags(), divideByZeroFlag);
    extendedDivide(zero, zero);
    EXPECT_EQ(takeFaultFlags() & invalidFlag, invalidFlag);
    extendedToDouble(huge);
    EXPECT_EQ(takeFaultFlags(), overflowFlag);
    EXPECT_EQ(takeFaultFlags(), 0);
}

TEST_F(HeldFaultTest, FirstFaultWinsAndCheckRaisesIt) {
    holdFault(11);
    holdFault(6);
    EXPECT_EQ(heldFault.code, 11);
    EXPECT_EQ(heldFault.flag, 11);
    try {
        checkPending(42);
        FAIL() << "checkPending returned with a held code";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.code, 11);
        EXPECT_EQ(end.exitStatus, 11);
        EXPECT_EQ(end.location, 42u);
    }
    EXPECT_EQ(heldFault.code, 0);
    EXPECT_EQ(heldFault.flag, 0);
    checkPending(43);  // nothing held: returns
}

TEST_F(HeldFaultTest, HeldCodeWinsOverRaisedCodeAndHighCodesHaveNoLocation) {
    programLocation = 7;
    holdFault(6);
    try {
        raiseError(75);
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.code, 6);
        EXPECT_EQ(end.location, 7u);
    }
    try {
        raiseError(242);
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.code, 242);
        EXPECT_EQ(end.location, 0u);
    }
}

TEST_F(HeldFaultTest, SmallIntegerOverflowRaisesAtOnce) {
    EXPECT_EQ(addSmall(499, 2), 501);
    programLocation = 9;
    try {
        addSmall(32767, 1);
        FAIL();
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.code, 6);
        EXPECT_EQ(end.location, 9u);
    }
}

}  // namespace
