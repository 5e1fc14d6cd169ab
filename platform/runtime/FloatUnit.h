// FloatUnit: the program's arithmetic settings, its fault flags and their run-time errors.
//
// The program's numbers are x87 extended values (64-bit significand), computed by
// ExtendedArithmetic with every exception masked, so an operation never traps; the faults the
// program cares about (invalid operation, division by zero, overflow) are read back from the
// arithmetic's flags right after the operation that may raise them, and classified into
// run-time error codes.
#pragma once

#include <cstdint>

#include "platform/arithmetic/ExtendedArithmetic.h"
#include "platform/runtime/ErrorCodes.h"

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

// The settings in force are these with every exception masked, because faults are found from
// the flags instead of by a trap, and without bit 12, which the 387 and later ignore: on the
// unit, the control word of platform/arithmetic/X87Unit.h.

// The flags of the three faults that become run-time errors.
constexpr uint16_t invalidFlag = extendedInvalid;
constexpr uint16_t divideByZeroFlag = extendedZeroDivide;
constexpr uint16_t overflowFlag = extendedOverflow;
constexpr uint16_t faultFlags = invalidFlag | divideByZeroFlag | overflowFlag;

// Puts the arithmetic settings in force; every exception flag is clear afterwards.
void loadArithmeticSettings();

// Returns the fault bits (faultFlags) raised since they were last taken, and clears every
// exception flag when one of them is set.
inline uint16_t takeFaultFlags() {
    uint16_t raised = extendedFlagsRaised() & faultFlags;
    if (raised != 0) clearExtendedFlags();
    return raised;
}

// Clears every exception flag, the masked ones included.
inline void clearFloatFlags() {
    clearExtendedFlags();
}

// The run-time error code for a set of fault bits raised by an operation of the given kind:
// invalid decides first (integer store 6, division 11, anything else 5), then division by
// zero (11), then overflow (6). 0 when no fault bit is set.
ErrorCode classifyFault(uint16_t flags, FloatOperation operation);

// ---- The flags, for the hot paths ----

// Leaves every exception flag clear (on the unit, clearing costs about 14 ns and reading the
// flags next to nothing, so they are cleared only when one is up).
inline void leaveNoFlagRaised() {
    if (extendedFlagsRaised() != 0) clearExtendedFlags();
}
