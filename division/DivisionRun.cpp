// DivisionRun: the main sequence, its statement checks and its program locations.
#include "division/DivisionRun.h"

#include <cmath>
#include <cstdint>

#include "division/DigitEngine.h"
#include "division/DigitMap.h"
#include "division/ResultsFile.h"
#include "graphics/GraphicsScreen.h"
#include "graphics/GraphicsText.h"
#include "io/RunTimeError.h"
#include "io/SequentialFile.h"
#include "numbers/KeyboardInput.h"
#include "platform/Display.h"

namespace {

// Program locations: every place of the main sequence that can fail has its own number, in
// the order the places stand in the sequence. A report "Error 6 at pgm-ctr: 24" names the
// place by this table.
enum Location : uint32_t {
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
    atContinueTest,
    atLastDigitLine,
    atFinalWait,
    atFinishLine,
    atCloseResults,
};

// The run's variables. They live in memory, not in registers, because the fault flags of the
// unit are read right after each store (see holdFloatFaults).
double top, bottom, places, count;

// Stores a typed number into its double: the rounding store that can overflow.
void storeInput(double& variable, long double value, uint32_t location) {
    variable = static_cast<double>(value);
    holdFloatFaults(FloatOperation::arithmetic);
    checkPending(location);
}

// Shows a message line and waits for a key.
void showMessage(std::string_view message, uint32_t location) {
    writeText(message);
    endLine();
    programLocation = location;
    waitForKey();
}

}  // namespace

void waitForKey() {
    presentForKeyWait();
    while (pollKey().length == 0) {
        checkInterrupted();
        awaitKey();
    }
}

void divisionRun() {
    // The screen: 640 x 480 in 16 colours, a logical window of 500 x 500 units, y upward.
    programLocation = atSetMode;
    setMode(12);
    programLocation = atSetWindow;
    setWindow(0.0f, 0.0f, 500.0f, 500.0f, false);
    checkPending(atSetWindow);
    clearScreen();

    programLocation = atTopInput;
    storeInput(top, inputNumber("Top #:"), atTopInput);
    programLocation = atBottomInput;
    storeInput(bottom, inputNumber("Bottom #:"), atBottomInput);
    programLocation = atPlacesInput;
    storeInput(places, inputNumber("Decimal Places #:"), atPlacesInput);

    count = 1;
    checkPending(atCountStart);
    resetDigitMap();
    clearScreen();

    // A zero divisor (either sign) is refused before any file is touched.
    bool zeroDivisor = bottom == 0;
    checkPending(atZeroDivisorTest);
    if (zeroDivisor) {
        showMessage("Error! Can't Divide by 0", atZeroDivisorWait);
        endProgram(1);
    }

    // One notice for negative inputs; bottom is not compared when top is already negative.
    bool negative = top < 0;
    checkPending(atTopSignTest);
    if (!negative) {
        negative = bottom < 0;
        checkPending(atBottomSignTest);
    }
    if (negative) {
        showMessage("Absolute value will be shown.", atNoticeWait);
        top = std::fabs(top);
        checkPending(atTopAbsolute);
        bottom = std::fabs(bottom);
        checkPending(atBottomAbsolute);
        clearScreen();
    }

    programLocation = atOpenResults;
    openForOutput("answer.txt", resultsFileNumber);
    long double digit = currentDigit(top, bottom);  // v(0), the integer part
    writeHeader(places, top, bottom, digit, atHeaderLine1);

    // The digit loop: pass k plots v(k-1) and appends v(k) to the file's digit text. The
    // statement checks stand where faults of each step surface.
    const long double lastCount = static_cast<long double>(places) + 1;  // not rounded to double
    for (;;) {
        programLocation = atPlotPoint;
        plotDigit(digit);
        checkPending(atPlotPoint);
        programLocation = atRemainderUpdate;
        advanceRemainder(top, bottom);
        checkPending(atRemainderUpdate);
        digit = currentDigit(top, bottom);
        appendDigit(digit);
        programLocation = atColumnStep;
        bool rowCompleted = stepColumn();
        count = count + 1;
        checkPending(atCountUpdate);
        if (rowCompleted) {
            writeDigitLine(atDigitLine);
            checkInterrupted();
            tickDisplay(count - 1, places);
        }
        programLocation = atPageCheck;
        checkPage();
        bool firstPass = 3 > count;
        checkPending(atDecimalRowTest);
        if (firstPass) {
            startDecimalRow();
            continue;
        }
        bool more = lastCount > count;
        checkPending(atContinueTest);
        if (!more) break;
    }

    if (hasPendingDigits()) writeDigitLine(atLastDigitLine);
    programLocation = atFinalWait;
    waitForKey();
    writeFinishLine(atFinishLine);
    programLocation = atCloseResults;
    closeFile(resultsFileNumber);
    endProgram(0);
}
