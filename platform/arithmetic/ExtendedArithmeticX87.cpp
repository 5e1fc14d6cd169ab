// ExtendedArithmeticX87: the extended operations on the x87 unit itself, for the build that
// checks whole runs of the software arithmetic against the hardware (LONGDIV_ARITHMETIC=x87).
//
// Each operation loads its operands as 80-bit values (a load that raises nothing), runs one
// instruction and stores the result as an 80-bit value (which raises nothing either), so the
// unit's status word collects exactly the flags of the operations, as the software's does.
#include <cstring>

#include "platform/arithmetic/ExtendedArithmetic.h"

static_assert(sizeof(long double) >= 10, "the unit's 80-bit format in memory");

namespace {

long double load(Extended a) {
    long double value = 0;
    std::memcpy(&value, &a, 10);
    return value;
}

Extended store(long double value) {
    Extended a;
    std::memcpy(&a.significand, &value, 8);
    std::memcpy(&a.signExponent, reinterpret_cast<const char*>(&value) + 8, 2);
    return a;
}

// Every exception masked, 64-bit precision, and the rounding field of the mode.
uint16_t controlWordFor(RoundingMode mode) {
    static const uint16_t roundingField[] = {0x0000, 0x0400, 0x0800, 0x0C00};
    return 0x037F | roundingField[static_cast<int>(mode)];
}

void loadControlWord(uint16_t word) {
    asm volatile("fldcw %0" : : "m"(word) : "memory");
}

// st(0) = a, st(1) = b, then the instruction, the result stored and b popped.
#define UNIT_BINARY(name, instruction)                                                   \
    Extended name(Extended a, Extended b) {                                              \
        long double la = load(a), lb = load(b), r;                                       \
        asm volatile("fldt %2\n\tfldt %1\n\t" instruction "\n\tfstpt %0\n\tfstp %%st(0)" \
                     : "=m"(r)                                                           \
                     : "m"(la), "m"(lb)                                                  \
                     : "memory");                                                        \
        return store(r);                                                                 \
    }

}  // namespace

void startExtendedArithmetic() {
    uint16_t word = controlWordFor(RoundingMode::nearestEven);
    asm volatile("fninit\n\tfldcw %0" : : "m"(word) : "memory");
}

uint16_t extendedFlagsRaised() {
    uint16_t status = 0;
    asm volatile("fnstsw %0" : "=m"(status) : : "memory");
    return status & extendedAllFlags;
}

void clearExtendedFlags() {
    asm volatile("fnclex" : : : "memory");
}

Extended extendedFromDouble(double value) {
    long double r;
    asm volatile("fldl %1\n\tfstpt %0" : "=m"(r) : "m"(value) : "memory");
    return store(r);
}

Extended extendedFromFloat(float value) {
    long double r;
    asm volatile("flds %1\n\tfstpt %0" : "=m"(r) : "m"(value) : "memory");
    return store(r);
}

Extended extendedFromInteger(int64_t value) {
    long double r;
    asm volatile("fildll %1\n\tfstpt %0" : "=m"(r) : "m"(value) : "memory");
    return store(r);
}

Extended extendedFromUnsigned(uint64_t value) {
    // Exact: a whole number below 2^64 has at most 64 significant bits.
    long double r = static_cast<long double>(value);
    return store(r);
}

// "fsub %st(1), %st" is st(0) - st(1): a - b.
UNIT_BINARY(extendedAdd, "fadd %%st(1), %%st")
UNIT_BINARY(extendedSubtract, "fsub %%st(1), %%st")
UNIT_BINARY(extendedMultiply, "fmul %%st(1), %%st")
UNIT_BINARY(extendedDivide, "fdiv %%st(1), %%st")

Extended extendedNegate(Extended a) {
    return {a.significand, static_cast<uint16_t>(a.signExponent ^ 0x8000)};
}

Extended extendedAbs(Extended a) {
    return {a.significand, static_cast<uint16_t>(a.signExponent & 0x7FFF)};
}

Extended extendedRoundToWhole(Extended a, RoundingMode mode) {
    long double la = load(a), r;
    loadControlWord(controlWordFor(mode));
    asm volatile("fldt %1\n\tfrndint\n\tfstpt %0" : "=m"(r) : "m"(la) : "memory");
    loadControlWord(controlWordFor(RoundingMode::nearestEven));
    return store(r);
}

ExtendedOrder extendedCompare(Extended a, Extended b, bool signalling) {
    long double la = load(a), lb = load(b);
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
    switch (status & 0x4500) {  // C3 C2 C0
        case 0x0000:
            return ExtendedOrder::greater;
        case 0x0100:
            return ExtendedOrder::less;
        case 0x4000:
            return ExtendedOrder::equal;
        default:
            return ExtendedOrder::unordered;
    }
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
    long double la = load(a);
    double r;
    asm volatile("fldt %1\n\tfstpl %0" : "=m"(r) : "m"(la) : "memory");
    return r;
}

float extendedToFloat(Extended a) {
    long double la = load(a);
    float r;
    asm volatile("fldt %1\n\tfstps %0" : "=m"(r) : "m"(la) : "memory");
    return r;
}

int16_t extendedToInt16(Extended a, RoundingMode mode) {
    long double la = load(a);
    int16_t r;
    loadControlWord(controlWordFor(mode));
    asm volatile("fldt %1\n\tfistps %0" : "=m"(r) : "m"(la) : "memory");
    loadControlWord(controlWordFor(RoundingMode::nearestEven));
    return r;
}

int32_t extendedToInt32(Extended a, RoundingMode mode) {
    long double la = load(a);
    int32_t r;
    loadControlWord(controlWordFor(mode));
    asm volatile("fldt %1\n\tfistpl %0" : "=m"(r) : "m"(la) : "memory");
    loadControlWord(controlWordFor(RoundingMode::nearestEven));
    return r;
}

int64_t extendedToInt64(Extended a, RoundingMode mode) {
    long double la = load(a);
    int64_t r;
    loadControlWord(controlWordFor(mode));
    asm volatile("fldt %1\n\tfistpll %0" : "=m"(r) : "m"(la) : "memory");
    loadControlWord(controlWordFor(RoundingMode::nearestEven));
    return r;
}
