// The digit engine against the bare six-step loop, in digits per second.
#include <benchmark/benchmark.h>

#include <cmath>

#include "division/DigitEngine.h"
#include "platform/RunTimeError.h"

namespace {

#if defined(__x86_64__)
// The six steps written out with nothing around them on the x87 unit, one division and one
// library floor per digit: the yardstick for the engine.
void BareSixStepLoop(benchmark::State& state) {
    loadArithmeticSettings();
    double top = 0.1;
    const double bottom = 0.3;
    for (auto _ : state) {
        long double quotient = static_cast<long double>(top) / bottom;
        long double digit = floorl(quotient);
        long double product = digit * bottom;
        long double remainder = top - product;
        top = static_cast<double>(remainder * 10);
        benchmark::DoNotOptimize(digit);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BareSixStepLoop);
#endif

// The engine as the digit loop runs it: one fused step per digit, the overflow read back.
void EngineNextDigit(benchmark::State& state) {
    loadArithmeticSettings();
    double top = 0.1;
    const double bottom = 0.3;
    Extended digit = currentDigit(top, bottom);
    for (auto _ : state) {
        digit = nextDigit(top, bottom, digit);
        if (std::isinf(top)) state.SkipWithError("overflow");
        Extended shown = digit;  // a copy, so that keeping it does not lengthen the chain
        benchmark::DoNotOptimize(shown);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(EngineNextDigit);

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
