// Display: the table of displays, the choice among them, and the calls to the one in use.
#include "platform/displays/Display.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/displays/NoneDisplay.h"
#include "platform/host/HostClock.h"
#include "platform/runtime/HostSignals.h"
#include "platform/runtime/StandardError.h"
#ifdef __EMSCRIPTEN__
#include "platform/displays/WebDisplay.h"
#endif
#ifdef LONGDIV_HAVE_TERMINAL
#include "platform/terminal/TerminalDisplay.h"
#endif
#ifdef LONGDIV_HAVE_PNG
#include "platform/displays/PngWriter.h"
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

// Keys typed ahead of the display's (the answers given on the command line): room for three
// answers of at most 255 bytes and an Enter each.
struct TypedAhead {
    KeyPress keys[3 * (255 + 1)];
    size_t start = 0, end = 0;
};

// Where LONGDIV_PICTURES stands: made (if missing) and its numbers read at the first picture.
enum class PicturesDirectory { unprepared, ready, failed };

// The choice of display and what the calls to it keep between them.
struct DisplayState {
    const Display* active = &noneDisplay;
    bool isOpen = false;
    char unavailableReason[600] = "";  // why the last display looked for cannot be had
    unsigned pictureNumber = 0;        // the last picture saved, counted over the whole run
    PicturesDirectory pictures = PicturesDirectory::unprepared;
    TypedAhead typedAhead;
    bool hintShown = false;        // a wait hint stands where the progress goes, until the next key
    bool hintUntilEnter = false;   // ... or, for a line being typed, until its Enter
    bool windowLookedFor = false;  // the window's module is loaded at most once
    const unsigned char* carriedWindow = nullptr;  // the module inside the program, if any
    size_t carriedWindowSize = 0;
    const Display* window = nullptr;      // its row, once loaded
    DisplayProgress progress;             // reset by every open
    bool standardOutputReserved = false;  // the digits or the results go there
    bool lastKeyTypedAhead = false;       // the last key taken came from typedAhead
};
DisplayState state;

#ifdef LONGDIV_HAVE_WINDOW
// The window display lives in a module of its own, longdiv-window.so, loaded the first time a
// window is looked for: a run without a window never loads SDL. It is looked for beside the
// program (the build directory) and where an install puts it relative to the program
// (PREFIX/bin/longdiv finds PREFIX/lib/longdiv/window/); failing those (a copy of the program),
// the module the program carries is loaded from a file in memory, so that nothing is loaded
// from a path another user could have written. The prefix the build was configured with is not
// looked in: a copy of the program would load whatever module stands there, an older install's
// or a broken file, before the one it carries.

// Loads the module at path and takes its row; false with the reason when it cannot.
bool loadWindowModule(const char* path) {
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    void* row = module != nullptr ? dlsym(module, "windowDisplay") : nullptr;
    if (row == nullptr) {
        std::snprintf(state.unavailableReason, sizeof state.unavailableReason,
                      "the window display cannot be loaded: %s", dlerror());
        return false;
    }
    state.window = static_cast<const Display*>(row);
    return true;
}

// The carried module written into a memory file and loaded from there. False, with nothing
// loaded and no reason set, when the system has no memory files.
bool loadCarriedWindow() {
    if (state.carriedWindow == nullptr) return false;
    int handle = memfd_create("longdiv-window.so", MFD_CLOEXEC);
    if (handle < 0) return false;
    size_t written = 0;
    while (written < state.carriedWindowSize) {
        ssize_t count =
            write(handle, state.carriedWindow + written, state.carriedWindowSize - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        written += static_cast<size_t>(count);
    }
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", handle);
    bool loaded = written == state.carriedWindowSize && loadWindowModule(path);
    close(handle);  // a loaded module keeps its mapping
    return loaded;
}

const Display* findWindow() {
    if (state.windowLookedFor) return state.window;
    state.windowLookedFor = true;
    state.unavailableReason[0] = '\0';
    char program[4096];
    ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0) {
        if (loadCarriedWindow()) return state.window;
        std::snprintf(state.unavailableReason, sizeof state.unavailableReason,
                      "the window display cannot be found: %s", std::strerror(errno));
        return nullptr;
    }
    program[length] = '\0';
    char* slash = std::strrchr(program, '/');
    if (slash != nullptr) *slash = '\0';
    constexpr const char* moduleName = "longdiv-window.so";
    char places[2][4096];
    std::snprintf(places[0], sizeof places[0], "%s", program);
    std::snprintf(places[1], sizeof places[1], "%.4000s/../lib/longdiv/window", program);
    for (const char* place : places) {
        char path[4096 + 32];
        std::snprintf(path, sizeof path, "%.4095s/%s", place, moduleName);
        if (access(path, F_OK) != 0) continue;
        return loadWindowModule(path) ? state.window : nullptr;
    }
    if (loadCarriedWindow()) return state.window;
    if (state.unavailableReason[0] != '\0') return nullptr;  // the carried module failed
    std::snprintf(state.unavailableReason, sizeof state.unavailableReason,
                  "the window display cannot be loaded: %s is neither beside the program (%.120s) "
                  "nor in %.120s/../lib/longdiv/window (copy it beside the program, or install "
                  "both with cmake --install)",
                  moduleName, program, program);
    return nullptr;
}

// True when the environment names a display server, so that a window was to be expected.
bool displayServerNamed() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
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
    sayOnStandardError("longdiv: %s\n", state.unavailableReason);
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

// Progress: at most ten updates a second, from the second second of a run on.
constexpr double progressInterval = 0.1;

// Makes the directory and any missing parents (as mkdir -p); false with errno on failure.
bool makeDirectories(const char* directory) {
    char path[4096];
    int length = std::snprintf(path, sizeof path, "%s", directory);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof path) {
        errno = ENAMETOOLONG;
        return false;
    }
    for (char* at = path + 1;; ++at) {
        if (*at != '/' && *at != '\0') continue;
        char kept = *at;
        *at = '\0';
        struct stat info;
        if (mkdir(path, 0777) != 0 && errno != EEXIST) return false;
        if (stat(path, &info) != 0) return false;
        if (!S_ISDIR(info.st_mode)) {
            errno = ENOTDIR;
            return false;
        }
        *at = kept;
        if (kept == '\0') return true;
    }
}

// The highest NNNN of the screen-NNNN.png files in the directory, 0 when there is none (or
// when an interrupt ends the listing of a huge directory).
unsigned highestPictureNumber(const char* directory) {
    unsigned highest = 0;
    DIR* listing = opendir(directory);
    if (listing == nullptr) return 0;
    while (const dirent* entry = readdir(listing)) {
        if (interruptSignal != 0) break;
        unsigned number = 0;
        int used = 0;
        if (std::sscanf(entry->d_name, "screen-%9u.png%n", &number, &used) == 1 &&
            entry->d_name[used] == '\0' && number > highest)
            highest = number;
    }
    closedir(listing);
    return highest;
}

// Says on standard error why the pictures cannot be saved, once: no picture is tried after
// that, and the run goes on without them, its status unchanged.
[[gnu::format(printf, 1, 2)]] void givePicturesUp(const char* format, ...) {
    char why[4096 + 256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(why, sizeof why, format, arguments);
    va_end(arguments);
    sayOnStandardError("longdiv: %s\n", why);
    state.pictures = PicturesDirectory::failed;
}

// The directory LONGDIV_PICTURES names, or null when it is unset or empty.
const char* picturesDirectory() {
    const char* directory = std::getenv("LONGDIV_PICTURES");
    return directory == nullptr || *directory == '\0' ? nullptr : directory;
}

// Saves the picture of a key wait when LONGDIV_PICTURES names a directory. The directory is
// made if it is missing, and the numbers go on after the pictures already there, so that a
// second run adds to the first instead of overwriting it.
void saveWaitPicture() {
#ifndef LONGDIV_HAVE_PNG
    return;  // no picture files in the page's build: the page saves its canvas itself
#endif
    const char* directory = picturesDirectory();
    if (directory == nullptr) return;
    if (state.pictures == PicturesDirectory::failed) return;
    if (state.pictures == PicturesDirectory::unprepared) {
        if (!makeDirectories(directory)) {
            givePicturesUp("cannot make the pictures directory %s: %s", directory,
                           std::strerror(errno));
            return;
        }
        state.pictureNumber = highestPictureNumber(directory);
        state.pictures = PicturesDirectory::ready;
    }
    // PATH_MAX, 4096 with its NUL: the longest name the host takes.
    char path[4096];
    for (;;) {
        const unsigned number = ++state.pictureNumber;
        const int length =
            std::snprintf(path, sizeof path, "%s/screen-%04u.png", directory, number);
        // A name cut to the room would be another name (the directory itself, which exists).
        if (length < 0 || static_cast<size_t>(length) >= sizeof path) {
            givePicturesUp(
                "cannot save the picture screen-%04u.png in %s: the name is longer "
                "than the %zu bytes a path may have",
                number, directory, sizeof path - 1);
            return;
        }
        struct stat taken;
        if (stat(path, &taken) != 0) break;  // free; else made meanwhile by another run
        if (interruptSignal != 0) return;    // the key wait that follows ends the run
    }
#ifdef LONGDIV_HAVE_PNG
    if (!writeSurfacePng(path))
        givePicturesUp("cannot save the picture %s: %s", path, std::strerror(errno));
#endif
}

}  // namespace

void offerWindowModule(const unsigned char* bytes, size_t size) {
    state.carriedWindow = bytes;
    state.carriedWindowSize = size;
}

bool keyWaitsSkipped = false;

void reserveStandardOutput() {
    state.standardOutputReserved = true;
}

namespace {

// Standard output is a terminal that the program's output uses: not the terminal display's.
bool terminalOutputReserved() {
#ifdef __EMSCRIPTEN__
    return false;
#else
    return state.standardOutputReserved && isatty(STDOUT_FILENO);
#endif
}

// The none display with a terminal on standard input: the dialogue is written to standard
// error, which a user sees there.
bool dialogueOnStandardError() {
#ifdef __EMSCRIPTEN__
    return false;
#else
    static const bool typedOnTerminal = isatty(STDIN_FILENO);
    return state.active == &noneDisplay && typedOnTerminal;
#endif
}

void writeDialogue(std::string_view text) {
    sayOnStandardError("%.*s", static_cast<int>(text.size()), text.data());
}

// Says at start that a LONGDIV_SCALE which is no whole factor from 1 to 16 is not taken.
void sayUnclearScale() {
    const char* asked = std::getenv("LONGDIV_SCALE");
    if (asked == nullptr || *asked == '\0' || askedWindowScale() != 0) return;
    sayOnStandardError(
        "longdiv: LONGDIV_SCALE=%.40s is not a whole number from 1 to %d: the "
        "window takes the largest scale that fits the screen\n",
        asked, largestWindowScale);
}

}  // namespace

int askedWindowScale() {
    const char* asked = std::getenv("LONGDIV_SCALE");
    if (asked == nullptr || *asked == '\0') return 0;
    char* end = nullptr;
    errno = 0;
    long scale = std::strtol(asked, &end, 10);
    if (errno != 0 || *end != '\0' || scale < 1 || scale > largestWindowScale) return 0;
    return static_cast<int>(scale);
}

void selectDisplay(const char* requested) {
    sayUnclearScale();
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
#ifdef LONGDIV_HAVE_TERMINAL
        if (state.active == &terminalDisplay && terminalOutputReserved()) {
            std::snprintf(state.unavailableReason, sizeof state.unavailableReason,
                          "the terminal display cannot share standard output with --digits or "
                          "-o -; redirect one of them");
            state.active = &missingDisplay;
        }
#endif
        return;
    }
    // Keys from a pipe or a file mean no display, even on a desktop (a page has no such pipe).
    state.active = &noneDisplay;
#ifndef __EMSCRIPTEN__
    if (!isatty(STDIN_FILENO)) return;
#endif
    for (const DisplayRow& row : displays) {
        const Display* found = row.find();
#ifdef LONGDIV_HAVE_WINDOW
        // A desktop user expects a window: a module that will not load is said, not hidden.
        if (found == nullptr && row.find == findWindow && displayServerNamed())
            sayOnStandardError("longdiv: no window: %s\n", state.unavailableReason);
#endif
#ifdef LONGDIV_HAVE_TERMINAL
        if (found == &terminalDisplay && terminalOutputReserved()) continue;
#endif
        if (found != nullptr && found->probe()) {
            state.active = found;
            return;
        }
    }
}

void typeKeyAhead(KeyPress key) {
    TypedAhead& typed = state.typedAhead;
    if (typed.end < sizeof typed.keys / sizeof typed.keys[0]) typed.keys[typed.end++] = key;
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
    if (state.active == &noneDisplay && terminalOutputReserved()) return;
    state.active->showProgress(text);
    state.progress.shown = true;
}

namespace {

// Says what the program waits for where the display has room for it; until the next key.
void showHint(const char* hint) {
    if (!state.isOpen) return;
    if (state.active == &noneDisplay) {
        // A terminal in line mode gives a key with Enter: the hint names that key.
        if (!dialogueOnStandardError()) return;
        std::string words = hint;
        if (size_t at = words.find("a key"); at != words.npos) words.replace(at, 5, "Enter");
        sayOnStandardError("(%s)\n", words.c_str());
        return;
    }
    state.active->showProgress(hint);
    state.hintShown = state.progress.shown = true;
    state.hintUntilEnter = false;
}

}  // namespace

void showWaitHint(const char* hint) {
    // Waits that go on by themselves ask for no key, on any display.
    if (!keyWaitsSkipped) showHint(hint);
}

void showTypingHint(const char* hint) {
    // The window's title and the terminal's line below the screen keep to the key waits.
    if (!state.isOpen || !state.active->hintsWhileTyping) return;
    showHint(hint);
    state.hintUntilEnter = true;
}

void announceMessage(std::string_view message) {
    if (state.active != &noneDisplay) return;
    sayOnStandardError("%.*s\n", static_cast<int>(message.size()), message.data());
}

void echoPrompt(std::string_view prompt) {
    if (dialogueOnStandardError()) writeDialogue(prompt);
}

void echoTypedKey(KeyPress key) {
    if (!dialogueOnStandardError() || !state.lastKeyTypedAhead) return;
    if (key.character == 13) {
        writeDialogue("\n");
    } else if (key.character >= 32 && key.character != 127) {
        char byte = static_cast<char>(key.character);
        writeDialogue(std::string_view(&byte, 1));
    }
}

bool keyWaitIsUnseen() {
    return state.active == &noneDisplay && picturesDirectory() == nullptr;
}

void presentForKeyWait() {
    // A wait that goes on by itself is a frame like the digit loop's, at the display's own rate:
    // a --no-wait run never waits for a screen to be drawn. The page shows every wait, as its
    // canvas keeps the last screen after the run.
#ifdef __EMSCRIPTEN__
    const bool shownInFull = true;
#else
    const bool shownInFull = !keyWaitsSkipped;
#endif
    if (state.isOpen) state.active->present(shownInFull);
    if (state.progress.start >= 0) state.progress.keyWaitStart = secondsNow();
    saveWaitPicture();
}

void presentForTyping() {
    if (state.isOpen) state.active->present(true);
}

bool takeKey(KeyPress* key) {
    TypedAhead& typed = state.typedAhead;
    if (typed.start < typed.end) {
        *key = typed.keys[typed.start++];
        state.lastKeyTypedAhead = true;
        return true;
    }
    if (!state.active->takeKey(key)) return false;
    state.lastKeyTypedAhead = false;
    if (state.hintShown && (!state.hintUntilEnter || key->character == 13)) {
        state.hintShown = false;
        state.active->showProgress("");  // the progress comes back with the next digit line
        state.progress.last = 0;
    }
    if (state.progress.keyWaitStart >= 0) {
        state.progress.secondsInKeyWaits += secondsNow() - state.progress.keyWaitStart;
        state.progress.keyWaitStart = -1;
    }
    return true;
}
void awaitKey() {
    if (state.typedAhead.start < state.typedAhead.end) return;
    state.active->awaitKey();
}

void closeDisplay() {
    if (state.progress.shown) state.active->showProgress("");
    state.progress.shown = false;
    state.active->close();
    state.isOpen = false;
}
