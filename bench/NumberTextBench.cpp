// formatNumber on the digits of the digit lines (one conversion per digit of a run), against the
// general path it short-cuts, in conversions per second.
#include <benchmark/benchmark.h>

#include "numbers/NumberText.h"
#include "platform/runtime/FloatUnit.h"

namespace {

// The digits 0 to 9 as the digit engine gives them: extended whole numbers.
void FormatDigit(benchmark::State& state) {
    loadArithmeticSettings();
    int digit = 0;
    for (auto _ : state) {
        NumberString text = formatNumber(extendedFromInteger(digit));
        benchmark::DoNotOptimize(text);
        digit = digit == 9 ? 0 : digit + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FormatDigit);

// The same digits negated take the general path: the cost the fast path saves.
void FormatDigitGeneralPath(benchmark::State& state) {
    loadArithmeticSettings();
    int digit = 1;
    for (auto _ : state) {
        NumberString text = formatNumber(extendedFromInteger(-digit));
        benchmark::DoNotOptimize(text);
        digit = digit == 9 ? 1 : digit + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FormatDigitGeneralPath);

// A fraction with 15 digits, as in the header lines.
void FormatFraction(benchmark::State& state) {
    loadArithmeticSettings();
    volatile double value = 22.0 / 7.0;
    for (auto _ : state) {
        NumberString text = formatNumber(extendedFromDouble(value));
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FormatFraction);

}  // namespace
