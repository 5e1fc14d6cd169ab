// FixedDivisor: the digit step for one divisor in 64-bit integers, bit for bit the six extended
// steps of DigitEngine wherever it applies, and one third of their time.
//
// The divisor is held as bottom = M * u: the unit u = 2^unitExponent is fixed for the run and
// M is bottom's 53-bit significand times 2^6, so 2^58 <= M < 2^59. A top that is a whole
// multiple of the unit, top = R * u with R < 10 * M, has the digit q = R / M (0 to 9) and the
// remainder m = R - q * M, 0 <= m < M. For such a top the six steps are exact but the last:
//   1, 2. d = top / bottom rounds up to q + 1 only from within half a unit of its last place
//         below q + 1: at most 2^-61, since q + 1 <= 10 < 2^4 and the significand has 64 bits.
//         R / M lies at least 1 / M > 2^-59 below q + 1, so floor(d) = q.
//   3.    p = q * bottom has at most 4 + 53 bits: exact.
//   4.    r = top - p = m * u with m < 2^59: exact (+0 when m = 0, as the unit gives x - x).
//   5.    t = 10 * m * u with 10 * m < 2^63: exact.
//   6.    top = t rounded to double: 10 * m rounded to 53 significant bits, times u. It is again a
//         whole multiple of u below 10 * M * (1 + 2^-53), and a normal double, never an
//         overflow, for 2^-964 <= bottom < 2^1020 (u >= 2^-1022, 10 * bottom < 2^1024).
// So a step is R' = round53(10 * m), q' = R' / M, m' = R' - q' * M, and the state the loop
// carries from step to step is m and q alone. The one case the step leaves to the extended
// steps is a new digit of 10 (R' rounded up to 10 * M); the tops it cannot take at all are those
// finer than the unit (below about bottom / 2^7), those of a quotient of 10 or more, and any
// top of a divisor outside the range above. From those the run goes on by DigitEngine and
// comes back here as soon as a top fits.
#pragma once

#include <cstdint>

// The divisor as the integer step needs it.
struct FixedDivisor {
    uint64_t units;       // M = bottom / u, 2^58 <= M < 2^59
    uint64_t reciprocal;  // floor(10 * 2^118 / M), 10 * 2^59 < reciprocal <= 10 * 2^60
    int unitExponent;     // u = 2^unitExponent, -1022 <= unitExponent <= 961
    int exactShift;       // z = trailing zero bits of M when M >> z <= 2^53 / 10, else -1
};

// Prepares divisor for bottom. False (and divisor unusable) when bottom is outside
// 2^-964 <= bottom < 2^1020, where every top goes by the extended steps.
bool prepareFixedDivisor(FixedDivisor& divisor, double bottom);

// When top (>= 0 or -0) is a whole multiple of the unit with a digit of 0 to 9: true, with
// remainder = m. That digit is then currentDigit(top, bottom). False (remainder untouched) for
// any other top, negative, infinite and NaN included.
bool enterFixedDivisor(const FixedDivisor& divisor, double top, uint64_t& remainder);

namespace fixeddivisor {

// x rounded to 53 significant bits, to nearest with ties to even, where excess = length - 53
// is the number of bits below the last kept one (1 or more).
inline uint64_t roundEvenAt(uint64_t x, int excess) {
    const uint64_t unit = uint64_t{1} << excess;
    const uint64_t odd = (x >> excess) & 1;  // the kept part's last bit: a tie goes to even
    return (x + (unit >> 1) - 1 + odd) & (0 - unit);
}

// The tenfold 10 * m rounded to 53 significant bits, given the fivefold 5 * m (m below 2^59).
// A tenfold of 53 bits or fewer is already whole; any other is rounded below bit 53 of its top
// bit, whose index is that of the fivefold's plus one. Taken from the fivefold, the bit scan
// does not wait for the doubling, which keeps the step's rounding as short as its digit
// estimate; the short tenfold takes a branch (not a mask on the scan's input), for one link
// less in the chain. (63 ^ clz is the top bit's index, as the bit scan gives it.)
inline uint64_t roundTenfold(uint64_t fivefold) {
    const uint64_t tenfold = fivefold * 2;
    if (fivefold < uint64_t{1} << 52) [[unlikely]]
        return tenfold;
    return roundEvenAt(tenfold, (__builtin_clzll(fivefold) ^ 63) - 51);  // 1 to 10
}

// The high 64 bits of a * b from four 32 x 32 -> 64 products.
inline uint64_t highProductByHalves(uint64_t a, uint64_t b) {
    const uint64_t aLow = a & 0xFFFFFFFF, aHigh = a >> 32, bLow = b & 0xFFFFFFFF, bHigh = b >> 32;
    const uint64_t lowLow = aLow * bLow, lowHigh = aLow * bHigh, highLow = aHigh * bLow;
    const uint64_t middle = (lowLow >> 32) + (lowHigh & 0xFFFFFFFF) + (highLow & 0xFFFFFFFF);
    return aHigh * bHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32);
}

// The high 64 bits of a * b. WebAssembly has no 64 x 64 -> 128 multiplication, and there the
// compiler's 128-bit one is a library call: the four products instead, in the loop.
inline uint64_t highProduct(uint64_t a, uint64_t b) {
#if defined(__wasm__)
    return highProductByHalves(a, b);
#else
    return static_cast<uint64_t>((static_cast<unsigned __int128>(a) * b) >> 64);
#endif
}

// floor(10 * m / M) for m < 2^59 from one 64-bit product: m's top 31 bits times the
// reciprocal's top 33, below 2^64. It falls short of 10 * m / M by less than 2^-25 (m's dropped
// bits 2^28 * 2^64 / 2^118 = 2^-26, the reciprocal's 2^59 * 2^31 / 2^118 = 2^-28), so it is
// floor(10 * m / M) or, in about one step of 3 * 10^7, one less.
inline uint64_t estimateDigitInOneProduct(uint64_t remainder, const FixedDivisor& divisor) {
    return ((remainder >> 28) * (divisor.reciprocal >> 31)) >> 59;
}

// floor(10 * m / M) for m < 2^59, or one less: the reciprocal holds the ten, so the product
// waits for nothing but m. m * reciprocal / 2^118 falls short of 10 * m / M by at most
// m / 2^118 < 2^-59, less than one. WebAssembly takes the one 64-bit product instead of four.
inline uint64_t estimateDigit(uint64_t remainder, const FixedDivisor& divisor) {
#if defined(__wasm__)
    return estimateDigitInOneProduct(remainder, divisor);
#else
    return highProduct(remainder, divisor.reciprocal) >> 54;
#endif
}

// The new digit and remainder of R by division, for the rare case that the estimate missed.
// Inline, as the step is, so that the loop's remainder never has to live in memory.
inline int exactDigit(const FixedDivisor& divisor, uint64_t rounded, uint64_t& remainder) {
    const uint64_t digit = rounded / divisor.units;
    if (digit > 9) return -1;
    remainder = rounded - digit * divisor.units;
    return static_cast<int>(digit);
}

}  // namespace fixeddivisor

// One step from the remainder of the current digit: remainder becomes the remainder of the new
// top, and the new digit (0 to 9) is returned. -1 when the new digit would be 10 or more; then
// remainder is unchanged and the step is the extended steps' to make, from fixedDivisorTop.
inline int nextFixedDigit(const FixedDivisor& divisor, uint64_t& remainder) {
    // The digit is estimated from m itself (the reciprocal holds the ten), so that the
    // multiplication runs beside the rounding instead of after it; the check of the remainder
    // catches both a short estimate and a rounding that crossed a multiple of M (rounding moves R'
    // by under 2^9).
    const uint64_t fivefold = remainder * 5;
    const uint64_t rounded = fixeddivisor::roundTenfold(fivefold);
    const uint64_t digit = fixeddivisor::estimateDigit(remainder, divisor);
    const uint64_t next = rounded - digit * divisor.units;  // wraps when the estimate is high
    if (next >= divisor.units) [[unlikely]]
        return fixeddivisor::exactDigit(divisor, rounded, remainder);
    remainder = next;
    return static_cast<int>(digit);
}

// The top whose digit is digit (0 to 9) and whose remainder is remainder, as the double the
// extended steps hold: exact.
double fixedDivisorTop(const FixedDivisor& divisor, int digit, uint64_t remainder);

// ---- Divisors that never round ----
//
// Let z be the number of trailing zero bits of M and D = M >> z (odd), with 10 * D <= 2^53, and
// let the remainder be m = a * 2^z, 0 <= a < D. Then:
//   6.    10 * m = (10 * a) * 2^z with 10 * a < 10 * D <= 2^53: at most 53 significant bits, so
//         the rounding leaves it as it is, R' = 10 * m.
//   1, 2. q' = floor(R' / M) = floor(10 * a / D), at most 9 since a < D: the step never refuses.
//   3, 4. m' = R' - q' * M = (10 * a - q' * D) * 2^z = a' * 2^z with a' = 10 * a mod D < D.
// So the next remainder is again of that form, and by induction no later step ever rounds: the
// digits are those of integer long division of a by D, the exact path's (ExactDigits). The
// divisors are those whose significand's odd part is at most 2^53 / 10: every whole divisor up to
// that, and 1.5, 0.75, 2.5, 6.25, 2.71828 among fractions. Whatever the first top, the remainder
// meets the form within z steps: 10 * m has one trailing zero more than m, its rounding only
// clears low bits, and subtracting q' * M (z trailing zeros at least) keeps those below bit z.

// True when the divisor never rounds from this remainder on (the form above), so that the exact
// path may make every later digit from exactFormRemainder and exactFormDivisor.
inline bool exactFormReached(const FixedDivisor& divisor, uint64_t remainder) {
    return divisor.exactShift >= 0 && (remainder & ((uint64_t{1} << divisor.exactShift) - 1)) == 0;
}

// a and D of the form above. Precondition: exactFormReached(divisor, remainder).
inline uint64_t exactFormRemainder(const FixedDivisor& divisor, uint64_t remainder) {
    return remainder >> divisor.exactShift;
}
inline uint64_t exactFormDivisor(const FixedDivisor& divisor) {
    return divisor.units >> divisor.exactShift;
}
