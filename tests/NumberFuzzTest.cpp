// Seeded random sweeps over both number conversions: random typed lines for the reader, random
// extended bit patterns and doubles for the text. Each asserts invariants against the C
// library's correctly rounded reading (strtold) as an independent oracle.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "numbers/NumberReader.h"
#include "numbers/NumberText.h"
#include "platform/runtime/FloatUnit.h"
#include "platform/runtime/RunTimeError.h"
#include "tests/ExtendedBits.h"

namespace {

using extendedbits::arithmeticFlags;
using extendedbits::fromFields;
using extendedbits::hexOf;

constexpr uint64_t seed = 0x4C4F4E47444956;  // fixed: every run sweeps the same inputs

// A byte for a random line: mostly the bytes the reader acts on, sometimes any byte.
unsigned char randomLineByte(std::mt19937_64& random) {
    static const char meaningful[] = "+-.eEdD&hHoOqQbBaAfF \t\n";
    unsigned pick = random() % 100;
    if (pick < 50) return static_cast<unsigned char>('0' + random() % 10);
    if (pick < 85) return meaningful[random() % (sizeof meaningful - 1)];
    return static_cast<unsigned char>(random());
}

// ---- the reader ----

// Any line: no crash, no read outside it (the same result from a view into the middle of a
// buffer of digits as from an exact-size heap copy, which the sanitizer build guards), a
// finite result (the largest extended value at most), and no flag left.
TEST(NumberFuzz, ReaderOnRandomLines) {
    std::mt19937_64 random(seed);
    constexpr int lines = 200000;
    std::string buffer;
    for (int i = 0; i < lines; ++i) {
        size_t length = random() % 8 == 0 ? random() % 300 : random() % 40;
        buffer = "12345";  // what a read before the start would see
        for (size_t j = 0; j < length; ++j)
            buffer += static_cast<char>(randomLineByte(random));
        buffer += "98765432109876543210";  // and past the end

        std::unique_ptr<char[]> exact(new char[length > 0 ? length : 1]);
        std::memcpy(exact.get(), buffer.data() + 5, length);
        long double fromExact = toLong(parseNumber(std::string_view(exact.get(), length)));
        long double fromBuffer = toLong(parseNumber(std::string_view(buffer.data() + 5, length)));
        std::string line = buffer.substr(5, length);
        ASSERT_EQ(hexOf(fromExact), hexOf(fromBuffer)) << "line \"" << line << "\"";
        ASSERT_FALSE(std::isnan(fromExact) || std::isinf(fromExact)) << line;
        ASSERT_EQ(arithmeticFlags() & 0x3F, 0) << line;
    }
}

// Well-formed decimal numbers agree with the correctly rounded reading: exactly when all
// significant digits are accumulated (at most 18) and the power is exact (up to 10^27), one
// rounding in all; otherwise within the dropped digits (below 10^-17 of the value) and the
// roundings of the power. Where the power itself leaves the range the number reads as zero.
TEST(NumberFuzz, ReaderAgreesWithLibraryOnDecimals) {
    REQUIRE_X87_LONG_DOUBLE();
    std::mt19937_64 random(seed + 1);
    constexpr int numbers = 100000;
    int exactlyCompared = 0, compared = 0;
    for (int i = 0; i < numbers; ++i) {
        std::string sign;
        if (random() % 2) sign = random() % 2 ? "-" : "+";
        std::string integerPart, fractionPart;
        for (int j = random() % 24; j > 0; --j)
            integerPart += char('0' + random() % 10);
        for (int j = random() % 4 == 0 ? random() % 30 : 0; j > 0; --j)
            fractionPart += '0';
        for (int j = random() % 24; j > 0; --j)
            fractionPart += char('0' + random() % 10);
        if (integerPart.empty() && fractionPart.empty()) integerPart = "7";
        int exponent = random() % 4 == 0 ? int(random() % 9800) - 4900 : int(random() % 80) - 40;
        std::string mantissa = sign + integerPart + "." + fractionPart;
        std::string line = mantissa + "EeDd"[random() % 4] + std::to_string(exponent);
        std::string reference = mantissa + "E" + std::to_string(exponent);

        // n significant digits, q of them before the point, m the power the reader scales by.
        std::string allDigits = integerPart + fractionPart;
        size_t first = allDigits.find_first_not_of('0');
        if (first == std::string::npos) continue;  // zero: covered by the table tests
        long n = long(allDigits.size() - first), q = long(integerPart.size()) - long(first);
        long m = q + exponent - std::min(n, 18L);

        long double got = toLong(parseNumber(line));
        long double expected = std::strtold(reference.c_str(), nullptr);
        ASSERT_EQ(std::signbit(got), sign == "-") << line;
        if (m < -4932) {  // the power overflows: zero, as for every number this small
            ASSERT_EQ(got, 0.0L) << line;
            continue;
        }
        if (std::fabs(expected) < LDBL_MIN * 0x1p64L) continue;  // subnormal: digits lost
        ++compared;
        if (n <= 18 && std::labs(m) <= 27) {
            ++exactlyCompared;
            ASSERT_EQ(hexOf(got), hexOf(expected)) << line;
        } else {
            long double relative = std::fabs(got - expected) / std::fabs(expected);
            ASSERT_LE(relative, 1.1e-17L) << line << " read " << hexOf(got);
        }
    }
    EXPECT_GT(exactlyCompared, numbers / 20);
    EXPECT_GT(compared, numbers / 2);
}

// ---- the text ----

// The invariants of every text: 2 to 23 bytes (22 in the double range) of " -.0123456789E+",
// a sign position first, the item form is the text less its blank, no flag is left, and (when
// asked: the library's reading is the slow part) the value read back is within half a unit of
// the 15th digit.
void checkText(long double value, size_t longest, bool readBack) {
    NumberString text = formatNumber(toExtended(value));
    std::string number(text.view());
    ASSERT_GE(number.size(), 2u) << hexOf(value);
    ASSERT_LE(number.size(), longest) << hexOf(value) << " \"" << number << "\"";
    ASSERT_EQ(number.find_first_not_of(" -.0123456789E+"), std::string::npos) << number;
    ASSERT_TRUE(number[0] == ' ' || number[0] == '-') << number;
    ASSERT_EQ(number.find_first_of(" -", 1),
              number.find("E-") == std::string::npos ? std::string::npos : number.find("E-") + 1)
        << number;
    ASSERT_EQ(arithmeticFlags() & 0x3F, 0) << hexOf(value);

    std::string item(formatNumberItem(toExtended(value)).view());
    ASSERT_EQ(item, number[0] == ' ' ? number.substr(1) : number);

    if (!readBack) return;
    long double back = std::strtold(number.c_str(), nullptr);
    ASSERT_LE(std::fabs(back - value), 5.02e-15L * std::fabs(value) + LDBL_TRUE_MIN)
        << hexOf(value) << " \"" << number << "\"";
}

// Random 80-bit patterns over the whole extended format: the finite ones convert, the rest
// (infinities, NaNs, unnormals) raise error 6.
TEST(NumberFuzz, TextOfRandomExtendedPatterns) {
    REQUIRE_X87_LONG_DOUBLE();
    std::mt19937_64 random(seed + 2);
    constexpr int patterns = 200000;
    int refused = 0;
    for (int i = 0; i < patterns; ++i) {
        uint16_t signAndExponent = static_cast<uint16_t>(random());
        uint64_t significand = random();
        if (random() % 16 != 0) significand |= uint64_t{1} << 63;  // mostly normal numbers
        long double value = fromFields(signAndExponent, significand);
        uint16_t exponent = signAndExponent & 0x7FFF;
        bool invalid = exponent == 0x7FFF || (exponent != 0 && !(significand >> 63));
        if (invalid) {
            try {
                formatNumber(toExtended(value));
                FAIL() << "no error for " << hexOf(value);
            } catch (const ProgramEnd& end) {
                ASSERT_EQ(end.code, 6);
            }
            ++refused;
            continue;
        }
        checkText(value, 23, i % 4 == 0);
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(refused, 0);
}

// Random doubles (bit patterns, so every magnitude alike) as the program's inputs arrive, and
// the reader taking the text back to the same 15 digits.
TEST(NumberFuzz, TextOfRandomDoubles) {
    std::mt19937_64 random(seed + 3);
    constexpr int doubles = 100000;
    for (int i = 0; i < doubles; ++i) {
        uint64_t bits = random();
        double number;
        std::memcpy(&number, &bits, sizeof number);
        if (!std::isfinite(number)) continue;
        checkText(number, 22, true);
        if (HasFatalFailure()) return;
        long double reread = toLong(parseNumber(formatNumber(toExtended(number)).view()));
        ASSERT_LE(std::fabs(reread - number), 5.02e-15L * std::fabs(number) + LDBL_TRUE_MIN)
            << hexOf(number);
    }
}

}  // namespace
