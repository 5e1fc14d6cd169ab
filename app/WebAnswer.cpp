// WebAnswer: the digits' places in answer.txt for the page's worker.
#include "app/WebAnswer.h"

#include <emscripten.h>

#include <cstdint>

#include "division/ResultsFile.h"

extern "C" {

// Turns places into byte offsets by DigitLineLayout, with numbers passed as doubles, which hold
// whole numbers exactly up to 2^53.
EMSCRIPTEN_KEEPALIVE double longdivDigitLinesStart() {
    return static_cast<double>(digitLinesStart());
}

EMSCRIPTEN_KEEPALIVE double longdivDigitOffset(double place) {
    const uint64_t p = static_cast<uint64_t>(place);
    // textOffset counts from the digit lines' start; the digit is the last byte of its place's
    // text, hence placeBytes - 1.
    return static_cast<double>(digitLinesStart() + DigitLineLayout::textOffset(p) +
                               DigitLineLayout::placeBytes - 1);
}

EMSCRIPTEN_KEEPALIVE double longdivPlacesLeftInLine(double place) {
    return static_cast<double>(DigitLineLayout::placesLeftInLine(static_cast<uint64_t>(place)));
}
}
