// WholeNumberText: the binary value significand * 2^(exponent - 63) in base 10^9 limbs.
#include "numbers/WholeNumberText.h"

#include <cstdint>
#include <cstdio>
#include <vector>

std::string wholeNumberText(Extended whole) {
    const bool negative = (whole.signExponent & 0x8000) != 0;
    const int exponent = whole.signExponent & 0x7FFF;
    if (exponent == 0x7FFF) return "";
    // The value is significand * 2^shift; a negative shift drops bits below the point.
    const int shift = exponent - 0x3FFF - 63;
    uint64_t top = whole.significand;
    if (shift < 0) top = shift <= -64 ? 0 : top >> -shift;
    // Little-endian limbs of 10^9, doubled once for every bit of a positive shift: at most
    // 16320 doublings of some 550 limbs.
    constexpr uint32_t limbBase = 1000000000;
    std::vector<uint32_t> limbs;
    for (uint64_t rest = top; rest != 0; rest /= limbBase)
        limbs.push_back(static_cast<uint32_t>(rest % limbBase));
    for (int bit = 0; bit < shift && !limbs.empty(); ++bit) {
        uint32_t carry = 0;
        for (uint32_t& limb : limbs) {
            const uint32_t doubled = limb * 2 + carry;  // < 2 * 10^9 + 1 < 2^32
            carry = doubled >= limbBase ? 1 : 0;
            limb = doubled - carry * limbBase;
        }
        if (carry != 0) limbs.push_back(carry);
    }
    if (limbs.empty()) return "0";
    std::string text = negative ? "-" : "";
    char piece[16];
    std::snprintf(piece, sizeof piece, "%u", limbs.back());
    text += piece;
    for (size_t at = limbs.size() - 1; at-- > 0;) {
        std::snprintf(piece, sizeof piece, "%09u", limbs[at]);
        text += piece;
    }
    return text;
}
