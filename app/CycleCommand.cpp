// CycleCommand: the numbers read, the answer by number theory or by the search, the progress.
#include "app/CycleCommand.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "division/DigitEngine.h"
#include "division/Repetend.h"
#include "division/StepCycle.h"
#include "numbers/NumberReader.h"
#include "platform/host/HostClock.h"
#include "platform/runtime/CountText.h"
#include "platform/runtime/HostSignals.h"
#include "platform/runtime/StandardError.h"

namespace {

// A number as the run stores its answers: read by the line editor's reading, rounded to a
// double, its absolute value.
double answerValue(const char* text) {
    // The check comes after the rounding, since a finite extended value can still turn infinite as
    // a double. The sign is dropped here, so -7 is worked on as 7.
    const double value = std::fabs(extendedToDouble(parseNumber(text)));
    if (std::isinf(value)) {
        sayOnStandardError("longdiv: '%s' is beyond the range of a number\n", text);
        std::exit(2);
    }
    return value;
}

// One record serves both walks, handed to showProgress as its context; once shown is set it stays
// set, which tells endProgressLine that there is a line to erase.
struct Progress {
    const char* doing;  // "searching" or "finding where it begins"
    double lastShown;   // seconds
    bool shown;
};

// Every 2^20 places: the progress line twice a second on a terminal, and the interrupt looked
// at.
bool showProgress(uint64_t placesWalked, void* context) {
    Progress& progress = *static_cast<Progress*>(context);
    // Looked at before the terminal test, so that Ctrl-C also ends a walk whose standard error is
    // redirected. False asks the walk to stop.
    if (interruptSignal.load() != 0) return false;
    const double now = secondsNow();
    if (isatty(STDERR_FILENO) && now - progress.lastShown >= 0.5) {
        // The line is redrawn in place: \r goes back to its start and \033[K clears what a longer
        // text left behind.
        std::fprintf(stderr, "\rlongdiv: %s, %llu million places walked\033[K", progress.doing,
                     static_cast<unsigned long long>(placesWalked / 1000000));
        progress.lastShown = now;
        progress.shown = true;
    }
    return true;
}

void endProgressLine(const Progress& progress) {
    if (progress.shown) std::fprintf(stderr, "\r\033[K");
}

[[noreturn]] void stopped(const Progress& progress) {
    endProgressLine(progress);
    const int signalNumber = interruptSignal.load();
    sayOnStandardError("longdiv: stopped: no repeat said\n");
    // SIGINT, signal 2, gives 130.
    std::exit(128 + signalNumber);
}

}  // namespace

void runCycleCommand(const char* topText, const char* bottomText, const char* placesText) {
    const double top = answerValue(topText), bottom = answerValue(bottomText);
    if (bottom == 0) {
        sayOnStandardError("Error! Can't Divide by 0\n");
        std::exit(1);
    }
    // Built from the texts as typed, so the answer line keeps a sign that the values have lost.
    const std::string division = std::string(topText) + " / " + bottomText;
    if (isExactDivision(top, bottom)) {
        const Repetend repetend =
            repetendOf(static_cast<uint64_t>(top), static_cast<uint64_t>(bottom));
        std::printf("%s: %s\n", division.c_str(), repetendText(repetend).c_str());
        std::exit(0);
    }
    uint64_t lastPlace = UINT64_MAX;
    if (placesText != nullptr) {
        const double places = answerValue(placesText);
        // Limits are settled before the cast, which is undefined for a double of 2^64 or more: 0.5
        // gives 1, 2.7 gives 2, and 1.8e19 or more means no limit.
        lastPlace = places < 1 ? 1 : places >= 1.8e19 ? UINT64_MAX : static_cast<uint64_t>(places);
    }
    installInterruptHandlers();
    Progress progress = {"searching", secondsNow(), false};
    const StepCycle cycle = searchStepCycle(top, bottom, lastPlace, showProgress, &progress);
    // Must precede the period test: an interrupted search that found nothing would otherwise be
    // reported as having no repeat.
    if (interruptSignal.load() != 0) stopped(progress);
    if (cycle.period == 0) {
        endProgressLine(progress);
        std::printf("%s: no repeat within the first %s places\n", division.c_str(),
                    countText(static_cast<double>(cycle.searched)).text);
        std::exit(0);
    }
    progress.doing = "finding where it begins";
    const uint64_t from =
        locateStepCycle(top, bottom, cycle.period, cycle.foundAt, showProgress, &progress);
    // The result is tested here, not the signal, so a Ctrl-C that comes after the place is found
    // doesn't discard the answer.
    if (from == 0) stopped(progress);
    endProgressLine(progress);
    std::printf("%s: %s\n", division.c_str(), repetendText({from, cycle.period}).c_str());
    std::exit(0);
}
