// Display: the table of displays, the choice among them, and the calls to the one in use.
#include "platform/Display.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/HostClock.h"
#ifdef LONGDIV_HAVE_PNG
#include "platform/PngWriter.h"
#endif

extern const Display noneDisplay;
#ifdef __EMSCRIPTEN__
extern const Display webDisplay;
#endif
#ifdef LONGDIV_HAVE_TERMINAL
extern const Display terminalDisplay;
#endif

namespace {

// The progress of one showing of the display: from its open on.
struct DisplayProgress {
    double start = -1;  // the first tick
    double last = 0;    // the last update shown
    bool shown = false;
    double keyWaitStart = -1;      // while the program waits for a key
    double secondsInKeyWaits = 0;  // not counted in the digits a second
};

// The words of the wait in progress, and what ends it.
struct DisplayWait {
    bool announced = false;
    bool endsWithEnter = false;
};

// The choice of display and what the calls to it keep between them.
struct DisplayState {
    const Display* active = &noneDisplay;
    bool isOpen = false;
    char unavailableReason[600] = "";  // why the last display looked for cannot be had
    unsigned pictureNumber = 0;        // the last picture saved, counted over the whole run
    bool windowLookedFor = false;      // the window's module is loaded at most once
    const Display* window = nullptr;   // its row, once loaded
    DisplayProgress progress;          // reset by every open
    DisplayWait wait;
};
DisplayState state;

#ifdef LONGDIV_HAVE_WINDOW
// The window display lives in a module beside the program, longdiv-window.so, loaded the
// first time a window is looked for: a run without a window never loads SDL.
const Display* findWindow() {
    if (state.windowLookedFor) return state.window;
    state.windowLookedFor = true;
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 32);
    if (length <= 0) {
        std::snprintf(state.unavailableReason, sizeof state.unavailableReason,
                      "the window display cannot be found: %s", std::strerror(errno));
        return nullptr;
    }
    path[length] = '\0';
    char* slash = std::strrchr(path, '/');
    std::strcpy(slash != nullptr ? slash + 1 : path, "longdiv-window.so");
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    void* row = module != nullptr ? dlsym(module, "windowDisplay") : nullptr;
    if (row == nullptr) {
        std::snprintf(state.unavailableReason, sizeof state.unavailableReason,
                      "the window display cannot be loaded: %s", dlerror());
        return nullptr;
    }
    state.window = static_cast<const Display*>(row);
    return state.window;
}
#endif
#ifdef LONGDIV_HAVE_TERMINAL
const Display* findTerminal() {
    return &terminalDisplay;
}
#endif
#ifdef __EMSCRIPTEN__
const Display* findWeb() {
    return &webDisplay;
}
#endif
const Display* findNone() {
    return &noneDisplay;
}

// The rows, in the order the default choice tries them when standard input is a terminal.
struct DisplayRow {
    const char* name;
    const Display* (*find)();  // the display, or nullptr (see unavailableReason)
};
const DisplayRow displays[] = {
#ifdef __EMSCRIPTEN__
    {"web", findWeb},
#endif
#ifdef LONGDIV_HAVE_WINDOW
    {"window", findWindow},
#endif
#ifdef LONGDIV_HAVE_TERMINAL
    {"terminal", findTerminal},
#endif
    {"none", findNone},
};

// The row chosen for a display that was asked for and cannot be had.
bool openMissing() {
    std::fprintf(stderr, "longdiv: %s\n", state.unavailableReason);
    return false;
}
bool noProbe() {
    return false;
}
void noPresent(bool) {}
bool noKey(KeyPress*) {
    return false;
}
void noWait() {}
void noText(const char*) {}
void noClose() {}
const Display missingDisplay = {"missing", noProbe, openMissing, noPresent, noKey,
                                noWait,    noText,  noText,      noClose};

// Progress: at most ten updates a second, from the second second of a run on.
constexpr double progressInterval = 0.1;

void saveWaitPicture() {
#ifdef LONGDIV_HAVE_PNG
    const char* directory = std::getenv("LONGDIV_PICTURES");
    if (directory == nullptr || *directory == '\0') return;
    char path[4096];
    std::snprintf(path, sizeof path, "%s/screen-%04u.png", directory, ++state.pictureNumber);
    if (!writeSurfacePng(path))
        std::fprintf(stderr, "longdiv: cannot save the picture %s: %s\n", path,
                     std::strerror(errno));
#endif
}

}  // namespace

void selectDisplay(const char* requested) {
    if (requested != nullptr && *requested != '\0') {
        std::snprintf(state.unavailableReason, sizeof state.unavailableReason,
                      "there is no display called \"%.80s\" (window, terminal or none)", requested);
        if (std::strcmp(requested, "window") == 0 || std::strcmp(requested, "terminal") == 0)
            std::snprintf(state.unavailableReason, sizeof state.unavailableReason,
                          "the %s display is not built into this program", requested);
        state.active = &missingDisplay;
        for (const DisplayRow& row : displays) {
            if (std::strcmp(row.name, requested) != 0) continue;
            if (const Display* found = row.find()) state.active = found;
        }
        return;
    }
    // Keys from a pipe or a file mean no display, even on a desktop (in a page, the page's keys).
    state.active = &noneDisplay;
#ifndef __EMSCRIPTEN__
    if (!isatty(STDIN_FILENO)) return;
#endif
    for (const DisplayRow& row : displays) {
        const Display* found = row.find();
        if (found != nullptr && found->probe()) {
            state.active = found;
            return;
        }
    }
}

const Display& currentDisplay() {
    return *state.active;
}
void useDisplay(const Display& row) {
    state.active = &row;
}

bool openDisplay() {
    if (state.isOpen) return true;
    state.progress = {};
    state.wait = {};
    state.isOpen = state.active->open();
    return state.isOpen;
}

void tickDisplay(double digitsDone, double digitsAsked) {
    if (!state.isOpen) return;
    state.active->present(false);
    double now = secondsNow();
    if (state.progress.start < 0) state.progress.start = now;
    double elapsed = now - state.progress.start - state.progress.secondsInKeyWaits;
    if (elapsed < 1 || now - state.progress.last < progressInterval) return;
    state.progress.last = now;
    double rate = digitsDone / elapsed;
    double left = digitsAsked > digitsDone && rate > 0 ? (digitsAsked - digitsDone) / rate : 0;
    char text[160];
    std::snprintf(text, sizeof text, "%.0f of %.0f digits, %.1f million a second, %.0f s left",
                  digitsDone, digitsAsked, rate / 1e6, left);
    state.active->showProgress(text);
    state.progress.shown = true;
}

void announceWait(const char* text, bool endsWithEnter) {
    state.active->showWait(text);
    state.wait = {true, endsWithEnter};
}

void presentForKeyWait() {
    if (state.isOpen) state.active->present(true);
    if (state.progress.start >= 0) state.progress.keyWaitStart = secondsNow();
    saveWaitPicture();
}

void presentForTyping() {
    if (state.isOpen) state.active->present(true);
}

bool takeKey(KeyPress* key) {
    if (!state.active->takeKey(key)) return false;
    if (state.wait.announced && (!state.wait.endsWithEnter || key->character == 13)) {
        state.active->showWait("");
        state.wait.announced = false;
    }
    if (state.progress.keyWaitStart >= 0) {
        state.progress.secondsInKeyWaits += secondsNow() - state.progress.keyWaitStart;
        state.progress.keyWaitStart = -1;
    }
    return true;
}
void awaitKey() {
    state.active->awaitKey();
}

void closeDisplay() {
    if (state.progress.shown) state.active->showProgress("");
    state.progress.shown = false;
    state.wait.announced = false;
    state.active->close();
    state.isOpen = false;
}
