// RunLocations: the program locations of the main sequence.
//
// Every place of the main sequence that can fail has its own number, in the order the places
// stand in the sequence. A report "Error 6 at pgm-ctr: 24" names the place by this table.
#pragma once

#include <cstdint>

enum RunLocation : uint32_t {
    atSetMode = 1,
    atSetWindow,
    atTopInput,
    atBottomInput,
    atPlacesInput,
    atCountStart,
    atZeroDivisorTest,
    atZeroDivisorWait,
    atTopSignTest,
    atBottomSignTest,
    atNoticeWait,
    atTopAbsolute,
    atBottomAbsolute,
    atOpenResults,
    atHeaderLine1,  // the six header lines take 1 to 6
    atHeaderLine6 = atHeaderLine1 + 5,
    atPlotPoint,
    atRemainderUpdate,
    atColumnStep,
    atCountUpdate,
    atDigitLine,
    atPageCheck,
    atDecimalRowTest,
    atLastDigitLine,
    atFinalWait,
    atFinishLine,
    atCloseResults,
};
