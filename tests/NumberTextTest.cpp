// Number to text: the powers of ten proven against exact integers, scaleByPowerOfTen's order of
// roundings, the texts of the layout table and the rounding edges, and the error for inf/NaN.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "numbers/NumberText.h"
#include "numbers/WholeNumberText.h"
#include "platform/runtime/FloatUnit.h"
#include "platform/runtime/RunTimeError.h"
#include "tests/ExtendedBits.h"

namespace {

using extendedbits::arithmeticFlags;
using extendedbits::hexOf;

// ---- helpers ----

struct Fields {
    bool negative;
    int exponent;  // biased
    uint64_t significand;
};

Fields fieldsOf(Extended value) {
    return {(value.signExponent & 0x8000) != 0, value.signExponent & 0x7FFF, value.significand};
}

long double fromFields(bool negative, int exponent, uint64_t significand) {
    return extendedbits::fromFields(static_cast<uint16_t>((negative ? 0x8000 : 0) | exponent),
                                    significand);
}

std::string format(long double value) {
    return std::string(formatNumber(toExtended(value)).view());
}
std::string formatItem(long double value) {
    return std::string(formatNumberItem(toExtended(value)).view());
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
    REQUIRE_X87_LONG_DOUBLE();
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
    EXPECT_EQ(toLong(powersOfTen.threshold), 1000000000000000000.0L);
}

// Up to 10^27 every product is exact; the exact powers must come out bit for bit.
TEST(NumberTextPowers, ScaleIsExactUpToTenToThe27) {
    REQUIRE_X87_LONG_DOUBLE();
    for (int m = 0; m <= 27; ++m) {
        RoundedPower exact = roundedPowerOfTen(m);
        Fields f = fieldsOf(scaleByPowerOfTen(toExtended(1.0L), static_cast<int16_t>(m)));
        EXPECT_EQ(f.significand, exact.significand) << m;
        EXPECT_EQ(f.exponent - 0x3FFF, exact.exponent) << m;
        EXPECT_EQ(toLong(scaleByPowerOfTen(toExtended(3.0L), static_cast<int16_t>(-m))),
                  3.0L / toLong(scaleByPowerOfTen(toExtended(1.0L), static_cast<int16_t>(m))));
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
        long double got = toLong(scaleByPowerOfTen(toExtended(1.0L), c.m));
        EXPECT_EQ(hexOf(got), hexOf(c.expected)) << "m = " << c.m;
    }
    // 10^4968 and 10^-4951 leave the range: infinity and zero.
    EXPECT_TRUE(std::isinf(toLong(scaleByPowerOfTen(toExtended(1.0L), 4968))));
    EXPECT_EQ(toLong(scaleByPowerOfTen(toExtended(1.0L), -4951)), 0.0L);
    clearFloatFlags();
}

// Against the correctly rounded power (the library's reading of "1e<m>"): a wrong entry or a
// wrong bit selection would be far off; the documented order stays within 3 units.
TEST(NumberTextPowers, ScaleStaysWithinThreeUnitsOfTheNearestPower) {
    for (int m = 28; m <= 4931; ++m) {
        std::string text = "1e" + std::to_string(m);
        long double nearest = std::strtold(text.c_str(), nullptr);
        long double unit = std::ldexp(1.0L, std::ilogb(nearest) - 63);
        long double got = toLong(scaleByPowerOfTen(toExtended(1.0L), static_cast<int16_t>(m)));
        EXPECT_LE(std::fabs(got - nearest), 3 * unit) << "m = " << m;
    }
}

// Beyond 4096 the value is scaled first, so values far from 1 stay in range; the whole int16
// range is accepted.
TEST(NumberTextPowers, ScaleAppliesTenToThe4096ToTheValueFirst) {
    long double big = toLong(scaleByPowerOfTen(toExtended(1e-4000L), 4500));
    EXPECT_TRUE(std::isfinite(big));
    EXPECT_NEAR(static_cast<double>(big / 1e500L), 1.0, 1e-15);
    long double small = toLong(scaleByPowerOfTen(toExtended(1e4000L), -4500));
    EXPECT_NEAR(static_cast<double>(small / 1e-500L), 1.0, 1e-15);
    EXPECT_EQ(toLong(scaleByPowerOfTen(toExtended(1.0L), -32768)), 0.0L);
    EXPECT_TRUE(std::isinf(toLong(scaleByPowerOfTen(toExtended(1.0L), 32767))));
    EXPECT_EQ(toLong(scaleByPowerOfTen(toExtended(5.0L), 0)), 5.0L);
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
    REQUIRE_X87_LONG_DOUBLE();
    const TextCase cases[] = {
        {-0.0L, " 0", "0"},
        {999999999999999.9, " 1E+15", "1E+15"},   // the 16th digit carries into a 16th place
        {std::nextafter(1.0, 0.0), " 1", "1"},    // largest double below 1
        {std::nextafter(1.0L, 0.0L), " 1", "1"},  // 18 digits round to 10^18: divided by 10
        // Exactly 0.61859252288687049947...: the product rounds to ...870499.5, the whole
        // number to ...870500 (ties to even), and the 16th digit 5 rounds up.
        {0.6185925228868705, " .618592522886871", ".618592522886871"},
        // Exactly 108012335488100499456: scaled from 10^20 the 18 digits end in 499.456 and
        // round down; scaled from the decade below and divided by ten they would end in 500.
        {1080123354881005e5, " 1.080123354881E+20", "1.080123354881E+20"},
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
    REQUIRE_X87_LONG_DOUBLE();
    for (int e = -16445; e <= 16383; ++e) {
        long double x = std::ldexp(1.0L, e);
        expectTextNear(x, format(x));
        long double top = std::nextafter(std::ldexp(1.0L, e + 1), 0.0L);
        if (e < 16383) expectTextNear(top, format(top));
    }
}

// Vectors from tools/number_text_vectors.py (250 cases, its default seed), an exact rational
// model of every rounding with the decade found exactly: values whose 16th digit is 5 with
// little after it, neighbours of powers of ten, random patterns, and values just past the power
// of ten in their binade whose text would differ if scaled from the decade below.
TEST(NumberTextFormat, MatchesExactModel) {
    REQUIRE_X87_LONG_DOUBLE();
    struct Vector {
        uint16_t signAndExponent;
        uint64_t significand;
        const char* text;
    } vectors[] = {
        {0xC26E, 0xE156E04AE90F9800, "-6.12793832129694E+187"},
        {0x43FC, 0xD1A8D45DF1FC5538, " 3.68069752601373E+307"},
        {0xDC63, 0xA66B1FD169944720, "-1E+2188"},
        {0xED0D, 0xDB08ACC213A5BF07, "-2.05717542287776E+3472"},
        {0x3E4F, 0xC2324EBD9941C17B, " 1.36795979407192E-130"},
        {0xBDC9, 0xFF75DAB157BC6000, "-8.26296700170908E-171"},
        {0xCEFE, 0xF85D5E42DDCC26EE, "-8.75050844612377E+1155"},
        {0x09C7, 0xFD400CACDECABCCE, " 1E-4178"},
        {0xBB25, 0x959BA1690CE64264, "-1.54344100671195E-374"},
        {0xB850, 0xC45B1632020D3DE7, "-1.1477103809061E-592"},
        {0x417E, 0xE56843D49D793800, " 3.53090127559753E+115"},
        {0x9F76, 0xC73BC5B7E8389813, "-8.19065207600077E-2508"},
        {0x969D, 0xA592271C70AE2EC2, "-1E-3189"},
        {0x3744, 0x84943815C5871829, " 1.63389595416479E-673"},
        {0xAC92, 0xAB66BFB7EEE9E364, "-1.27243575535777E-1497"},
        {0x4058, 0xB47C456689C02800, " 8.72774004753992E+26"},
        {0x72EC, 0xDC302BC39BD14669, " 5.80279835593677E+3924"},
        {0xBAEF, 0xAE9DBA78196859E3, "-1E-390"},
        {0xEB81, 0xFD3109BF6BD33D83, "-1.47343489794835E+3353"},
        {0xF536, 0xBEE446F019AA4147, "-1.2741132240261E+4101"},
        {0x3EEB, 0x8FC754F75D87F000, " 9.2513603841464E-84"},
        {0x26D1, 0xF1B835CBB169429F, " 6.86672721106885E-1941"},
        {0x520B, 0xDF2AC1699E9439C9, " 1E+1391"},
        {0xEAA3, 0xCBEBB7419E8C1878, "-1.76069507777139E+3286"},
        {0xC51F, 0x98417C62ED0E9677, "-1.06345275117868E+395"},
        {0xBCD7, 0xDA434B45486E2000, "-9.98926167799941E-244"},
        {0xC068, 0x975CFB508408F964, "-4.79689159246526E+31"},
        {0x1782, 0xBFEAEE4976906EEB, " 1E-3120"},
        {0xDE94, 0xC7376EB4087D804E, "-9.03548483388898E+2356"},
        {0x9CA9, 0xB2C916CDBE9566A1, "-1.06605977724345E-2723"},
        {0xBEE0, 0xE7527554559C9800, "-7.26772366885867E-87"},
        {0x4DE4, 0xB8EA769B30928B88, " 8.3841453283013E+1070"},
        {0x9E81, 0x89874D919800C0A1, "-1E-2581"},
        {0xFA7D, 0x934C45380476DFF0, "-4.83216494041401E+4507"},
        {0xCB45, 0xDA2A299CD740EF3B, "-1.00958291562292E+869"},
        {0x425B, 0x870F6D6B26C1B800, " 7.00543331857648E+181"},
        {0xD4F5, 0xD81E65A129C3E2C7, "-3.58458750513142E+1615"},
        {0x72F7, 0xB9477645DD65C426, " 1E+3928"},
        {0xC9B6, 0xDFDD3A168A6189A7, "-8.02368427588441E+748"},
        {0x4C06, 0xB08EE0A77478ECB4, " 1.02573308604863E+927"},
        {0xBE8F, 0xDA5B735653661800, "-2.83739108396425E-111"},
        {0xAF82, 0xEFF165B973DD9612, "-4.21974630911019E-1271"},
        {0xE144, 0xABAFD1F487D5AE41, "-1E+2564"},
        {0x733B, 0xFAAAD0810748850F, " 3.99310513825314E+3948"},
        {0x34CF, 0xCBAC083215F300E3, " 1.12671422365161E-862"},
        {0x414E, 0x8FF4C20740F4C800, " 7.87170131618509E+100"},
        {0xDF04, 0xB269C538057CB42E, "-4.20157864405639E+2390"},
        {0xEBA2, 0xC80B9A719A940973, "-1E+3363"},
        {0x4B94, 0x92D5907CAC3CAB0A, " 4.10728180958748E+892"},
        {0xEA53, 0xAC020147202A8DE1, "-1.22848898622956E+3262"},
        {0xBE27, 0x98C8DE7E31FAD800, "-9.78840175692745E-143"},
        {0x7D89, 0x9755BD8845C0EBD8, " 3.15704579487654E+4742"},
        {0xF308, 0x8D5B556C2D79B434, "-1E+3933"},
        {0xD42F, 0xB14FFD17327C7383, "-7.32060318086491E+1555"},
        {0xB229, 0xE57207107B6E5B89, "-1.01210316316257E-1066"},
        {0x430D, 0xAFC8C238FC4A2000, " 3.49322460105547E+235"},
        {0xE472, 0xC2FFFFD337F1AC2A, "-1.24083540381866E+2809"},
        {0xC17D, 0x81F14FAE158C5F70, "-1E+115"},
        {0x9873, 0x9BBD06A7EA6E4C96, "-2.86754068787149E-3048"},
        {0x12BF, 0xECDD30B5318BAA4B, " 1.36716006080453E-3487"},
        {0x4062, 0xC819EB994C87F800, " 9.9085340309999E+29"},
        {0x32B8, 0xFBF86B04F3BE3530, " 1.23932230068025E-1023"},
        {0xC7E9, 0xA6205E453083AF11, "-1E+610"},
        {0xDCCB, 0x9D2F3E74046E36CB, "-1.91570182166492E+2219"},
        {0xF661, 0xCC355F548FD1E26D, "-1.38823647019091E+4191"},
        {0x4377, 0x8DB104D1B00C8800, " 2.28438824091038E+267"},
        {0xA476, 0xA5560D5C987E24E2, "-1.41487604206532E-2122"},
        {0x0415, 0xC9F7EA3EABE32240, " 1E-4617"},
        {0x97D3, 0xEF95ABAA3D86D63C, "-3.01837790326199E-3096"},
        {0xC60B, 0xB210C2DB8E468279, "-1.37341895385718E+466"},
        {0xC285, 0xC0B6A2F843C6E800, "-4.39621777114752E+194"},
        {0x27F3, 0x8A7DF58AA4A9CC4B, " 7.82639021436138E-1854"},
        {0x59FC, 0xE24808780FAA58C6, " 1E+2003"},
        {0xA9BF, 0xE12BA9E8DC2B16AE, "-3.78831722660064E-1715"},
        {0xDADB, 0xD66B4C32916234F7, "-1.27733187051995E+2070"},
        {0x3FB5, 0xEBC9C22E7CBCE800, " 9.75196804470174E-23"},
        {0x715B, 0xA4CEB983AAF1C0EA, " 8.40992765694194E+3803"},
        {0x6F0C, 0x9ED29369A22821A8, " 1E+3626"},
        {0x9B46, 0xBC2223FFAEA3BAC4, "-1.52850410470551E-2830"},
        {0x3FC6, 0xE99CC7D359AA5A97, " 1.26641548862504E-17"},
        {0x4328, 0xC25360B1CB46B800, " 5.18306613418264E+243"},
        {0x19C4, 0xD8E25823976C84CE, " 1.11802186352E-2946"},
        {0xBA8B, 0xDD5A2C3EAB3097CC, "-1E-420"},
        {0x4ED4, 0xF74B8A709ED8A648, " 1.98106645673284E+1143"},
        {0x0B5D, 0xC50FF5616E1F8538, " 1.28597369442145E-4056"},
        {0xBE79, 0x97284F2F8D964800, "-4.68296920639476E-118"},
        {0x4AB5, 0xCD71697B8C84C463, " 4.26313928992518E+825"},
        {0x6D48, 0xB8B3905699923977, " 1E+3490"},
        {0x4250, 0xE899889DCF0D0F84, " 5.8909682982225E+178"},
        {0x5C0D, 0xA3EFCD05F33FE0BD, " 1.27319562136319E+2162"},
        {0xBF43, 0xB97F85BAB6854800, "-3.69394471600193E-57"},
        {0x71C8, 0xEA92ADA19C51A019, " 7.76895703078117E+3836"},
        {0x6E2D, 0xD617A6DC379A8364, " 1E+3559"},
        {0x39E6, 0xA6E0E6E18FDFE267, " 1.61200819778457E-470"},
        {0x9604, 0xFE52146398F33418, "-1.34526613418473E-3235"},
        {0xBCCF, 0xCD65AF951788B800, "-3.67204597064149E-246"},
        {0x3937, 0xD3F4B2C3CD051E9A, " 4.27526432579366E-523"},
        {0xEB5C, 0xEC2BFD5F41062A53, "-1E+3342"},
        {0x1DA8, 0xD5E054356DDC6B92, " 7.38347451164529E-2647"},
        {0xA48D, 0xA60AA787A58A24D3, "-1.19194839738806E-2115"},
        {0xC163, 0xADF898393C0CF800, "-1.99501207284216E+107"},
        {0x41B1, 0xE9EE170EDAA62A5F, " 8.10763413269546E+130"},
        {0xBB95, 0xBAAEE17FA23EBF75, "-1E-340"},
        {0x3AC8, 0xF14262A2A3553F16, " 2.5132165672633E-402"},
        {0x0B81, 0xEE15A4CF51EEF861, " 1.0676760585232E-4045"},
        {0xBDBC, 0xCE19F588591B4000, "-8.13773397665075E-175"},
        {0x1079, 0x9B74031239BC70C3, " 5.66842454816374E-3663"},
        {0x52EA, 0xA58DF3300EF86CFA, " 1E+1458"},
        {0x713B, 0xD782B3204F01E449, " 2.5604948453037E+3794"},
        {0x5155, 0xBB16EEBAD03F0F75, " 1.36760407967659E+1336"},
        {0x4200, 0xD5BA39F9C309C000, " 4.47752587591018E+154"},
        {0xD0D4, 0xC398FC7068D8335D, "-2.10089753908533E+1297"},
        {0x65A7, 0x96ADBD1B2C39A538, " 1E+2902"},
        {0x3150, 0x854A43C2E0E9A528, " 2.79147801422494E-1132"},
        {0xAD2E, 0xB9C4B30DE82CD368, "-1.25971603448E-1450"},
        {0xBE7A, 0x8F568A195A606800, "-8.88143604941861E-118"},
        {0x101E, 0xA0050901822FC047, " 2.35671216604126E-3690"},
        {0x4FAF, 0x942A64BD8D5C5D22, " 1E+1209"},
        {0x460A, 0x94886912F795DED4, " 5.72816931397083E+465"},
        {0x4BDB, 0xB79A35564F946C9B, " 1.21264914294812E+914"},
        {0x4346, 0xD2267C908094C000, " 6.01847534422645E+252"},
        {0x6F94, 0xAFAF45EBE0C9DB53, " 9.63609465595812E+3666"},
        {0xAA49, 0xAA9441385535B3C7, "-1E-1673"},
        {0xB76A, 0x9225E5BEB39F06F2, "-4.95088162694245E-662"},
        {0x9871, 0xEED8E483DA70466A, "-1.09944664495481E-3048"},
        {0xC39D, 0xC186B0C6EAB5C000, "-8.57641204695326E+278"},
        {0xA057, 0xA242F080EF7B7097, "-3.59683576930252E-2440"},
        {0x8696, 0xDD568FE9AB559346, "-1E-4424"},
        {0x108D, 0xD16DA037A4D34130, " 8.0075177412997E-3657"},
        {0x8497, 0xBF11EE7F0A41CB44, "-1.28768186494563E-4578"},
        {0xBCAC, 0x86369FB1138F4800, "-6.98328095603055E-257"},
        {0x1FA3, 0xA36C6FCB60CD409B, " 2.36385412382846E-2494"},
        {0x8FEB, 0x98E56B4A010869E0, "-1E-3705"},
        {0xA6EB, 0xDC917D9604DA15EC, "-4.20495166372094E-1933"},
        {0x4A5D, 0x9C40341AA2D25199, " 1.04766095446289E+799"},
        {0xBC37, 0xB21407D1D22E7800, "-5.5765434823085E-292"},
        {0x4D80, 0x8EF343F2FB2FCB5C, " 5.11293152978184E+1040"},
        {0x9B45, 0xF62AA9163A6CC774, "-1E-2830"},
        {0xC225, 0x86F0BDA5E49599B5, "-3.88534527426531E+165"},
        {0x70E4, 0x8C431535BA4C3A7E, " 1.07692613068985E+3768"},
        {0x4098, 0x9005271197BEE000, " 1.28470246576607E+46"},
        {0xFBE2, 0x8E150171A52F9135, "-1.36833608310995E+4615"},
        {0x9141, 0xAAA99920601ABE01, "-1E-3602"},
        {0xCAC4, 0xE6F3381BF88ACAAA, "-1.57038516299586E+830"},
        {0x6AB0, 0x9C9B121CF8B478E7, " 1.10769534915569E+3290"},
        {0x42D2, 0xDAE6570A6F5AD800, " 7.54609367328829E+217"},
        {0xD685, 0xA3D817F4DB04CF2D, "-7.01739425858723E+1735"},
        {0x8FC3, 0xA81C72076DE95AD4, "-1E-3717"},
        {0xFD63, 0xC04D126A2DBA9DA8, "-1.45943100591558E+4731"},
        {0x760E, 0xB38883720E8F00F8, " 1.26195808606716E+4166"},
        {0xBCF7, 0xCF1A3786B04C1800, "-4.0709760492422E-234"},
        {0x29E5, 0xB5934A5AA96BFD69, " 8.3971413044645E-1704"},
        {0x5A0D, 0xACA394F61973A6D8, " 1E+2008"},
        {0x2B9C, 0xF71155BEA677A037, " 1.62202916212892E-1571"},
        {0xCC21, 0x8CF12B7E1A0C9E03, "-1.09899877412929E+935"},
        {0x3C23, 0xA7D0E66956073800, " 5.01173062874571E-298"},
        {0x6D4B, 0x9C4E636372CE4BFB, " 6.77011375662764E+3490"},
        {0x4EF5, 0x9152058F11A557EC, " 1E+1153"},
        {0xC219, 0x913B6E9E884272B3, "-1.02091711411903E+162"},
        {0xE1D6, 0xEA898DE02137811F, "-1.21858107116028E+2608"},
        {0x3D6F, 0xDF80E57574C85800, " 5.83978967196624E-198"},
        {0xA38D, 0x80093221C19BE6FB, "-7.93767724014483E-2193"},
        {0x463C, 0xE64E8F13097B0AFB, " 1E+481"},
        {0xF432, 0xE92D66F7C68E0200, "-8.40056419583483E+4022"},
        {0xD575, 0xCBA22891EEDEFF07, "-1.14930497898952E+1654"},
        {0x4154, 0x94CB026C19D16000, " 5.20716175334063E+102"},
        {0xCF96, 0xEB2C78B24C18D272, "-4.73033074947546E+1201"},
        {0x7F20, 0x9107034FD3ACC461, " 1E+4865"},
        {0x4EF4, 0xD9A10B4F86405CBA, " 7.48790544369367E+1152"},
        {0x0EDE, 0x98C66CE466A9659E, " 1.05338502101429E-3786"},
        {0xC1FE, 0xAAC02EA820D08000, "-8.94294042733709E+153"},
        {0xC98A, 0x8660D3AC472027A8, "-2.73777878235549E+735"},
        {0x3D09, 0xC21094364DFB5635, " 1E-228"},
        {0xB4A2, 0x9F89A4DA43D5E15C, "-2.50839480974284E-876"},
        {0xF657, 0xCE6EFC1DADF48814, "-1.37047133478496E+4188"},
        {0x3E58, 0x81F3614220117000, " 4.68684398540007E-128"},
        {0x3112, 0xB86C83B9AC301F15, " 8.37517257474181E-1151"},
        {0xD22D, 0x81E679F8923F3E05, "-1E+1401"},
        {0x6C40, 0xE69BCDDBDE655811, " 4.21198121388374E+3410"},
        {0x3AE2, 0x8FE759AA084BCCB2, " 1.00599935592214E-394"},
        {0xC2FA, 0x8972840B94486000, "-5.20970367309005E+229"},
        {0x2039, 0x83C9986596B81FD0, " 2.72069249457805E-2449"},
        {0xA475, 0xE9B60CCF02B855A6, "-1E-2122"},
        {0xA76F, 0xD5E82FA4707EFDD4, "-2.22025187422985E-1893"},
        {0x2080, 0xF6788F887E9085EA, " 1.2014361999302E-2427"},
        {0x4133, 0xABA9AF225A51F800, " 6.99366715256713E+92"},
        {0x8657, 0xBE52AD3A9A4C8AD8, "-9.32277501895596E-4444"},
        {0x4BF5, 0xE19CCFD0EBB79022, " 1E+922"},
        {0x32C0, 0x9FE9E6E5AB5BFFAB, " 2.01354040973348E-1021"},
        {0xDD45, 0xC60EDD3CE0DF726E, "-1.28342372798891E+2256"},
        {0xC089, 0xBC85F66BAE766000, "-5.13209214349146E+41"},
        {0x135C, 0xA7EDA44AF7703734, " 1.77073445913964E-3440"},
        {0x1FD7, 0x998257DA736A6185, " 1E-2478"},
        {0x14CA, 0xC437867F43AE1B41, " 3.10988544900854E-3330"},
        {0x2F13, 0xA14C6B9054CFE061, " 1.09264526114104E-1304"},
        {0xC065, 0xC9A317ED5B45A000, "-7.98766782407319E+30"},
        {0x55A6, 0x881FFF41F81C02B5, " 4.3250770871086E+1668"},
        {0x3ACE, 0x95FE7E07C91EFAF7, " 1E-400"},
        {0x4DBB, 0xEAC1649826C0B0A9, " 4.84027962906099E+1058"},
        {0xFED0, 0xDE41ED5C21A80C4D, "-1.26767166385554E+4841"},
        {0xBF90, 0xE663BDCB95280800, "-6.93303528141709E-34"},
        {0x4A36, 0xAF6737C3817D5596, " 2.13927290488914E+787"},
        {0x944E, 0x862FF40AF538D625, "-1E-3367"},
        {0xDD16, 0xEDDBDDF3FBADFDB9, "-1.09518393563742E+2242"},
        {0x844E, 0xBFB019E873D5AB64, "-1.36779489359858E-4600"},
        {0xBDE4, 0x90A7C968DA181800, "-6.27996277018188E-163"},
        {0x1021, 0xBA272068AB1CC6E0, " 2.19327367613228E-3689"},
        {0x8A56, 0xE31F6495B9D0C652, "-1E-4135"},
        {0x4269, 0xBCF3F5D701EEE721, " 1.60576161929566E+186"},
        {0x3639, 0xEE26531957D6709A, " 1.23763028435055E-753"},
        {0x4041, 0x8D314FC6E77BA000, " 8.13920059912994E+19"},
        {0xCF2D, 0xD69863CAB0DED979, "-1.06407767442079E+1170"},
        {0xDDDA, 0xD83F9DE5A3CB4406, "-1E+2301"},
        {0x6FEF, 0x8B37549ACFA5E8B7, " 1.89054226235998E+3694"},
        {0x2796, 0xED0D955ED78362D0, " 1.35267259938346E-1881"},
        {0xBC7F, 0xB4C86318F1844000, "-2.67344302414738E-270"},
        {0x6705, 0xDEB2832093066DB7, " 3.38970333922541E+3007"},
        {0x82F1, 0xA0B5B1804593B016, "-1E-4705"},
        {0x53D4, 0x8361FA3E2105E6D4, " 2.19086834535715E+1528"},
        {0x314B, 0x9AA39177D9874682, " 1.01205755392574E-1133"},
        {0xC0DC, 0xFC5A1EC48C206800, "-6.64394269872633E+66"},
        {0xC760, 0xAD1F6A6C88D93F24, "-5.98144206455158E+568"},
        {0x5141, 0x8F723BDB565F2A63, " 1E+1330"},
        {0xFB35, 0x8F0D598A1A32DE26, "-1.15069092189518E+4563"},
        {0x18AA, 0xC47E812ACDD967C6, " 1.30350689729813E-3031"},
        {0x415D, 0x914E31675DE31000, " 2.60357678604102E+105"},
        {0x7F12, 0xA7E6717EB1C82967, " 7.06612231287056E+4860"},
        {0x7379, 0x881F228077BAA532, " 1E+3967"},
        {0x642F, 0xEC3CA83F39558B4D, " 1.01863284169861E+2789"},
        {0xAB1E, 0x8D974A6E3A89B66C, "-1.09269458887984E-1609"},
        {0x3C41, 0xAD2464D1FF04A800, " 5.55209673057715E-289"},
        {0x99A4, 0x8A33241D75C6487B, "-1.65870794708078E-2956"},
        {0x80DD, 0xE1F18A8B58A3875E, "-1E-4865"},
        {0x99E0, 0xBFACB10462F104D2, "-2.65232572132792E-2938"},
        {0x3A92, 0xE687732D35879629, " 1.33306648585475E-418"},
        {0x422C, 0x8321C71252BDC800, " 4.83288114014053E+167"},
        {0x3CE3, 0xA7053D15F9B4526C, " 3.13100070919153E-240"},
        {0x894D, 0x86A6A14DE14F8F02, "-1E-4215"},
        {0xFA92, 0x92C62C7896F0FFE2, "-1.00977470029344E+4514"},
        {0x8811, 0xE321B6F51F87AFE8, "-1.26354251969997E-4310"},
        {0x3FE7, 0xBCB62CF1B5FE1800, " 8.78756974329295E-8"},
        {0x518D, 0x93495588EFAA3BB2, " 7.75806426031213E+1352"},
        {0x29EC, 0xA8EEF1DF7A77E17E, " 1E-1701"},
        {0x8D93, 0x8DAC90C5ACB28CB3, "-2.23303954048533E-3886"},
        {0xB26C, 0xCA043D343956919A, "-1.31504939916728E-1046"},
        {0xC276, 0xC5E32273C967D000, "-1.3776379421832E+190"},
        {0xA496, 0xABABE2523003768D, "-6.30969637123666E-2113"},
        {0x5BC0, 0xC293A0F40099861E, " 1E+2139"},
        {0x8CEA, 0xE85DED923A61E114, "-4.89453015317593E-3937"},
        {0x8A82, 0x986AAB4EA4590702, "-1.18057040167687E-4122"},
    };
    for (const Vector& v : vectors) {
        long double value =
            fromFields(v.signAndExponent & 0x8000, v.signAndExponent & 0x7FFF, v.significand);
        EXPECT_EQ(format(value), v.text) << hexOf(value);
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

// Many digits at once give the one-digit text for each, whatever the count against the
// 16-digit pieces, and write nothing before out.
TEST(NumberTextFormat, ManyDigitsAtOnceMatchOneAtATime) {
    uint8_t digits[250 + digitTextPiece] = {};
    for (int i = 0; i < 250; ++i)
        digits[i] = static_cast<uint8_t>((i * 7 + i / 10) % 10);
    for (int count : {1, 2, 15, 16, 17, 31, 32, 33, 249, 250}) {
        SCOPED_TRACE(count);
        char text[2 + 2 * (250 + digitTextPiece)];
        std::memset(text, '#', sizeof text);
        putDigitTextsOf(text + 2, digits, count);
        std::string expected;
        for (int i = 0; i < count; ++i)
            expected += std::string(" ") + char('0' + digits[i]);
        EXPECT_EQ(std::string(text + 2, 2 * static_cast<size_t>(count)), expected);
        EXPECT_EQ(std::string(text, 2), "##");
    }
}

// The sixteen-digit text by vector instructions is the scalar form's, for numbers of every
// length and every digit in every place.
TEST(NumberTextFormat, SixteenDigitsByVectorMatchTheScalarForm) {
    std::vector<uint64_t> values = {0,
                                    1,
                                    9,
                                    10,
                                    99,
                                    9999,
                                    10000,
                                    99999999,
                                    100000000,
                                    9999999999999999ull,
                                    1234567890123456ull,
                                    1000000000000000ull};
    uint64_t state = 88172645463325252ull;  // xorshift: many values, the same every run
    for (int i = 0; i < 200000; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        values.push_back(state % 10000000000000000ull);
    }
    for (int digit = 0; digit <= 9; ++digit)
        for (uint64_t place = 1; place < 10000000000000000ull; place *= 10)
            values.push_back(digit * place + (place - 1));  // digit, then nines
    for (uint64_t value : values) {
        char vector[33] = {}, scalar[33] = {};
        putSixteenDigitText(vector, value);
        putSixteenDigitTextScalar(scalar, value);
        ASSERT_EQ(std::string(vector, 32), std::string(scalar, 32)) << value;
    }
    char text[33] = {};
    putSixteenDigitTextScalar(text, 1234567890123456ull);
    EXPECT_EQ(std::string(text, 32), " 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6");
}

// ---- errors and flags ----

// Infinity, NaN and the unnormals the unit refuses as operands raise error 6 and give no text.
TEST(NumberTextFormat, NonFiniteRaisesErrorSix) {
    REQUIRE_X87_LONG_DOUBLE();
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
                conversion(toExtended(value));
                ADD_FAILURE() << "no error for " << hexOf(value);
            } catch (const ProgramEnd& end) {
                EXPECT_EQ(end.code, 6) << hexOf(value);
            }
        }
    }
}

// A pseudo-denormal (exponent 0, integer bit set) is a value the unit accepts: 2^-16382 here.
TEST(NumberTextFormat, PseudoDenormalReadsAsItsValue) {
    REQUIRE_X87_LONG_DOUBLE();
    EXPECT_EQ(format(fromFields(false, 0, uint64_t{1} << 63)), " 3.36210314311209E-4932");
    clearFloatFlags();
}

// The conversion's own inexact, underflow and denormal flags never stay behind.
TEST(NumberTextFormat, LeavesNoFlagBehind) {
    loadArithmeticSettings();
    for (long double value :
         {LDBL_TRUE_MIN, LDBL_MAX, 1.0L / 3, -static_cast<long double>(DBL_TRUE_MIN), 7.0L, 0.0L,
          std::floor(static_cast<long double>(1e300) / 1e-300)}) {
        formatNumber(toExtended(value));
        EXPECT_EQ(arithmeticFlags() & extendedAllFlags, 0) << hexOf(value);
        formatNumberItem(toExtended(value));
        EXPECT_EQ(takeFaultFlags(), 0);
    }
    // Flags already up are cleared too, on the digit fast path as on the general one.
    for (long double value : {7.0L, -7.0L}) {
        extendedToDouble(toExtended(LDBL_MAX));  // overflow and inexact
        ASSERT_NE(arithmeticFlags() & extendedAllFlags, 0);
        formatNumber(toExtended(value));
        EXPECT_EQ(arithmeticFlags() & extendedAllFlags, 0) << hexOf(value);
    }
}

// A whole extended value written out in full: every digit exact, up to the largest finite
// value (4933 digits), where the doubling of the base 10^9 limbs runs longest.
TEST(WholeNumberTextTest, EveryDigitExact) {
    struct Case {
        Extended value;
        const char* text;
    } cases[] = {
        {{0, 0}, "0"},
        {{0, 0x8000}, "0"},  // negative zero
        {{0x8000000000000000, 0x3FFF}, "1"},
        {{0x8000000000000000, 0xBFFF}, "-1"},
        {{0xFFFFFFFFFFFFFFFF, 0x3FFF + 63}, "18446744073709551615"},
        {{0x8000000000000000, 0x3FFF + 64}, "18446744073709551616"},
        {{0x8000000000000000, 0x3FFF + 200},
         "1606938044258990275541962092341162602522202993782792835301376"},
        // 1E17 / 7 rounded down to a whole number, as the first step gives it.
        {{0xCB032035736DB400, 0x3FFF + 53}, "14285714285714285"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wholeNumberText(c.value), c.text);
    std::string largest = wholeNumberText({0xFFFFFFFFFFFFFFFF, 0x7FFE});
    EXPECT_EQ(largest.size(), 4933u);
    EXPECT_EQ(largest.substr(0, 20), "11897314953572317650");
    EXPECT_EQ(wholeNumberText({0x8000000000000000, 0x7FFF}), "");  // infinity
}

}  // namespace
