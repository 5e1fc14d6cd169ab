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
#pragma once

// The digit the current remainder yields, floor(top / bottom) (steps 1 and 2): an extended
// whole number, the integer part of the quotient on the first call. No side effect.
// Precondition: bottom > 0, top >= 0 (or -0), both finite.
long double currentDigit(double top, double bottom);

// Replaces top by ten times the remainder of top / bottom (steps 1 to 6). A tenfold remainder
// beyond the double range holds error 6 (the stored top is then infinite and meaningless).
void advanceRemainder(double& top, double bottom);
