// FloatUnit: the x87 floating-point unit as the program uses it.
//
// The program's numbers are x87 extended values (64-bit significand). The unit runs with every
// exception masked, so an operation never traps; the faults the program cares about (invalid
// operation, division by zero, overflow) are read back from the unit's status word right after
// the operation that may raise them, and classified into run-time error codes.
#pragma once

#include <cstdint>

#include "platform/ErrorCodes.h"

// What kind of instruction an operation was: it decides the code of an invalid-operation fault.
enum class FloatOperation : uint8_t {
    arithmetic,    // add, subtract, multiply, compare, or a store as a double
    division,      // divide or reverse divide
    integerStore,  // store as a 16-bit or 32-bit integer
};

// The settings the program's arithmetic is defined under, as the 8087 control word 1372 hex:
//   bit 0  IM 0  invalid operation raises an error
//   bit 1  DM 1  denormal operand masked
//   bit 2  ZM 0  division by zero raises an error
//   bit 3  OM 0  overflow raises an error
//   bit 4  UM 1  underflow masked: tiny results become subnormal or zero
//   bit 5  PM 1  inexact result masked
//   bit 6     1  (reserved, reads as 1)
//   bits 8-9 PC 11  64-bit significand for every intermediate
//   bits 10-11 RC 00  round to nearest, ties to even
//   bit 12 IC 1  affine infinity (signed infinities; the 387 and later always behave so)
constexpr uint16_t programControlWord = 0x1372;

// The word actually loaded: the same precision and rounding, every exception masked (bits 0-5
// set), because faults are found from the status word instead of by a trap.
constexpr uint16_t hostControlWord = (programControlWord | 0x003F) & 0x0F7F;  // = 0x037F

// Status word bits of the three faults that become run-time errors.
constexpr uint16_t invalidFlag = 0x0001;
constexpr uint16_t divideByZeroFlag = 0x0004;
constexpr uint16_t overflowFlag = 0x0008;
constexpr uint16_t faultFlags = invalidFlag | divideByZeroFlag | overflowFlag;

// Resets the unit and loads hostControlWord; every exception flag is clear afterwards.
void loadArithmeticSettings();

// The control word in force (for tests and the start-up check).
uint16_t currentControlWord();

// Returns the fault bits (faultFlags) raised since they were last taken, and clears every
// exception flag when one of them is set. Call it after the result of the operation has been
// stored to memory: the asm barrier orders it after stores, not after register arithmetic.
uint16_t takeFaultFlags();

// Clears every exception flag of the unit, the masked ones included.
void clearFloatFlags();

// The run-time error code for a set of fault bits raised by an operation of the given kind:
// invalid decides first (integer store 6, division 11, anything else 5), then division by
// zero (11), then overflow (6). 0 when no fault bit is set.
ErrorCode classifyFault(uint16_t flags, FloatOperation operation);

// ---- The unit's integer stores and its status word, inline for the hot paths ----

#ifdef __EMSCRIPTEN__
// The page's build until the software arithmetic: plain conversions, no flags.
inline int wholeAsInt(long double whole) {
    return static_cast<int>(__builtin_rintl(whole));
}
inline int32_t storeInteger(long double value) {
    long double whole = __builtin_rintl(value);
    return whole >= -2147483648.0L && whole <= 2147483647.0L ? static_cast<int32_t>(whole)
                                                             : INT32_MIN;
}
inline int16_t storeSmallInteger(long double value) {
    long double whole = __builtin_rintl(value);
    return whole >= -32768 && whole <= 32767 ? static_cast<int16_t>(whole) : int16_t{-32768};
}
inline void leaveNoFlagRaised() {}
#else

// A whole value of -2^31..2^31-1 (a digit) as an int. The unit's own store under round to
// nearest is exact for whole values; the C++ conversion would switch the control word to
// truncation and back around it, which costs the digit loop a quarter of its speed.
inline int wholeAsInt(long double whole) {
    int value;
    asm("fistl %0" : "=m"(value) : "t"(whole));
    return value;
}

// The unit's store as a 32-bit integer, taking the value off the unit's stack: rounds to
// nearest-even; a value that does not fit (or a NaN) raises the invalid flag and gives -2^31.
// The flag is left for the caller.
inline int32_t storeInteger(long double value) {
    int32_t result;
    asm volatile("fistpl %0" : "=m"(result) : "t"(value) : "st");
    return result;
}

// The unit's store as a 16-bit integer: rounds to nearest-even; a value that does not fit
// (or a NaN) raises the unit's invalid flag and gives -32768. The flag is left for the caller.
inline int16_t storeSmallInteger(long double value) {
    int16_t result;
    asm volatile("fistps %0" : "=m"(result) : "t"(value) : "st");
    return result;
}

// Every exception flag of the status word: invalid, denormal, zero divide, overflow, underflow
// and inexact (bits 0-5).
constexpr uint16_t exceptionFlags = 0x003F;

// Leaves every exception flag clear. Reading the status word costs next to nothing and fnclex
// about 14 ns (measured on the number text's digit fast path, a third of its time), so the
// flags are cleared only when one is up.
inline void leaveNoFlagRaised() {
    uint16_t status;
    asm volatile("fnstsw %0" : "=m"(status) : : "memory");
    if (status & exceptionFlags) clearFloatFlags();
}
#endif
