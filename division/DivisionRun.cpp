// DivisionRun: the main sequence and its statement checks.
#include "division/DivisionRun.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "division/DigitEngine.h"
#include "division/DigitMap.h"
#include "division/DigitRows.h"
#include "division/Repetend.h"
#include "division/ResultsFile.h"
#include "division/RunLocations.h"
#include "division/StepCycle.h"
#include "graphics/GraphicsScreen.h"
#include "graphics/GraphicsText.h"
#include "numbers/KeyboardInput.h"
#include "platform/displays/Display.h"
#include "platform/runtime/ErrorWords.h"
#include "platform/runtime/FloatUnit.h"
#include "platform/runtime/HostSignals.h"
#include "platform/runtime/RunSettings.h"
#include "platform/runtime/RunTimeError.h"

namespace {

// Stores a typed number into its double: the rounding store that can overflow.
void storeInput(double& variable, Extended value, uint32_t location) {
    variable = extendedToDouble(value);
    holdFloatFaults(FloatOperation::arithmetic);
    checkPending(location);
}

// Shows a message line and waits for a key; the hint says what the key does.
void showMessage(std::string_view message, const char* hint, uint32_t location) {
    writeText(message);
    endLine();
    announceMessage(message);
    programLocation = location;
    showWaitHint(hint);
    waitForKey();
}

}  // namespace

DivisionState divisionState = freshDivisionState;

void resetProgramState() {
    resetRunSettings();
    divisionState = freshDivisionState;
    resetGraphicsScreen();
    resetDigitMap();
    resetResultsFile();
    homeTextCursor();
    loadArithmeticSettings();
    heldFault = {};
    resetFailureNote();
    programLocation = 0;
}

void divisionRun() {
    DivisionState& run = divisionState;
    // The screen: 640 x 480 in 16 colours, a logical window of 500 x 500 units, y upward.
    programLocation = atSetMode;
    setMode(12);
    programLocation = atSetWindow;
    setWindow(0.0f, 0.0f, 500.0f, 500.0f, false);
    checkPending(atSetWindow);
    clearScreen();

    programLocation = atTopInput;
    showTypingHint("type the dividend and press Enter");
    storeInput(run.top, inputNumber("Top #:"), atTopInput);
    programLocation = atBottomInput;
    showTypingHint("type the divisor and press Enter");
    storeInput(run.bottom, inputNumber("Bottom #:"), atBottomInput);
    programLocation = atPlacesInput;
    showTypingHint("type the number of decimal places and press Enter");
    storeInput(run.places, inputNumber("Decimal Places #:"), atPlacesInput);

    run.count = 1;
    checkPending(atCountStart);
    resetDigitMap();
    clearScreen();

    // A zero divisor (either sign) is refused before any file is touched.
    bool zeroDivisor = run.bottom == 0;
    checkPending(atZeroDivisorTest);
    if (zeroDivisor) {
        showMessage("Error! Can't Divide by 0", "press a key to end", atZeroDivisorWait);
        endProgram(1);
    }

    // One notice for negative inputs; bottom is not compared when top is already negative.
    bool negative = run.top < 0;
    checkPending(atTopSignTest);
    if (!negative) {
        negative = run.bottom < 0;
        checkPending(atBottomSignTest);
    }
    if (negative) {
        showMessage("Absolute value will be shown.", "press a key to go on", atNoticeWait);
        run.top = std::fabs(run.top);
        checkPending(atTopAbsolute);
        run.bottom = std::fabs(run.bottom);
        checkPending(atBottomAbsolute);
        clearScreen();
    }

    run.dividend = run.top;
    programLocation = atOpenResults;
    openResultsFile();
    Extended digit = currentDigit(run.top, run.bottom);  // v(0), the integer part
    writeHeader(run.places, run.top, run.bottom, digit, atHeaderLine1);

    // The digit loop. Pass k plots v(k-1) and appends v(k) to the file's digit text. The first
    // pass is made step by step; the rest run a map row at a time (division/DigitRows.h).
    const uint64_t passes = passCount(run.places);
    programLocation = atPlotPoint;
    plotDigit(digit);
    checkPending(atPlotPoint);
    programLocation = atRemainderUpdate;
    advanceRemainder(run.top, run.bottom);
    checkPending(atRemainderUpdate);
    digit = currentDigit(run.top, run.bottom);
    appendDigit(digit);
    programLocation = atColumnStep;
    stepColumn();  // column 3 of row 1: no row completes in the first pass
    run.count = run.count + 1;
    checkPending(atCountUpdate);
    bool firstPass = 3 > run.count;  // always true here: count is 2
    checkPending(atDecimalRowTest);
    if (firstPass) startDecimalRow();
    runDigitRows(run, passes - 1, digit);

    if (hasPendingDigits()) writeDigitLine(atLastDigitLine);
    programLocation = atFinalWait;
    showFinalWaitHint("press a key to finish", runSettings.resultsFileName);
    waitForKey();
    writeFinishLine(atFinishLine);
    programLocation = atCloseResults;
    closeResultsFile();
    endProgram(0);
}

std::string repetendSummary() {
    const DivisionState& run = divisionState;
    Repetend repetend = {0, 0};
    if (isExactDivision(run.dividend, run.bottom)) {
        repetend =
            repetendOf(static_cast<uint64_t>(run.dividend), static_cast<uint64_t>(run.bottom));
    } else if (run.cyclePeriod != 0) {
        repetend.period = run.cyclePeriod;
        // An interrupt after the run stops the walk: the line then says nothing of it.
        auto goOn = [](uint64_t, void*) { return interruptSignal.load() == 0; };
        repetend.from = locateStepCycle(run.dividend, run.bottom, run.cyclePeriod, run.cycleFoundAt,
                                        goOn, nullptr);
    }
    if (repetend.period == 0 || repetend.from == 0) return "";
    return "; " + repetendText(repetend);
}
