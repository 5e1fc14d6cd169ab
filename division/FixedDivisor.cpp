// FixedDivisor: the integer digit step's divisor, its entry from a double top and its way back.
#include "division/FixedDivisor.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int significandBits = 52;    // stored bits of a double's significand
constexpr int exponentBias = 1075;     // a double is significand * 2^(field - 1075)
constexpr int unitShift = 6;           // M = significand * 2^6: 2^58 <= M < 2^59
constexpr int lowestExponent = -1016;  // u = 2^(e - 6) >= 2^-1022: bottom >= 2^(52 - 1016)
constexpr int highestExponent = 967;   // bottom < 2^(967 + 53) = 2^1020
constexpr int widestShift = 10;        // R = significand * 2^10 < 2^63, beyond any digit 9

struct DoubleParts {
    uint64_t significand;  // with the leading bit; 2^52 <= significand < 2^53 when normal
    int exponent;          // value = significand * 2^exponent
    bool normal;
};

DoubleParts partsOf(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int field = static_cast<int>(bits >> significandBits) & 0x7FF;
    const uint64_t fraction = bits & ((uint64_t{1} << significandBits) - 1);
    return {fraction | uint64_t{1} << significandBits, field - exponentBias,
            field != 0 && field != 0x7FF};
}

}  // namespace

bool prepareFixedDivisor(FixedDivisor& divisor, double bottom) {
    const DoubleParts parts = partsOf(bottom);
    if (!(bottom > 0) || !parts.normal || parts.exponent < lowestExponent ||
        parts.exponent > highestExponent)
        return false;
    divisor.units = parts.significand << unitShift;
    // 10 * 2^118 / M lies in (10 * 2^59, 10 * 2^60], below 2^64.
    const unsigned __int128 tenTimes2To118 = static_cast<unsigned __int128>(10) << 118;
    divisor.reciprocal = static_cast<uint64_t>(tenTimes2To118 / divisor.units);
    divisor.unitExponent = parts.exponent - unitShift;
    const int zeros = __builtin_ctzll(divisor.units);
    constexpr uint64_t widestExactDivisor = (uint64_t{1} << 53) / 10;  // 10 * D <= 2^53
    divisor.exactShift = (divisor.units >> zeros) <= widestExactDivisor ? zeros : -1;
    return true;
}

bool enterFixedDivisor(const FixedDivisor& divisor, double top, uint64_t& remainder) {
    if (top == 0) {  // +0 or -0: remainder 0, and every later top is +0
        remainder = 0;
        return true;
    }
    const DoubleParts parts = partsOf(top);
    const int shift = parts.exponent - divisor.unitExponent;
    if (!(top > 0) || !parts.normal || shift < 0 || shift > widestShift) return false;
    const uint64_t units = parts.significand << shift;
    if (units / divisor.units > 9) return false;
    remainder = units % divisor.units;
    return true;
}

double fixedDivisorTop(const FixedDivisor& divisor, int digit, uint64_t remainder) {
    // R has at most 53 significant bits (a rounded value, or a double's significand shifted),
    // so the conversion is exact, and scaling by the unit is exact in the normal range.
    const uint64_t units = static_cast<uint64_t>(digit) * divisor.units + remainder;
    return std::ldexp(static_cast<double>(units), divisor.unitExponent);
}
