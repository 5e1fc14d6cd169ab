// DisplayProgress: the digits a second and the time left, at most ten times a second, and the
// hints that stand in their place until the key that answers them.
#include "platform/displays/DisplayProgress.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/displays/DisplayChoice.h"
#include "platform/displays/NoneDisplay.h"
#include "platform/displays/StandardErrorDialogue.h"
#include "platform/host/HostClock.h"
#include "platform/runtime/CountText.h"
#include "platform/runtime/RunSettings.h"
#include "platform/runtime/StandardError.h"

namespace {

// The progress of one showing of the display (from its open on), and the hint that stands in
// its place.
struct ProgressState {
    bool open = false;  // the display is open: there is somewhere to show progress
    double start = -1;  // the first tick
    double last = 0;    // the last update shown
    bool shown = false;
    double keyWaitStart = -1;      // while the program waits for a key
    double secondsInKeyWaits = 0;  // not counted in the digits a second
    bool hintShown = false;        // a wait hint stands where the progress goes, until the next key
    bool hintUntilEnter = false;   // ... or, for a line being typed, until its Enter
};
ProgressState progress;

// Progress: at most ten updates a second, from the second second of a run on.
constexpr double progressInterval = 0.1;

// Says what the program waits for where the display has room for it; until the next key.
void showHint(const char* hint) {
    if (!progress.open) return;
    if (&currentDisplay() == &noneDisplay) {
        // A terminal in line mode gives a key with Enter: the hint names that key.
        if (!dialogueOnStandardError()) return;
        std::string words = hint;
        if (size_t at = words.find("a key"); at != words.npos) words.replace(at, 5, "Enter");
        sayOnStandardError("(%s)\n", words.c_str());
        return;
    }
    currentDisplay().showProgress(hint);
    progress.hintShown = progress.shown = true;
    progress.hintUntilEnter = false;
}

}  // namespace

void startProgress(bool opened) {
    // The hint stays over a new showing, as it stays until its key.
    const bool hintShown = progress.hintShown, hintUntilEnter = progress.hintUntilEnter;
    progress = {};
    progress.open = opened;
    progress.hintShown = hintShown;
    progress.hintUntilEnter = hintUntilEnter;
}

void tickDisplay(double digitsDone, double digitsAsked) {
    if (!progress.open) return;
    const Display& display = currentDisplay();
    display.present(false);
    double now = secondsNow();
    if (progress.start < 0) progress.start = now;
    double elapsed = now - progress.start - progress.secondsInKeyWaits;
    if (elapsed < 1 || now - progress.last < progressInterval) return;
    progress.last = now;
    double rate = digitsDone / elapsed;
    double left = digitsAsked > digitsDone && rate > 0 ? (digitsAsked - digitsDone) / rate : 0;
    char text[160];
    std::snprintf(text, sizeof text, "%s of %s digits, %.1f million a second, %.0f s left",
                  countText(digitsDone).text, countText(digitsAsked).text, rate / 1e6, left);
    if (&display == &noneDisplay && terminalOutputReserved()) return;
    display.showProgress(text);
    progress.shown = true;
}

void showWaitHint(const char* hint) {
    // Waits that go on by themselves ask for no key, on any display.
    if (!runSettings.keyWaitsSkipped) showHint(hint);
}

void showFinalWaitHint(const char* hint, const char* resultsName) {
    if (std::strcmp(currentDisplay().name, "window") != 0 || resultsName == nullptr ||
        *resultsName == '\0') {
        showWaitHint(hint);
        return;
    }
    std::string words = hint;
    if (std::strcmp(resultsName, "-") == 0) {
        words += "; the digits went to standard output";
    } else {
        words += "; the digits are in ";
        char directory[4096];
        if (resultsName[0] != '/' && getcwd(directory, sizeof directory) != nullptr) {
            words += directory;
            if (words.back() != '/') words += '/';
        }
        words += resultsName;
    }
    showWaitHint(words.c_str());
}

void showTypingHint(const char* hint) {
    // The window's title keeps to the key waits.
    if (!progress.open || !currentDisplay().hintsWhileTyping) return;
    showHint(hint);
    progress.hintUntilEnter = true;
}

void noteKeyWait() {
    if (progress.start >= 0) progress.keyWaitStart = secondsNow();
}

void noteKeyTaken(KeyPress key) {
    if (progress.hintShown && (!progress.hintUntilEnter || key.character == 13)) {
        progress.hintShown = false;
        currentDisplay().showProgress("");  // the progress comes back with the next digit line
        progress.last = 0;
    }
    if (progress.keyWaitStart >= 0) {
        progress.secondsInKeyWaits += secondsNow() - progress.keyWaitStart;
        progress.keyWaitStart = -1;
    }
}

double secondsInKeyWaits() {
    return progress.secondsInKeyWaits;
}

void endProgress() {
    if (progress.shown) currentDisplay().showProgress("");
    progress.shown = false;
    progress.open = false;
}
