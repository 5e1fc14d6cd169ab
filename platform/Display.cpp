// Display: the table of displays, the choice among them, and the calls to the one in use.
#include "platform/Display.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/PngWriter.h"

extern const Display noneDisplay;
#ifdef LONGDIV_HAVE_WINDOW
extern const Display windowDisplay;
#endif
#ifdef LONGDIV_HAVE_TERMINAL
extern const Display terminalDisplay;
#endif

namespace {

// The rows, in the order the default choice tries them when standard input is a terminal.
const Display* const displays[] = {
#ifdef LONGDIV_HAVE_WINDOW
    &windowDisplay,
#endif
#ifdef LONGDIV_HAVE_TERMINAL
    &terminalDisplay,
#endif
    &noneDisplay,
};

// The row chosen for a display that was asked for and cannot be had.
const char* missingReason = "";
bool openMissing() {
    std::fprintf(stderr, "longdiv: %s\n", missingReason);
    return false;
}
bool noProbe() { return false; }
void noPresent(bool) {}
bool noKey(KeyPress*) { return false; }
void noWait() {}
void noProgress(const char*) {}
void noClose() {}
const Display missingDisplay = {"missing", noProbe,    openMissing, noPresent,
                                noKey,     noWait,     noProgress,  noClose};

const Display* active = &noneDisplay;
bool isOpen = false;

double secondsNow() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Progress: at most ten updates a second, from the second second of a run on.
constexpr double progressInterval = 0.1;
double progressStart = -1;
double lastProgress = 0;
bool progressShown = false;

void saveWaitPicture() {
    static unsigned pictureNumber = 0;
    const char* directory = std::getenv("LONGDIV_PICTURES");
    if (directory == nullptr || *directory == '\0') return;
    char path[4096];
    std::snprintf(path, sizeof path, "%s/screen-%04u.png", directory, ++pictureNumber);
    if (!writeSurfacePng(path))
        std::fprintf(stderr, "longdiv: cannot save the picture %s: %s\n", path, std::strerror(errno));
}

}  // namespace

void selectDisplay(const char* requested) {
    if (requested != nullptr && *requested != '\0') {
        for (const Display* row : displays) {
            if (std::strcmp(row->name, requested) == 0) {
                active = row;
                return;
            }
        }
        static char reason[200];
        bool known = std::strcmp(requested, "window") == 0 || std::strcmp(requested, "terminal") == 0;
        std::snprintf(reason, sizeof reason,
                      known ? "the %s display is not built into this program"
                            : "there is no display called \"%.80s\" (window, terminal or none)",
                      requested);
        missingReason = reason;
        active = &missingDisplay;
        return;
    }
    // Keys from a pipe or a file mean no display, even on a desktop.
    active = &noneDisplay;
    if (!isatty(STDIN_FILENO)) return;
    for (const Display* row : displays) {
        if (row->probe()) {
            active = row;
            return;
        }
    }
}

const Display& currentDisplay() { return *active; }
void useDisplay(const Display& row) { active = &row; }

bool openDisplay() {
    if (!isOpen) isOpen = active->open();
    return isOpen;
}

void tickDisplay(double digitsDone, double digitsAsked) {
    if (!isOpen) return;
    active->present(false);
    double now = secondsNow();
    if (progressStart < 0) progressStart = now;
    double elapsed = now - progressStart;
    if (elapsed < 1 || now - lastProgress < progressInterval) return;
    lastProgress = now;
    double rate = digitsDone / elapsed;
    double left = digitsAsked > digitsDone && rate > 0 ? (digitsAsked - digitsDone) / rate : 0;
    char text[160];
    std::snprintf(text, sizeof text, "%.0f of %.0f digits, %.1f million a second, %.0f s left",
                  digitsDone, digitsAsked, rate / 1e6, left);
    active->showProgress(text);
    progressShown = true;
}

void presentForKeyWait() {
    if (isOpen) active->present(true);
    saveWaitPicture();
}

void presentForTyping() {
    if (isOpen) active->present(true);
}

bool takeKey(KeyPress* key) { return active->takeKey(key); }
void awaitKey() { active->awaitKey(); }

void closeDisplay() {
    if (progressShown) active->showProgress("");
    progressShown = false;
    active->close();
    isOpen = false;
}
