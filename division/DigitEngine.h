// DigitEngine: schoolbook long division of two doubles, one decimal digit per step.
//
// The remainder lives in the double `top`; every intermediate of a step is an x87 extended
// value, rounded to its 64-bit significand, and only the store back into `top` rounds to
// double. The last bits of that store decide the later digits of inexact divisions, so the
// six steps below are done in exactly this order and precision:
//   1. d = top / bottom          (extended quotient)
//   2. q = floor(d)              (toward minus infinity; exact)
//   3. p = q * bottom            (extended)
//   4. r = top - p               (extended)
//   5. t = r * 10                (extended)
//   6. top = t                   (rounded to double, ties to even; overflow holds error 6)
//
// In order of use: currentDigit gives the integer part; then each pass advances the remainder
// and takes the digit of the new one (advanceRemainder + currentDigit, or nextDigit, which
// does both with one division). When every step is exact (isExactDivision), ExactDigits gives
// the same digits by integer long division, many at a time.
#pragma once

#include <cmath>
#include <cstdint>

#include "platform/arithmetic/ExtendedArithmetic.h"
#include "platform/runtime/FloatUnit.h"

// The digit the current remainder yields, floor(top / bottom) (steps 1 and 2): an extended
// whole number, the integer part of the quotient on the first call. No side effect.
// Precondition: bottom > 0, top >= 0 (or -0), both finite.
inline Extended currentDigit(double top, double bottom) {
    // Exact: the floor of an extended value is an extended value.
    return extendedFloor(extendedDivide(extendedFromDouble(top), extendedFromDouble(bottom)));
}

// Steps 3 to 6 for the digit of top: top becomes ten times the remainder, rounded to double.
// The overflow of the store is left for the caller to find (top is then infinite).
inline void storeTenfoldRemainder(double& top, double bottom, Extended digit) {
    constexpr Extended ten = extendedConstant(10);
    Extended product = extendedMultiply(digit, extendedFromDouble(bottom));
    Extended remainder = extendedSubtract(extendedFromDouble(top), product);
    Extended tenfold = extendedMultiply(remainder, ten);
    top = extendedToDouble(tenfold);
}

// Replaces top by ten times the remainder of top / bottom (steps 1 to 6). A tenfold remainder
// beyond the double range holds error 6 (the stored top is then infinite and meaningless).
void advanceRemainder(double& top, double bottom);

// advanceRemainder followed by currentDigit, given digit = currentDigit(top, bottom): steps 3
// to 6 and then steps 1 and 2 of the new top, so each pass divides once. Returns the new
// digit; the overflow of the store is left for the caller to find (the new top is infinite).
inline Extended nextDigit(double& top, double bottom, Extended digit) {
    storeTenfoldRemainder(top, bottom, digit);
    return currentDigit(top, bottom);
}

// A value of the steps as 0..9 when it is a decimal digit, else -1. One store as an integer
// decides it (cheaper than two comparisons); a value beyond the int range stores as the integer
// indefinite with the invalid flag, which is cleared at once, since no fault is meant.
inline int smallValue(Extended whole) {
    const int value = extendedToInt32(whole);
    if (static_cast<unsigned>(value) <= 9) [[likely]]
        return value;
    if (value == INT32_MIN) clearFloatFlags();
    return -1;
}

// True when every step is exact for these operands and for every remainder that follows:
// both whole numbers, 0 <= top < 2^53, 1 <= bottom <= 2^53 / 10. Then step 1's quotient is
// within half a unit of its last place of the exact one and never crosses a whole number, so
// q is the exact integer quotient, p, r and t are exact integers below 2^53, and the digits
// are exactly the decimal digits of top / bottom.
bool isExactDivision(double top, double bottom);

// The decimal digits of remainder / divisor by integer long division, 19 at a time: one
// 128-by-64-bit division per block (remainder * 10^19 / divisor < 10^19 < 2^64). The digits
// come as the text the results file takes, a blank and the digit each.
struct ExactDigits {
    uint64_t remainder;  // below divisor
    uint64_t divisor;
    char block[38];  // the text of the last block's 19 digits; the next at 2 * taken
    int taken;       // digits of the block already taken, 0 to 19
};

// Starts after the digit of top: the digits that follow are those of (top mod bottom) / bottom,
// the same values nextDigit gives from top on. Precondition: isExactDivision(top, bottom).
void startExactDigits(ExactDigits& digits, double top, double bottom);

// Starts at a remainder of integer long division: the digits of remainder / divisor
// (remainder < divisor <= 2^64 - 1).
void startExactDigitsFrom(ExactDigits& digits, uint64_t remainder, uint64_t divisor);

// The next count digits as " d" pairs: 2 * count bytes into out.
void takeExactDigitText(ExactDigits& digits, char* out, int count);

// The remainder of the long division at the digits' place: the one whose digits come next.
uint64_t exactRemainderNow(const ExactDigits& digits);

// The remainder places digits after remainder, (remainder * 10^places) mod divisor, without
// the digits between: where a later part of the digits is made apart from the rest.
uint64_t exactRemainderAfter(uint64_t remainder, uint64_t divisor, uint64_t places);
