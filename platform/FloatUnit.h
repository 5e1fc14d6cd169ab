// FloatUnit: the x87 floating-point unit as the program uses it.
//
// The program's numbers are x87 extended values (64-bit significand). The unit runs with every
// exception masked, so an operation never traps; the faults the program cares about (invalid
// operation, division by zero, overflow) are read back from the unit's status word right after
// the operation that may raise them, and classified into run-time error codes.
#pragma once

#include <cstdint>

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
uint8_t classifyFault(uint16_t flags, FloatOperation operation);
