// Display: the table of displays, the choice among them, and the calls to the one in use.
#include "platform/Display.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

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

// Why the last display that was looked for cannot be had.
char unavailableReason[600] = "";

#ifdef LONGDIV_HAVE_WINDOW
// The window display lives in a module beside the program, longdiv-window.so, loaded the
// first time a window is looked for: a run without a window never loads SDL.
const Display* findWindow() {
    static const Display* loaded = nullptr;
    static bool tried = false;
    if (tried) return loaded;
    tried = true;
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 32);
    if (length <= 0) {
        std::snprintf(unavailableReason, sizeof unavailableReason,
                      "the window display cannot be found: %s", std::strerror(errno));
        return nullptr;
    }
    path[length] = '\0';
    char* slash = std::strrchr(path, '/');
    std::strcpy(slash != nullptr ? slash + 1 : path, "longdiv-window.so");
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    void* row = module != nullptr ? dlsym(module, "windowDisplay") : nullptr;
    if (row == nullptr) {
        std::snprintf(unavailableReason, sizeof unavailableReason,
                      "the window display cannot be loaded: %s", dlerror());
        return nullptr;
    }
    loaded = static_cast<const Display*>(row);
    return loaded;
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
    std::fprintf(stderr, "longdiv: %s\n", unavailableReason);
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
double keyWaitStart = -1;      // while the program waits for a key
double secondsInKeyWaits = 0;  // not counted in the digits a second

// The words of the wait in progress, and what ends it.
bool waitAnnounced = false;
bool waitEndsWithEnter = false;

void saveWaitPicture() {
#ifdef LONGDIV_HAVE_PNG
    static unsigned pictureNumber = 0;
    const char* directory = std::getenv("LONGDIV_PICTURES");
    if (directory == nullptr || *directory == '\0') return;
    char path[4096];
    std::snprintf(path, sizeof path, "%s/screen-%04u.png", directory, ++pictureNumber);
    if (!writeSurfacePng(path))
        std::fprintf(stderr, "longdiv: cannot save the picture %s: %s\n", path,
                     std::strerror(errno));
#endif
}

}  // namespace

void selectDisplay(const char* requested) {
    if (requested != nullptr && *requested != '\0') {
        std::snprintf(unavailableReason, sizeof unavailableReason,
                      "there is no display called \"%.80s\" (window, terminal or none)", requested);
        if (std::strcmp(requested, "window") == 0 || std::strcmp(requested, "terminal") == 0)
            std::snprintf(unavailableReason, sizeof unavailableReason,
                          "the %s display is not built into this program", requested);
        active = &missingDisplay;
        for (const DisplayRow& row : displays) {
            if (std::strcmp(row.name, requested) != 0) continue;
            if (const Display* found = row.find()) active = found;
        }
        return;
    }
    // Keys from a pipe or a file mean no display, even on a desktop (in a page, the page's keys).
    active = &noneDisplay;
#ifndef __EMSCRIPTEN__
    if (!isatty(STDIN_FILENO)) return;
#endif
    for (const DisplayRow& row : displays) {
        const Display* found = row.find();
        if (found != nullptr && found->probe()) {
            active = found;
            return;
        }
    }
}

const Display& currentDisplay() {
    return *active;
}
void useDisplay(const Display& row) {
    active = &row;
}

bool openDisplay() {
    if (!isOpen) isOpen = active->open();
    return isOpen;
}

void tickDisplay(double digitsDone, double digitsAsked) {
    if (!isOpen) return;
    active->present(false);
    double now = secondsNow();
    if (progressStart < 0) progressStart = now;
    double elapsed = now - progressStart - secondsInKeyWaits;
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

void announceWait(const char* text, bool endsWithEnter) {
    active->showWait(text);
    waitAnnounced = true;
    waitEndsWithEnter = endsWithEnter;
}

void presentForKeyWait() {
    if (isOpen) active->present(true);
    if (progressStart >= 0) keyWaitStart = secondsNow();
    saveWaitPicture();
}

void presentForTyping() {
    if (isOpen) active->present(true);
}

bool takeKey(KeyPress* key) {
    if (!active->takeKey(key)) return false;
    if (waitAnnounced && (!waitEndsWithEnter || key->character == 13)) {
        active->showWait("");
        waitAnnounced = false;
    }
    if (keyWaitStart >= 0) {
        secondsInKeyWaits += secondsNow() - keyWaitStart;
        keyWaitStart = -1;
    }
    return true;
}
void awaitKey() {
    active->awaitKey();
}

void closeDisplay() {
    if (progressShown) active->showProgress("");
    progressShown = false;
    waitAnnounced = false;
    active->close();
    isOpen = false;
}
