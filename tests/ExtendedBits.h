// The bits of x87 extended values and of the unit's status, for tests that compare values
// exactly and print both sides in hexadecimal on a failure.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace extendedbits {

// "SEEE:MMMMMMMMMMMMMMMM": the sign-and-exponent word and the 64-bit significand.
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
