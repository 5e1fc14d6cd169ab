// NumberText: numbers to the decimal text of the results file.
//
// At most 15 significant digits, a sign position in front (a blank or "-"), positional for
// whole numbers up to 15 digits and fractions needing up to 15 places, exponent form ("E+16",
// "E-16") otherwise. The conversion runs on the x87 unit with its own rounding steps and never
// leaves a fault flag behind.
#pragma once

#include <cstdint>
#include <string_view>

// A converted number: at most 23 bytes, not zero-terminated. Fixed size, so a conversion never
// allocates.
struct NumberString {
    char bytes[24];
    uint8_t length;
    std::string_view view() const { return {bytes, length}; }
};

// value times 10^m, from the table of powers of ten, each step rounded to extended.
long double scaleByPowerOfTen(long double value, int16_t m);

// The sign position, then the digits. 2 to 23 bytes. An infinity or NaN raises error 6.
NumberString formatNumber(long double value);

// formatNumber without the blank of the sign position (a minus sign stays). 1 to 23 bytes.
NumberString formatNumberItem(long double value);
