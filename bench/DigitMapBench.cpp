// The digit map's hot path, plotDigit + stepColumn per point (the goal: 50 million points a
// second on one core), against the bare mapping with nothing around it.
#include <benchmark/benchmark.h>

#include "division/DigitMap.h"
#include "graphics/GraphicsScreen.h"
#include "platform/displays/Display.h"
#include "platform/pc/Surface.h"
#include "platform/runtime/RunTimeError.h"

namespace {

bool quietOpen() {
    return true;
}
void quietPresent(bool) {}
bool quietKey(KeyPress*) {
    return false;
}
void quietWait() {}
void quietProgress(const char*) {}
void quietClose() {}
const Display quietDisplay = {"quiet",   quietOpen,     quietOpen,  quietPresent, quietKey,
                              quietWait, quietProgress, quietClose, false};

void startScreen() {
    loadArithmeticSettings();
    useDisplay(quietDisplay);
    detectAdapter();
    setMode(12);
    setWindow(0, 0, 500, 500, false);
    clearScreen();
    resetDigitMap();
    startDecimalRow();
}

// One point of the digit loop; a full page starts over at row 2 without the key wait (the
// wait is the user's time, not the map's).
void PlotDigitAndStepColumn(benchmark::State& state) {
    startScreen();
    // The value arrives fresh from the engine, as in the digit loop.
    int digit = 0;
    for (auto _ : state) {
        plotDigit(extendedFromInteger(digit));
        stepColumn();
        if (digitMap.row > 500) startDecimalRow();
        digit = digit < 9 ? digit + 1 : 0;
    }
    checkPending(0);
    benchmark::DoNotOptimize(surfacePixels);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PlotDigitAndStepColumn);

// The mapping and the store alone, for the same points: what the map's own work costs on top.
void MapAndStoreOnly(benchmark::State& state) {
    startScreen();
    int16_t row = 2, col = 1;
    uint8_t colour = 0;
    for (auto _ : state) {
        PixelPosition pixel;
        if (mapToPixel(extendedFromInteger(col), extendedFromInteger(500 - row), &pixel))
            storePixel(pixel.column, pixel.row, colour);
        if ((col += 2) > 500) {
            col = 1;
            if (++row > 500) row = 2;
        }
        colour = (colour + 1) & 15;
    }
    benchmark::DoNotOptimize(surfacePixels);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(MapAndStoreOnly);

}  // namespace
