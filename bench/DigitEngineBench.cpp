// The digit engine against the bare six-step loop, in digits per second.
#include <benchmark/benchmark.h>

#include <cmath>

#include "division/DigitEngine.h"
#include "io/RunTimeError.h"

namespace {

// The six steps written out with nothing around them: the ceiling for the engine.
void BareSixStepLoop(benchmark::State& state) {
    loadArithmeticSettings();
    double top = 0.1;
    const double bottom = 0.3;
    for (auto _ : state) {
        long double quotient = static_cast<long double>(top) / bottom;
        long double digit = floorl(quotient);
        long double remainder = top - digit * bottom;
        top = static_cast<double>(remainder * 10);
        long double next = floorl(static_cast<long double>(top) / bottom);
        benchmark::DoNotOptimize(next);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BareSixStepLoop);

// One pass's engine work: the remainder update and the digit it yields.
void EngineAdvanceAndDigit(benchmark::State& state) {
    loadArithmeticSettings();
    double top = 0.1;
    const double bottom = 0.3;
    for (auto _ : state) {
        advanceRemainder(top, bottom);
        long double next = currentDigit(top, bottom);
        benchmark::DoNotOptimize(next);
    }
    checkPending(0);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(EngineAdvanceAndDigit);

}  // namespace
