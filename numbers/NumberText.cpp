// NumberText: extended values to the decimal text of the results file, and the powers of ten.
//
// Layout: the table of powers, scaleByPowerOfTen, then the conversion in its steps (special
// values, decade, 18 digits, 15 digits, layout) and the item form.
#include "numbers/NumberText.h"

#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "platform/runtime/FloatUnit.h"
#include "platform/runtime/RunTimeError.h"

// ---- the powers of ten ----

// The large powers as exact extended values. For 10^k = 5^k * 2^k the 64-bit significand is the
// top 64 bits of 10^k rounded to nearest (the dropped bits, as a fraction of one unit of the
// last place, decide; none is a tie). The tests recompute every entry with exact integers.
//   10^8     27 bits, exact                     5F5E100h * 2^0
//   10^16    54 bits, exact                     2386F26FC10000h * 2^0
//   10^32   107 bits  9DC5ADA82B70B59D|.938  up    -> 9DC5ADA82B70B59Eh * 2^43
//   10^64   213 bits  C2781F49FFCFA6D5|.237  down  -> C2781F49FFCFA6D5h * 2^149
//   10^128  426 bits  93BA47C980E98CDF|.775  up    -> 93BA47C980E98CE0h * 2^362
//   10^256  851 bits  AA7EEBFB9DF9DE8D|.866  up    -> AA7EEBFB9DF9DE8Eh * 2^787
//   10^512 1701 bits  E319A0AEA60E91C6|.798  up    -> E319A0AEA60E91C7h * 2^1637
//   10^1024 3402 bits C976758681750C17|.395  down  -> C976758681750C17h * 2^3338
//   10^2048 6804 bits 9E8B3B5DC53D5DE4|.654  up    -> 9E8B3B5DC53D5DE5h * 2^6740
//   10^4096 13607 bits C46052028A20979A|.786 up    -> C46052028A20979Bh * 2^13543
// Written below as {significand, sign and exponent}: 10^32 = 9DC5ADA82B70B59Eh * 2^43 has the
// exponent 3FFFh + 43 + 63 = 4069h.
namespace {

// A whole number below 2^64 as an exact extended value.
constexpr Extended exactWhole(uint64_t value) {
    int shift = std::countl_zero(value);
    return {value << shift, static_cast<uint16_t>(0x3FFF + 63 - shift)};
}

}  // namespace

const PowersOfTen powersOfTen = {
    {exactWhole(1), exactWhole(10), exactWhole(100), exactWhole(1000), exactWhole(10000),
     exactWhole(100000), exactWhole(1000000), exactWhole(10000000)},
    {
        {0xBEBC200000000000, 0x4019},  // 10^8
        {0x8E1BC9BF04000000, 0x4034},  // 10^16
        {0x9DC5ADA82B70B59E, 0x4069},  // 10^32
        {0xC2781F49FFCFA6D5, 0x40D3},  // 10^64
        {0x93BA47C980E98CE0, 0x41A8},  // 10^128
        {0xAA7EEBFB9DF9DE8E, 0x4351},  // 10^256
        {0xE319A0AEA60E91C7, 0x46A3},  // 10^512
        {0xC976758681750C17, 0x4D48},  // 10^1024
        {0x9E8B3B5DC53D5DE5, 0x5A92},  // 10^2048
        {0xC46052028A20979B, 0x7525},  // 10^4096
    },
    exactWhole(1000000000000000000),  // 10^18 = DE0B6B3A7640000h
};

Extended scaleByPowerOfTen(Extended value, int16_t m) {
    int32_t power = m;  // 32 bits: -32768 has no 16-bit magnitude
    if (power > 4096) {
        value = extendedMultiply(value, powersOfTen.large[9]);
        power -= 4096;
    } else if (power < -4096) {
        value = extendedDivide(value, powersOfTen.large[9]);
        power += 4096;
    }
    if (power == 0) return value;

    uint32_t magnitude = power < 0 ? -power : power;
    Extended scale = powersOfTen.small[magnitude % 8];
    uint32_t bits = magnitude / 8;
    for (int i = 0; i < 10 && bits != 0; ++i, bits >>= 1) {
        if (bits & 1) scale = extendedMultiply(scale, powersOfTen.large[i]);
    }
    // Bits past the table (|m| above 4096 + 8191, never passed by the conversions) stand for
    // 10^8192 or more: the power overflows to infinity, as the exact one would leave the range.
    if (bits != 0)
        scale =
            extendedMultiply(scale, extendedMultiply(powersOfTen.large[9], powersOfTen.large[9]));
    return power > 0 ? extendedMultiply(value, scale) : extendedDivide(value, scale);
}

// ---- the conversion ----

namespace {

// The three fields of an extended value.
struct ExtendedFields {
    bool negative;
    uint16_t exponent;     // biased by 3FFFh; 0 for zero and subnormals, 7FFFh for inf/NaN
    uint64_t significand;  // bit 63 is the explicit integer bit
};

ExtendedFields unpackExtended(Extended value) {
    return {(value.signExponent & 0x8000) != 0, static_cast<uint16_t>(value.signExponent & 0x7FFF),
            value.significand};
}

// floor(e * log10(2)) for -16446 <= e <= 16384, from log10(2) in 0.64 fixed point:
// 0x4D104D427DE7FBCC = floor(log10(2) * 2^64). The product falls short of e * log10(2) * 2^64 by
// less than |e| < 2^15 units, while for e != 0 in this range e * log10(2) stays at least 2^-16
// (in fact 2^-15.1, at e = -13301, by exact arithmetic over the whole range) away from every
// whole number, so the floor is exact. The tests convert both ends of every binade.
int floorLog10Pow2(int e) {
    return static_cast<int>((static_cast<__int128>(e) * 0x4D104D427DE7FBCC) >> 64);
}

// To a whole number, to nearest with ties to even.
Extended roundToWhole(Extended value) {
    return extendedRoundToWhole(value, RoundingMode::nearestEven);
}

constexpr Extended tenToThe17 = exactWhole(100000000000000000);  // exact: 5^17 < 2^40
constexpr Extended ten = exactWhole(10);
constexpr uint64_t fifteenDigitLimit = 1000000000000000;       // 10^15
constexpr uint64_t firstFifteenDigitNumber = 100000000000000;  // 10^14

// Appends bytes to a NumberString; the layouts below stay within its 23 bytes.
struct TextWriter {
    NumberString& text;
    void put(char c) { text.bytes[text.length++] = c; }
    void put(const char* from, int count) {
        for (int i = 0; i < count; ++i)
            put(from[i]);
    }
    void zeros(int count) {
        for (int i = 0; i < count; ++i)
            put('0');
    }
};

// A finite nonzero value: its decade, 18 digits, 15 digits, then the layout. The text after the
// sign position comes from D, the 15 rounded digits, and n, the number of digits in front of
// the point (value = 0.D * 10^n).
void convertFinite(NumberString& text, const ExtendedFields& fields, Extended value) {
    Extended x = extendedAbs(value);

    // The decade k (10^k <= x < 10^(k+1)). With 2^e <= x < 2^(e+1), k is floor(e*log10(2)) or
    // one more, and only when a power of ten lies in (2^e, 2^(e+1)]. That case is decided on
    // the scaled value itself: x has reached 10^(k+1) when x*10^(16-k), rounded to a whole
    // number, is at least 10^17. Right at a power of ten (within the few units of 10^-19 the
    // rounded powers carry) this may take the upper decade for a value just below it; both
    // decades then give D = 10^14 with the same n (from the lower one the digits carry).
    int binaryExponent = fields.exponent != 0
                             ? fields.exponent - 0x3FFF
                             : -0x3FFE - __builtin_clzll(fields.significand);  // subnormal
    int k = floorLog10Pow2(binaryExponent);
    Extended scaled = {0, 0};
    bool scaledAtUpperDecade = false;
    if (floorLog10Pow2(binaryExponent + 1) > k) {
        scaled = roundToWhole(scaleByPowerOfTen(x, static_cast<int16_t>(16 - k)));
        if (extendedLessOrEqual(tenToThe17, scaled)) {
            ++k;
            scaledAtUpperDecade = true;
        }
    }

    // 18 digits, rounded to nearest once in the extended product and once to a whole number. A
    // carry into a 19th digit is divided away (rounded twice again); with the decade chosen as
    // above it does not occur (a value that close below 10^(k+1) took the upper decade), but it
    // keeps the 18 digits whatever the roundings.
    if (!scaledAtUpperDecade)
        scaled = roundToWhole(scaleByPowerOfTen(x, static_cast<int16_t>(17 - k)));
    if (extendedLessOrEqual(powersOfTen.threshold, scaled)) {
        scaled = roundToWhole(extendedDivide(scaled, ten));
        ++k;
    }
    uint64_t eighteenDigits = static_cast<uint64_t>(extendedToInt64(scaled));  // whole: exact

    // 15 digits: the 16th rounds halves away from zero; the 17th and 18th are not looked at, so
    // the value is rounded twice (to 18 digits to nearest, then to 15).
    uint64_t rounded = eighteenDigits / 1000;
    if (eighteenDigits / 100 % 10 >= 5 && ++rounded == fifteenDigitLimit) {
        rounded = firstFifteenDigitNumber;
        ++k;
    }

    // n, and the p digits left after dropping trailing zeros.
    int n = k + 1;
    char digits[15];
    for (int i = 14; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + rounded % 10);
        rounded /= 10;
    }
    int p = 15;
    while (digits[p - 1] == '0')
        --p;  // digits[0] is not '0': rounded >= 10^14

    // The sign position, then the first layout that applies.
    TextWriter out{text};
    out.put(fields.negative ? '-' : ' ');
    if (p <= n && n <= 15) {  // whole number of up to 15 digits
        out.put(digits, p);
        out.zeros(n - p);
    } else if (0 < n && n < p) {  // integer part and fraction
        out.put(digits, n);
        out.put('.');
        out.put(digits + n, p - n);
    } else if (n <= 0 && p - n <= 15) {  // below 1, within 15 places
        out.put('.');
        out.zeros(-n);
        out.put(digits, p);
    } else {  // exponent form; the exponent n - 1 is never 0 here and has at most 4 digits
        out.put(digits[0]);
        if (p > 1) {
            out.put('.');
            out.put(digits + 1, p - 1);
        }
        out.put('E');
        int exponent = n - 1;
        out.put(exponent > 0 ? '+' : '-');
        if (exponent < 0) exponent = -exponent;
        char exponentDigits[4];
        int count = 0;
        do {
            exponentDigits[count++] = static_cast<char>('0' + exponent % 10);
            exponent /= 10;
        } while (exponent != 0);
        while (count > 0)
            out.put(exponentDigits[--count]);
    }
}

}  // namespace

NumberString formatNumber(Extended value) {
    ExtendedFields fields = unpackExtended(value);
    NumberString text;
    text.length = 0;

    // Whole numbers 1 to 9 (exponents 3FFFh to 4002h, integer bit set, no fraction bits), the
    // digits of the digit lines: the same two bytes the general path gives, without its
    // arithmetic.
    uint32_t unitShift = fields.exponent - 0x3FFFu;
    if (!fields.negative && unitShift < 4 && (fields.significand >> 63) != 0 &&
        (fields.significand << (unitShift + 1)) == 0) {
        uint64_t whole = fields.significand >> (63 - unitShift);
        if (whole <= 9) {
            putDigitText(text.bytes, static_cast<int>(whole));
            text.length = digitTextLength;
            leaveNoFlagRaised();
            return text;
        }
    }

    if (fields.exponent == 0 && fields.significand == 0) {  // zero of either sign
        putDigitText(text.bytes, 0);
        text.length = digitTextLength;
    } else if (fields.exponent == 0x7FFF || (fields.exponent != 0 && !(fields.significand >> 63))) {
        // Infinity, NaN, or an unnormal (integer bit clear), which the unit treats as invalid.
        raiseError(errorCode::overflow);
    } else {
        convertFinite(text, fields, value);
    }
    leaveNoFlagRaised();  // the conversion's inexact, underflow and denormal flags
    return text;
}

NumberString formatNumberItem(Extended value) {
    NumberString text = formatNumber(value);
    if (text.bytes[0] == ' ') {
        std::memmove(text.bytes, text.bytes + 1, text.length - 1);
        --text.length;
    }
    return text;
}

// ---- many digits at once ----

void putDigitTextsOf(char* out, const uint8_t* digits, int count) {
#if defined(__SSE2__)
    const __m128i zero = _mm_set1_epi8('0'), blank = _mm_set1_epi8(' ');
    for (int i = 0; i < count; i += digitTextPiece) {
        const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(digits + i));
        const __m128i characters = _mm_add_epi8(values, zero);
        char* text = out + digitTextLength * i;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(text), _mm_unpacklo_epi8(blank, characters));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(text + 16),
                         _mm_unpackhi_epi8(blank, characters));
    }
#elif defined(__ARM_NEON)
    const uint8x16_t zero = vdupq_n_u8('0');
    uint8x16x2_t pairs;
    pairs.val[0] = vdupq_n_u8(' ');
    for (int i = 0; i < count; i += digitTextPiece) {
        pairs.val[1] = vaddq_u8(vld1q_u8(digits + i), zero);
        vst2q_u8(reinterpret_cast<uint8_t*>(out + digitTextLength * i), pairs);
    }
#elif defined(__wasm_simd128__)
    const v128_t zero = wasm_i8x16_splat('0'), blank = wasm_i8x16_splat(' ');
    for (int i = 0; i < count; i += digitTextPiece) {
        const v128_t characters = wasm_i8x16_add(wasm_v128_load(digits + i), zero);
        char* text = out + digitTextLength * i;
        wasm_v128_store(text, wasm_i8x16_shuffle(blank, characters, 0, 16, 1, 17, 2, 18, 3, 19, 4,
                                                 20, 5, 21, 6, 22, 7, 23));
        wasm_v128_store(text + 16, wasm_i8x16_shuffle(blank, characters, 8, 24, 9, 25, 10, 26, 11,
                                                      27, 12, 28, 13, 29, 14, 30, 15, 31));
    }
#else
    for (int i = 0; i < count; ++i)
        putDigitText(out + digitTextLength * i, digits[i]);
#endif
}

// ---- sixteen digits of a number ----

void putSixteenDigitTextScalar(char* out, uint64_t value) {
    for (int i = 15; i >= 0; --i, value /= 10)
        putDigitText(out + digitTextLength * i, static_cast<int>(value % 10));
}

// The vector forms split the number into two halves of eight digits and each half into two
// groups of four (abcd, efgh), by multiplications. A group x then goes to all four 16-bit lanes
// of one half of a register, as 4x, and two multiplications keeping the high half give x / 1000,
// x / 100, x / 10 and x in the lanes (4x * 8389 >> 16 >> 9, 4x * 5243 >> 16 >> 5,
// 4x * 13108 >> 16 >> 3, 4x * 32768 >> 16 >> 1: exact for every x below 10^4); each lane less
// ten times the lane before it is then the digit.
#if defined(__SSE2__) || defined(__ARM_NEON)
namespace {

constexpr uint64_t tenTo8 = 100000000;

// The four groups of four digits of value (below 10^16), each times four.
struct FourGroups {
    uint16_t times4[4];
};

inline FourGroups groupsOf(uint64_t value) {
    const auto high = static_cast<uint32_t>(value / tenTo8),
               low = static_cast<uint32_t>(value % tenTo8);
    return {{static_cast<uint16_t>(high / 10000 * 4), static_cast<uint16_t>(high % 10000 * 4),
             static_cast<uint16_t>(low / 10000 * 4), static_cast<uint16_t>(low % 10000 * 4)}};
}

}  // namespace
#endif

void putSixteenDigitText(char* out, uint64_t value) {
#if defined(__SSE2__)
    const FourGroups groups = groupsOf(value);
    const __m128i divisors = _mm_setr_epi16(8389, 5243, 13108, -32768, 8389, 5243, 13108, -32768);
    const __m128i shifts = _mm_setr_epi16(128, 2048, 8192, -32768, 128, 2048, 8192, -32768);
    const __m128i tens = _mm_set1_epi16(10);
    auto digitsOf = [&](uint16_t first, uint16_t second) {
        // first in lanes 0 to 3, second in lanes 4 to 7, by two unpacks
        __m128i spread = _mm_cvtsi32_si128(static_cast<int>(first | uint32_t{second} << 16));
        spread = _mm_unpacklo_epi16(spread, spread);
        spread = _mm_unpacklo_epi32(spread, spread);
        const __m128i prefixes = _mm_mulhi_epu16(_mm_mulhi_epu16(spread, divisors), shifts);
        return _mm_sub_epi16(prefixes, _mm_slli_epi64(_mm_mullo_epi16(prefixes, tens), 16));
    };
    const __m128i digits = _mm_packus_epi16(digitsOf(groups.times4[0], groups.times4[1]),
                                            digitsOf(groups.times4[2], groups.times4[3]));
    const __m128i characters = _mm_add_epi8(digits, _mm_set1_epi8('0'));
    const __m128i blank = _mm_set1_epi8(' ');
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(blank, characters));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi8(blank, characters));
#elif defined(__ARM_NEON)
    const FourGroups groups = groupsOf(value);
    static constexpr uint16_t divisorLanes[8] = {8389, 5243, 13108, 32768,
                                                 8389, 5243, 13108, 32768};
    static constexpr uint16_t shiftLanes[8] = {128, 2048, 8192, 32768, 128, 2048, 8192, 32768};
    const uint16x8_t divisors = vld1q_u16(divisorLanes), shifts = vld1q_u16(shiftLanes);
    auto multiplyHigh = [](uint16x8_t a, uint16x8_t b) {
        return vcombine_u16(vshrn_n_u32(vmull_u16(vget_low_u16(a), vget_low_u16(b)), 16),
                            vshrn_n_u32(vmull_high_u16(a, b), 16));
    };
    auto digitsOf = [&](uint16_t first, uint16_t second) {
        const uint16x8_t spread = vcombine_u16(vdup_n_u16(first), vdup_n_u16(second));
        const uint16x8_t prefixes = multiplyHigh(multiplyHigh(spread, divisors), shifts);
        const uint16x8_t tens = vreinterpretq_u16_u64(
            vshlq_n_u64(vreinterpretq_u64_u16(vmulq_n_u16(prefixes, 10)), 16));
        return vmovn_u16(vsubq_u16(prefixes, tens));
    };
    uint8x16x2_t pairs;
    pairs.val[0] = vdupq_n_u8(' ');
    pairs.val[1] = vaddq_u8(vcombine_u8(digitsOf(groups.times4[0], groups.times4[1]),
                                        digitsOf(groups.times4[2], groups.times4[3])),
                            vdupq_n_u8('0'));
    vst2q_u8(reinterpret_cast<uint8_t*>(out), pairs);
#elif defined(__wasm__)
    // The page: eight pairs of digits from a table of their texts. The vector form above took
    // three times as long there (WebAssembly has no high half of a 16-bit product, and builds a
    // register lane by lane). Its compiler divides by a constant with a division instruction,
    // which for 64 bits is the quickest way there is, but for 32 bits a multiplication is
    // quicker: below 2^32, x * 3518437209 >> 45 is x / 10000; below 43,699, x * 5243 >> 19 is
    // x / 100.
    const uint32_t halves[2] = {static_cast<uint32_t>(value / 100000000),
                                static_cast<uint32_t>(value % 100000000)};
    for (int half = 0; half < 2; ++half) {
        const uint32_t eight = halves[half];
        const auto upper = static_cast<uint32_t>(uint64_t{eight} * 3518437209 >> 45),
                   lower = eight - 10000 * upper;
        const uint32_t upperHundreds = upper * 5243 >> 19, lowerHundreds = lower * 5243 >> 19;
        const uint32_t pairs[4] = {
            digitPairTexts.text[upperHundreds], digitPairTexts.text[upper - 100 * upperHundreds],
            digitPairTexts.text[lowerHundreds], digitPairTexts.text[lower - 100 * lowerHundreds]};
        std::memcpy(out + 16 * half, pairs, sizeof pairs);
    }
#else
    putSixteenDigitTextScalar(out, value);
#endif
}
