// ExtendedArithmetic: the x87 80-bit extended format, computed with integers only.
//
// The program's numbers are extended values: a sign, a 15-bit exponent biased by 3FFFh and a
// 64-bit significand whose top bit is the explicit integer bit. These operations give, bit for
// bit, the results the x87 unit gives under the program's settings (64-bit precision, round to
// nearest with ties to even, every exception masked), subnormals, infinities and NaNs included,
// and raise in extendedFlags the exception flags the unit's status word would show. Nothing
// here uses the host's floating-point unit, so the values are the same on every CPU.
//
// Built with LONGDIV_ARITHMETIC_X87, the same operations run on the x87 unit itself instead
// (ExtendedArithmeticX87.cpp), for whole runs that check one against the other.
//
// In order of use: the start (settings and flags), values in (from doubles, floats, integers),
// the arithmetic, the roundings to whole numbers, comparisons, classes, values out (to doubles,
// floats, integers), the flags the operations raised, and the 128-bit division they share with
// the integer long division of the exact digits.
#pragma once

#include <cstdint>

// An extended value as the unit stores it in memory (the 10 bytes of a `long double` on x86).
struct Extended {
    uint64_t significand;  // bit 63 is the integer bit: set for normal values, clear for subnormals
    uint16_t signExponent;  // bit 15 the sign, bits 0-14 the exponent biased by 3FFFh

    // The same bits (not the same number: -0 and +0 differ, and a NaN equals itself).
    bool operator==(const Extended&) const = default;
};

// The unit's exception flags, at their places in its status word.
constexpr uint16_t extendedInvalid = 0x0001;     // IE: invalid operation
constexpr uint16_t extendedDenormal = 0x0002;    // DE: an operand was subnormal
constexpr uint16_t extendedZeroDivide = 0x0004;  // ZE: a finite nonzero value divided by zero
constexpr uint16_t extendedOverflow = 0x0008;    // OE: the rounded result beyond the format
constexpr uint16_t extendedUnderflow = 0x0010;   // UE: a tiny result that is also inexact
constexpr uint16_t extendedInexact = 0x0020;     // PE: the result was rounded

// The roundings the rounding-control field can select. Arithmetic always rounds to nearest; the
// roundings to whole numbers and the integer conversions take the one asked for.
enum class RoundingMode : uint8_t { nearestEven, down, up, towardZero };

// Every exception flag.
constexpr uint16_t extendedAllFlags = 0x003F;

// The unit's default NaN, "real indefinite": the result of every masked invalid operation
// whose operands hold no NaN to pass on.
constexpr Extended extendedIndefinite = {0xC000000000000000, 0xFFFF};

// ---- The start ----

// The program's settings in force and every flag clear (on the unit: its reset and control
// word; in software there is nothing else to set).
void startExtendedArithmetic();

// ---- Values in ----

// A double, exactly (a load from memory). A subnormal raises DE; a signalling NaN raises IE and
// comes in quiet.
Extended extendedFromDouble(double value);

// A float, exactly; the same flags as a double.
Extended extendedFromFloat(float value);

// A 16-, 32- or 64-bit signed integer, exactly, with no flag.
Extended extendedFromInteger(int64_t value);

// An unsigned 64-bit integer, exactly, with no flag.
Extended extendedFromUnsigned(uint64_t value);

// ---- Arithmetic, each rounded once to 64 bits, to nearest ----

// a + b.
Extended extendedAdd(Extended a, Extended b);

// a - b.
Extended extendedSubtract(Extended a, Extended b);

// a * b.
Extended extendedMultiply(Extended a, Extended b);

// a / b. A finite nonzero a over zero is an infinity with ZE.
Extended extendedDivide(Extended a, Extended b);

// -a and |a|: only the sign changes, whatever a holds, with no flag.
Extended extendedNegate(Extended a);
Extended extendedAbs(Extended a);

// ---- Whole numbers ----

// a rounded to a whole number in the given mode, kept as an extended value (the unit's round
// instruction under that rounding control): PE when a was not whole; a zero keeps a's sign.
Extended extendedRoundToWhole(Extended a, RoundingMode mode);

// a rounded toward minus infinity.
inline Extended extendedFloor(Extended a) {
    return extendedRoundToWhole(a, RoundingMode::down);
}

// ---- Comparisons ----

enum class ExtendedOrder : uint8_t { less, equal, greater, unordered };

// How a stands to b; -0 equals +0. A NaN operand gives unordered: a signalling NaN (or an
// encoding the unit refuses) raises IE, a quiet one too when `signalling` is set (the ordered
// compare, which C++ uses for <, <=, > and >=; == and != use the quiet one).
ExtendedOrder extendedCompare(Extended a, Extended b, bool signalling);

// The C++ comparisons on extended values, with the flags of the compare each one uses.
inline bool extendedEqual(Extended a, Extended b) {
    return extendedCompare(a, b, false) == ExtendedOrder::equal;
}
inline bool extendedLess(Extended a, Extended b) {
    return extendedCompare(a, b, true) == ExtendedOrder::less;
}
inline bool extendedLessOrEqual(Extended a, Extended b) {
    ExtendedOrder order = extendedCompare(a, b, true);
    return order == ExtendedOrder::less || order == ExtendedOrder::equal;
}

// ---- Classes ----

// A NaN (quiet or signalling); an infinity; neither NaN nor infinite nor an unsupported
// encoding; zero of either sign.
bool extendedIsNaN(Extended a);
bool extendedIsInfinite(Extended a);
bool extendedIsFinite(Extended a);
inline bool extendedIsZero(Extended a) {
    return (a.signExponent & 0x7FFF) == 0 && a.significand == 0;
}
inline bool extendedIsNegative(Extended a) {
    return (a.signExponent & 0x8000) != 0;
}

// ---- Values out ----

// a rounded to double, to nearest (the store to memory): OE beyond the double range (an
// infinity), UE and a subnormal or zero below it, PE when rounded; a NaN keeps its top 52
// fraction bits, quieted, and an encoding the unit refuses stores the default NaN with IE.
double extendedToDouble(Extended a);

// a rounded to float, the same way.
float extendedToFloat(Extended a);

// a rounded to an integer in the given mode (the unit's integer store): PE when rounded; a NaN,
// an infinity or a value that does not fit raises IE and gives the integer indefinite, the
// most negative value of the type.
int16_t extendedToInt16(Extended a, RoundingMode mode = RoundingMode::nearestEven);
int32_t extendedToInt32(Extended a, RoundingMode mode = RoundingMode::nearestEven);
int64_t extendedToInt64(Extended a, RoundingMode mode = RoundingMode::nearestEven);

// ---- The flags ----
//
// Every operation ORs in the flags it raises and never clears any, as the unit's status word
// collects them.

#if defined(LONGDIV_ARITHMETIC_X87)
uint16_t extendedFlagsRaised();  // the unit's status word, bits 0-5
void clearExtendedFlags();
#else
extern uint16_t extendedFlags;
// The flags raised since they were last cleared.
inline uint16_t extendedFlagsRaised() {
    return extendedFlags;
}
// Clears every flag.
inline void clearExtendedFlags() {
    extendedFlags = 0;
}
#endif

// ---- The wide division ----

// high:low divided by divisor, for high < divisor so that the quotient fits in 64 bits; the
// remainder in *remainder. One instruction on x86-64, where the compiler would call a library
// routine that does not know the quotient fits.
inline uint64_t divide128(uint64_t high, uint64_t low, uint64_t divisor, uint64_t* remainder) {
#if defined(__x86_64__)
    uint64_t quotient;
    asm("divq %4" : "=a"(quotient), "=d"(*remainder) : "a"(low), "d"(high), "rm"(divisor));
    return quotient;
#else
#if defined(__wasm__)
    // A divisor of 32 bits: two divisions of 64 by 32 bits, each one WebAssembly instruction,
    // where the 128-bit division is a library routine of some hundred steps.
    if (divisor <= 0xFFFFFFFF) {
        const uint64_t upper = (high << 32) | (low >> 32);  // high < divisor < 2^32
        const uint64_t upperQuotient = upper / divisor;
        const uint64_t lower = ((upper % divisor) << 32) | (low & 0xFFFFFFFF);
        *remainder = lower % divisor;
        return (upperQuotient << 32) | (lower / divisor);
    }
#endif
    unsigned __int128 dividend = (static_cast<unsigned __int128>(high) << 64) | low;
    *remainder = static_cast<uint64_t>(dividend % divisor);
    return static_cast<uint64_t>(dividend / divisor);
#endif
}
