// DigitEngine: the six steps of one long-division step, in extended precision, and the
// integer long division that gives the same digits when every step is exact.
#include "division/DigitEngine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "numbers/NumberText.h"
#include "platform/runtime/RunTimeError.h"

void advanceRemainder(double& top, double bottom) {
    storeTenfoldRemainder(top, bottom, currentDigit(top, bottom));
    // Steps 1 to 5 cannot overflow the extended range for any two doubles, and bottom is never
    // zero; the one fault left is the overflow of the store, read from the arithmetic's flags.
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
    const auto divisor = static_cast<uint64_t>(bottom);
    startExactDigitsFrom(digits, static_cast<uint64_t>(top) % divisor, divisor);
}

void startExactDigitsFrom(ExactDigits& digits, uint64_t remainder, uint64_t divisor) {
    digits.divisor = divisor;
    digits.remainder = remainder;
    digits.taken = 19;
}

namespace {

void storePair(char* out, uint64_t pair) {
    std::memcpy(out, &digitPairTexts.text[pair], 4);
}

// The 19 digits of a quotient below 10^19, leading zeros included, as 38 bytes of text: the
// first by its own text, the next two by the pair table, the other sixteen at once by vector
// instructions where the processor has them (putSixteenDigitText; the pair table alone, three runs
// of six digits, was a third of a run of 1 / 7).
void writeBlockText(uint64_t quotient, char* out) {
    constexpr uint64_t tenTo16 = 10000000000000000ull;
    const uint64_t first = quotient / tenTo16;
    putDigitText(out, static_cast<int>(first / 100));
    storePair(out + 2, first % 100);
    putSixteenDigitText(out + 6, quotient % tenTo16);
}

// The next 19 digits: remainder * 10^19 as a 128-bit number divided by the divisor; the
// quotient is below 10^19 because the remainder is below the divisor.
void nextBlock(ExactDigits& digits, char* out) {
    uint64_t high, low;
#if defined(__wasm__)
    if (digits.remainder <= 0xFFFFFFFF) {
        // Two products of 32 by 64 bits, where the page's 128-bit product is a library call.
        const uint64_t upper = digits.remainder * (tenTo19 >> 32);
        const uint64_t lower = digits.remainder * (tenTo19 & 0xFFFFFFFF);
        low = (upper << 32) + lower;
        high = (upper >> 32) + (low < lower ? 1 : 0);
    } else
#endif
    {
        const unsigned __int128 scaled = static_cast<unsigned __int128>(digits.remainder) * tenTo19;
        high = static_cast<uint64_t>(scaled >> 64);
        low = static_cast<uint64_t>(scaled);
    }
    uint64_t remainder;
    const uint64_t quotient = divide128(high, low, digits.divisor, &remainder);
    digits.remainder = remainder;
    writeBlockText(quotient, out);
}

}  // namespace

void takeExactDigitText(ExactDigits& digits, char* out, int count) {
    ExactDigits local = digits;                         // in registers while the digits are made
    int fromBlock = std::min(count, 19 - local.taken);  // what is left of the last block first
    std::memcpy(out, local.block + 2 * local.taken, 2 * static_cast<size_t>(fromBlock));
    local.taken += fromBlock;
    out += 2 * fromBlock;
    count -= fromBlock;
    for (; count >= 19; count -= 19, out += 38)
        nextBlock(local, out);  // whole blocks in place
    if (count > 0) {
        nextBlock(local, local.block);
        std::memcpy(out, local.block, 2 * static_cast<size_t>(count));
        local.taken = count;
    }
    digits = local;
}

uint64_t exactRemainderNow(const ExactDigits& digits) {
    // The block's digits not yet taken are the quotient q of r * 10^u by the divisor, whose
    // remainder the record holds: r * 10^u = q * divisor + remainder, exactly.
    const int untaken = 19 - digits.taken;
    uint64_t quotient = 0, scale = 1;
    for (int i = 0; i < untaken; ++i) {
        quotient =
            quotient * 10 + static_cast<uint64_t>(digits.block[2 * (digits.taken + i) + 1] - '0');
        scale *= 10;
    }
    const unsigned __int128 whole =
        static_cast<unsigned __int128>(quotient) * digits.divisor + digits.remainder;
    return static_cast<uint64_t>(whole / scale);
}

uint64_t exactRemainderAfter(uint64_t remainder, uint64_t divisor, uint64_t places) {
    // Powers of ten by squaring, each product reduced at once: below divisor^2 < 2^128.
    auto times = [divisor](uint64_t a, uint64_t b) {
        return static_cast<uint64_t>(static_cast<unsigned __int128>(a) * b % divisor);
    };
    uint64_t power = 10 % divisor, result = remainder % divisor;
    for (; places != 0; places >>= 1) {
        if (places & 1) result = times(result, power);
        power = times(power, power);
    }
    return result;
}
