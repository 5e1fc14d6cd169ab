// WindowDisplay: the surface in an SDL2 window, the keys from the window's keyboard.
//
// The window is 640 x 480 scaled by a whole factor (the largest that fits the screen, or
// LONGDIV_SCALE), titled "longdiv", in the default VGA palette. A thread of its own owns the
// window: it draws, takes the window's events and turns keys into the pairs a US PC keyboard
// gives. The program only hands it a copy of the surface, at most 60 times a second while the
// digits run and before every key wait that has no key typed ahead, so the digit loop never
// waits for the screen, however slowly the host presents. Printable characters come from the text
// the window receives (so Shift and the layout are the host's); Enter, Backspace, Esc, Tab,
// Ctrl+letter and the extended keys from the key presses. Closing the window is an interrupt.
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <mutex>

#include "platform/displays/Display.h"
#include "platform/host/HostClock.h"
#include "platform/pc/PcKeyboard.h"
#include "platform/pc/Surface.h"
#include "platform/runtime/HostSignals.h"
#include "platform/runtime/RunSettings.h"
#include "platform/runtime/StandardError.h"

namespace {

constexpr double frameInterval = 1.0 / 60;
constexpr int waitMilliseconds = 100;  // the longest either side sleeps before it looks again

// Which thread a handler runs on: each thread's own, so it stands beside the record.
thread_local bool onWindowThread = false;

enum class Start { pending, open, failed };

// An X error as Xlib lays it out on Linux (XErrorEvent; Xlib's header is not included, as its
// names clash with the program's).
struct XErrorReport {
    int type;
    void* display;
    unsigned long resourceId;
    unsigned long serial;
    unsigned char errorCode, requestCode, minorCode;
};
using XErrorHandler = int (*)(void*, XErrorReport*);

// Everything one window keeps, reset when it opens.
struct OneWindow {
    // Shared between the program and the window's thread, under `shared`.
    Start startState = Start::pending;
    char failure[300] = "";                      // why the window could not open
    uint8_t frame[surfaceHeight][surfaceWidth];  // the newest copy of the surface
    bool frameWaiting = false;                   // `frame` is newer than what the window shows
    char title[4096 + 128] = "longdiv";          // room for the results file's full path
    bool titleWaiting = false;
    bool closing = false;
    // Keys typed and not yet taken, oldest first. A PC keyboard buffer holds 15; this one more,
    // and a key typed into a full buffer is dropped, as there.
    KeyPress keys[256];
    unsigned keysStart = 0, keysCount = 0;
    bool keysArrived = false;  // keys were queued since the program was last woken

    // The program's side.
    pthread_t windowThread = {};
    bool windowOpen = false;
    double nextFrame = 0;  // when the digit loop's next copy is due

    // The window's thread.
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    uint32_t colours[16];                        // the palette in the texture's format
    uint8_t shown[surfaceHeight][surfaceWidth];  // the frame being drawn
};

// The window display's state: the window's, and for the process the lock, the wake-ups and what
// outlives one window.
struct WindowState : OneWindow {
    std::mutex shared;
    std::condition_variable started;       // the thread has the window, or has given up
    std::atomic<bool> serverLost = false;  // the display server went away: the thread is stopped
    std::atomic<bool> windowLost = false;  // an X error came: the window is no longer drawn
    std::atomic<bool> windowUp = false;    // from the window's start to the start of its close
    Uint32 wakeEvent = 0;       // the event that wakes the thread for a frame, a title, the end
    int keyPipe[2] = {-1, -1};  // readable while keys may wait (the thread writes a byte)
    bool videoStarted = false;  // SDL's video is up (probe starts and stops it too)
    bool lateWakeUpsPassed = false;               // the X error handler below is installed
    XErrorHandler earlierErrorHandler = nullptr;  // the one it replaced
};
WindowState state;

void queueKey(KeyPress key) {
    constexpr unsigned capacity = sizeof state.keys / sizeof state.keys[0];
    std::lock_guard<std::mutex> hold(state.shared);
    if (state.keysCount == capacity) return;
    state.keys[(state.keysStart + state.keysCount) % capacity] = key;
    ++state.keysCount;
    state.keysArrived = true;
}

// ---- keys ----

// The extended key of a key without a character: its plain scan code, 0 when none. The
// keypad's digit keys count only with Num Lock off; with it on they type digits as text.
uint8_t extendedScan(SDL_Scancode key, bool numLock) {
    if (key >= SDL_SCANCODE_F1 && key <= SDL_SCANCODE_F10)
        return static_cast<uint8_t>(scanCode::f1 + (key - SDL_SCANCODE_F1));
    switch (key) {
        case SDL_SCANCODE_HOME:
            return scanCode::home;
        case SDL_SCANCODE_UP:
            return scanCode::up;
        case SDL_SCANCODE_PAGEUP:
            return scanCode::pageUp;
        case SDL_SCANCODE_LEFT:
            return scanCode::left;
        case SDL_SCANCODE_RIGHT:
            return scanCode::right;
        case SDL_SCANCODE_END:
            return scanCode::end;
        case SDL_SCANCODE_DOWN:
            return scanCode::down;
        case SDL_SCANCODE_PAGEDOWN:
            return scanCode::pageDown;
        case SDL_SCANCODE_INSERT:
            return scanCode::insert;
        case SDL_SCANCODE_DELETE:
            return scanCode::del;
        default:
            break;
    }
    if (numLock) return 0;
    switch (key) {
        case SDL_SCANCODE_KP_7:
            return scanCode::home;
        case SDL_SCANCODE_KP_8:
            return scanCode::up;
        case SDL_SCANCODE_KP_9:
            return scanCode::pageUp;
        case SDL_SCANCODE_KP_4:
            return scanCode::left;
        case SDL_SCANCODE_KP_6:
            return scanCode::right;
        case SDL_SCANCODE_KP_1:
            return scanCode::end;
        case SDL_SCANCODE_KP_2:
            return scanCode::down;
        case SDL_SCANCODE_KP_3:
            return scanCode::pageDown;
        case SDL_SCANCODE_KP_0:
            return scanCode::insert;
        case SDL_SCANCODE_KP_PERIOD:
            return scanCode::del;
        default:
            return 0;
    }
}

// The scan code an extended key gives with the modifiers held (PcKeyboard.h).
uint8_t modifiedScan(uint8_t plain, SDL_Keymod held) {
    return modifiedScanCode(plain, (held & KMOD_SHIFT) != 0, (held & KMOD_CTRL) != 0,
                            (held & KMOD_ALT) != 0);
}

// The key that types a control character, if this is one.
bool editingKeyOf(SDL_Scancode scancode, EditingKey* editing) {
    switch (scancode) {
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
            *editing = EditingKey::enter;
            return true;
        case SDL_SCANCODE_BACKSPACE:
            *editing = EditingKey::backspace;
            return true;
        case SDL_SCANCODE_ESCAPE:
            *editing = EditingKey::escape;
            return true;
        case SDL_SCANCODE_TAB:
            *editing = EditingKey::tab;
            return true;
        default:
            return false;
    }
}

// A key press that types no text of its own. Keys that do type text are left to the text
// event that follows them, so that no key arrives twice.
void takeKeyPress(const SDL_Keysym& pressed) {
    SDL_Keymod held = static_cast<SDL_Keymod>(pressed.mod);
    bool ctrl = (held & KMOD_CTRL) != 0, alt = (held & (KMOD_ALT | KMOD_MODE)) != 0;
    // Ctrl-C and Ctrl-Break end the run, as Ctrl-C does in a terminal.
    if (ctrl && (pressed.sym == SDLK_c || pressed.scancode == SDL_SCANCODE_PAUSE)) {
        requestInterrupt(SIGINT);
        return;
    }
    if (EditingKey editing; editingKeyOf(pressed.scancode, &editing)) {
        if (KeyPress key; editingKeyPress(editing, (held & KMOD_SHIFT) != 0, ctrl, alt, &key))
            queueKey(key);
        return;
    }
    if (uint8_t plain = extendedScan(pressed.scancode, (held & KMOD_NUM) != 0)) {
        if (uint8_t scan = modifiedScan(plain, held)) queueKey(extendedKey(scan));
        return;
    }
    // Ctrl+letter by the letter the layout puts on the key: 1 to 26.
    if (ctrl && !alt && pressed.sym >= SDLK_a && pressed.sym <= SDLK_z)
        queueKey(controlLetterKey(static_cast<char>('a' + (pressed.sym - SDLK_a))));
}

// Typed text: every printable ASCII character is a key. Other characters cannot be typed on
// the US layout and are dropped.
void takeText(const char* text) {
    for (const char* at = text; *at != '\0'; ++at) {
        unsigned char byte = static_cast<unsigned char>(*at);
        if (byte >= 32 && byte < 127) queueKey(characterKey(byte));
    }
}

// ---- the picture ----

// Shows the texture's frame (again, after the window was uncovered).
void showFrame() {
    SDL_RenderClear(state.renderer);
    SDL_RenderCopy(state.renderer, state.texture, nullptr, nullptr);
    SDL_RenderPresent(state.renderer);
}

void drawFrame() {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(state.texture, nullptr, &pixels, &pitch) != 0) return;
    for (int row = 0; row < surfaceHeight; ++row) {
        uint32_t* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + row * pitch);
        const uint8_t* in = state.shown[row];
        for (int column = 0; column < surfaceWidth; ++column)
            out[column] = state.colours[in[column] & 15];
    }
    SDL_UnlockTexture(state.texture);
    showFrame();
}

// One event of the window: keys into the queue, a close as an interrupt. Returns true when the
// window must be shown again.
bool takeEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            requestInterrupt(SIGINT);
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) requestInterrupt(SIGINT);
            return event.window.event == SDL_WINDOWEVENT_EXPOSED;
        case SDL_KEYDOWN:
            takeKeyPress(event.key.keysym);
            break;
        case SDL_TEXTINPUT:
            takeText(event.text.text);
            break;
        default:
            break;
    }
    return false;
}

// ---- starting and ending ----

// Any X error while the window is up: a request about a window that another program destroyed
// (xdotool windowclose), a drawable gone, a refused allocation. Xlib's own handler would end the
// process at once, past every file's last lines and in an abort while the program's other
// threads run; instead the window is given up where it stands and the run ends as on a hangup,
// at its next check, through the end every run takes, with status 129. Xlib calls this with its
// display unlocked, on whichever thread met the error; it only records and returns.
void giveWindowUp(const XErrorReport* report) {
    if (state.windowLost.exchange(true))
        return;  // the errors that follow the first say nothing new
    constexpr unsigned char badWindow = 3, badDrawable = 9;
    if (report->errorCode == badWindow || report->errorCode == badDrawable)
        sayOnStandardError("longdiv: the window was closed by another program\n");
    else
        sayOnStandardError(
            "longdiv: the display server refused a request of the window (X error %u, "
            "request %u); the window is given up\n",
            report->errorCode, report->requestCode);
    requestInterrupt(SIGHUP);
}

// SDL wakes the window's thread by an event sent to the window over a second connection of its
// own. The server may take the window's destruction at the close, from the first connection,
// before the last wake-up sent just ahead of it, which then fails with BadWindow; Xlib's own
// handler would end the process for it (status 1, after a run that had gone well). An event
// sent to a window that is gone is lost and nothing more: at the close it is let pass. Any
// error while the window is up gives the window up; every other error goes to the handler
// that was there before.
int passLateWakeUp(void* display, XErrorReport* report) {
    if (state.windowUp) {
        giveWindowUp(report);
        return 0;
    }
    if (state.windowLost) return 0;
    constexpr unsigned char badWindow = 3, sendEvent = 25;
    if (report->errorCode == badWindow && report->requestCode == sendEvent) return 0;
    return state.earlierErrorHandler != nullptr ? state.earlierErrorHandler(display, report) : 0;
}

// Installed before SDL starts its video, once: SDL keeps the handler it finds as the one to
// call after its own and puts it back when its video ends, before it closes its connections,
// which is when the late wake-up's error arrives. Xlib is loaded here for that (SDL loads the
// same library).
void passLateWakeUps() {
    if (state.lateWakeUpsPassed) return;
    state.lateWakeUpsPassed = true;
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY);  // kept: the handler lives as long as Xlib
    if (xlib == nullptr) return;
    using SetErrorHandler = XErrorHandler (*)(XErrorHandler);
    auto setErrorHandler = reinterpret_cast<SetErrorHandler>(dlsym(xlib, "XSetErrorHandler"));
    if (setErrorHandler != nullptr) state.earlierErrorHandler = setErrorHandler(passLateWakeUp);
}

// Starts SDL's video on a real display server. SDL answers even with no server, on drivers
// that show nothing (offscreen, dummy); those count as no display.
bool startVideo(char* why, size_t whySize) {
    if (state.videoStarted) return true;
    const char* x11 = runSettings.x11Display;
    const char* wayland = runSettings.waylandDisplay;
    if ((x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0')) {
        std::snprintf(why, whySize,
                      "no display server (neither DISPLAY nor WAYLAND_DISPLAY is set)");
        return false;
    }
    // Our own handlers end the run on SIGINT, SIGTERM and SIGHUP; SDL would turn them into a
    // quit event. The screen saver stays allowed: a long run is no game.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // Only the servers named in the environment are tried (unless SDL_VIDEODRIVER says), so
    // that SDL does not fall back on a driver without a screen.
    bool haveX11 = x11 != nullptr && *x11 != '\0',
         haveWayland = wayland != nullptr && *wayland != '\0';
    SDL_SetHint(SDL_HINT_VIDEODRIVER, haveX11 && haveWayland ? "x11,wayland"
                                      : haveX11              ? "x11"
                                                             : "wayland");
    if (haveX11) passLateWakeUps();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::snprintf(why, whySize, "no display server answers at %s%.100s%s%.100s (%s)",
                      haveX11 ? "DISPLAY=" : "", haveX11 ? x11 : "",
                      haveX11 && haveWayland ? ", WAYLAND_DISPLAY="
                      : haveWayland          ? "WAYLAND_DISPLAY="
                                             : "",
                      haveWayland ? wayland : "", SDL_GetError());
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr ||
        (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0)) {
        std::snprintf(why, whySize, "SDL found no display server, only its \"%s\" video driver",
                      driver != nullptr ? driver : "unknown");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
        return false;
    }
    state.videoStarted = true;
    return true;
}

// The largest whole factor that fits the screen's usable area, at least 1 (1 when the screen
// does not say).
int fittingScale() {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
    int scale = usable.w / surfaceWidth < usable.h / surfaceHeight ? usable.w / surfaceWidth
                                                                   : usable.h / surfaceHeight;
    if (scale > largestWindowScale) scale = largestWindowScale;
    return scale < 1 ? 1 : scale;
}

// LONGDIV_SCALE when it names a whole factor whose window fits the screen, else the largest
// that fits. A value that is no such factor was said at start (by the command line); one whose
// window would not fit is said here.
int windowScale() {
    int fitting = fittingScale();
    int scale = runSettings.windowScale;
    if (scale == 0) return fitting;
    if (scale > fitting) {
        sayOnStandardError(
            "longdiv: LONGDIV_SCALE=%d would make a window of %d x %d, larger than "
            "the screen; the window takes scale %d, the largest that fits\n",
            scale, scale * surfaceWidth, scale * surfaceHeight, fitting);
        return fitting;
    }
    return scale;
}

void stopVideo() {
    if (state.texture != nullptr) SDL_DestroyTexture(state.texture);
    if (state.renderer != nullptr) SDL_DestroyRenderer(state.renderer);
    if (state.window != nullptr) SDL_DestroyWindow(state.window);
    state.texture = nullptr;
    state.renderer = nullptr;
    state.window = nullptr;
    if (state.videoStarted) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
        state.videoStarted = false;
    }
}

bool createFailed(const char* what) {
    std::snprintf(state.failure, sizeof state.failure, "%s: %s", what, SDL_GetError());
    return false;
}

// The process's end once the X server is gone: the libraries' own clean-up would wait for ever
// for the window thread's hold on the lost display, so the end stops after the program's.
void endPastLostServer(int status, void*) {
    std::fflush(nullptr);
    _exit(status);
}

// Thrown on the program's own thread by the handler below, out of Xlib and SDL, back to the
// call into SDL that met the loss (wakeWindow).
struct ServerLostOnCall {};

// The X server went away (the session ended, the server was stopped). Xlib would end the
// process at once with status 1; instead the run ends as on a hangup, at its next check, through
// the end every run takes (every line of the file handed over and written), with status 129.
// The window's thread stops here for good. Should the program's own thread meet the loss first
// (in a wake-up of the window's thread), the handler may not return to Xlib either: it throws
// back to that wake-up, which lets the run go on to its next check. Xlib and SDL are left
// holding their locks on the lost connection, which the program never calls again.
int lostServer(void*) {
    if (!state.serverLost.exchange(true))
        sayOnStandardError("longdiv: the connection to the display server was lost\n");
    on_exit(endPastLostServer, nullptr);
    requestInterrupt(SIGHUP);
    if (!onWindowThread) throw ServerLostOnCall{};
    char byte = 1;
    ssize_t ignored = write(state.keyPipe[1], &byte, 1);
    (void)ignored;
    for (;;)
        pause();  // the interrupting signals are blocked in this thread
}

// SDL reaches Xlib only through its own loading, so the handler is installed through the
// library SDL has loaded.
void catchLostServer() {
    if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") != 0) return;
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (xlib == nullptr) return;
    using IoErrorHandler = int (*)(void*);
    using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);
    auto setHandler = reinterpret_cast<SetIoErrorHandler>(dlsym(xlib, "XSetIOErrorHandler"));
    if (setHandler != nullptr) setHandler(lostServer);
    dlclose(xlib);  // SDL still holds the library
}

// Opens the window, shows the surface as it is and starts taking text.
bool createWindow() {
    if (!startVideo(state.failure, sizeof state.failure)) return false;
    catchLostServer();
    int scale = windowScale();
    state.window = SDL_CreateWindow("longdiv", SDL_WINDOWPOS_CENTERED_DISPLAY(0),
                                    SDL_WINDOWPOS_CENTERED_DISPLAY(0), surfaceWidth * scale,
                                    surfaceHeight * scale, SDL_WINDOW_SHOWN);
    if (state.window == nullptr) return createFailed("SDL_CreateWindow");
    // Whole pixels, scaled without smoothing; presenting never waits for the screen's refresh.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    state.renderer = SDL_CreateRenderer(state.window, -1, 0);
    if (state.renderer == nullptr) return createFailed("SDL_CreateRenderer");
    state.texture = SDL_CreateTexture(state.renderer, SDL_PIXELFORMAT_ARGB8888,
                                      SDL_TEXTUREACCESS_STREAMING, surfaceWidth, surfaceHeight);
    if (state.texture == nullptr) return createFailed("SDL_CreateTexture");
    for (int colour = 0; colour < 16; ++colour) {
        state.colours[colour] = 0xFF000000u | uint32_t{vgaPalette[colour][0]} << 16 |
                                uint32_t{vgaPalette[colour][1]} << 8 |
                                uint32_t{vgaPalette[colour][2]};
    }
    // Only keys, text and the window's own events matter; the mouse is not read.
    for (Uint32 type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL,
                        SDL_KEYUP, SDL_TEXTEDITING})
        SDL_EventState(type, SDL_IGNORE);
    SDL_StartTextInput();
    std::memcpy(state.shown, surfacePixels, sizeof state.shown);
    drawFrame();
    return true;
}

// The window's thread: opens the window, then draws what the program hands over and takes the
// window's events until the program closes it.
void* runWindow(void*) {
    onWindowThread = true;
    bool opened = createWindow();
    {
        std::lock_guard<std::mutex> hold(state.shared);
        state.startState = opened ? Start::open : Start::failed;
        state.windowUp = opened;
    }
    state.started.notify_all();
    if (!opened) {
        stopVideo();
        return nullptr;
    }
    for (;;) {
        bool redraw = false;
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, waitMilliseconds) == 1) {
            redraw = takeEvent(event);
            while (SDL_PollEvent(&event) == 1)
                redraw = takeEvent(event) || redraw;
        }
        bool newFrame = false, newTitle = false, wakeProgram = false;
        char newTitleText[sizeof state.title];
        {
            std::lock_guard<std::mutex> hold(state.shared);
            if (state.closing) break;
            if (state.frameWaiting) {
                std::memcpy(state.shown, state.frame, sizeof state.shown);
                state.frameWaiting = false;
                newFrame = true;
            }
            if (state.titleWaiting) {
                std::memcpy(newTitleText, state.title, sizeof state.title);
                state.titleWaiting = false;
                newTitle = true;
            }
            wakeProgram = state.keysArrived;
            state.keysArrived = false;
        }
        if (wakeProgram) {
            char byte = 1;
            ssize_t ignored = write(state.keyPipe[1], &byte, 1);  // a full pipe already wakes
            (void)ignored;
        }
        if (state.windowLost) continue;  // nothing more is drawn on a window that is gone
        if (newTitle) SDL_SetWindowTitle(state.window, newTitleText);
        if (newFrame)
            drawFrame();
        else if (redraw)
            showFrame();
    }
    // A window lost to an X error is left as it is: its clean-up would meet more errors, the
    // last of them after SDL has put Xlib's own handler back, which ends the process. The
    // process's end closes the connection.
    if (!state.windowLost) stopVideo();
    return nullptr;
}

// Wakes the window's thread from its wait for events.
void wakeWindow() {
    if (state.serverLost) return;
    SDL_Event event = {};
    event.type = state.wakeEvent;
    try {
        SDL_PushEvent(&event);
    } catch (const ServerLostOnCall&) {
        // The server is gone: the run ends at its next check, as on a hangup.
    }
}

void drainKeyPipe() {
    char bytes[64];
    while (read(state.keyPipe[0], bytes, sizeof bytes) > 0) {
    }
}

bool probeWindow() {
    char why[300];
    bool found = startVideo(why, sizeof why);
    if (found) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
        state.videoStarted = false;
    }
    return found;
}

bool openWindow() {
    if (state.windowOpen) return true;
    if (state.windowLost) {  // SDL still holds the lost window's connection
        sayOnStandardError(
            "longdiv: cannot open the window: the last one was lost to an X error\n");
        return false;
    }
    // The program's own wake-up comes through a pipe, so that a key wait can watch it beside
    // the interrupt's.
    if (state.keyPipe[0] < 0 && pipe2(state.keyPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        sayOnStandardError("longdiv: cannot open the window: %s\n", std::strerror(errno));
        state.keyPipe[0] = state.keyPipe[1] = -1;
        return false;
    }
    if (state.wakeEvent == 0) state.wakeEvent = SDL_RegisterEvents(1);
    static_cast<OneWindow&>(state) = {};  // a new window; the process's part stays
    // The interrupting signals are the program's: the thread runs with them blocked.
    sigset_t interrupts, previous;
    fillInterruptSignals(&interrupts);
    pthread_sigmask(SIG_BLOCK, &interrupts, &previous);
    int failed = pthread_create(&state.windowThread, nullptr, runWindow, nullptr);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (failed != 0) {
        sayOnStandardError("longdiv: cannot open the window: %s\n", std::strerror(failed));
        return false;
    }
    std::unique_lock<std::mutex> hold(state.shared);
    state.started.wait(hold, [] { return state.startState != Start::pending; });
    if (state.startState == Start::failed) {
        hold.unlock();
        pthread_join(state.windowThread, nullptr);
        sayOnStandardError("longdiv: cannot open the window: %s\n", state.failure);
        return false;
    }
    state.windowOpen = true;
    state.nextFrame = 0;
    return true;
}

void presentWindow(bool waiting) {
    if (!state.windowOpen) return;
    double now = secondsNow();
    if (!waiting && now < state.nextFrame) return;
    {
        std::lock_guard<std::mutex> hold(state.shared);
        // A wait with a key already typed does not wait: it is shown at the digit loop's pace.
        if (waiting && state.keysCount != 0 && now < state.nextFrame) return;
        std::memcpy(state.frame, surfacePixels, sizeof state.frame);
        state.frameWaiting = true;
    }
    state.nextFrame = now + frameInterval;
    wakeWindow();
}

bool takeWindowKey(KeyPress* key) {
    if (!state.windowOpen) return false;
    std::lock_guard<std::mutex> hold(state.shared);
    if (state.keysCount == 0) return false;
    *key = state.keys[state.keysStart];
    state.keysStart = (state.keysStart + 1) % (sizeof state.keys / sizeof state.keys[0]);
    --state.keysCount;
    return true;
}

void awaitWindowKey() {
    if (!state.windowOpen) return;
    drainKeyPipe();
    {
        std::lock_guard<std::mutex> hold(state.shared);
        if (state.keysCount != 0) return;
    }
    if (interruptSignal != 0) return;
    pollfd waits[2] = {{state.keyPipe[0], POLLIN, 0}, {interruptWakeDescriptor(), POLLIN, 0}};
    poll(waits, waits[1].fd >= 0 ? 2 : 1, interruptibleTimeout(waitMilliseconds));
}

void showWindowProgress(const char* text) {
    if (!state.windowOpen) return;
    {
        std::lock_guard<std::mutex> hold(state.shared);
        if (*text == '\0')
            std::snprintf(state.title, sizeof state.title, "longdiv");
        else
            std::snprintf(state.title, sizeof state.title, "longdiv - %s", text);
        state.titleWaiting = true;
    }
    wakeWindow();
}

void closeWindow() {
    if (!state.windowOpen) return;
    if (state.serverLost) {  // nothing is left to close, and the thread never ends
        state.windowUp = false;
        pthread_detach(state.windowThread);
        state.windowOpen = false;
        return;
    }
    state.windowUp = false;  // a wake-up that meets the window gone from here on is no loss
    {
        std::lock_guard<std::mutex> hold(state.shared);
        state.closing = true;
    }
    wakeWindow();
    pthread_join(state.windowThread, nullptr);
    state.windowOpen = false;
    state.keysStart = state.keysCount = 0;
}

}  // namespace

extern const Display windowDisplay = {"window",           probeWindow,   openWindow,
                                      presentWindow,      takeWindowKey, awaitWindowKey,
                                      showWindowProgress, closeWindow,   false};
