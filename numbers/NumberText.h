// NumberText: numbers to the decimal text of the results file.
//
// At most 15 significant digits, a sign position in front (a blank or "-"), positional for
// whole numbers up to 15 digits and fractions needing up to 15 places, exponent form ("E+16",
// "E-16") otherwise. The conversion runs in the extended arithmetic with its own rounding steps
// and leaves every exception flag clear, so it never causes a held fault.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/arithmetic/ExtendedArithmetic.h"

// A converted number: at most 23 bytes, not zero-terminated. Fixed size, so a conversion never
// allocates.
struct NumberString {
    char bytes[24];
    uint8_t length;
    std::string_view view() const { return {bytes, length}; }
};

// The powers of ten both conversions scale by (the number reader uses them too).
struct PowersOfTen {
    Extended small[8];   // 10^0 .. 10^7, exact
    Extended large[10];  // 10^(8*2^i): 10^8, 10^16, 10^32, ..., 10^4096, each the extended
                         // value nearest the exact power (10^8 and 10^16 are exact)
    Extended threshold;  // 10^18, exact: the first whole number of 19 digits
};
extern const PowersOfTen powersOfTen;

// value times 10^m: P = 10^(|m| mod 8) times the large powers for the bits of |m| / 8, lowest
// first, then one product or quotient; beyond +-4096 the value is first scaled by 10^4096 once.
// Every step is rounded to extended, so powers up to 10^27 are exact. A result beyond the
// extended range is infinite or zero, with the flags raised for the caller to clear.
// Any m is accepted; the conversions pass |m| <= 4968.
Extended scaleByPowerOfTen(Extended value, int16_t m);

// The sign position, then the digits: 2 to 23 bytes (22 in the double range). An infinity, a
// NaN or an unnormal (an encoding the unit refuses as an operand) raises error 6.
NumberString formatNumber(Extended value);

// formatNumber without the blank of the sign position (a minus sign stays). 1 to 23 bytes.
NumberString formatNumberItem(Extended value);

// formatNumber's text of a decimal digit 0..9, the sign position's blank and the digit: the two
// bytes at out. The one place the digit text is made, for the fast paths that skip formatNumber.
constexpr int digitTextLength = 2;
constexpr void putDigitText(char* out, int digit) {
    out[0] = ' ';
    out[1] = static_cast<char>('0' + digit);
}

// The text of the two digits of 0..99, each as putDigitText makes it, as the four bytes of one
// word in the host's order: the table the fast paths store a pair from at once.
struct DigitPairTexts {
    uint32_t text[100];
    constexpr DigitPairTexts() : text() {
        for (int n = 0; n < 100; ++n) {
            char pair[2 * digitTextLength] = {};
            putDigitText(pair, n / 10);
            putDigitText(pair + digitTextLength, n % 10);
            // The builtin behind std::bit_cast: the page's compiler has no std::bit_cast yet.
            text[n] = __builtin_bit_cast(uint32_t, pair);
        }
    }
};
inline constexpr DigitPairTexts digitPairTexts;

// The same text for count digits given as values 0..9, one to a byte: digit i's two bytes at
// out + 2 * i, made 16 digits at a time where the processor has vector registers. Reads the
// digits and writes the text in whole pieces of 16 digits: digits must be readable and out
// writable up to the next multiple of 16 past count.
constexpr int digitTextPiece = 16;
void putDigitTextsOf(char* out, const uint8_t* digits, int count);

// The text of a number below 10^16 as its 16 digits, leading zeros included, each as
// putDigitText makes it: 32 bytes at out. Made by vector instructions where the processor has
// them (SSE2, NEON), in the page by a table of digit pairs, else by putSixteenDigitTextScalar.
void putSixteenDigitText(char* out, uint64_t value);

// The same one digit at a time, on every processor: the form the vector ones are held to.
void putSixteenDigitTextScalar(char* out, uint64_t value);
