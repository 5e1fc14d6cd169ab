// The bits of x87 extended values, for tests that compare values exactly and print both sides
// in hexadecimal on a failure; and the program's extended values (the record Extended) to and
// from the unit's own (long double on x86, converted by X87Unit.h), which the tests keep as
// their reference.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

#include "platform/arithmetic/ExtendedArithmetic.h"
#if defined(__x86_64__)
#include "platform/arithmetic/X87Unit.h"
#endif

namespace extendedbits {

// True where long double is the x87 extended format (x86); elsewhere (64-bit ARM) it is IEEE
// quadruple precision, which holds every extended value exactly but computes in 113 bits.
constexpr bool longDoubleIsX87 = LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384;

// The unit's value as the program's record, bit for bit, and back (X87Unit.h). Without the
// unit the same values as quadruple-precision numbers (NaN payloads and unnormals aside), so
// that tests that only keep reference values, and do no arithmetic on them, run on every CPU.
inline Extended toExtended(long double value) {
#if defined(__x86_64__)
    if constexpr (longDoubleIsX87) return x87::fromUnit(value);
#endif
    const uint16_t sign = std::signbit(value) ? 0x8000 : 0;
    if (value == 0) return {0, sign};
    if (std::isinf(value)) return {0x8000000000000000, static_cast<uint16_t>(sign | 0x7FFF)};
    if (std::isnan(value)) return {0xC000000000000000, static_cast<uint16_t>(sign | 0x7FFF)};
    int exponent;
    long double fraction = std::frexp(std::fabs(value), &exponent);  // [1/2, 1) * 2^exponent
    int biased = exponent - 1 + 16383;
    int shift = 64;
    if (biased <= 0) {  // subnormal: the fixed exponent of the smallest normal, fewer bits
        shift += biased - 1;
        biased = 0;
    }
    Extended a;
    a.significand = static_cast<uint64_t>(std::ldexp(fraction, shift));
    a.signExponent = static_cast<uint16_t>(sign | biased);
    return a;
}
inline long double toLong(Extended value) {
#if defined(__x86_64__)
    if constexpr (longDoubleIsX87) return x87::toUnit(value);
#endif
    const bool negative = (value.signExponent & 0x8000) != 0;
    const int biased = value.signExponent & 0x7FFF;
    long double magnitude;
    if (biased == 0x7FFF) {
        magnitude = (value.significand << 1) == 0 ? HUGE_VALL : NAN;
    } else {
        const int exponent = (biased == 0 ? 1 : biased) - 16383 - 63;
        magnitude = std::ldexp(static_cast<long double>(value.significand), exponent);
    }
    return negative ? -magnitude : magnitude;
}

// The exception flags the program's arithmetic has raised (bits 0-5, as in the unit's status
// word).
inline uint16_t arithmeticFlags() {
    return extendedFlagsRaised();
}

// "SEEE:MMMMMMMMMMMMMMMM": the sign-and-exponent word and the 64-bit significand.
inline std::string hexOf(Extended value) {
    char text[40];
    std::snprintf(text, sizeof text, "%04X:%016llX", value.signExponent,
                  static_cast<unsigned long long>(value.significand));
    return text;
}
inline std::string hexOf(long double value) {
    return hexOf(toExtended(value));
}

// The extended value with these fields, any pattern (unnormals and NaNs included).
inline long double fromFields(uint16_t signAndExponent, uint64_t significand) {
    return toLong({significand, signAndExponent});
}

}  // namespace extendedbits

// gtest prints an Extended as its fields.
inline void PrintTo(const Extended& value, std::ostream* out) {
    *out << extendedbits::hexOf(value);
}

// For a test whose reference values are x87 long doubles, literals or long double arithmetic,
// or bit patterns (unnormals, pseudo-denormals) only that format holds: it skips, saying so,
// where long double is another format.
#define REQUIRE_X87_LONG_DOUBLE()                                                        \
    do {                                                                                 \
        if (!extendedbits::longDoubleIsX87)                                              \
            GTEST_SKIP() << "its reference values are x87 long doubles, which this CPU " \
                            "does not have";                                             \
    } while (false)

// The two converters are used throughout the tests.
using extendedbits::toExtended;
using extendedbits::toLong;
