// Reading a typed line as a number: the decimal and radix forms, the limits of the extended
// range (and what the store into a double then does), and that no fault flag stays behind.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "division/DivisionRun.h"
#include "numbers/NumberReader.h"
#include "platform/runtime/FloatUnit.h"
#include "tests/ExtendedBits.h"

namespace {

using extendedbits::arithmeticFlags;
using extendedbits::hexOf;

struct ReadCase {
    std::string line;
    long double expected;  // compared bit for bit, so the sign of a zero counts
};

void expectReads(const ReadCase& c) {
    long double got = toLong(parseNumber(c.line));
    EXPECT_EQ(hexOf(got), hexOf(c.expected)) << "line \"" << c.line << "\" read " << got;
    EXPECT_EQ(arithmeticFlags() & 0x3F, 0) << "flags left by \"" << c.line << "\"";
}

class NumberReaderTest : public ::testing::Test {
protected:
    void SetUp() override { resetProgramState(); }
};

// Blanks, signs, the point and where the number ends.
TEST_F(NumberReaderTest, DecimalForm) {
    REQUIRE_X87_LONG_DOUBLE();
    const ReadCase cases[] = {
        {"", 0.0L},
        {"42", 42.0L},
        {"  \t42 \t", 42.0L},
        {"\n\t 42", 42.0L},
        {"\r42", 0.0L},  // only blank, tab and line feed are skipped
        {"abc", 0.0L},
        {"12abc", 12.0L},
        {"1,5", 1.0L},
        {"1.5.3", 1.5L},
        {"1 5", 1.0L},
        {".5", 0.5L},
        {"-.5", -0.5L},
        {"+7", 7.0L},
        {"5.", 5.0L},
        {".", 0.0L},
        {"+", 0.0L},
        {"-", -0.0L},
        {"- 7", -0.0L},  // the blank ends the number
        {"-&H10", -0.0L},
        {"0.000", 0.0L},
        {"-0.000", -0.0L},
        {"007", 7.0L},
        {"100.5", 1005.0L / 10},
        {"123.456", 123456.0L / 1000},
        {"0.1", 1.0L / 10},
        {"-0.001", -(1.0L / 1000)},
        {std::string("12\0"
                     "3",
                     4),
         12.0L},  // an extended key stores byte 0
    };
    for (const ReadCase& c : cases)
        expectReads(c);
}

// The exponent letters, its sign, its absence and its hold at 9999.
TEST_F(NumberReaderTest, Exponent) {
    const ReadCase cases[] = {
        {"1e3", 1000.0L},
        {"1E3", 1000.0L},
        {"1d3", 1000.0L},
        {"1D+3", 1000.0L},
        {"1E", 1.0L},
        {"1E-2", 1.0L / 100},
        {"2E+", 2.0L},
        {"2E-", 2.0L},
        {"1.5E1x", 15.0L},
        {"0E5000", 0.0L},
        {"-0E5000", -0.0L},
        {".", 0.0L},
        {"1E 3", 1.0L},
        {"1E3.5", 1000.0L},
        {"1F3", 1.0L},
        {"25E-1", 25.0L / 10},
        {"0.0025E3", 25.0L / 10},
    };
    for (const ReadCase& c : cases)
        expectReads(c);
}

// The first 18 significant digits are exact; later ones only move the point.
TEST_F(NumberReaderTest, LongMantissas) {
    REQUIRE_X87_LONG_DOUBLE();
    const ReadCase cases[] = {
        {"1234567890123456789012", 123456789012345678.0L * 10000},
        {"1000000000000000000000", 1e21L},
        {"123456789012345678", 123456789012345678.0L},
        {".0000123456789012345678901", 123456789012345678.0L / 1e22L},
        {"000000000000000000000000001", 1.0L},
        {"-999999999999999999999E-3", -(999999999999999999.0L * 1)},
    };
    for (const ReadCase& c : cases)
        expectReads(c);
}

// The radix forms: base letters in either case, the bare & for octal, 16 bits read as signed.
TEST_F(NumberReaderTest, RadixForm) {
    const ReadCase cases[] = {
        {"&HFF", 255.0L},
        {"&hff", 255.0L},
        {"&777", 511.0L},
        {"&O17", 15.0L},
        {"&Q17", 15.0L},
        {"&q17", 15.0L},
        {"&B101", 5.0L},
        {"&b101", 5.0L},
        {"&HFFFF", -1.0L},
        {"&H8000", -32768.0L},
        {"&H7FFF", 32767.0L},
        {"&H10000", 0.0L},
        {"&H", 0.0L},
        {"&", 0.0L},
        {"&8", 0.0L},
        {"&B102", 2.0L},
        {"&O78", 7.0L},
        {"&H1g", 1.0L},
        {" &H10", 16.0L},
        {"&HB", 11.0L},
        {"&177777", -1.0L},
        {"&200000", 0.0L},
        {"&H0000000000FF", 255.0L},
        {"&B1111111111111111", -1.0L},
        {"&H-1", 0.0L},
    };
    for (const ReadCase& c : cases)
        expectReads(c);
}

// Too large for a double: the store into a double is the overflow, run-time error 6, whether
// the number fits the extended range (1E400) or not (1E5000, where the largest extended value
// stands for it, and exponents held at 9999).
TEST_F(NumberReaderTest, BeyondTheDoubleRangeOverflowsInTheStore) {
    REQUIRE_X87_LONG_DOUBLE();
    for (const char* line : {"1E400", "1E5000", "-1E5000", "1E99999", "1E65540", "1.1E4932",
                             "99E4931", "9E4931", "123456789012345678E4914"}) {
        long double value = toLong(parseNumber(line));
        EXPECT_EQ(takeFaultFlags(), 0) << line;
        EXPECT_FALSE(std::isinf(value)) << line;
        extendedToDouble(toExtended(value));  // the store into the variable
        EXPECT_EQ(takeFaultFlags(), overflowFlag) << line;
    }
    EXPECT_EQ(toLong(parseNumber("1E5000")), LDBL_MAX);
    EXPECT_EQ(toLong(parseNumber("-1E5000")), -LDBL_MAX);
    EXPECT_EQ(toLong(parseNumber("1E99999")), LDBL_MAX);
    long double inside = toLong(parseNumber("9E4931"));  // still inside the extended range
    EXPECT_NEAR(static_cast<double>(inside / 9e4931L), 1.0, 1e-15);
}

// Too small for a double: zero with its sign, or a subnormal, and never a fault, also where
// the power of ten needed overflows the extended range (10^4933 and up).
TEST_F(NumberReaderTest, BelowTheDoubleRangeReadsAsZero) {
    const ReadCase zeros[] = {
        {"1E-5000", 0.0L},
        {"-1E-5000", -0.0L},
        {"1E-4933", 0.0L},
        {"-1E-4933", -0.0L},
        {"123456789012345678E-4950", 0.0L},
        {"1E-99999", 0.0L},
        {".1E-4932", 0.0L},
    };
    for (const ReadCase& c : zeros) {
        expectReads(c);
        EXPECT_EQ(takeFaultFlags(), 0);
    }
    for (const char* line : {"1E-320", "1E-400", "1E-4932", "-1E-4900"}) {
        long double value = toLong(parseNumber(line));
        volatile double stored = static_cast<double>(value);
        EXPECT_EQ(takeFaultFlags(), 0) << line;
        EXPECT_EQ(std::signbit(stored), line[0] == '-') << line;
    }
    volatile double subnormal = static_cast<double>(toLong(parseNumber("1E-320")));
    EXPECT_EQ(subnormal, 1e-320);
    EXPECT_NE(toLong(parseNumber("1E-4932")), 0.0L);  // an extended subnormal
    clearFloatFlags();
}

// Whether the reading takes the whole line: an argument is accepted only then. The value of a
// refused line is what the editor gives when it is typed (a leading number, else 0).
TEST(NumberReaderWholeTest, TheReadingTakesTheWholeLine) {
    for (const char* whole :
         {"22", "-7", "+7", ".5", "5.", "1D3", "1d-3", "1E400", "2.5e+3", "&H10", "&h1f", "&O17",
          "&Q17", "&17", "&B101", " 22", "\t-1", "1E", "00"})
        EXPECT_TRUE(readsWhole(whole)) << whole;
    for (const char* part :
         {"",     " ",     "-",        "+",   ".",     "&",   "&H",    "&B2",     "1,000", "22abc",
          "0x10", "1_000", "Infinity", "NaN", "1 000", "22 ", "1.2.3", "&H10000", "1E5x",  "--1"})
        EXPECT_FALSE(readsWhole(part)) << part;
}

}  // namespace
