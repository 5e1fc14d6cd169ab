// The bits of x87 extended values and of the unit's status, for tests that compare values
// exactly and print both sides in hexadecimal on a failure; and the program's extended values
// (the record Extended) to and from the unit's own (long double on x86), which the tests keep
// as their reference.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

#include "platform/ExtendedArithmetic.h"

// gtest prints an Extended as its fields.
inline void PrintTo(const Extended& value, std::ostream* out) {
    char text[40];
    std::snprintf(text, sizeof text, "%04X:%016llX", value.signExponent,
                  static_cast<unsigned long long>(value.significand));
    *out << text;
}

namespace extendedbits {

// The unit's value as the program's record, bit for bit, and back.
inline Extended toExtended(long double value) {
    Extended a;
    std::memcpy(&a.significand, &value, 8);
    std::memcpy(&a.signExponent, reinterpret_cast<const char*>(&value) + 8, 2);
    return a;
}
inline long double toLong(Extended value) {
    long double result = 0;
    std::memcpy(&result, &value.significand, 8);
    std::memcpy(reinterpret_cast<char*>(&result) + 8, &value.signExponent, 2);
    return result;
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
    unsigned char bytes[sizeof(long double)];
    std::memcpy(bytes, &value, sizeof bytes);
    uint64_t significand;
    uint16_t top;
    std::memcpy(&significand, bytes, 8);
    std::memcpy(&top, bytes + 8, 2);
    char text[40];
    std::snprintf(text, sizeof text, "%04X:%016llX", top,
                  static_cast<unsigned long long>(significand));
    return text;
}

// The extended value with these fields, any pattern (unnormals and NaNs included).
inline long double fromFields(uint16_t signAndExponent, uint64_t significand) {
    unsigned char bytes[sizeof(long double)] = {};
    std::memcpy(bytes, &significand, 8);
    std::memcpy(bytes + 8, &signAndExponent, 2);
    long double value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// The unit's status word as it stands.
inline uint16_t statusWord() {
    uint16_t word = 0;
    asm volatile("fnstsw %0" : "=m"(word) : : "memory");
    return word;
}

}  // namespace extendedbits

// The two converters are used throughout the tests.
using extendedbits::toExtended;
using extendedbits::toLong;
