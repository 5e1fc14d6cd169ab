// ExtendedArithmetic: x87 extended values with integer operations only.
//
// Layout: the encodings and the unpacked operand; the one rounder that every operation ends
// in; the special operands (NaNs, invalid results); values in; add and subtract, multiply,
// divide; the roundings to whole numbers and integers; compare; values out.
//
// Every operation has one shape: unpack the operands, send NaNs, infinities, zeros and the
// encodings the unit refuses to their own results, normalise subnormals, compute the exact
// result (or enough of it: the kept bits, then one round bit and a sticky bit), and round once.
#include "platform/arithmetic/ExtendedArithmetic.h"

#include <cstring>
#include <utility>

uint16_t extendedFlags = 0;

void startExtendedArithmetic() {
    extendedFlags = 0;
}

namespace {

using uint128 = unsigned __int128;

// ---- Encodings ----

constexpr int32_t extendedBias = 0x3FFF;
constexpr uint16_t exponentField = 0x7FFF;  // all ones: infinities and NaNs
constexpr uint16_t signBit = 0x8000;
constexpr uint64_t integerBit = 1ull << 63;
constexpr uint64_t quietBit = 1ull << 62;  // set in a quiet NaN, clear in a signalling one

enum class Kind : uint8_t {
    zero,
    finite,  // nonzero; subnormals (and pseudo-denormals) normalised on unpacking
    infinity,
    quietNaN,
    signallingNaN,
    unsupported,  // unnormals, pseudo-NaNs, pseudo-infinities: the unit refuses them (IE)
};

// An operand taken apart. For a finite value the significand is normalised (bit 63 set) and
// the value is sig * 2^(exp - 3FFFh - 63); exp may be 0 or below for a normalised subnormal.
struct Operand {
    Kind kind;
    bool sign;
    bool denormal;  // exponent field 0 with a nonzero significand: raises DE when used
    int32_t exp;
    uint64_t sig;
};

int leadingZeros(uint64_t value) {
    return __builtin_clzll(value);  // value != 0
}

int leadingZeros128(uint128 value) {
    uint64_t high = static_cast<uint64_t>(value >> 64);
    return high != 0 ? leadingZeros(high) : 64 + leadingZeros(static_cast<uint64_t>(value));
}

Operand unpack(Extended a) {
    Operand op{Kind::finite, (a.signExponent & signBit) != 0, false, a.signExponent & exponentField,
               a.significand};
    if (op.exp == 0) {
        if (op.sig == 0) {
            op.kind = Kind::zero;
            return op;
        }
        // A subnormal, or a pseudo-denormal (integer bit set): both scale as exponent 1.
        op.denormal = true;
        int shift = leadingZeros(op.sig);
        op.sig <<= shift;
        op.exp = 1 - shift;
    } else if (!(op.sig & integerBit)) {
        op.kind = Kind::unsupported;
    } else if (op.exp == exponentField) {
        uint64_t fraction = op.sig & ~integerBit;
        op.kind = fraction == 0                ? Kind::infinity
                  : (fraction & quietBit) != 0 ? Kind::quietNaN
                                               : Kind::signallingNaN;
    }
    return op;
}

// A normal value (exponent 1 to 7FFEh, integer bit set), the operands of nearly every
// operation the program makes: they go straight to the computation.
[[gnu::always_inline]] inline bool isNormal(Extended a) {
    return static_cast<uint16_t>((a.signExponent & exponentField) - 1) < exponentField - 1 &&
           (a.significand & integerBit) != 0;
}

[[gnu::always_inline]] inline Operand normalOperand(Extended a) {
    return {Kind::finite, (a.signExponent & signBit) != 0, false, a.signExponent & exponentField,
            a.significand};
}

bool isNaNKind(Kind kind) {
    return kind == Kind::quietNaN || kind == Kind::signallingNaN;
}

Extended packExtended(bool sign, int32_t exp, uint64_t sig) {
    return {sig, static_cast<uint16_t>((sign ? signBit : 0) | exp)};
}

Extended signedZero(bool sign) {
    return packExtended(sign, 0, 0);
}

Extended signedInfinity(bool sign) {
    return packExtended(sign, exponentField, integerBit);
}

// ---- The rounder ----

// The three formats a result is rounded to: the precision in bits (the integer bit included),
// the exponent bias, and the exponent field of infinities.
struct Format {
    int precision;
    int32_t bias;
    int32_t infiniteExponent;
};
constexpr Format extendedFormat = {64, 0x3FFF, 0x7FFF};
constexpr Format doubleFormat = {53, 0x3FF, 0x7FF};
constexpr Format floatFormat = {24, 0x7F, 0xFF};

// The unit decides that a result is tiny (for UE) after rounding: tiny when the result, rounded
// to the precision as if the exponent had no lower bound, is still below the smallest normal
// value. (On the unit, a product just below the smallest normal that rounds up to it raises
// PE and no UE; the tests hold that case, and the sweep fails with the rule "before rounding".)
constexpr bool tininessAfterRounding = true;

// A rounded result: exp is the biased exponent field (0 for subnormals and zero), sig holds
// `precision` bits with the integer bit at bit precision - 1 (clear when exp is 0).
struct Rounded {
    bool sign;
    int32_t exp;
    uint64_t sig;
};

// sig >> shift, with every bit shifted out ORed into bit 0 (so that the rounding still sees
// that something was dropped).
uint128 shiftRightSticky(uint128 sig, int shift) {
    if (shift <= 0) return sig;
    if (shift >= 128) return sig != 0;
    return (sig >> shift) | ((sig << (128 - shift)) != 0);
}

bool roundsUp(RoundingMode mode, bool sign, uint128 roundBits, uint128 half, bool odd) {
    switch (mode) {
        case RoundingMode::nearestEven:
            return roundBits > half || (roundBits == half && odd);
        case RoundingMode::down:
            return sign && roundBits != 0;
        case RoundingMode::up:
            return !sign && roundBits != 0;
        case RoundingMode::towardZero:
            return false;
    }
    return false;
}

// Rounds sig * 2^(e - 127) (sig with bit 127 set, e unbiased) to the format, once, in the given
// mode, and raises OE, UE and PE as the unit does. A result beyond the format is an infinity or
// its largest finite value, as the mode says; one below its normal range is subnormal or zero.
Rounded roundToFormat(bool sign, int32_t e, uint128 sig, const Format& format, RoundingMode mode) {
    const int dropped = 128 - format.precision;  // 64, 75 or 104 bits below the kept ones
    const uint128 dropMask = (uint128(1) << dropped) - 1;
    const uint128 half = uint128(1) << (dropped - 1);
    int32_t exp = e + format.bias;

    bool tiny = false;
    if (exp < 1) {
        if (tininessAfterRounding) {
            // Rounded at full precision, the value reaches the smallest normal only from the
            // binade just below it, when its kept bits are all ones and it rounds up.
            uint128 kept = sig >> dropped;
            bool carries = exp == 0 && kept == (uint128(1) << format.precision) - 1 &&
                           roundsUp(mode, sign, sig & dropMask, half, true);
            tiny = !carries;
        } else {
            tiny = true;
        }
        sig = shiftRightSticky(sig, 1 - exp);
        exp = 0;
    }

    uint128 roundBits = sig & dropMask;
    uint128 kept = sig >> dropped;
    bool inexact = roundBits != 0;
    if (roundsUp(mode, sign, roundBits, half, (kept & 1) != 0)) ++kept;
    if (exp == 0) {
        if (kept >> (format.precision - 1)) exp = 1;  // rounded up into the normal range
    } else if (kept >> format.precision) {
        kept >>= 1;  // a carry out of all ones: the next power of two
        ++exp;
    }

    if (exp >= format.infiniteExponent) {
        extendedFlags |= extendedOverflow | extendedInexact;
        bool toInfinity = mode == RoundingMode::nearestEven ||
                          (mode == RoundingMode::up && !sign) ||
                          (mode == RoundingMode::down && sign);
        if (toInfinity)
            return {sign, format.infiniteExponent, uint64_t(1) << (format.precision - 1)};
        uint64_t largest =
            format.precision == 64 ? ~uint64_t(0) : (uint64_t(1) << format.precision) - 1;
        return {sign, format.infiniteExponent - 1, largest};
    }
    if (inexact) {
        extendedFlags |= extendedInexact;
        if (tiny) extendedFlags |= extendedUnderflow;
    }
    return {sign, exp, static_cast<uint64_t>(kept)};
}

[[gnu::noinline]] Extended roundPackExtendedAtEdges(bool sign, int32_t e, uint128 sig) {
    Rounded r = roundToFormat(sign, e, sig, extendedFormat, RoundingMode::nearestEven);
    return packExtended(r.sign, r.exp, r.sig);
}

// Rounds to extended precision, to nearest: the end of every arithmetic operation. A result
// well inside the normal range is rounded here (the general rounder gives the same); one at
// the edges of the range goes to the general rounder. (Inline, the digit step ran in 70 ns
// against 140 with every rounding through roundToFormat.)
[[gnu::always_inline]] inline Extended roundPackExtended(bool sign, int32_t e, uint128 sig) {
    int32_t exp = e + extendedBias;
    if (exp < 1 || exp >= 0x7FFE) [[unlikely]]
        return roundPackExtendedAtEdges(sign, e, sig);
    uint64_t kept = static_cast<uint64_t>(sig >> 64), roundBits = static_cast<uint64_t>(sig);
    if (roundBits != 0) {
        extendedFlags |= extendedInexact;
        if (roundBits > integerBit || (roundBits == integerBit && (kept & 1))) {
            if (++kept == 0) {  // all ones rounded up: the next power of two
                kept = integerBit;
                ++exp;
            }
        }
    }
    return packExtended(sign, exp, kept);
}

// The unbiased exponent of an unpacked finite operand, for the rounder (sig << 64 has bit 127 set).
int32_t unbiased(const Operand& op) {
    return op.exp - extendedBias;
}

// ---- Special operands ----

// A masked invalid operation: IE and the default NaN.
Extended invalidResult() {
    extendedFlags |= extendedInvalid;
    return extendedIndefinite;
}

Extended quieted(Extended a) {
    return {a.significand | quietBit, a.signExponent};
}

// The NaN result of an operation with at least one NaN operand (and no unsupported one): a
// signalling NaN raises IE and comes out quiet. Of two NaNs, a quiet one wins over a signalling
// one; else the larger significand wins, and of two equal ones the positive.
Extended propagateNaN(Extended a, const Operand& opA, Extended b, const Operand& opB) {
    if (opA.kind == Kind::signallingNaN || opB.kind == Kind::signallingNaN)
        extendedFlags |= extendedInvalid;
    if (!isNaNKind(opB.kind)) return quieted(a);
    if (!isNaNKind(opA.kind)) return quieted(b);
    if (opA.kind != opB.kind) return opA.kind == Kind::quietNaN ? a : b;
    Extended quietA = quieted(a), quietB = quieted(b);
    if (quietA.significand != quietB.significand)
        return quietA.significand > quietB.significand ? quietA : quietB;
    return quietA.signExponent < quietB.signExponent ? quietA : quietB;
}

// Sends an operation's special operands to their result. True (with *result set) when one of
// a, b is unsupported (IE, the default NaN) or a NaN (propagated): the order the unit checks.
bool nanOperands(Extended a, const Operand& opA, Extended b, const Operand& opB, Extended* result) {
    if (opA.kind == Kind::unsupported || opB.kind == Kind::unsupported) {
        *result = invalidResult();
        return true;
    }
    if (isNaNKind(opA.kind) || isNaNKind(opB.kind)) {
        *result = propagateNaN(a, opA, b, opB);
        return true;
    }
    return false;
}

void raiseDenormal(const Operand& opA, const Operand& opB) {
    if (opA.denormal || opB.denormal) extendedFlags |= extendedDenormal;
}

// ---- Add and subtract ----

// a + b of two finite nonzero operands, with b's sign already flipped for a subtraction.
[[gnu::always_inline]] inline Extended addFinite(const Operand& opA, const Operand& opB) {
    // The larger exponent first, the other aligned to it, in a 128-bit frame with
    // the significand at bits 126..63 (bit 127 free for a carry). Bits shifted out stick to
    // bit 0; a cancellation of more than one bit happens only when nothing was shifted out.
    const Operand& big = opA.exp >= opB.exp ? opA : opB;
    const Operand& small = opA.exp >= opB.exp ? opB : opA;
    uint128 sigBig = uint128(big.sig) << 63;
    uint128 sigSmall = shiftRightSticky(uint128(small.sig) << 63, big.exp - small.exp);
    bool signZ = big.sign;
    uint128 sigZ;
    if (big.sign == small.sign) {
        sigZ = sigBig + sigSmall;
    } else if (sigBig >= sigSmall) {
        sigZ = sigBig - sigSmall;
    } else {
        sigZ = sigSmall - sigBig;  // equal exponents, the second larger
        signZ = small.sign;
    }
    if (sigZ == 0) return signedZero(false);  // x - x is +0 under round to nearest
    int shift = leadingZeros128(sigZ);
    return roundPackExtended(signZ, unbiased(big) + 1 - shift, sigZ << shift);
}

// a + b of two normal values given as their fields (b's sign flipped for a subtraction), the
// operand of the larger magnitude first, so that the result has its sign and the difference of
// the significands is never negative. The common case of the digit step's subtraction, kept out
// of the operand records (measured: the step about a tenth faster).
[[gnu::always_inline]] inline Extended addNormal(uint16_t signExpA, uint64_t sigA,
                                                 uint16_t signExpB, uint64_t sigB) {
    int32_t expA = signExpA & exponentField, expB = signExpB & exponentField;
    if (expA < expB || (expA == expB && sigA < sigB)) {
        std::swap(expA, expB);
        std::swap(sigA, sigB);
        std::swap(signExpA, signExpB);
    }
    bool signZ = (signExpA & signBit) != 0;
    uint128 sigBig = uint128(sigA) << 63;
    uint128 sigSmall = shiftRightSticky(uint128(sigB) << 63, expA - expB);
    uint128 sigZ = ((signExpA ^ signExpB) & signBit) == 0 ? sigBig + sigSmall : sigBig - sigSmall;
    if (sigZ == 0) return signedZero(false);  // x - x is +0 under round to nearest
    int shift = leadingZeros128(sigZ);
    return roundPackExtended(signZ, expA - extendedBias + 1 - shift, sigZ << shift);
}

// a + b, with b's sign already flipped for a subtraction: the special operands, then addFinite.
Extended addSigned(const Operand& opA, const Operand& opB) {
    // Infinities: of opposite signs invalid, else the infinity.
    if (opA.kind == Kind::infinity || opB.kind == Kind::infinity) {
        raiseDenormal(opA, opB);
        if (opA.kind == Kind::infinity && opB.kind == Kind::infinity && opA.sign != opB.sign)
            return invalidResult();
        return signedInfinity(opA.kind == Kind::infinity ? opA.sign : opB.sign);
    }
    raiseDenormal(opA, opB);
    // Zeros: two zeros give -0 only when both are negative (round to nearest); one zero
    // gives the other operand (rounded, so that a pseudo-denormal comes out normalised).
    if (opA.kind == Kind::zero && opB.kind == Kind::zero) return signedZero(opA.sign && opB.sign);
    if (opB.kind == Kind::zero)
        return roundPackExtended(opA.sign, unbiased(opA), uint128(opA.sig) << 64);
    if (opA.kind == Kind::zero)
        return roundPackExtended(opB.sign, unbiased(opB), uint128(opB.sig) << 64);
    return addFinite(opA, opB);
}

// a * b of two finite nonzero operands.
[[gnu::always_inline]] inline Extended multiplyFinite(const Operand& opA, const Operand& opB) {
    // The exact 128-bit product, its top bit at 127 or 126.
    uint128 product = uint128(opA.sig) * opB.sig;
    int shift = product >> 127 ? 0 : 1;
    return roundPackExtended(opA.sign != opB.sign, unbiased(opA) + unbiased(opB) + 1 - shift,
                             product << shift);
}

// a / b of two finite nonzero operands.
[[gnu::always_inline]] inline Extended divideFinite(const Operand& opA, const Operand& opB) {
    bool signZ = opA.sign != opB.sign;

    // sigA / sigB lies in (1/2, 2). Scaled so that the quotient has 64 bits (bit 63 set):
    // sigA * 2^63 / sigB when sigA >= sigB, else sigA * 2^64 / sigB, one more binade down.
    int32_t e = unbiased(opA) - unbiased(opB);
    uint64_t high = opA.sig, low = 0;
    if (opA.sig >= opB.sig) {
        low = high << 63;
        high >>= 1;
    } else {
        --e;
    }
    uint64_t remainder;
    uint64_t quotient = divide128(high, low, opB.sig, &remainder);
    // Below the quotient's last bit: nothing, less than a half, exactly a half, or more (the
    // remainder against the divisor's half), in 64 bits that the rounder reads as its round
    // bit and sticky bits.
    uint64_t below = 0;
    if (remainder != 0) {
        uint64_t rest = opB.sig - remainder;  // 2 * remainder against sigB, without overflow
        below = remainder < rest ? 1 : remainder == rest ? integerBit : integerBit | 1;
    }
    return roundPackExtended(signZ, e, (uint128(quotient) << 64) | below);
}

}  // namespace

// ---- Values in ----

namespace {

// A binary format's fields to an extended value, exactly: fractionBits below the hidden bit.
Extended fromBinary(bool sign, uint32_t exp, uint64_t fraction, int fractionBits, int32_t bias,
                    uint32_t infiniteExponent) {
    if (exp == infiniteExponent) {
        uint64_t sig = integerBit | fraction << (63 - fractionBits);
        if (fraction == 0) return signedInfinity(sign);
        if (!(sig & quietBit)) {
            extendedFlags |= extendedInvalid;
            sig |= quietBit;
        }
        return packExtended(sign, exponentField, sig);
    }
    if (exp == 0) {
        if (fraction == 0) return signedZero(sign);
        extendedFlags |= extendedDenormal;
        int shift = leadingZeros(fraction);
        // fraction * 2^(1 - bias - fractionBits), normalised to bit 63.
        int32_t e = 1 - bias - fractionBits + 63 - shift;
        return packExtended(sign, e + extendedBias, fraction << shift);
    }
    return packExtended(sign, static_cast<int32_t>(exp) - bias + extendedBias,
                        integerBit | fraction << (63 - fractionBits));
}

}  // namespace

Extended extendedFromDouble(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    uint32_t exp = (bits >> 52) & 0x7FF;
    if (exp - 1 < 0x7FE) [[likely]]  // normal
        return packExtended(bits >> 63, static_cast<int32_t>(exp) - 0x3FF + extendedBias,
                            integerBit | bits << 11);
    return fromBinary(bits >> 63, (bits >> 52) & 0x7FF, bits & ((1ull << 52) - 1), 52, 0x3FF,
                      0x7FF);
}

Extended extendedFromFloat(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return fromBinary(bits >> 31, (bits >> 23) & 0xFF, bits & ((1u << 23) - 1), 23, 0x7F, 0xFF);
}

Extended extendedFromUnsigned(uint64_t value) {
    if (value == 0) return signedZero(false);
    int shift = leadingZeros(value);
    return packExtended(false, extendedBias + 63 - shift, value << shift);
}

Extended extendedFromInteger(int64_t value) {
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : value;
    Extended z = extendedFromUnsigned(magnitude);
    if (value < 0) z.signExponent |= signBit;
    return z;
}

// ---- Arithmetic ----

Extended extendedAdd(Extended a, Extended b) {
    if (isNormal(a) && isNormal(b)) [[likely]]
        return addNormal(a.signExponent, a.significand, b.signExponent, b.significand);
    Operand opA = unpack(a), opB = unpack(b);
    Extended result;
    if (nanOperands(a, opA, b, opB, &result)) return result;
    return addSigned(opA, opB);
}

Extended extendedSubtract(Extended a, Extended b) {
    if (isNormal(a) && isNormal(b)) [[likely]]
        return addNormal(a.signExponent, a.significand,
                         static_cast<uint16_t>(b.signExponent ^ signBit), b.significand);
    Operand opA = unpack(a), opB = unpack(b);
    Extended result;
    if (nanOperands(a, opA, b, opB, &result)) return result;
    opB.sign = !opB.sign;
    return addSigned(opA, opB);
}

Extended extendedMultiply(Extended a, Extended b) {
    if (isNormal(a) && isNormal(b)) [[likely]]
        return multiplyFinite(normalOperand(a), normalOperand(b));
    Operand opA = unpack(a), opB = unpack(b);
    Extended result;
    if (nanOperands(a, opA, b, opB, &result)) return result;
    bool signZ = opA.sign != opB.sign;

    // Specials: zero times infinity is invalid; otherwise an infinity or a zero decides.
    if (opA.kind == Kind::infinity || opB.kind == Kind::infinity) {
        if (opA.kind == Kind::zero || opB.kind == Kind::zero) return invalidResult();
        raiseDenormal(opA, opB);
        return signedInfinity(signZ);
    }
    raiseDenormal(opA, opB);
    if (opA.kind == Kind::zero || opB.kind == Kind::zero) return signedZero(signZ);
    return multiplyFinite(opA, opB);
}

Extended extendedDivide(Extended a, Extended b) {
    if (isNormal(a) && isNormal(b)) [[likely]]
        return divideFinite(normalOperand(a), normalOperand(b));
    Operand opA = unpack(a), opB = unpack(b);
    Extended result;
    if (nanOperands(a, opA, b, opB, &result)) return result;
    bool signZ = opA.sign != opB.sign;

    // Specials. Zero over zero and infinity over infinity are invalid; a finite nonzero value
    // over zero raises ZE alone (a subnormal dividend raises no DE then).
    if (opA.kind == Kind::infinity) {
        if (opB.kind == Kind::infinity) return invalidResult();
        raiseDenormal(opA, opB);
        return signedInfinity(signZ);
    }
    if (opB.kind == Kind::zero) {
        if (opA.kind == Kind::zero) return invalidResult();
        extendedFlags |= extendedZeroDivide;
        return signedInfinity(signZ);
    }
    raiseDenormal(opA, opB);
    if (opB.kind == Kind::infinity || opA.kind == Kind::zero) return signedZero(signZ);
    return divideFinite(opA, opB);
}

// ---- Whole numbers ----

namespace {

// |a| of a finite nonzero operand rounded to a whole number: the magnitude, or false when it
// is 2^64 or more (beyond every integer type; such values are whole already). Raises PE when
// rounded.
[[gnu::always_inline]] inline bool roundMagnitude(const Operand& op, RoundingMode mode,
                                                  uint64_t* magnitude, bool* inexact) {
    int32_t e = unbiased(op);  // op.sig * 2^(e - 63)
    if (e >= 64) return false;
    if (e >= 63) {
        *magnitude = op.sig;
        *inexact = false;
        return true;
    }
    uint64_t whole, rest, half;
    int fractionBits = 63 - e;  // 1 .. , above 64 only for values below 1/2
    if (fractionBits < 64) {
        whole = op.sig >> fractionBits;
        rest = op.sig & ((1ull << fractionBits) - 1);
        half = 1ull << (fractionBits - 1);
    } else if (fractionBits == 64) {
        whole = 0;
        rest = op.sig;
        half = integerBit;
    } else {
        whole = 0;
        rest = 1;  // below one half: any nonzero rest smaller than half
        half = integerBit;
    }
    *inexact = rest != 0;
    if (roundsUp(mode, op.sign, rest, half, (whole & 1) != 0)) ++whole;
    *magnitude = whole;
    return true;
}

}  // namespace

Extended extendedRoundToWhole(Extended a, RoundingMode mode) {
    if (isNormal(a)) [[likely]] {
        // Rounded in place: the fraction bits cleared, with a carry into the kept ones.
        int32_t e = (a.signExponent & exponentField) - extendedBias;
        if (e >= 63) return a;  // whole already
        if (e >= 0) {
            const int fractionBits = 63 - e;  // 1 to 63
            const uint64_t fractionMask = (uint64_t(1) << fractionBits) - 1;
            uint64_t rest = a.significand & fractionMask;
            if (rest == 0) return a;
            extendedFlags |= extendedInexact;
            uint64_t kept = a.significand & ~fractionMask;
            bool sign = (a.signExponent & signBit) != 0;
            if (roundsUp(mode, sign, rest, uint64_t(1) << (fractionBits - 1),
                         (kept >> fractionBits) & 1)) {
                kept += uint64_t(1) << fractionBits;
                if (kept == 0) return packExtended(sign, e + extendedBias + 1, integerBit);
            }
            return {kept, a.signExponent};
        }
    }
    Operand op = isNormal(a) ? normalOperand(a) : unpack(a);
    switch (op.kind) {
        case Kind::unsupported:
            return invalidResult();
        case Kind::signallingNaN:
            extendedFlags |= extendedInvalid;
            return quieted(a);
        case Kind::quietNaN:
        case Kind::infinity:
        case Kind::zero:
            return a;
        case Kind::finite:
            break;
    }
    if (op.denormal) extendedFlags |= extendedDenormal;
    uint64_t magnitude;
    bool inexact;
    if (!roundMagnitude(op, mode, &magnitude, &inexact)) return a;  // whole already
    if (inexact) extendedFlags |= extendedInexact;
    if (magnitude == 0) return signedZero(op.sign);
    Extended z = extendedFromUnsigned(magnitude);
    if (op.sign) z.signExponent |= signBit;
    return z;
}

namespace {

// The integer store: a rounded to a whole number that must lie in [-limit, limit - 1].
[[gnu::always_inline]] inline int64_t toInteger(Extended a, RoundingMode mode, uint64_t limit) {
    const int64_t indefinite = -static_cast<int64_t>(limit - 1) - 1;
    Operand op = isNormal(a) ? normalOperand(a) : unpack(a);
    if (op.kind == Kind::zero) return 0;
    if (op.kind != Kind::finite) {
        extendedFlags |= extendedInvalid;
        return indefinite;
    }
    uint64_t magnitude;  // a subnormal raises no DE in the integer stores
    bool inexact;
    if (!roundMagnitude(op, mode, &magnitude, &inexact) ||
        magnitude > (op.sign ? limit : limit - 1)) {
        extendedFlags |= extendedInvalid;
        return indefinite;
    }
    if (inexact) extendedFlags |= extendedInexact;
    return op.sign ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

}  // namespace

int16_t extendedToInt16(Extended a, RoundingMode mode) {
    return static_cast<int16_t>(toInteger(a, mode, 1ull << 15));
}

int32_t extendedToInt32(Extended a, RoundingMode mode) {
    return static_cast<int32_t>(toInteger(a, mode, 1ull << 31));
}

int64_t extendedToInt64(Extended a, RoundingMode mode) {
    return toInteger(a, mode, 1ull << 63);
}

// ---- Comparisons and classes ----

ExtendedOrder extendedCompare(Extended a, Extended b, bool signalling) {
    Operand opA = unpack(a), opB = unpack(b);
    if (opA.kind == Kind::unsupported || opB.kind == Kind::unsupported ||
        opA.kind == Kind::signallingNaN || opB.kind == Kind::signallingNaN) {
        extendedFlags |= extendedInvalid;
        return ExtendedOrder::unordered;
    }
    if (isNaNKind(opA.kind) || isNaNKind(opB.kind)) {
        if (signalling) extendedFlags |= extendedInvalid;
        return ExtendedOrder::unordered;
    }
    raiseDenormal(opA, opB);
    bool zeroA = opA.kind == Kind::zero, zeroB = opB.kind == Kind::zero;
    if (zeroA && zeroB) return ExtendedOrder::equal;
    // Magnitudes in order: zero, finite by (exp, sig), infinity.
    auto rank = [](const Operand& op) {
        return op.kind == Kind::zero ? 0 : op.kind == Kind::finite ? 1 : 2;
    };
    bool signA = opA.sign && !zeroA, signB = opB.sign && !zeroB;
    if (signA != signB) return signA ? ExtendedOrder::less : ExtendedOrder::greater;
    int order = 0;  // of the magnitudes
    if (rank(opA) != rank(opB)) {
        order = rank(opA) < rank(opB) ? -1 : 1;
    } else if (rank(opA) == 1) {
        if (opA.exp != opB.exp)
            order = opA.exp < opB.exp ? -1 : 1;
        else if (opA.sig != opB.sig)
            order = opA.sig < opB.sig ? -1 : 1;
    }
    if (signA) order = -order;
    return order < 0   ? ExtendedOrder::less
           : order > 0 ? ExtendedOrder::greater
                       : ExtendedOrder::equal;
}

bool extendedIsNaN(Extended a) {
    return isNaNKind(unpack(a).kind);
}

bool extendedIsInfinite(Extended a) {
    return unpack(a).kind == Kind::infinity;
}

bool extendedIsFinite(Extended a) {
    Kind kind = unpack(a).kind;
    return kind == Kind::zero || kind == Kind::finite;
}

// ---- Values out ----

namespace {

// The store to a binary format: its fields (precision - 1 fraction bits) as one word.
uint64_t toBinary(Extended a, const Format& format) {
    const int fractionBits = format.precision - 1;
    const uint64_t fractionMask = (1ull << fractionBits) - 1;
    auto pack = [&](bool sign, uint64_t exp, uint64_t fraction) {
        return (uint64_t(sign) << (fractionBits + (format.precision == 53 ? 11 : 8))) |
               exp << fractionBits | (fraction & fractionMask);
    };
    Operand op = unpack(a);
    switch (op.kind) {
        case Kind::zero:
            return pack(op.sign, 0, 0);
        case Kind::infinity:
            return pack(op.sign, format.infiniteExponent, 0);
        case Kind::unsupported:
            extendedFlags |= extendedInvalid;
            return pack(true, format.infiniteExponent, 1ull << (fractionBits - 1));
        case Kind::signallingNaN:
            extendedFlags |= extendedInvalid;
            [[fallthrough]];
        case Kind::quietNaN:
            return pack(op.sign, format.infiniteExponent,
                        (op.sig | quietBit) >> (64 - format.precision));
        case Kind::finite:
            break;
    }
    // A subnormal source raises no DE here: the stores check their operand only for NaNs.
    Rounded r = roundToFormat(op.sign, unbiased(op), uint128(op.sig) << 64, format,
                              RoundingMode::nearestEven);
    return pack(r.sign, static_cast<uint64_t>(r.exp), r.sig);
}

}  // namespace

double extendedToDouble(Extended a) {
    uint64_t bits;
    int32_t e = (a.signExponent & exponentField) - extendedBias;
    if (isNormal(a) && e >= -1022 && e <= 1022) [[likely]] {
        // A normal double that a carry cannot take past the range: round at bit 11 here.
        uint64_t kept = a.significand >> 11, roundBits = a.significand & 0x7FF;
        if (roundBits != 0) {
            extendedFlags |= extendedInexact;
            if (roundBits > 0x400 || (roundBits == 0x400 && (kept & 1))) {
                if (++kept >> 53) {
                    kept >>= 1;
                    ++e;
                }
            }
        }
        bits = uint64_t(a.signExponent >> 15) << 63 | uint64_t(e + 0x3FF) << 52 |
               (kept & ((1ull << 52) - 1));
    } else {
        bits = toBinary(a, doubleFormat);
    }
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

float extendedToFloat(Extended a) {
    uint32_t bits = static_cast<uint32_t>(toBinary(a, floatFormat));
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
