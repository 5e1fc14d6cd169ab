// DigitEngine: the six steps of one long-division step, in x87 extended precision, and the
// integer long division that gives the same digits when every step is exact.
#include "division/DigitEngine.h"

#include <cmath>

#include "io/RunTimeError.h"

long double currentDigit(double top, double bottom) {
    long double quotient = static_cast<long double>(top) / bottom;
    return floorl(quotient);  // exact: the floor of an extended value is an extended value
}

void advanceRemainder(double& top, double bottom) {
    long double quotient = static_cast<long double>(top) / bottom;
    long double digit = floorl(quotient);
    long double product = digit * bottom;
    long double remainder = top - product;
    long double tenfold = remainder * 10;
    top = static_cast<double>(tenfold);
    // Steps 1 to 5 cannot overflow the extended range for any two doubles, and bottom is never
    // zero; the one fault left is the overflow of the store, read from the unit's status.
    holdFloatFaults(FloatOperation::arithmetic);
}

// ---- The exact case ----

namespace {

constexpr double twoTo53 = 9007199254740992.0;  // 2^53: every whole double below it is exact
constexpr uint64_t tenTo19 = 10000000000000000000ull;

}  // namespace

bool isExactDivision(double top, double bottom) {
    // top < 2^53 and bottom <= 2^53 / 10 bound every later top too: top = 10 * r with
    // r < bottom, so top < 10 * bottom <= 2^53.
    return top >= 0 && top < twoTo53 && std::trunc(top) == top && bottom >= 1 &&
           bottom <= twoTo53 / 10 && std::trunc(bottom) == bottom;
}

void startExactDigits(ExactDigits& digits, double top, double bottom) {
    digits.divisor = static_cast<uint64_t>(bottom);
    digits.remainder = static_cast<uint64_t>(top) % digits.divisor;
    digits.taken = 19;
}

namespace {

// The 19 digits of a quotient below 10^19, leading zeros included, into out[0..18]: four
// independent runs of divisions by 10 (one run of 19 was twice as slow: each division waits
// for the one before).
void writeBlockDigits(uint64_t quotient, uint8_t* out) {
    uint64_t high10 = quotient / 1000000000, low9 = quotient % 1000000000;
    uint32_t a = static_cast<uint32_t>(high10 / 100000), b = static_cast<uint32_t>(high10 % 100000);
    uint32_t c = static_cast<uint32_t>(low9 / 10000), d = static_cast<uint32_t>(low9 % 10000);
    for (int i = 4; i >= 0; --i, a /= 10, b /= 10, c /= 10) {
        out[i] = static_cast<uint8_t>(a % 10);
        out[5 + i] = static_cast<uint8_t>(b % 10);
        out[10 + i] = static_cast<uint8_t>(c % 10);
    }
    for (int i = 3; i >= 0; --i, d /= 10) out[15 + i] = static_cast<uint8_t>(d % 10);
}

// The next 19 digits: remainder * 10^19 as a 128-bit number divided by the divisor in one
// instruction; the quotient is below 10^19 because the remainder is below the divisor.
void nextBlock(ExactDigits& digits, uint8_t* out) {
    unsigned __int128 scaled = static_cast<unsigned __int128>(digits.remainder) * tenTo19;
    uint64_t high = static_cast<uint64_t>(scaled >> 64), low = static_cast<uint64_t>(scaled);
    uint64_t quotient, remainder;
    asm("divq %4" : "=a"(quotient), "=d"(remainder) : "a"(low), "d"(high), "rm"(digits.divisor));
    digits.remainder = remainder;
    writeBlockDigits(quotient, out);
}

}  // namespace

void refillExactDigits(ExactDigits& digits) {
    nextBlock(digits, digits.block);
    digits.taken = 0;
}

void takeExactDigits(ExactDigits& digits, uint8_t* out, int count) {
    ExactDigits local = digits;  // in registers while the digits are made
    while (count > 0 && local.taken < 19) {  // what is left of the last block first
        *out++ = local.block[local.taken++];
        --count;
    }
    for (; count >= 19; count -= 19, out += 19) nextBlock(local, out);  // whole blocks in place
    if (count > 0) {
        refillExactDigits(local);
        for (int i = 0; i < count; ++i) out[i] = local.block[i];
        local.taken = count;
    }
    digits = local;
}
