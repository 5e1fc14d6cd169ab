// DisplayChoice: the rows of the table, the row for a display that cannot be had, and the
// choice.
#include "platform/displays/DisplayChoice.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/displays/NoneDisplay.h"
#include "platform/displays/WindowLoader.h"
#include "platform/runtime/RunSettings.h"
#include "platform/runtime/StandardError.h"
#ifdef __EMSCRIPTEN__
#include "platform/displays/WebDisplay.h"
#endif
#ifdef LONGDIV_HAVE_TERMINAL
#include "platform/terminal/TerminalDisplay.h"
#endif

namespace {

// The choice of display.
struct DisplayChoiceState {
    const Display* active = &noneDisplay;
    char unavailableReason[600] = "";     // why the last display looked for cannot be had
    bool standardOutputReserved = false;  // the digits or the results go there
};
DisplayChoiceState choice;

#ifdef LONGDIV_HAVE_WINDOW
const Display* findWindow() {
    const Display* window = loadWindowDisplay();
    if (window == nullptr)
        std::snprintf(choice.unavailableReason, sizeof choice.unavailableReason, "%s",
                      windowUnavailableReason());
    return window;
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
    sayOnStandardError("longdiv: %s\n", choice.unavailableReason);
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
void noProgress(const char*) {}
void noClose() {}
const Display missingDisplay = {"missing", noProbe,    openMissing, noPresent, noKey,
                                noWait,    noProgress, noClose,     false};

}  // namespace

void reserveStandardOutput() {
    choice.standardOutputReserved = true;
}

bool terminalOutputReserved() {
#ifdef __EMSCRIPTEN__
    return false;
#else
    return choice.standardOutputReserved && isatty(STDOUT_FILENO);
#endif
}

void selectDisplay() {
    const char* requested = runSettings.displayName;
    if (requested != nullptr && *requested != '\0') {
        std::snprintf(choice.unavailableReason, sizeof choice.unavailableReason,
                      "there is no display called \"%.80s\" (window, terminal or none)", requested);
        if (std::strcmp(requested, "window") == 0 || std::strcmp(requested, "terminal") == 0)
            std::snprintf(choice.unavailableReason, sizeof choice.unavailableReason,
                          "the %s display is not built into this program", requested);
        choice.active = &missingDisplay;
        for (const DisplayRow& row : displays) {
            if (std::strcmp(row.name, requested) != 0) continue;
            if (const Display* found = row.find()) choice.active = found;
        }
#ifdef LONGDIV_HAVE_TERMINAL
        if (choice.active == &terminalDisplay && terminalOutputReserved()) {
            std::snprintf(choice.unavailableReason, sizeof choice.unavailableReason,
                          "the terminal display cannot share standard output with --digits or "
                          "-o -; redirect one of them");
            choice.active = &missingDisplay;
        }
#endif
        return;
    }
    // Keys from a pipe or a file mean no display, even on a desktop (a page has no such pipe).
    choice.active = &noneDisplay;
#ifndef __EMSCRIPTEN__
    if (!isatty(STDIN_FILENO)) return;
#endif
    for (const DisplayRow& row : displays) {
        const Display* found = row.find();
#ifdef LONGDIV_HAVE_WINDOW
        // A desktop user expects a window: a module that will not load is said, not hidden.
        if (found == nullptr && row.find == findWindow && displayServerNamed())
            sayOnStandardError("longdiv: no window: %s\n", choice.unavailableReason);
#endif
#ifdef LONGDIV_HAVE_TERMINAL
        if (found == &terminalDisplay && terminalOutputReserved()) continue;
#endif
        if (found != nullptr && found->probe()) {
            choice.active = found;
            return;
        }
    }
}

const Display& currentDisplay() {
    return *choice.active;
}

void useDisplay(const Display& row) {
    choice.active = &row;
}
