// X87Unit: the x87 unit itself, its control words, its instructions, and the program's extended
// record as the unit's own 80-bit value (a `long double` on x86) and back. Shared by the build
// that runs the extended operations on the unit (ExtendedArithmeticX87.cpp) and by the tests that
// hold the software arithmetic to it, so that each instruction and each word is written once.
// x86-64 only.
//
// Each instruction loads its operands as 80-bit values (a load that raises nothing), runs one
// instruction and stores the result as an 80-bit value (which raises nothing either), so that
// the status word collects exactly the flags of that one instruction.
//
// In order of use: the control words, the unit's start, the record in and out of the unit, the
// instructions (values in, arithmetic, rounding, compare, values out), the status word.
#pragma once

#if !defined(__x86_64__)
#error "the x87 unit is there on x86-64 only"
#endif

#include <cstdint>
#include <cstring>

#include "platform/arithmetic/ExtendedArithmetic.h"

static_assert(sizeof(long double) >= 10, "the unit's 80-bit format in memory");

namespace x87 {

// ---- The control words ----
//
// The program's settings with every exception masked, faults being read from the flags:
//   bits 0-5    IM DM ZM OM UM PM  1  all six exceptions masked
//   bit 6                          1  reserved, reads as 1
//   bits 8-9    PC                11  64-bit significand for every result
//   bits 10-11  RC  00 nearest even, 01 down, 10 up, 11 toward zero (RoundingMode's order)
// which is 037Fh when rounding to nearest.
constexpr uint16_t allExceptionsMasked = 0x003F;
constexpr uint16_t reservedBit = 0x0040;
constexpr uint16_t precision64 = 0x0300;
constexpr int roundingShift = 10;

// The control word for arithmetic rounded in the given mode.
constexpr uint16_t controlWordFor(RoundingMode mode) {
    return static_cast<uint16_t>(allExceptionsMasked | reservedBit | precision64 |
                                 static_cast<int>(mode) << roundingShift);
}
static_assert(static_cast<int>(RoundingMode::down) == 1 &&
                  static_cast<int>(RoundingMode::up) == 2 &&
                  static_cast<int>(RoundingMode::towardZero) == 3,
              "RoundingMode follows the rounding-control field's codes");

// Puts a control word in force.
inline void loadControlWord(uint16_t word) {
    asm volatile("fldcw %0" : : "m"(word) : "memory");
}

// ---- The start ----

// The unit reset (empty stack, every flag clear) and the program's settings in force.
inline void start() {
    const uint16_t word = controlWordFor(RoundingMode::nearestEven);
    asm volatile("fninit\n\tfldcw %0" : : "m"(word) : "memory");
}

// ---- The record in and out of the unit ----

// The program's record as the unit's value: the same 10 bytes.
inline long double toUnit(Extended a) {
    long double value = 0;
    std::memcpy(&value, &a.significand, 8);
    std::memcpy(reinterpret_cast<char*>(&value) + 8, &a.signExponent, 2);
    return value;
}

// The unit's value as the program's record, bit for bit.
inline Extended fromUnit(long double value) {
    Extended a;
    std::memcpy(&a.significand, &value, 8);
    std::memcpy(&a.signExponent, reinterpret_cast<const char*>(&value) + 8, 2);
    return a;
}

// ---- Values in ----

inline Extended fromDouble(double value) {
    long double r;
    asm volatile("fldl %1\n\tfstpt %0" : "=m"(r) : "m"(value) : "memory");
    return fromUnit(r);
}

inline Extended fromFloat(float value) {
    long double r;
    asm volatile("flds %1\n\tfstpt %0" : "=m"(r) : "m"(value) : "memory");
    return fromUnit(r);
}

inline Extended fromInteger(int64_t value) {
    long double r;
    asm volatile("fildll %1\n\tfstpt %0" : "=m"(r) : "m"(value) : "memory");
    return fromUnit(r);
}

// ---- Arithmetic ----
//
// st(0) = a, st(1) = b, then the instruction, the result stored and b popped: "fsub %st(1),
// %st" is st(0) - st(1), a - b.

inline Extended add(Extended a, Extended b) {
    long double la = toUnit(a), lb = toUnit(b), r;
    asm volatile("fldt %2\n\tfldt %1\n\tfadd %%st(1), %%st\n\tfstpt %0\n\tfstp %%st(0)"
                 : "=m"(r)
                 : "m"(la), "m"(lb)
                 : "memory");
    return fromUnit(r);
}

inline Extended subtract(Extended a, Extended b) {
    long double la = toUnit(a), lb = toUnit(b), r;
    asm volatile("fldt %2\n\tfldt %1\n\tfsub %%st(1), %%st\n\tfstpt %0\n\tfstp %%st(0)"
                 : "=m"(r)
                 : "m"(la), "m"(lb)
                 : "memory");
    return fromUnit(r);
}

inline Extended multiply(Extended a, Extended b) {
    long double la = toUnit(a), lb = toUnit(b), r;
    asm volatile("fldt %2\n\tfldt %1\n\tfmul %%st(1), %%st\n\tfstpt %0\n\tfstp %%st(0)"
                 : "=m"(r)
                 : "m"(la), "m"(lb)
                 : "memory");
    return fromUnit(r);
}

inline Extended divide(Extended a, Extended b) {
    long double la = toUnit(a), lb = toUnit(b), r;
    asm volatile("fldt %2\n\tfldt %1\n\tfdiv %%st(1), %%st\n\tfstpt %0\n\tfstp %%st(0)"
                 : "=m"(r)
                 : "m"(la), "m"(lb)
                 : "memory");
    return fromUnit(r);
}

// ---- Whole numbers ----

// The round instruction under the mode's rounding control; the settings are back afterwards.
inline Extended roundToWhole(Extended a, RoundingMode mode) {
    long double la = toUnit(a), r;
    loadControlWord(controlWordFor(mode));
    asm volatile("fldt %1\n\tfrndint\n\tfstpt %0" : "=m"(r) : "m"(la) : "memory");
    loadControlWord(controlWordFor(RoundingMode::nearestEven));
    return fromUnit(r);
}

// ---- Compare ----

// How a stands to b, from the condition codes C3 C2 C0 of the compare: the ordered one (fcompp,
// IE for any NaN) when signalling, else the unordered one (fucompp, IE for a signalling NaN).
inline ExtendedOrder compare(Extended a, Extended b, bool signalling) {
    long double la = toUnit(a), lb = toUnit(b);
    uint16_t status;
    if (signalling) {
        asm volatile("fldt %2\n\tfldt %1\n\tfcompp\n\tfnstsw %0"
                     : "=m"(status)
                     : "m"(la), "m"(lb)
                     : "memory");
    } else {
        asm volatile("fldt %2\n\tfldt %1\n\tfucompp\n\tfnstsw %0"
                     : "=m"(status)
                     : "m"(la), "m"(lb)
                     : "memory");
    }
    constexpr uint16_t c0 = 0x0100, c2 = 0x0400, c3 = 0x4000;
    switch (status & (c3 | c2 | c0)) {
        case 0:
            return ExtendedOrder::greater;
        case c0:
            return ExtendedOrder::less;
        case c3:
            return ExtendedOrder::equal;
        default:
            return ExtendedOrder::unordered;
    }
}

// ---- Values out ----

inline double toDouble(Extended a) {
    long double la = toUnit(a);
    double r;
    asm volatile("fldt %1\n\tfstpl %0" : "=m"(r) : "m"(la) : "memory");
    return r;
}

inline float toFloat(Extended a) {
    long double la = toUnit(a);
    float r;
    asm volatile("fldt %1\n\tfstps %0" : "=m"(r) : "m"(la) : "memory");
    return r;
}

// The integer stores under the mode's rounding control; the settings are back afterwards.
inline int16_t toInt16(Extended a, RoundingMode mode) {
    long double la = toUnit(a);
    int16_t r;
    loadControlWord(controlWordFor(mode));
    asm volatile("fldt %1\n\tfistps %0" : "=m"(r) : "m"(la) : "memory");
    loadControlWord(controlWordFor(RoundingMode::nearestEven));
    return r;
}

inline int32_t toInt32(Extended a, RoundingMode mode) {
    long double la = toUnit(a);
    int32_t r;
    loadControlWord(controlWordFor(mode));
    asm volatile("fldt %1\n\tfistpl %0" : "=m"(r) : "m"(la) : "memory");
    loadControlWord(controlWordFor(RoundingMode::nearestEven));
    return r;
}

inline int64_t toInt64(Extended a, RoundingMode mode) {
    long double la = toUnit(a);
    int64_t r;
    loadControlWord(controlWordFor(mode));
    asm volatile("fldt %1\n\tfistpll %0" : "=m"(r) : "m"(la) : "memory");
    loadControlWord(controlWordFor(RoundingMode::nearestEven));
    return r;
}

// ---- The status word ----

// The status word as it stands: the exception flags in bits 0-5 (extendedInvalid ...).
inline uint16_t statusWord() {
    uint16_t word = 0;
    asm volatile("fnstsw %0" : "=m"(word) : : "memory");
    return word;
}

// Clears every exception flag.
inline void clearFlags() {
    asm volatile("fnclex" : : : "memory");
}

}  // namespace x87
