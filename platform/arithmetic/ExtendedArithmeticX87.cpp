// ExtendedArithmeticX87: the extended operations on the x87 unit itself, for the build that
// checks whole runs of the software arithmetic against the hardware (LONGDIV_ARITHMETIC=x87).
//
// Each operation is the unit's one instruction (X87Unit.h), so the unit's status word collects
// exactly the flags of the operations, as the software's does.
#include "platform/arithmetic/ExtendedArithmetic.h"
#include "platform/arithmetic/X87Unit.h"

void startExtendedArithmetic() {
    x87::start();
}

uint16_t extendedFlagsRaised() {
    return x87::statusWord() & extendedAllFlags;
}

void clearExtendedFlags() {
    x87::clearFlags();
}

Extended extendedFromDouble(double value) {
    return x87::fromDouble(value);
}

Extended extendedFromFloat(float value) {
    return x87::fromFloat(value);
}

Extended extendedFromInteger(int64_t value) {
    return x87::fromInteger(value);
}

Extended extendedFromUnsigned(uint64_t value) {
    // Exact: a whole number below 2^64 has at most 64 significant bits.
    return x87::fromUnit(static_cast<long double>(value));
}

Extended extendedAdd(Extended a, Extended b) {
    return x87::add(a, b);
}

Extended extendedSubtract(Extended a, Extended b) {
    return x87::subtract(a, b);
}

Extended extendedMultiply(Extended a, Extended b) {
    return x87::multiply(a, b);
}

Extended extendedDivide(Extended a, Extended b) {
    return x87::divide(a, b);
}

Extended extendedRoundToWhole(Extended a, RoundingMode mode) {
    return x87::roundToWhole(a, mode);
}

ExtendedOrder extendedCompare(Extended a, Extended b, bool signalling) {
    return x87::compare(a, b, signalling);
}

bool extendedIsNaN(Extended a) {
    return (a.signExponent & 0x7FFF) == 0x7FFF && (a.significand >> 63) != 0 &&
           (a.significand << 1) != 0;
}

bool extendedIsInfinite(Extended a) {
    return (a.signExponent & 0x7FFF) == 0x7FFF && a.significand == 0x8000000000000000;
}

bool extendedIsFinite(Extended a) {
    uint16_t exp = a.signExponent & 0x7FFF;
    return exp != 0x7FFF && (exp == 0 || (a.significand >> 63) != 0);
}

double extendedToDouble(Extended a) {
    return x87::toDouble(a);
}

float extendedToFloat(Extended a) {
    return x87::toFloat(a);
}

int16_t extendedToInt16(Extended a, RoundingMode mode) {
    return x87::toInt16(a, mode);
}

int32_t extendedToInt32(Extended a, RoundingMode mode) {
    return x87::toInt32(a, mode);
}

int64_t extendedToInt64(Extended a, RoundingMode mode) {
    return x87::toInt64(a, mode);
}
