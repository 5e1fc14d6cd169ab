// The software extended arithmetic against the x87 unit itself: every operation on operands
// from edge-heavy generators, results and flags bit for bit, and a fixed table of hand-picked
// cases with the unit's answers written in (so it also runs where there is no unit).
//
// The sweep's size per operation is LONGDIV_ARITHMETIC_CASES (default 200,000; 100,000 in the
// sanitizer build). A mismatch prints the operands, both results and both flag sets in hex.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "platform/arithmetic/ExtendedArithmetic.h"
#include "tests/ExtendedBits.h"

namespace {

// ---- Values as text ----

using extendedbits::hexOf;

// What an operation gave: the result's bits (an extended value, a double's or float's bits,
// an integer, an order) and the six exception flags.
struct Outcome {
    uint64_t low;
    uint16_t high;
    uint16_t flags;
    bool operator==(const Outcome&) const = default;
};

std::string hexOf(const Outcome& o) {
    char text[48];
    std::snprintf(text, sizeof text, "%04X:%016llX flags %02X", o.high,
                  static_cast<unsigned long long>(o.low), o.flags);
    return text;
}

Outcome outcomeOf(Extended a) {
    return {a.significand, a.signExponent, 0};
}

uint64_t bitsOf(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

double doubleFromBits(uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

float floatFromBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The operands of one case: two extended values, the raw bits of a double or float to load,
// and the rounding mode of the roundings to whole numbers and integers.
struct Operands {
    Extended a, b;
    uint64_t raw;
    RoundingMode mode;
};

std::string describe(const Operands& in) {
    char text[96];
    std::snprintf(text, sizeof text, "a %s  b %s  raw %016llX  mode %d", hexOf(in.a).c_str(),
                  hexOf(in.b).c_str(), static_cast<unsigned long long>(in.raw),
                  static_cast<int>(in.mode));
    return text;
}

// ---- The software side ----

// Runs one operation with the flags cleared and returns its result and the flags raised.
template <typename Run>
Outcome software(Run run) {
    clearExtendedFlags();
    Outcome o = run();
    o.flags = extendedFlagsRaised();
    return o;
}

Outcome orderOutcome(ExtendedOrder order) {
    return {static_cast<uint64_t>(order), 0, 0};
}

Outcome softAdd(const Operands& in) {
    return software([&] { return outcomeOf(extendedAdd(in.a, in.b)); });
}
Outcome softSubtract(const Operands& in) {
    return software([&] { return outcomeOf(extendedSubtract(in.a, in.b)); });
}
Outcome softMultiply(const Operands& in) {
    return software([&] { return outcomeOf(extendedMultiply(in.a, in.b)); });
}
Outcome softDivide(const Operands& in) {
    return software([&] { return outcomeOf(extendedDivide(in.a, in.b)); });
}
Outcome softRoundToWhole(const Operands& in) {
    return software([&] { return outcomeOf(extendedRoundToWhole(in.a, in.mode)); });
}
Outcome softCompareQuiet(const Operands& in) {
    return software([&] { return orderOutcome(extendedCompare(in.a, in.b, false)); });
}
Outcome softCompareSignalling(const Operands& in) {
    return software([&] { return orderOutcome(extendedCompare(in.a, in.b, true)); });
}
Outcome softToDouble(const Operands& in) {
    return software([&] { return Outcome{bitsOf(extendedToDouble(in.a)), 0, 0}; });
}
Outcome softToFloat(const Operands& in) {
    return software([&] { return Outcome{bitsOf(extendedToFloat(in.a)), 0, 0}; });
}
Outcome softToInt16(const Operands& in) {
    return software([&] {
        return Outcome{static_cast<uint16_t>(extendedToInt16(in.a, in.mode)), 0, 0};
    });
}
Outcome softToInt32(const Operands& in) {
    return software([&] {
        return Outcome{static_cast<uint32_t>(extendedToInt32(in.a, in.mode)), 0, 0};
    });
}
Outcome softToInt64(const Operands& in) {
    return software([&] {
        return Outcome{static_cast<uint64_t>(extendedToInt64(in.a, in.mode)), 0, 0};
    });
}
Outcome softFromDouble(const Operands& in) {
    return software([&] { return outcomeOf(extendedFromDouble(doubleFromBits(in.raw))); });
}
Outcome softFromFloat(const Operands& in) {
    return software(
        [&] { return outcomeOf(extendedFromFloat(floatFromBits(static_cast<uint32_t>(in.raw)))); });
}
Outcome softFromInteger(const Operands& in) {
    return software([&] { return outcomeOf(extendedFromInteger(static_cast<int64_t>(in.raw))); });
}

// ---- The operations, by name ----

struct Operation {
    const char* name;
    Outcome (*soft)(const Operands&);
};

const Operation operations[] = {
    {"add", softAdd},
    {"subtract", softSubtract},
    {"multiply", softMultiply},
    {"divide", softDivide},
    {"roundToWhole", softRoundToWhole},
    {"compareQuiet", softCompareQuiet},
    {"compareSignalling", softCompareSignalling},
    {"toDouble", softToDouble},
    {"toFloat", softToFloat},
    {"toInt16", softToInt16},
    {"toInt32", softToInt32},
    {"toInt64", softToInt64},
    {"fromDouble", softFromDouble},
    {"fromFloat", softFromFloat},
    {"fromInteger", softFromInteger},
};

const Operation& operationNamed(const std::string& name) {
    for (const Operation& op : operations)
        if (name == op.name) return op;
    ADD_FAILURE() << "no operation " << name;
    return operations[0];
}

// ---- The fixed table ----
//
// One line per case, in the unit's own answers: operation, a, b (or the raw bits to load, or
// the rounding mode), the result and the flags (IE 01, DE 02, ZE 04, OE 08, UE 10, PE 20).
// Orders: 0 less, 1 equal, 2 greater, 3 unordered. Modes: 0 nearest, 1 down, 2 up, 3 toward zero.
struct TableCase {
    const char* operation;
    Extended a, b;
    uint64_t raw;  // a double's or float's bits to load, an integer, or the mode
    Outcome expected;
};

constexpr Extended ext(uint16_t signExponent, uint64_t significand) {
    return {significand, signExponent};
}
constexpr Extended none = {0, 0};
// Numbers, as the numbers they are.
constexpr Extended one = extendedConstant(1);
constexpr Extended two = extendedConstant(2);
constexpr Extended three = extendedConstant(3);
constexpr Extended ten = extendedConstant(10);
constexpr Extended zero = extendedConstant(0);
constexpr Extended minusZero = extendedNegate(zero);
constexpr Extended smallestNormal = extendedConstant(1, -16382);
constexpr Extended largest = extendedConstant(0xFFFFFFFFFFFFFFFF, 16320);  // (2^64 - 1) * 2^16320
constexpr Extended justBelowOne = extendedConstant(0xFFFFFFFFFFFFFFFF, -64);  // 1 - 2^-64
constexpr Extended tenthOfDouble = extendedConstantOf(0.1);
constexpr Extended thirdOfDouble = extendedConstantOf(0.3);
// The encodings that are no normal number, as their bits.
constexpr Extended infinity = ext(0x7FFF, 0x8000000000000000);
constexpr Extended minusInfinity = ext(0xFFFF, 0x8000000000000000);
constexpr Extended quietNaN = ext(0x7FFF, 0xC000000000000001);
constexpr Extended signallingNaN = ext(0x7FFF, 0x8000000000000001);
constexpr Extended smallestSubnormal = ext(0x0000, 1);
constexpr Extended unnormal = ext(0x3FFF, 0x4000000000000000);
constexpr Extended pseudoDenormal = ext(0x0000, 0x8000000000000000);

// The constants' bits, checked as the program is compiled.
static_assert(one == ext(0x3FFF, 0x8000000000000000));
static_assert(three == ext(0x4000, 0xC000000000000000));
static_assert(ten == ext(0x4002, 0xA000000000000000));
static_assert(extendedNegate(extendedConstant(32768)) == ext(0xC00E, 0x8000000000000000));
static_assert(extendedConstant(32767) == ext(0x400D, 0xFFFE000000000000));
static_assert(smallestNormal == ext(0x0001, 0x8000000000000000));
static_assert(largest == ext(0x7FFE, 0xFFFFFFFFFFFFFFFF));
static_assert(justBelowOne == ext(0x3FFE, 0xFFFFFFFFFFFFFFFF));
static_assert(tenthOfDouble == ext(0x3FFB, 0xCCCCCCCCCCCCD000));
static_assert(thirdOfDouble == ext(0x3FFD, 0x9999999999999800));
static_assert(extendedConstantOf(-0.75) == ext(0xBFFE, 0xC000000000000000));
static_assert(extendedConstantOf(1.0) == one &&
              extendedConstant(5, -1) == ext(0x4000, 0xA000000000000000));

const TableCase tableCases[] = {
    // Exact results and signs of zero.
    {"add", one, two, 0, {0xC000000000000000, 0x4000, 0x00}},
    {"subtract", one, one, 0, {0, 0x0000, 0x00}},         // x - x is +0
    {"add", minusZero, minusZero, 0, {0, 0x8000, 0x00}},  // -0 + -0 is -0
    {"subtract", minusZero, zero, 0, {0, 0x8000, 0x00}},
    {"multiply", minusZero, three, 0, {0, 0x8000, 0x00}},
    // Rounding: ties to even, and the digit engine's first step on 0.1 / 0.3.
    {"add",
     one,
     ext(0x3FBF, 0x8000000000000000),
     0,
     {0x8000000000000000, 0x3FFF, 0x20}},  // 1 + 2^-64: tie, even
    {"add",
     ext(0x3FFF, 0x8000000000000001),
     ext(0x3FBF, 0x8000000000000000),
     0,
     {0x8000000000000002, 0x3FFF, 0x20}},  // odd + half ulp rounds up
    {"divide", one, three, 0, {0xAAAAAAAAAAAAAAAB, 0x3FFD, 0x20}},
    {"divide", tenthOfDouble, thirdOfDouble, 0, {0xAAAAAAAAAAAAAF1C, 0x3FFD, 0x20}},
    {"multiply", tenthOfDouble, ten, 0, {0x8000000000000200, 0x3FFF, 0x00}},
    // Invalid operations: the default NaN.
    {"subtract", infinity, infinity, 0, {0xC000000000000000, 0xFFFF, 0x01}},
    {"multiply", zero, minusInfinity, 0, {0xC000000000000000, 0xFFFF, 0x01}},
    {"divide", zero, zero, 0, {0xC000000000000000, 0xFFFF, 0x01}},
    {"divide", infinity, minusInfinity, 0, {0xC000000000000000, 0xFFFF, 0x01}},
    {"add", unnormal, one, 0, {0xC000000000000000, 0xFFFF, 0x01}},  // refused encoding
    {"add", unnormal, quietNaN, 0, {0xC000000000000000, 0xFFFF, 0x01}},
    // NaNs: a quiet one wins over a signalling one, else the larger significand, else the
    // positive one; a signalling one raises IE and comes out quiet.
    {"add", signallingNaN, ext(0xFFFF, 0xC000000000000001), 0, {0xC000000000000001, 0xFFFF, 0x01}},
    {"add", ext(0x7FFF, 0x8000000000000002), quietNaN, 0, {0xC000000000000001, 0x7FFF, 0x01}},
    {"multiply", quietNaN, ext(0x7FFF, 0xC000000000000002), 0, {0xC000000000000002, 0x7FFF, 0x00}},
    {"add", ext(0xFFFF, 0xC000000000000001), quietNaN, 0, {0xC000000000000001, 0x7FFF, 0x00}},
    {"divide", signallingNaN, one, 0, {0xC000000000000001, 0x7FFF, 0x01}},
    {"add", smallestSubnormal, quietNaN, 0, {0xC000000000000001, 0x7FFF, 0x00}},  // no DE
    // Division by zero; a subnormal dividend raises no DE then.
    {"divide", one, minusZero, 0, {0x8000000000000000, 0xFFFF, 0x04}},
    {"divide", smallestSubnormal, zero, 0, {0x8000000000000000, 0x7FFF, 0x04}},
    {"divide", infinity, zero, 0, {0x8000000000000000, 0x7FFF, 0x00}},
    // Subnormal operands (DE) and results (UE when inexact).
    {"add", smallestSubnormal, one, 0, {0x8000000000000000, 0x3FFF, 0x22}},
    {"add", pseudoDenormal, zero, 0, {0x8000000000000000, 0x0001, 0x02}},  // comes out normal
    {"multiply",
     smallestNormal,
     ext(0x3FFE, 0x8000000000000000),
     0,
     {0x4000000000000000, 0x0000, 0x00}},
    {"multiply", justBelowOne, smallestNormal, 0, {0x8000000000000000, 0x0001, 0x30}},
    {"multiply", smallestNormal, ext(0x3FBF, 0x8000000000000001), 0, {1, 0x0000, 0x30}},
    // Tiny only before rounding: (1 + 2^-63)(1 - 2^-63) times the smallest normal rounds up to
    // it, and the unit raises no UE (it judges tininess after rounding).
    {"multiply",
     ext(0x0001, 0x8000000000000001),
     ext(0x3FFE, 0xFFFFFFFFFFFFFFFE),
     0,
     {0x8000000000000000, 0x0001, 0x20}},
    {"multiply", smallestNormal, ext(0x3FBF, 0x8000000000000000), 0, {0, 0x0000, 0x30}},  // tie: 0
    // Overflow: an infinity, with PE.
    {"multiply", largest, two, 0, {0x8000000000000000, 0x7FFF, 0x28}},
    {"add", largest, ext(0x7FBE, 0x8000000000000000), 0, {0x8000000000000000, 0x7FFF, 0x28}},
    // Whole numbers in each mode.
    {"roundToWhole", ext(0x3FFE, 0x8000000000000000), none, 0, {0, 0x0000, 0x20}},  // 0.5 -> 0
    {"roundToWhole",
     ext(0x3FFF, 0xC000000000000000),
     none,
     0,
     {0x8000000000000000, 0x4000, 0x20}},  // 1.5 -> 2
    {"roundToWhole",
     ext(0xBFFE, 0x8000000000000000),
     none,
     1,
     {0x8000000000000000, 0xBFFF, 0x20}},  // -0.5 down -> -1
    {"roundToWhole", ext(0xBFFE, 0x8000000000000000), none, 2, {0, 0x8000, 0x20}},  // -0.5 up -> -0
    {"roundToWhole", ext(0x403E, 0xFFFFFFFFFFFFFFFF), none, 1, {0xFFFFFFFFFFFFFFFF, 0x403E, 0x00}},
    {"roundToWhole", smallestSubnormal, none, 2, {0x8000000000000000, 0x3FFF, 0x22}},
    // Compares: -0 equals +0; a quiet NaN is invalid only for the ordered compare.
    {"compareQuiet", minusZero, zero, 0, {1, 0, 0x00}},
    {"compareSignalling", minusInfinity, largest, 0, {0, 0, 0x00}},
    {"compareQuiet", quietNaN, one, 0, {3, 0, 0x00}},
    {"compareSignalling", quietNaN, one, 0, {3, 0, 0x01}},
    {"compareQuiet", signallingNaN, one, 0, {3, 0, 0x01}},
    {"compareQuiet", smallestSubnormal, zero, 0, {2, 0, 0x02}},
    // The stores to double and float: ties, overflow, subnormals, NaNs.
    {"toDouble",
     ext(0x3FFF, 0x8000000000000400),
     none,
     0,
     {0x3FF0000000000000, 0, 0x20}},  // tie, even
    {"toDouble", ext(0x3FFF, 0x8000000000000C00), none, 0, {0x3FF0000000000002, 0, 0x20}},
    {"toDouble", ext(0x43FF, 0x8000000000000000), none, 0, {0x7FF0000000000000, 0, 0x28}},
    {"toDouble",
     ext(0x3BCD, 0x8000000000000000),
     none,
     0,
     {0x0000000000000001, 0, 0x00}},                                       // 2^-1074
    {"toDouble", ext(0x3BCC, 0x8000000000000000), none, 0, {0, 0, 0x30}},  // 2^-1075: tie to 0
    {"toDouble", ext(0x3BCC, 0x8000000000000001), none, 0, {0x0000000000000001, 0, 0x30}},
    {"toDouble", signallingNaN, none, 0, {0x7FF8000000000000, 0, 0x01}},
    {"toDouble", ext(0xFFFF, 0xC000000000000800), none, 0, {0xFFF8000000000001, 0, 0x00}},
    {"toDouble", unnormal, none, 0, {0xFFF8000000000000, 0, 0x01}},
    {"toFloat",
     ext(0x407E, 0xFFFFFF8000000000),
     none,
     0,
     {0x7F800000, 0, 0x28}},  // rounds past the largest float
    {"toFloat", ext(0x3FFF, 0xA395810000000000), none, 0, {0x3FA39581, 0, 0x00}},
    // Integer stores: ties to even, the integer indefinite with IE when out of range.
    {"toInt16", ext(0x400D, 0xFFFE000000000000), none, 0, {0x7FFF, 0, 0x00}},
    {"toInt16", ext(0x400E, 0x8000000000000000), none, 0, {0x8000, 0, 0x01}},  // 32768
    {"toInt16", ext(0xC00E, 0x8000000000000000), none, 0, {0x8000, 0, 0x00}},  // -32768
    {"toInt16", ext(0x400D, 0xFFFF000000000000), none, 0, {0x8000, 0, 0x01}},  // 32767.5 -> 32768
    {"toInt16", ext(0x400D, 0xFFFF000000000000), none, 3, {0x7FFF, 0, 0x20}},
    {"toInt32", ext(0x4000, 0xA000000000000000), none, 0, {2, 0, 0x20}},  // 2.5 -> 2
    {"toInt32", quietNaN, none, 0, {0x80000000, 0, 0x01}},
    {"toInt64", ext(0xC03E, 0x8000000000000000), none, 0, {0x8000000000000000, 0, 0x00}},
    {"toInt64", ext(0x403E, 0x8000000000000000), none, 0, {0x8000000000000000, 0, 0x01}},
    {"toInt64", minusInfinity, none, 0, {0x8000000000000000, 0, 0x01}},
    // Loads: exact; a subnormal raises DE, a signalling NaN IE and comes in quiet.
    {"fromDouble", none, none, 0x3FB999999999999A, {0xCCCCCCCCCCCCD000, 0x3FFB, 0x00}},
    {"fromDouble", none, none, 0x0000000000000001, {0x8000000000000000, 0x3BCD, 0x02}},
    {"fromDouble", none, none, 0x7FF0000000000001, {0xC000000000000800, 0x7FFF, 0x01}},
    {"fromDouble", none, none, 0x8000000000000000, {0, 0x8000, 0x00}},
    {"fromFloat", none, none, 0x00000001, {0x8000000000000000, 0x3F6A, 0x02}},
    {"fromFloat", none, none, 0xFF800000, {0x8000000000000000, 0xFFFF, 0x00}},
    {"fromInteger", none, none, 0x8000000000000000, {0x8000000000000000, 0xC03E, 0x00}},
    {"fromInteger", none, none, 0xFFFFFFFFFFFF8000, {0x8000000000000000, 0xC00E, 0x00}},
};

Operands operandsOf(const TableCase& c) {
    return {c.a, c.b, c.raw, static_cast<RoundingMode>(c.raw & 3)};
}

// The table in the unit's answers, through the software arithmetic.
TEST(ExtendedArithmeticTest, HandPickedCases) {
    for (const TableCase& c : tableCases) {
        Operands in = operandsOf(c);
        Outcome got = operationNamed(c.operation).soft(in);
        EXPECT_EQ(got, c.expected) << c.operation << " " << describe(in) << "\n  software "
                                   << hexOf(got) << "\n  expected " << hexOf(c.expected);
    }
}

#if defined(__x86_64__)

// ---- The unit's side ----

// Runs one instruction of the unit (X87Unit.h) with the flags cleared and returns its result
// and the flags its status word shows.
template <typename Run>
Outcome onTheUnit(Run run) {
    x87::clearFlags();
    Outcome o = run();
    o.flags = x87::statusWord() & extendedAllFlags;
    return o;
}

Outcome hardAdd(const Operands& in) {
    return onTheUnit([&] { return outcomeOf(x87::add(in.a, in.b)); });
}
Outcome hardSubtract(const Operands& in) {
    return onTheUnit([&] { return outcomeOf(x87::subtract(in.a, in.b)); });
}
Outcome hardMultiply(const Operands& in) {
    return onTheUnit([&] { return outcomeOf(x87::multiply(in.a, in.b)); });
}
Outcome hardDivide(const Operands& in) {
    return onTheUnit([&] { return outcomeOf(x87::divide(in.a, in.b)); });
}
Outcome hardRoundToWhole(const Operands& in) {
    return onTheUnit([&] { return outcomeOf(x87::roundToWhole(in.a, in.mode)); });
}
Outcome hardCompareQuiet(const Operands& in) {
    return onTheUnit([&] { return orderOutcome(x87::compare(in.a, in.b, false)); });
}
Outcome hardCompareSignalling(const Operands& in) {
    return onTheUnit([&] { return orderOutcome(x87::compare(in.a, in.b, true)); });
}
Outcome hardToDouble(const Operands& in) {
    return onTheUnit([&] { return Outcome{bitsOf(x87::toDouble(in.a)), 0, 0}; });
}
Outcome hardToFloat(const Operands& in) {
    return onTheUnit([&] { return Outcome{bitsOf(x87::toFloat(in.a)), 0, 0}; });
}
Outcome hardToInt16(const Operands& in) {
    return onTheUnit([&] {
        return Outcome{static_cast<uint16_t>(x87::toInt16(in.a, in.mode)), 0, 0};
    });
}
Outcome hardToInt32(const Operands& in) {
    return onTheUnit([&] {
        return Outcome{static_cast<uint32_t>(x87::toInt32(in.a, in.mode)), 0, 0};
    });
}
Outcome hardToInt64(const Operands& in) {
    return onTheUnit([&] {
        return Outcome{static_cast<uint64_t>(x87::toInt64(in.a, in.mode)), 0, 0};
    });
}
Outcome hardFromDouble(const Operands& in) {
    return onTheUnit([&] { return outcomeOf(x87::fromDouble(doubleFromBits(in.raw))); });
}
Outcome hardFromFloat(const Operands& in) {
    return onTheUnit(
        [&] { return outcomeOf(x87::fromFloat(floatFromBits(static_cast<uint32_t>(in.raw)))); });
}
Outcome hardFromInteger(const Operands& in) {
    return onTheUnit([&] { return outcomeOf(x87::fromInteger(static_cast<int64_t>(in.raw))); });
}

Outcome (*hardwareFor(const std::string& name))(const Operands&) {
    struct Entry {
        const char* name;
        Outcome (*hard)(const Operands&);
    };
    static const Entry entries[] = {
        {"add", hardAdd},
        {"subtract", hardSubtract},
        {"multiply", hardMultiply},
        {"divide", hardDivide},
        {"roundToWhole", hardRoundToWhole},
        {"compareQuiet", hardCompareQuiet},
        {"compareSignalling", hardCompareSignalling},
        {"toDouble", hardToDouble},
        {"toFloat", hardToFloat},
        {"toInt16", hardToInt16},
        {"toInt32", hardToInt32},
        {"toInt64", hardToInt64},
        {"fromDouble", hardFromDouble},
        {"fromFloat", hardFromFloat},
        {"fromInteger", hardFromInteger},
    };
    for (const Entry& e : entries)
        if (name == e.name) return e.hard;
    return nullptr;
}

class AgainstTheUnit : public ::testing::Test {
protected:
    void SetUp() override { x87::start(); }
};

// The table's answers are the unit's own.
TEST_F(AgainstTheUnit, HandPickedCasesAreTheUnitsAnswers) {
    for (const TableCase& c : tableCases) {
        Operands in = operandsOf(c);
        Outcome unit = hardwareFor(c.operation)(in);
        EXPECT_EQ(unit, c.expected) << c.operation << " " << describe(in) << "\n  unit     "
                                    << hexOf(unit) << "\n  expected " << hexOf(c.expected);
    }
}

// ---- Edge-heavy operands ----

// Significands with long runs of ones and zeros, single bits, exact halves at a random place
// (the tie of a rounding at that place), or uniform bits.
uint64_t randomSignificand(std::mt19937_64& random) {
    switch (random() % 8) {
        case 0:
        case 1: {  // runs: flip a few random ranges of all zeros or all ones
            uint64_t sig = random() % 2 ? ~uint64_t(0) : 0;
            for (int runs = 1 + random() % 4; runs > 0; --runs) {
                int from = random() % 64, length = 1 + random() % 64;
                uint64_t mask = length >= 64 ? ~uint64_t(0) : ((uint64_t(1) << length) - 1);
                sig ^= mask << from;
            }
            return sig;
        }
        case 2:  // one or two bits
            return (uint64_t(1) << (random() % 64)) |
                   (random() % 2 ? uint64_t(1) << (random() % 64) : 0);
        case 3: {  // a tie at bit k: bit k set, everything below clear
            uint64_t sig = random();
            int k = random() % 3 == 0 ? (random() % 2 ? 10 : 39) : static_cast<int>(random() % 64);
            uint64_t below = k == 63 ? ~uint64_t(0) : (uint64_t(1) << (k + 1)) - 1;
            return (sig & ~below) | (uint64_t(1) << k);
        }
        case 4: {  // all ones or all zeros below a random bit, the rest random
            uint64_t sig = random();
            uint64_t below = (uint64_t(1) << (random() % 64)) - 1;
            return random() % 2 ? sig | below : sig & ~below;
        }
        default:
            return random();
    }
}

constexpr int32_t bias = 0x3FFF;

// Exponents at the extremes, around 1, around the double and float limits, around the integer
// sizes, or anywhere.
int32_t randomExponent(std::mt19937_64& random) {
    int32_t jitter = static_cast<int32_t>(random() % 9) - 4;
    switch (random() % 10) {
        case 0:
            return static_cast<int32_t>(random() % 70);  // subnormal and lowest normal
        case 1:
            return 0x7FFF - static_cast<int32_t>(random() % 70);  // highest and specials
        case 2:
            return bias + static_cast<int32_t>(random() % 141) - 70;
        case 3: {
            static const int32_t limits[] = {1024, -1022, -1074, -1075, 128, -126, -149, -150};
            return bias + limits[random() % 8] + jitter;
        }
        case 4: {
            static const int32_t sizes[] = {15, 31, 63, 64, -1, 0};
            return bias + sizes[random() % 6] + jitter;
        }
        default:
            return static_cast<int32_t>(random() % 0x8000);
    }
}

int32_t clampExponent(int32_t exp) {
    return exp < 0 ? 0 : exp > 0x7FFF ? 0x7FFF : exp;
}

// An extended operand: the exponent decides the class, with now and then an encoding of the
// rarer kinds (pseudo-denormals, unnormals, signalling NaNs, the default NaN, zeros).
Extended randomExtended(std::mt19937_64& random, int32_t exp) {
    uint64_t sig = randomSignificand(random);
    bool sign = random() % 2;
    unsigned rare = random() % 256;
    if (rare < 8)
        exp = 0, sig = 0;  // zero
    else if (rare < 10)
        exp = 0x7FFF, sig = 0x8000000000000000;  // infinity
    else if (rare < 11)
        return extendedIndefinite;
    exp = clampExponent(exp);
    if (exp == 0) {
        if (rare != 11) sig &= ~(uint64_t(1) << 63);  // subnormal; pseudo-denormal when 11
    } else if (exp == 0x7FFF) {
        if (random() % 3 == 0) sig = 0;  // infinity below once the integer bit is set
        sig &= ~(uint64_t(1) << 63);
        if (random() % 2) sig |= uint64_t(1) << 62;
    } else if (rare != 12) {
        sig |= uint64_t(1) << 63;  // normal; unnormal when 12
    }
    if (exp == 0x7FFF && rare != 13) sig |= uint64_t(1) << 63;  // pseudo-NaN/-infinity when 13
    return {sig, static_cast<uint16_t>((sign ? 0x8000 : 0) | exp)};
}

// b's exponent: anything, or tied to a's so that the operation meets its edges: close to it
// (the cancellations and ties of a sum), or placing a product or quotient just below the
// normal range, at its bottom, or at the overflow threshold.
int32_t relatedExponent(std::mt19937_64& random, int32_t expA) {
    int32_t near = static_cast<int32_t>(random() % 9) - 4;
    switch (random() % 8) {
        case 0:
        case 1:
            return expA + static_cast<int32_t>(random() % 141) - 70;
        case 2:
            return 2 * bias - expA + static_cast<int32_t>(random() % 70) - 65;  // product tiny
        case 3:
            return 0x7FFE + bias - expA + near;  // product at the overflow threshold
        case 4:
            return expA + bias - static_cast<int32_t>(random() % 70);  // quotient tiny
        case 5:
            return expA + bias - 0x7FFE + near;  // quotient at the overflow threshold
        default:
            return randomExponent(random);
    }
}

uint64_t randomDoubleBits(std::mt19937_64& random, bool isFloat) {
    const int fractionBits = isFloat ? 23 : 52;
    const uint64_t maxExp = isFloat ? 0xFF : 0x7FF;
    uint64_t exp;
    switch (random() % 4) {
        case 0:
            exp = random() % 3;
            break;
        case 1:
            exp = maxExp - random() % 3;
            break;
        default:
            exp = random() % (maxExp + 1);
    }
    uint64_t fraction = randomSignificand(random) >> (64 - fractionBits);
    return uint64_t(random() % 2) << (fractionBits + (isFloat ? 8 : 11)) | exp << fractionBits |
           fraction;
}

Operands randomOperands(std::mt19937_64& random) {
    Operands in;
    int32_t expA = randomExponent(random);
    in.a = randomExtended(random, expA);
    in.b = randomExtended(random, relatedExponent(random, expA));
    if (random() % 16 == 0) in.b = in.a;  // equal operands: x - x, x / x, ties of compares
    in.mode = static_cast<RoundingMode>(random() % 4);
    switch (random() % 4) {
        case 0:
            in.raw = randomDoubleBits(random, false);
            break;
        case 1:
            in.raw = randomDoubleBits(random, true);
            break;
        default:
            in.raw = randomSignificand(random) >> (random() % 64);
            if (random() % 2) in.raw = 0 - in.raw;
    }
    return in;
}

// ---- The sweep ----

long casesPerOperation() {
    if (const char* text = std::getenv("LONGDIV_ARITHMETIC_CASES")) return std::atol(text);
#if defined(__SANITIZE_ADDRESS__)
    return 100000;
#else
    return 200000;
#endif
}

class Sweep : public AgainstTheUnit, public ::testing::WithParamInterface<const char*> {};

TEST_P(Sweep, EqualsTheUnitOnEdgeHeavyOperands) {
    const std::string name = GetParam();
    auto soft = operationNamed(name).soft;
    auto hard = hardwareFor(name);
    // One seed per operation: a failure repeats with the same operands.
    std::seed_seq seeds(name.begin(), name.end());
    std::mt19937_64 random(seeds);
    const long cases = casesPerOperation();
    int failures = 0;
    for (long i = 0; i < cases && failures < 10; ++i) {
        Operands in = randomOperands(random);
        if (name == "fromFloat") in.raw &= 0xFFFFFFFF;
        Outcome unit = hard(in);
        Outcome got = soft(in);
        if (got != unit) {
            ++failures;
            ADD_FAILURE() << name << " " << describe(in) << "\n  unit     " << hexOf(unit)
                          << "\n  software " << hexOf(got);
        }
    }
    std::printf("%s: %ld operand sets\n", name.c_str(), cases);
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, Sweep,
                         ::testing::Values("add", "subtract", "multiply", "divide", "roundToWhole",
                                           "compareQuiet", "compareSignalling", "toDouble",
                                           "toFloat", "toInt16", "toInt32", "toInt64", "fromDouble",
                                           "fromFloat", "fromInteger"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             return std::string(param.param);
                         });

#endif  // __x86_64__

}  // namespace
