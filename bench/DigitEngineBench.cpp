// The digit engine against the bare six-step loop, in digits per second: the six steps, the
// engine's step and the integer step for a fixed divisor side by side on the same inputs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <iterator>

#include "division/DigitEngine.h"
#include "division/FixedDivisor.h"
#include "platform/arithmetic/ExtendedArithmetic.h"
#include "platform/runtime/RunTimeError.h"

namespace {

// The classes of inexact input: repeating and not, below and above one, a tiny dividend.
struct BenchInput {
    const char* name;
    double top, bottom;
};
constexpr BenchInput benchInputs[] = {
    {"0.1/0.3", 0.1, 0.3},   {"1/3.3", 1, 3.3},
    {"2/0.7", 2, 0.7},       {"3.14159/2.71828", 3.14159, 2.71828},
    {"1E-5/7.7", 1e-5, 7.7},
};
constexpr int lastBenchInput = static_cast<int>(std::size(benchInputs)) - 1;

#if defined(__x86_64__)
// The six steps written out with nothing around them on the x87 unit, one division and one
// library floor per digit: the yardstick for the engine.
void BareSixStepLoop(benchmark::State& state) {
    const BenchInput& input = benchInputs[state.range(0)];
    loadArithmeticSettings();
    double top = input.top;
    const double bottom = input.bottom;
    for (auto _ : state) {
        long double quotient = static_cast<long double>(top) / bottom;
        long double digit = floorl(quotient);
        long double product = digit * bottom;
        long double remainder = top - product;
        top = static_cast<double>(remainder * 10);
        benchmark::DoNotOptimize(digit);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(input.name);
}
BENCHMARK(BareSixStepLoop)->DenseRange(0, lastBenchInput);
#endif

// The same six steps in the software arithmetic, every operation the general one.
void SoftwareSixSteps(benchmark::State& state) {
    const BenchInput& input = benchInputs[state.range(0)];
    double top = input.top;
    const Extended bottom = extendedFromDouble(input.bottom);
    const Extended ten = extendedFromInteger(10);
    for (auto _ : state) {
        Extended topValue = extendedFromDouble(top);
        Extended digit = extendedFloor(extendedDivide(topValue, bottom));
        Extended product = extendedMultiply(digit, bottom);
        Extended remainder = extendedSubtract(topValue, product);
        top = extendedToDouble(extendedMultiply(remainder, ten));
        benchmark::DoNotOptimize(digit);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(input.name);
}
BENCHMARK(SoftwareSixSteps)->DenseRange(0, lastBenchInput);

// The engine as the digit loop runs it: one fused step per digit, the overflow read back.
void EngineNextDigit(benchmark::State& state) {
    const BenchInput& input = benchInputs[state.range(0)];
    loadArithmeticSettings();
    double top = input.top;
    const double bottom = input.bottom;
    Extended digit = currentDigit(top, bottom);
    for (auto _ : state) {
        digit = nextDigit(top, bottom, digit);
        if (std::isinf(top)) state.SkipWithError("overflow");
        Extended shown = digit;  // a copy, so that keeping it does not lengthen the chain
        benchmark::DoNotOptimize(shown);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(input.name);
}
BENCHMARK(EngineNextDigit)->DenseRange(0, lastBenchInput);

// The integer step as the digit loop runs it: fixed while it can be, the engine's step from a
// top it cannot take, back as soon as one fits (1E-5 / 7.7 starts with tops finer than the
// unit).
void FixedDivisorStep(benchmark::State& state) {
    const BenchInput& input = benchInputs[state.range(0)];
    loadArithmeticSettings();
    double top = input.top;
    const double bottom = input.bottom;
    Extended digit = currentDigit(top, bottom);
    FixedDivisor divisor;
    const bool divisorFits = prepareFixedDivisor(divisor, bottom);
    uint64_t remainder = 0, entered = 0;  // entered by a copy, as the run does
    bool fixed = divisorFits && enterFixedDivisor(divisor, top, entered);
    remainder = entered;
    int small = extendedToInt32(digit);
    for (auto _ : state) {
        if (fixed) [[likely]] {
            const int next = nextFixedDigit(divisor, remainder);
            if (next >= 0) [[likely]] {
                small = next;
                benchmark::DoNotOptimize(small);
                continue;
            }
            top = fixedDivisorTop(divisor, small, remainder);
            digit = extendedFromInteger(small);
        }
        digit = nextDigit(top, bottom, digit);
        Extended shown = digit;
        benchmark::DoNotOptimize(shown);
        fixed = divisorFits && enterFixedDivisor(divisor, top, entered);
        if (fixed) remainder = entered;
        small = extendedToInt32(digit);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(input.name);
}
BENCHMARK(FixedDivisorStep)->DenseRange(0, lastBenchInput);

// Integer long division where every step is exact (1 / 7).
void ExactDigitsOneSeventh(benchmark::State& state) {
    ExactDigits digits;
    startExactDigits(digits, 1, 7);
    char text[500];
    for (auto _ : state) {
        takeExactDigitText(digits, text, 250);  // a row's worth, as the digit loop takes them
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(250 * state.iterations());
}
BENCHMARK(ExactDigitsOneSeventh);

}  // namespace
