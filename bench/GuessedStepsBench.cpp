// Four integer steps on a shorter chain, against the step itself: a trial that the digit loop
// does not take, kept for its figures.
//
// One step (nextFixedDigit) waits on its own result twice over: the digit's estimate (a
// multiplication, a shift, a multiplication by M) and the rounding's cut (a bit scan of 5 * m and
// the cut's masks), some nine cycles. Both are set by the magnitude of m / M, which the steps
// before already tell: from f = m / M, step i later has m_i / M = frac(10^i * f) but for the
// roundings, which move it by under 2^-49 a step (2^9 of 2^58) and ten times more each step
// after. So one product of the remainder four steps back guesses each step's digit and cut, and a
// step on its guesses is 5 * m, the rounding at the guessed cut and the guessed q * M taken off:
// some six cycles on the chain, the guesses made beside it. The guesses are only guesses; each
// step checks what makes it the step:
//   the cut: 2^k <= 5 * m < 2^(k+1) for the guessed k (52 to 61), or 5 * m < 2^52 for no cut,
//            so the rounding is roundTenfold's, ties to even included;
//   the digit: the guessed q (0 to 9) leaves 0 <= rounded - q * M < M, so q = floor(R' / M).
// Given an exact m, the two make m' and q those of nextFixedDigit, so by induction all four are.
// Where either fails (0.2 to 0.3 % of blocks, near a digit's edge or a cut's) or the step would
// give a digit of 10 (no guess is 10), the block is taken one step at a time from its start.
//
// Alone the guessed steps run at about 1.3 times the step's rate. The digit loop must also put
// every state to the cycle's search (cycleCheckHits: a multiplication and two comparisons): in
// each block (a block with a hit then goes one step at a time as well) the guessed steps are no
// faster than the step, which has room for the check beside its chain while the guessed steps
// need every slot of the processor; with the states kept and checked after the row, some 5 %
// faster. The rows here are those of the digit loop: 250 digits, one to a byte, stored four or
// eight at a time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "division/CycleSearch.h"
#include "division/FixedDivisor.h"

namespace {

constexpr int guessedSteps = 4;
constexpr int rowDigits = 250;

// A rounding cut as a guessed step takes it: the tenfold 2 * y (y = 5 * m) rounded to nearest
// even at bit e is (2 * y + 2^(e-1) - 1 + bit (e - 1) of y) & -2^e.
struct GuessedCut {
    uint64_t halfLess;   // 2^(e-1) - 1, or 0 for no cut
    uint64_t mask;       // -2^e, or all ones
    uint64_t low;        // 2^k, the least 5 * m of the cut, or 0
    uint64_t spanShift;  // k, or 52: 5 * m is of the cut when (5 * m - low) >> spanShift is 0
    uint64_t oddShift;   // e - 1, or 63 (bit 63 of 5 * m is 0)
    uint64_t unused[3];  // 64 bytes a cut
};

// What the guesses of one divisor are made from.
struct StepGuesses {
    uint64_t units;          // M
    uint64_t inverse;        // floor((2^122 - 1) / M): (m * inverse) >> 58 is m / M in 64 bits
    uint64_t fiveHigh;       // (5 * M) >> 30: h * fiveHigh is about 20 * m for h = 2^32 * m / M
    uint64_t multiples[10];  // q * M
    uint64_t powers[2 * guessedSteps];  // 10^i mod 2^64: frac(10^i * f) in 64 bits from f
    uint16_t cutOf[4096];  // the guessed cut, as its offset in cuts, for h's top 12 bits
    GuessedCut cuts[65];   // by the leading zeros of 20 * m: 61 - zeros = k when 52 to 61
};

void prepareStepGuesses(StepGuesses& guesses, const FixedDivisor& divisor) {
    const uint64_t units = divisor.units;
    guesses.units = units;
    guesses.inverse =
        static_cast<uint64_t>(((static_cast<unsigned __int128>(1) << 122) - 1) / units);
    guesses.fiveHigh = (5 * units) >> 30;
    for (uint64_t digit = 0; digit < 10; ++digit)
        guesses.multiples[digit] = digit * units;
    uint64_t power = 1;
    for (uint64_t& each : guesses.powers) {
        each = power;
        power *= 10;
    }
    constexpr int leastCut = 52;  // 5 * m below 2^52: the tenfold is already whole
    for (int zeros = 0; zeros <= 64; ++zeros) {
        const int k = 61 - zeros;  // 5 * m < 5 * M < 2^62: k is at most 61
        GuessedCut& cut = guesses.cuts[zeros];
        if (k < leastCut) {
            cut = {0, ~uint64_t{0}, 0, leastCut, 63, {}};
            continue;
        }
        const int e = k - 51;  // the bits below the tenfold's 53, 1 to 10
        const uint64_t unit = uint64_t{1} << e;
        cut = {(unit >> 1) - 1,
               0 - unit,
               uint64_t{1} << k,
               static_cast<uint64_t>(k),
               static_cast<uint64_t>(e - 1),
               {}};
    }
    // Each bin of h's top 12 bits guesses the cut of 20 * m at its middle; a bin with a cut's
    // edge in it guesses wrong on one side, which the check sees.
    for (uint64_t top = 0; top < 4096; ++top) {
        const uint64_t twenty = ((top << 20) | (uint64_t{1} << 19)) * guesses.fiveHigh;  // > 0
        guesses.cutOf[top] = static_cast<uint16_t>(sizeof(GuessedCut) * __builtin_clzll(twenty));
    }
}

// m / M (m below M) in 64 fraction bits: what a block's guesses are made from.
uint64_t guessFraction(const StepGuesses& guesses, uint64_t remainder) {
    return static_cast<uint64_t>((static_cast<unsigned __int128>(remainder) * guesses.inverse) >>
                                 58);
}

// Where the guessed rows put each new state to the cycle's check: in its block (a block with a
// hit goes one step at a time), kept and checked after the row, or nowhere (for the figure only:
// the digit loop cannot leave it out).
enum class Watch { inBlock, afterRow, none };

// The checks of a block, each nonzero where a guess failed or a state is watched.
struct BlockChecks {
    uint64_t cutMissed = 0;
    uint64_t range = 0;                      // bit 59 or above: some m >= M, or wrapped below 0
    uint64_t leastMixed = ~uint64_t{0};      // the least state * cycleMixer: marked below markBelow
    uint64_t leastFromSaved = ~uint64_t{0};  // the least state ^ saved: 0 for the checkpoint's
};

// One step of a block, its guesses from fraction * power: power is 10^i for the step whose
// remainder m is i steps after fraction's.
template <Watch watch>
inline uint32_t guessedStep(const StepGuesses& guesses, uint64_t fraction, uint64_t power,
                            uint64_t& m, BlockChecks& checks, uint64_t saved, uint64_t& kept) {
    const uint64_t high = (fraction * power) >> 32;  // 2^32 m_i / M
    const uint64_t digit = (high * 5) >> 31;         // 10 m_i / M
    const GuessedCut& cut = *reinterpret_cast<const GuessedCut*>(
        reinterpret_cast<const char*>(guesses.cuts) + guesses.cutOf[high >> 20]);
    const uint64_t fivefold = m * 5;
    checks.cutMissed |= (fivefold - cut.low) >> cut.spanShift;
    const uint64_t odd = (fivefold >> cut.oddShift) & 1;
    m = ((fivefold * 2 + cut.halfLess + odd) & cut.mask) - guesses.multiples[digit];
    checks.range |= (m + ((uint64_t{1} << 59) - guesses.units)) | m;
    if constexpr (watch == Watch::inBlock) {  // cycleCheckHits for the block at once
        checks.leastMixed = std::min(checks.leastMixed, m * cycleMixer);
        checks.leastFromSaved = std::min(checks.leastFromSaved, m ^ saved);
    }
    if constexpr (watch == Watch::afterRow) kept = m;
    return static_cast<uint32_t>(digit);
}

// Four steps from remainder on the guesses of fraction, the guessFraction of the remainder
// firstPower steps back (0 or guessedSteps). True when every guess held and (inBlock) no new state
// is watched: then remainder is the fourth's, digits holds the four digits one to a byte, the
// first lowest, and (afterRow) states the four states. False, remainder and digits unchanged,
// otherwise.
template <Watch watch>
bool nextGuessedDigits(const StepGuesses& guesses, uint64_t fraction, int firstPower,
                       uint64_t& remainder, uint32_t& digits, uint64_t markBelow, uint64_t saved,
                       uint64_t* states) {
    const uint64_t* const powers = guesses.powers + firstPower;
    BlockChecks checks;
    uint64_t m = remainder;
    uint32_t made = guessedStep<watch>(guesses, fraction, powers[0], m, checks, saved, states[0]);
    made |= guessedStep<watch>(guesses, fraction, powers[1], m, checks, saved, states[1]) << 8;
    made |= guessedStep<watch>(guesses, fraction, powers[2], m, checks, saved, states[2]) << 16;
    made |= guessedStep<watch>(guesses, fraction, powers[3], m, checks, saved, states[3]) << 24;
    if ((checks.cutMissed | checks.range >> 59) != 0) [[unlikely]]
        return false;
    if (watch == Watch::inBlock && (checks.leastMixed < markBelow || checks.leastFromSaved == 0))
        [[unlikely]]
        return false;
    remainder = m;
    digits = made;
    return true;
}

// A row of the step alone, as the digit loop makes it: a digit a byte, eight to a store, every
// state put to the cycle's check (a hit only counted here). Fewer than rowDigits when a step
// refuses.
int plainRow(const FixedDivisor& divisor, uint64_t& remainder, uint8_t* digits, uint64_t markBelow,
             uint64_t saved, uint64_t& hits) {
    uint64_t eight = 0;
    int made = 0;
    for (; made < rowDigits; ++made) {
        const int next = nextFixedDigit(divisor, remainder);
        if (next < 0) [[unlikely]]
            break;
        if (cycleCheckHits(markBelow, saved, remainder)) [[unlikely]]
            ++hits;
        eight = eight >> 8 | static_cast<uint64_t>(next) << 56;
        if (made % 8 == 7) std::memcpy(digits + made - 7, &eight, sizeof eight);
    }
    if (made % 8 != 0) {
        eight >>= 8 * (8 - made % 8);
        std::memcpy(digits + made - made % 8, &eight, sizeof eight);
    }
    return made;
}

// The same row by guessed blocks, each block's guesses from the remainder one block back, a block
// that misses (or holds a hit) one step at a time, the row's last two digits by the step.
template <Watch watch>
int guessedRow(const StepGuesses& guesses, const FixedDivisor& divisor, uint64_t& remainder,
               uint8_t* digits, uint64_t markBelow, uint64_t saved, uint64_t& hits,
               uint64_t& missedBlocks) {
    constexpr bool keep = watch == Watch::afterRow;
    uint64_t states[keep ? rowDigits : guessedSteps];  // afterRow: each digit's new state
    // A state of the steps taken one at a time: checked now, or kept with the others.
    const auto takeState = [&](int place) {
        if constexpr (keep) {
            states[place] = remainder;
        } else if (cycleCheckHits(markBelow, saved, remainder)) {
            ++hits;
        }
    };
    // The row's end, where the kept states are checked.
    const auto rowEnds = [&](int made) {
        if constexpr (keep) {
            for (int i = 0; i < made; ++i)
                if (cycleCheckHits(markBelow, saved, states[i])) [[unlikely]]
                    ++hits;
        }
        return made;
    };
    uint64_t fraction = guessFraction(guesses, remainder);
    int firstPower = 0, made = 0;
    while (made + guessedSteps <= rowDigits) {
        const uint64_t start = remainder;
        uint32_t four;
        if (nextGuessedDigits<watch>(guesses, fraction, firstPower, remainder, four, markBelow,
                                     saved, keep ? states + made : states)) [[likely]] {
            std::memcpy(digits + made, &four, sizeof four);
            made += guessedSteps;
        } else {
            ++missedBlocks;
            for (int i = 0; i < guessedSteps; ++i, ++made) {
                const int next = nextFixedDigit(divisor, remainder);
                if (next < 0) return rowEnds(made);
                takeState(made);
                digits[made] = static_cast<uint8_t>(next);
            }
        }
        fraction = guessFraction(guesses, start);
        firstPower = guessedSteps;
    }
    for (; made < rowDigits; ++made) {
        const int next = nextFixedDigit(divisor, remainder);
        if (next < 0) return rowEnds(made);
        takeState(made);
        digits[made] = static_cast<uint8_t>(next);
    }
    return rowEnds(made);
}

struct BenchInput {
    const char* name;
    double top, bottom;
};
constexpr BenchInput benchInputs[] = {
    {"0.1/0.3", 0.1, 0.3},
    {"0.7/0.11", 0.7, 0.11},
    {"1/3.3", 1, 3.3},
    {"2/0.7", 2, 0.7},
};
constexpr int lastBenchInput = static_cast<int>(std::size(benchInputs)) - 1;

// The search's first bar (one state in 2^16 marked) and a checkpoint no state here equals.
constexpr uint64_t benchMarkBelow = uint64_t{1} << 48;
constexpr uint64_t benchSaved = ~uint64_t{0};

struct Division {
    FixedDivisor divisor;
    StepGuesses guesses;
    uint64_t remainder;
};

bool startDivision(Division& division, const BenchInput& input) {
    return prepareFixedDivisor(division.divisor, input.bottom) &&
           enterFixedDivisor(division.divisor, input.top, division.remainder) &&
           (prepareStepGuesses(division.guesses, division.divisor), true);
}

// A row by the guessed form against the step's row: the same digits and remainder.
template <Watch watch>
bool sameRow(const Division& division, uint64_t& remainder, uint64_t plain, const uint8_t* expected,
             int made) {
    uint8_t got[rowDigits + 8];
    uint64_t hits = 0, missed = 0;
    return guessedRow<watch>(division.guesses, division.divisor, remainder, got, benchMarkBelow,
                             benchSaved, hits, missed) == made &&
           remainder == plain && std::memcmp(got, expected, static_cast<size_t>(made)) == 0;
}

// Every digit and remainder of 10^7 steps by each guessed form against the step's rows. True
// when all are the same.
bool sameAsTheStep(const Division& division) {
    constexpr int rows = 40000;
    uint64_t plain = division.remainder, inBlock = plain, afterRow = plain, none = plain, hits = 0;
    uint8_t expected[rowDigits + 8];
    for (int row = 0; row < rows; ++row) {
        const int made =
            plainRow(division.divisor, plain, expected, benchMarkBelow, benchSaved, hits);
        if (!sameRow<Watch::inBlock>(division, inBlock, plain, expected, made) ||
            !sameRow<Watch::afterRow>(division, afterRow, plain, expected, made) ||
            !sameRow<Watch::none>(division, none, plain, expected, made))
            return false;
        if (made < rowDigits) return true;  // the step refused: the extended steps' to go on
    }
    return true;
}

// The four ways take the same rows: run with --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true and compare the "min" rows.
enum class Way { step, guessed, guessedCheckedAfter, guessedUnwatched };

void runRows(benchmark::State& state, Way way) {
    const BenchInput& input = benchInputs[state.range(0)];
    static Division division;  // 10 KiB of guesses, kept off the stack
    if (!startDivision(division, input)) {
        state.SkipWithError("the integer step does not take this division");
        return;
    }
    if (!sameAsTheStep(division)) {
        state.SkipWithError("the guessed steps differ from the step");
        return;
    }
    uint8_t digits[rowDigits + 8];
    uint64_t remainder = division.remainder, hits = 0, missed = 0, made = 0;
    for (auto _ : state) {
        int row = 0;
        switch (way) {
            case Way::step:
                row =
                    plainRow(division.divisor, remainder, digits, benchMarkBelow, benchSaved, hits);
                break;
            case Way::guessed:
                row = guessedRow<Watch::inBlock>(division.guesses, division.divisor, remainder,
                                                 digits, benchMarkBelow, benchSaved, hits, missed);
                break;
            case Way::guessedCheckedAfter:
                row = guessedRow<Watch::afterRow>(division.guesses, division.divisor, remainder,
                                                  digits, benchMarkBelow, benchSaved, hits, missed);
                break;
            case Way::guessedUnwatched:
                row = guessedRow<Watch::none>(division.guesses, division.divisor, remainder, digits,
                                              benchMarkBelow, benchSaved, hits, missed);
                break;
        }
        benchmark::DoNotOptimize(digits);
        made += static_cast<uint64_t>(row);
        if (row < rowDigits) remainder = division.remainder;  // refused: start again
    }
    state.SetItemsProcessed(static_cast<int64_t>(made));
    state.counters["time/digit"] = benchmark::Counter(
        static_cast<double>(made), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["missed/block"] = benchmark::Counter(
        static_cast<double>(missed) / static_cast<double>(made / guessedSteps + 1));
    state.SetLabel(input.name);
}

double fastest(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

void StepRows(benchmark::State& state) {
    runRows(state, Way::step);
}
void GuessedRows(benchmark::State& state) {
    runRows(state, Way::guessed);
}
void GuessedRowsCheckedAfter(benchmark::State& state) {
    runRows(state, Way::guessedCheckedAfter);
}
void GuessedRowsUnwatched(benchmark::State& state) {
    runRows(state, Way::guessedUnwatched);
}
BENCHMARK(StepRows)->DenseRange(0, lastBenchInput)->ComputeStatistics("min", fastest);
BENCHMARK(GuessedRows)->DenseRange(0, lastBenchInput)->ComputeStatistics("min", fastest);
BENCHMARK(GuessedRowsCheckedAfter)
    ->DenseRange(0, lastBenchInput)
    ->ComputeStatistics("min", fastest);
BENCHMARK(GuessedRowsUnwatched)->DenseRange(0, lastBenchInput)->ComputeStatistics("min", fastest);

}  // namespace
