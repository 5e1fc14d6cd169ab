// One digit step (the six steps of the long division) in the software extended arithmetic
// against the same six steps on the x87 unit, in digits per second, for inputs of each class.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/ExtendedArithmetic.h"

namespace {

struct Division {
    double top, bottom;
};

// 0.1 / 0.3, 1 / 3.3, 2 / 0.7, 3.14159 / 2.71828, 1E-5 / 7.7: a fraction over a fraction, a
// whole number over a fraction, and a tiny dividend.
const Division divisions[] = {
    {0.1, 0.3}, {1, 3.3}, {2, 0.7}, {3.14159, 2.71828}, {1e-5, 7.7},
};

void nameInputs(benchmark::internal::Benchmark* bench) {
    for (int i = 0; i < 5; ++i)
        bench->Arg(i);
}

void label(benchmark::State& state, const Division& d) {
    char text[48];
    std::snprintf(text, sizeof text, "%g/%g", d.top, d.bottom);
    state.SetLabel(text);
    state.SetItemsProcessed(state.iterations());
}

#if defined(__x86_64__)

// The six steps on the unit, as the program built for it runs them.
void UnitSixSteps(benchmark::State& state) {
    const Division d = divisions[state.range(0)];
    uint16_t word = 0x037F;  // every exception masked, 64-bit precision, round to nearest
    asm volatile("fninit\n\tfldcw %0" : : "m"(word));
    double top = d.top;
    const double bottom = d.bottom;
    for (auto _ : state) {
        long double quotient = static_cast<long double>(top) / bottom;
        long double digit = floorl(quotient);
        long double product = digit * bottom;
        long double remainder = top - product;
        top = static_cast<double>(remainder * 10);
        benchmark::DoNotOptimize(digit);
    }
    label(state, d);
}
BENCHMARK(UnitSixSteps)->Apply(nameInputs);

#endif

// The six steps in the software arithmetic, every operation the general one.
void SoftwareSixSteps(benchmark::State& state) {
    const Division d = divisions[state.range(0)];
    double top = d.top;
    const Extended bottom = extendedFromDouble(d.bottom);
    const Extended ten = extendedFromInteger(10);
    for (auto _ : state) {
        Extended topValue = extendedFromDouble(top);
        Extended digit = extendedFloor(extendedDivide(topValue, bottom));
        Extended product = extendedMultiply(digit, bottom);
        Extended remainder = extendedSubtract(topValue, product);
        top = extendedToDouble(extendedMultiply(remainder, ten));
        benchmark::DoNotOptimize(digit);
    }
    label(state, d);
}
BENCHMARK(SoftwareSixSteps)->Apply(nameInputs);

}  // namespace
