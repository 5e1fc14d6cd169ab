// Number to text: the powers of ten proven against exact integers, scaleByPowerOfTen's order of
// roundings, the texts of the layout table and the rounding edges, and the error for inf/NaN.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "io/RunTimeError.h"
#include "numbers/NumberText.h"
#include "platform/FloatUnit.h"

namespace {

// ---- helpers ----

struct Fields {
    bool negative;
    int exponent;  // biased
    uint64_t significand;
};

Fields fieldsOf(long double value) {
    unsigned char bytes[sizeof(long double)];
    std::memcpy(bytes, &value, sizeof bytes);
    uint64_t significand;
    uint16_t top;
    std::memcpy(&significand, bytes, 8);
    std::memcpy(&top, bytes + 8, 2);
    return {(top & 0x8000) != 0, top & 0x7FFF, significand};
}

long double fromFields(bool negative, int exponent, uint64_t significand) {
    unsigned char bytes[sizeof(long double)] = {};
    uint16_t top = static_cast<uint16_t>((negative ? 0x8000 : 0) | exponent);
    std::memcpy(bytes, &significand, 8);
    std::memcpy(bytes + 8, &top, 2);
    long double value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

std::string hexOf(long double value) {
    Fields f = fieldsOf(value);
    char text[40];
    std::snprintf(text, sizeof text, "%c%04X:%016llX", f.negative ? '-' : '+', f.exponent,
                  static_cast<unsigned long long>(f.significand));
    return text;
}

uint16_t statusWord() {
    uint16_t word = 0;
    asm volatile("fnstsw %0" : "=m"(word) : : "memory");
    return word;
}

constexpr uint16_t allExceptionFlags = 0x003F;

std::string format(long double value) {
    return std::string(formatNumber(value).view());
}
std::string formatItem(long double value) {
    return std::string(formatNumberItem(value).view());
}

// A plain little-endian natural number, just enough to form 10^k exactly.
struct BigNatural {
    std::vector<uint32_t> limbs{1};

    void multiply(uint32_t factor) {
        uint64_t carry = 0;
        for (uint32_t& limb : limbs) {
            uint64_t product = uint64_t{limb} * factor + carry;
            limb = static_cast<uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0) limbs.push_back(static_cast<uint32_t>(carry));
    }
    int bitLength() const { return 32 * int(limbs.size() - 1) + 32 - __builtin_clz(limbs.back()); }
    bool bit(int i) const { return i >= 0 && (limbs[i / 32] >> (i % 32) & 1); }
};

// 10^k rounded to a 64-bit significand, to nearest with ties to even: the significand and the
// unbiased exponent of its leading bit.
struct RoundedPower {
    uint64_t significand;
    int exponent;
};

RoundedPower roundedPowerOfTen(int k) {
    BigNatural power;
    for (int i = 0; i < k; ++i)
        power.multiply(10);
    int length = power.bitLength();
    int low = length - 64;  // the lowest kept bit
    uint64_t significand = 0;
    for (int i = length - 1; i >= low; --i)
        significand = significand << 1 | power.bit(i);
    if (low > 0) {
        bool roundBit = power.bit(low - 1), sticky = false;
        for (int i = 0; i < low - 1 && !sticky; ++i)
            sticky = power.bit(i);
        if (roundBit && (sticky || (significand & 1))) {
            if (++significand == 0) return {uint64_t{1} << 63, length};
        }
    }
    return {significand, length - 1};
}

// |x - text's value| within half a unit of the 15th digit (plus the 18-digit stage), or one
// subnormal step: the decade and the digits are right.
void expectTextNear(long double x, const std::string& text) {
    long double back = std::strtold(text.c_str(), nullptr);
    long double error = std::fabs(x - back);
    EXPECT_LE(error, 5.02e-15L * std::fabs(x) + LDBL_TRUE_MIN)
        << "value " << hexOf(x) << " text \"" << text << "\"";
}

// ---- the powers of ten ----

// Every entry of the table against exact integer arithmetic: the small powers and the
// threshold are exact, each large one is 10^k rounded to nearest in 64 bits.
TEST(NumberTextPowers, TableMatchesExactPowers) {
    for (int i = 0; i < 8; ++i) {
        RoundedPower exact = roundedPowerOfTen(i);
        Fields f = fieldsOf(powersOfTen.small[i]);
        EXPECT_EQ(f.significand, exact.significand) << "10^" << i;
        EXPECT_EQ(f.exponent - 0x3FFF, exact.exponent) << "10^" << i;
    }
    for (int i = 0; i < 10; ++i) {
        int k = 8 << i;
        RoundedPower rounded = roundedPowerOfTen(k);
        Fields f = fieldsOf(powersOfTen.large[i]);
        EXPECT_FALSE(f.negative);
        EXPECT_EQ(f.significand, rounded.significand) << "10^" << k;
        EXPECT_EQ(f.exponent - 0x3FFF, rounded.exponent) << "10^" << k;
    }
    RoundedPower threshold = roundedPowerOfTen(18);
    EXPECT_EQ(fieldsOf(powersOfTen.threshold).significand, threshold.significand);
    EXPECT_EQ(fieldsOf(powersOfTen.threshold).exponent - 0x3FFF, threshold.exponent);
    EXPECT_EQ(powersOfTen.threshold, 1000000000000000000.0L);
}

// Up to 10^27 every product is exact; the exact powers must come out bit for bit.
TEST(NumberTextPowers, ScaleIsExactUpToTenToThe27) {
    for (int m = 0; m <= 27; ++m) {
        RoundedPower exact = roundedPowerOfTen(m);
        Fields f = fieldsOf(scaleByPowerOfTen(1.0L, static_cast<int16_t>(m)));
        EXPECT_EQ(f.significand, exact.significand) << m;
        EXPECT_EQ(f.exponent - 0x3FFF, exact.exponent) << m;
        EXPECT_EQ(scaleByPowerOfTen(3.0L, static_cast<int16_t>(-m)),
                  3.0L / scaleByPowerOfTen(1.0L, static_cast<int16_t>(m)));
    }
}

// The roundings in the documented order (the small power, then the large ones lowest bit
// first, one multiplication or division, and 10^4096 applied to the value first beyond 4096).
// Expected bits from an exact rational model of those steps, each rounded to 64 bits.
TEST(NumberTextPowers, ScaleRoundsInTheDocumentedOrder) {
    struct Case {
        int16_t m;
        long double expected;
    } cases[] = {
        {28, 0x1.027e72f1f1281308p+93L},       {29, 0x1.431e0fae6d7217cap+96L},
        {31, 0x1.f8def8808b02452cp+102L},      {40, 0x1.d6329f1c35ca4bfap+132L},
        {100, 0x1.249ad2594c37ceb0p+332L},     {300, 0x1.7e43c8800759ba5ap+996L},
        {308, 0x1.1ccf385ebc89ff20p+1023L},    {324, 0x1.3c33b72569c63752p+1076L},
        {1000, 0x1.e71b63f3ba7b580cp+3321L},   {4096, 0x1.88c0a40514412f36p+13606L},
        {4097, 0x1.eaf0cd0659517b04p+13609L},  {4500, 0x1.99221cf0cc9ca26ep+14948L},
        {4931, 0x1.584784422d97f148p+16380L},  {4932, 0x1.ae596552b8fded9ap+16383L},
        {-28, 0x1.fb0f6be50601941cp-94L},      {-100, 0x1.bff2ee48e052fd7cp-333L},
        {-308, 0x1.cc359e067a348bbcp-1024L},   {-4096, 0x1.4dba0991a59d3fbcp-13607L},
        {-4097, 0x1.0afb3adaeae432fcp-13610L}, {-4931, 0x1.7cb6cdd979c16f62p-16381L},
    };
    for (const Case& c : cases) {
        long double got = scaleByPowerOfTen(1.0L, c.m);
        EXPECT_EQ(hexOf(got), hexOf(c.expected)) << "m = " << c.m;
    }
    // 10^4968 and 10^-4951 leave the range: infinity and zero.
    EXPECT_TRUE(std::isinf(scaleByPowerOfTen(1.0L, 4968)));
    EXPECT_EQ(scaleByPowerOfTen(1.0L, -4951), 0.0L);
    clearFloatFlags();
}

// Against the correctly rounded power (the library's reading of "1e<m>"): a wrong entry or a
// wrong bit selection would be far off; the documented order stays within 3 units.
TEST(NumberTextPowers, ScaleStaysWithinThreeUnitsOfTheNearestPower) {
    for (int m = 28; m <= 4931; ++m) {
        std::string text = "1e" + std::to_string(m);
        long double nearest = std::strtold(text.c_str(), nullptr);
        long double unit = std::ldexp(1.0L, std::ilogb(nearest) - 63);
        long double got = scaleByPowerOfTen(1.0L, static_cast<int16_t>(m));
        EXPECT_LE(std::fabs(got - nearest), 3 * unit) << "m = " << m;
    }
}

// Beyond 4096 the value is scaled first, so values far from 1 stay in range; the whole int16
// range is accepted.
TEST(NumberTextPowers, ScaleAppliesTenToThe4096ToTheValueFirst) {
    long double big = scaleByPowerOfTen(1e-4000L, 4500);
    EXPECT_TRUE(std::isfinite(big));
    EXPECT_NEAR(static_cast<double>(big / 1e500L), 1.0, 1e-15);
    long double small = scaleByPowerOfTen(1e4000L, -4500);
    EXPECT_NEAR(static_cast<double>(small / 1e-500L), 1.0, 1e-15);
    EXPECT_EQ(scaleByPowerOfTen(1.0L, -32768), 0.0L);
    EXPECT_TRUE(std::isinf(scaleByPowerOfTen(1.0L, 32767)));
    EXPECT_EQ(scaleByPowerOfTen(5.0L, 0), 5.0L);
    clearFloatFlags();
}

// ---- the texts ----

struct TextCase {
    long double value;
    const char* number;  // formatNumber
    const char* item;    // formatNumberItem
};

void expectTexts(const TextCase& c) {
    EXPECT_EQ(format(c.value), c.number) << hexOf(c.value);
    EXPECT_EQ(formatItem(c.value), c.item) << hexOf(c.value);
}

// The worked examples of the conversion.
TEST(NumberTextFormat, Examples) {
    const TextCase cases[] = {
        {0.0L, " 0", "0"},
        {7.0L, " 7", "7"},
        {22.0L, " 22", "22"},
        {-3.0L, "-3", "-3"},
        {0.5L, " .5", ".5"},
        {1.0 / 3.0, " .333333333333333", ".333333333333333"},
        {2.0 / 3.0, " .666666666666667", ".666666666666667"},
        {22.0 / 7.0, " 3.14285714285714", "3.14285714285714"},
        {123.456, " 123.456", "123.456"},
        {-0.001, "-.001", "-.001"},
        {1e-5, " .00001", ".00001"},
        {1e16, " 1E+16", "1E+16"},
        {123456789012345678.0, " 1.23456789012346E+17", "1.23456789012346E+17"},
        {0.1 + 0.2, " .3", ".3"},
    };
    for (const TextCase& c : cases)
        expectTexts(c);
}

// Each row of the layout table at its limits.
TEST(NumberTextFormat, LayoutRows) {
    const TextCase cases[] = {
        {10.0L, " 10", "10"},  // just past the digit fast path
        {15.0L, " 15", "15"},
        {9.5L, " 9.5", "9.5"},
        {100.0L, " 100", "100"},
        {1e14L, " 100000000000000", "100000000000000"},  // 15 digits: positional
        {999999999999999.0L, " 999999999999999", "999999999999999"},
        {123456789012345.0L, " 123456789012345", "123456789012345"},
        {1e15L, " 1E+15", "1E+15"},  // 16 digits: exponent form
        {1234567890123456.0L, " 1.23456789012346E+15", "1.23456789012346E+15"},
        {12345678901234.5L, " 12345678901234.5", "12345678901234.5"},
        {1.5L, " 1.5", "1.5"},
        {0.1L, " .1", ".1"},
        {1e-15L, " .000000000000001", ".000000000000001"},  // 15 places
        {1e-16L, " 1E-16", "1E-16"},
        {1.5e-15L, " 1.5E-15", "1.5E-15"},
        {0.0123456789012345, " 1.23456789012345E-2", "1.23456789012345E-2"},  // 16 places
        {0.012345678901234, " .012345678901234", ".012345678901234"},         // 15 places
        {-1e300, "-1E+300", "-1E+300"},
        {-1e-300, "-1E-300", "-1E-300"},
    };
    for (const TextCase& c : cases)
        expectTexts(c);
}

// The two roundings (18 digits to nearest, then 15 with halves away from zero) and the
// extremes of both formats.
TEST(NumberTextFormat, RoundingEdgesAndExtremes) {
    const TextCase cases[] = {
        {-0.0L, " 0", "0"},
        {999999999999999.9, " 1E+15", "1E+15"},   // the 16th digit carries into a 16th place
        {std::nextafter(1.0, 0.0), " 1", "1"},    // largest double below 1
        {std::nextafter(1.0L, 0.0L), " 1", "1"},  // 18 digits round to 10^18: divided by 10
        // Exactly 0.61859252288687049947...: the product rounds to ...870499.5, the whole
        // number to ...870500 (ties to even), and the 16th digit 5 rounds up.
        {0.6185925228868705, " .618592522886871", ".618592522886871"},
        {DBL_MAX, " 1.79769313486232E+308", "1.79769313486232E+308"},
        {DBL_TRUE_MIN, " 4.94065645841247E-324", "4.94065645841247E-324"},
        {DBL_MIN, " 2.2250738585072E-308", "2.2250738585072E-308"},
        {LDBL_MAX, " 1.18973149535723E+4932", "1.18973149535723E+4932"},
        {-LDBL_MAX, "-1.18973149535723E+4932", "-1.18973149535723E+4932"},
        {LDBL_MIN, " 3.36210314311209E-4932", "3.36210314311209E-4932"},
        {LDBL_TRUE_MIN, " 3.64519953188247E-4951", "3.64519953188247E-4951"},
        {-LDBL_TRUE_MIN, "-3.64519953188247E-4951", "-3.64519953188247E-4951"},
    };
    for (const TextCase& c : cases)
        expectTexts(c);

    // An extended whole number beyond the double range, as the digit engine makes it.
    volatile double top = 1e300, bottom = 1e-300;
    long double integerPart = std::floor(static_cast<long double>(top) / bottom);
    EXPECT_GT(integerPart, static_cast<long double>(DBL_MAX));
    expectTexts({integerPart, " 1E+600", "1E+600"});
}

// The decade at every power of ten of the extended range: the value nearest 10^j and its
// neighbours are "1" in the right place, and 9.99999999999999 * 10^j keeps all its nines in
// the decade below.
// (From 10^-4931 up: below it the subnormals lose the digits themselves.)
TEST(NumberTextFormat, DecadeIsExactAtEveryPowerOfTen) {
    for (int j = -4931; j <= 4932; ++j) {
        std::string expected;
        if (j >= 0 && j <= 14) {
            expected = " 1" + std::string(j, '0');
        } else if (j < 0 && j >= -15) {
            expected = " ." + std::string(-j - 1, '0') + "1";
        } else {
            expected = std::string(" 1E") + (j > 0 ? "+" : "-") + std::to_string(std::abs(j));
        }
        long double nearest = std::strtold(("1e" + std::to_string(j)).c_str(), nullptr);
        for (long double x :
             {nearest, std::nextafter(nearest, 0.0L), std::nextafter(nearest, LDBL_MAX)}) {
            ASSERT_EQ(format(x), expected) << "j = " << j << " " << hexOf(x);
        }
        long double nines =
            std::strtold(("9.99999999999999e" + std::to_string(j - 1)).c_str(), nullptr);
        std::string text = format(nines);
        std::string digits;
        for (char c : text) {
            if (c == 'E') break;
            if (c >= '0' && c <= '9') digits += c;
        }
        EXPECT_EQ(digits.substr(digits.find('9')), "999999999999999") << text;
        expectTextNear(nines, text);
    }
}

// The start of every binade: the decade estimate from the binary exponent, exact for all of
// them, subnormals included.
TEST(NumberTextFormat, DecadeIsRightAtEveryBinade) {
    for (int e = -16445; e <= 16383; ++e) {
        long double x = std::ldexp(1.0L, e);
        expectTextNear(x, format(x));
        long double top = std::nextafter(std::ldexp(1.0L, e + 1), 0.0L);
        if (e < 16383) expectTextNear(top, format(top));
    }
}

// The fast path for the digits 0 to 9 gives the general path's bytes: the negative digits
// take the general path and must differ only in the sign position.
TEST(NumberTextFormat, DigitFastPathMatchesGeneralPath) {
    for (int d = 0; d <= 9; ++d) {
        std::string fast = format(d);
        EXPECT_EQ(fast, std::string(" ") + char('0' + d));
        std::string general = format(-static_cast<long double>(d));
        EXPECT_EQ(general.substr(1), fast.substr(1));
        EXPECT_EQ(general[0], d == 0 ? ' ' : '-');
    }
    // Values the fast path must leave alone.
    EXPECT_EQ(format(9.0L + 0x1p-60L), " 9");
    EXPECT_EQ(format(0.5L), " .5");
    EXPECT_EQ(format(1.0L + 0x1p-63L), " 1");
    EXPECT_EQ(format(1.0L + 0x1p-3L), " 1.125");
}

// ---- errors and flags ----

// Infinity, NaN and the unnormals the unit refuses as operands raise error 6 and give no text.
TEST(NumberTextFormat, NonFiniteRaisesErrorSix) {
    const long double cases[] = {
        HUGE_VALL,
        -HUGE_VALL,
        std::nanl(""),
        -std::nanl(""),
        fromFields(false, 0x7FFF, 0x4000000000000000),  // pseudo-NaN
        fromFields(false, 0x7FFF, 0),                   // pseudo-infinity
        fromFields(false, 0x3FFF, 0),                   // unnormal zero
        fromFields(false, 0x4000, 0x4000000000000000),  // unnormal 1
        fromFields(true, 0x1234, 0x0123456789ABCDEF),   // unnormal
    };
    for (long double value : cases) {
        for (auto conversion : {formatNumber, formatNumberItem}) {
            try {
                conversion(value);
                ADD_FAILURE() << "no error for " << hexOf(value);
            } catch (const ProgramEnd& end) {
                EXPECT_EQ(end.code, 6) << hexOf(value);
            }
        }
    }
}

// A pseudo-denormal (exponent 0, integer bit set) is a value the unit accepts: 2^-16382 here.
TEST(NumberTextFormat, PseudoDenormalReadsAsItsValue) {
    EXPECT_EQ(format(fromFields(false, 0, uint64_t{1} << 63)), " 3.36210314311209E-4932");
    clearFloatFlags();
}

// The conversion's own inexact, underflow and denormal flags never stay behind.
TEST(NumberTextFormat, LeavesNoFlagBehind) {
    loadArithmeticSettings();
    for (long double value :
         {LDBL_TRUE_MIN, LDBL_MAX, 1.0L / 3, -static_cast<long double>(DBL_TRUE_MIN), 7.0L, 0.0L,
          std::floor(static_cast<long double>(1e300) / 1e-300)}) {
        formatNumber(value);
        EXPECT_EQ(statusWord() & allExceptionFlags, 0) << hexOf(value);
        formatNumberItem(value);
        EXPECT_EQ(takeFaultFlags(), 0);
    }
}

}  // namespace
