// WindowDisplay: the surface in an SDL2 window, the keys from the window's keyboard.
//
// The window is 640 x 480 scaled by a whole factor (the largest that fits the screen, or
// LONGDIV_SCALE), titled "longdiv", in the default VGA palette. It is drawn at most 60 times a
// second while the digits run, and at once before every key wait; nothing here waits for the
// screen, so the digit loop keeps its pace. Keys become the pairs a US PC keyboard gives:
// printable characters come from the text the window receives (so Shift and the layout are
// the host's), Enter, Backspace, Esc, Tab, Ctrl+letter and the extended keys from the key
// presses. Closing the window is an interrupt.
#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "platform/Display.h"
#include "platform/HostSignals.h"
#include "platform/PcKeyboard.h"
#include "platform/Surface.h"

namespace {

constexpr double frameInterval = 1.0 / 60;
constexpr double drawingShareFactor = 9;  // time left to the digits for each second of drawing
constexpr int largestScale = 16;
constexpr int keyWaitMilliseconds = 100;  // the longest a wait sleeps before it looks again

bool videoStarted = false;
SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
uint32_t colours[16];       // the palette in the texture's format
double nextFrame = 0;       // when the digit loop's next frame is due
bool redrawWanted = false;  // the window was uncovered: show the last frame again

// Keys typed and not yet taken, oldest first. A PC keyboard buffer holds 15; this one more,
// and a key typed into a full buffer is dropped, as there.
KeyPress keys[256];
unsigned keysStart = 0, keysCount = 0;

double secondsNow() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void queueKey(KeyPress key) {
    constexpr unsigned capacity = sizeof keys / sizeof keys[0];
    if (keysCount == capacity) return;
    keys[(keysStart + keysCount) % capacity] = key;
    ++keysCount;
}

bool unqueueKey(KeyPress* key) {
    if (keysCount == 0) return false;
    *key = keys[keysStart];
    keysStart = (keysStart + 1) % (sizeof keys / sizeof keys[0]);
    --keysCount;
    return true;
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

// The scan code an extended key gives with Shift, Ctrl or Alt held, as the keyboard service
// reports it; 0 where that service delivers nothing for the combination.
uint8_t modifiedScan(uint8_t plain, SDL_Keymod held) {
    bool functionKey = plain >= scanCode::f1 && plain <= scanCode::f10;
    if (held & KMOD_ALT)
        return functionKey ? static_cast<uint8_t>(scanCode::altF1 + (plain - scanCode::f1)) : 0;
    if (held & KMOD_CTRL) {
        if (functionKey) return static_cast<uint8_t>(scanCode::ctrlF1 + (plain - scanCode::f1));
        switch (plain) {
            case scanCode::left:
                return scanCode::ctrlLeft;
            case scanCode::right:
                return scanCode::ctrlRight;
            case scanCode::end:
                return scanCode::ctrlEnd;
            case scanCode::pageDown:
                return scanCode::ctrlPageDown;
            case scanCode::home:
                return scanCode::ctrlHome;
            case scanCode::pageUp:
                return scanCode::ctrlPageUp;
            default:
                return 0;
        }
    }
    if ((held & KMOD_SHIFT) && functionKey)
        return static_cast<uint8_t>(scanCode::shiftF1 + (plain - scanCode::f1));
    return plain;
}

// A key press that types no text of its own. Keys that do type text are left to the text
// event that follows them, so that no key arrives twice.
void takeKeyPress(const SDL_Keysym& pressed) {
    SDL_Keymod held = static_cast<SDL_Keymod>(pressed.mod);
    bool ctrl = (held & KMOD_CTRL) != 0, alt = (held & (KMOD_ALT | KMOD_MODE)) != 0;
    switch (pressed.scancode) {
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
            queueKey(ctrl ? KeyPress{10, scanCode::enter} : enterKey);
            return;
        case SDL_SCANCODE_BACKSPACE:
            queueKey(ctrl ? KeyPress{127, scanCode::backspace} : characterKey(8));
            return;
        case SDL_SCANCODE_ESCAPE:
            queueKey(characterKey(27));
            return;
        case SDL_SCANCODE_TAB:
            if (ctrl || alt) return;
            queueKey((held & KMOD_SHIFT) ? extendedKey(scanCode::tab) : characterKey(9));
            return;
        default:
            break;
    }
    if (uint8_t plain = extendedScan(pressed.scancode, (held & KMOD_NUM) != 0)) {
        if (uint8_t scan = modifiedScan(plain, held)) queueKey(extendedKey(scan));
        return;
    }
    // Ctrl+letter by the letter the layout puts on the key: 1 to 26.
    if (ctrl && !alt && pressed.sym >= SDLK_a && pressed.sym <= SDLK_z)
        queueKey(characterKey(static_cast<uint8_t>(pressed.sym - SDLK_a + 1)));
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

// Shows the texture's frame again (after the window was uncovered).
void showFrame() {
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    redrawWanted = false;
}

void drawFrame() {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) return;
    for (int row = 0; row < surfaceHeight; ++row) {
        uint32_t* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + row * pitch);
        const uint8_t* in = surfacePixels[row];
        for (int column = 0; column < surfaceWidth; ++column)
            out[column] = colours[in[column] & 15];
    }
    SDL_UnlockTexture(texture);
    showFrame();
}

// Takes every event the window has: keys into the queue, a close as an interrupt.
void pumpEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event) == 1) {
        switch (event.type) {
            case SDL_QUIT:
                requestInterrupt(SIGINT);
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) requestInterrupt(SIGINT);
                if (event.window.event == SDL_WINDOWEVENT_EXPOSED) redrawWanted = true;
                break;
            case SDL_KEYDOWN:
                takeKeyPress(event.key.keysym);
                break;
            case SDL_TEXTINPUT:
                takeText(event.text.text);
                break;
            default:
                break;
        }
    }
    if (redrawWanted && texture != nullptr) showFrame();
}

// ---- starting and ending ----

// Starts SDL's video on a real display server. SDL answers even with no server, on drivers
// that show nothing (offscreen, dummy); those count as no display.
bool startVideo(char* why, size_t whySize) {
    if (videoStarted) return true;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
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
    videoStarted = true;
    return true;
}

// LONGDIV_SCALE when it names a whole factor, else the largest whole factor that fits the
// screen's usable area, at least 1.
int windowScale() {
    const char* asked = std::getenv("LONGDIV_SCALE");
    if (asked != nullptr && *asked != '\0') {
        char* end = nullptr;
        errno = 0;
        long scale = std::strtol(asked, &end, 10);
        if (errno == 0 && *end == '\0' && scale >= 1 && scale <= largestScale)
            return static_cast<int>(scale);
        std::fprintf(stderr,
                     "longdiv: LONGDIV_SCALE=%.40s is not a whole number from 1 to %d; the window "
                     "takes the largest scale that fits the screen\n",
                     asked, largestScale);
    }
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
    int scale = usable.w / surfaceWidth < usable.h / surfaceHeight ? usable.w / surfaceWidth
                                                                   : usable.h / surfaceHeight;
    if (scale > largestScale) scale = largestScale;
    return scale < 1 ? 1 : scale;
}

void closeWindow();

bool openFailed(const char* what) {
    std::fprintf(stderr, "longdiv: cannot open the window: %s: %s\n", what, SDL_GetError());
    closeWindow();
    return false;
}

bool probeWindow() {
    char why[300];
    return startVideo(why, sizeof why);
}

bool openWindow() {
    char why[300];
    if (!startVideo(why, sizeof why)) {
        std::fprintf(stderr, "longdiv: cannot open the window: %s\n", why);
        return false;
    }
    int scale = windowScale();
    window = SDL_CreateWindow("longdiv", SDL_WINDOWPOS_CENTERED_DISPLAY(0),
                              SDL_WINDOWPOS_CENTERED_DISPLAY(0), surfaceWidth * scale,
                              surfaceHeight * scale, SDL_WINDOW_SHOWN);
    if (window == nullptr) return openFailed("SDL_CreateWindow");
    // Whole pixels, scaled without smoothing; presenting never waits for the screen's refresh.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer == nullptr) return openFailed("SDL_CreateRenderer");
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                surfaceWidth, surfaceHeight);
    if (texture == nullptr) return openFailed("SDL_CreateTexture");
    for (int colour = 0; colour < 16; ++colour) {
        colours[colour] = 0xFF000000u | uint32_t{vgaPalette[colour][0]} << 16 |
                          uint32_t{vgaPalette[colour][1]} << 8 | uint32_t{vgaPalette[colour][2]};
    }
    // Only keys, text and the window's own events matter; the mouse is not read.
    for (Uint32 type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL,
                        SDL_KEYUP, SDL_TEXTEDITING})
        SDL_EventState(type, SDL_IGNORE);
    SDL_StartTextInput();
    keysStart = keysCount = 0;
    nextFrame = 0;
    drawFrame();
    return true;
}

void presentWindow(bool waiting) {
    if (window == nullptr) return;
    double start = secondsNow();
    if (!waiting && start < nextFrame) return;
    pumpEvents();
    // A wait with a key already typed does not wait: it is shown at the digit loop's pace.
    if (waiting && keysCount != 0 && start < nextFrame) return;
    drawFrame();
    // At most 60 frames a second, and drawing takes at most a tenth of the time, however
    // slowly this host presents.
    double done = secondsNow();
    double byRate = start + frameInterval, byShare = done + (done - start) * drawingShareFactor;
    nextFrame = byRate > byShare ? byRate : byShare;
}

bool takeWindowKey(KeyPress* key) {
    if (keysCount == 0 && window != nullptr) pumpEvents();
    return unqueueKey(key);
}

void awaitWindowKey() {
    if (keysCount != 0 || interruptSignal != 0 || window == nullptr) return;
    SDL_WaitEventTimeout(nullptr, keyWaitMilliseconds);
}

void showWindowProgress(const char* text) {
    if (window == nullptr) return;
    char title[200];
    if (*text == '\0')
        std::snprintf(title, sizeof title, "longdiv");
    else
        std::snprintf(title, sizeof title, "longdiv - %s", text);
    SDL_SetWindowTitle(window, title);
}

void closeWindow() {
    if (texture != nullptr) SDL_DestroyTexture(texture);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
    if (videoStarted) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
        videoStarted = false;
    }
    keysStart = keysCount = 0;
}

}  // namespace

extern const Display windowDisplay = {"window",           probeWindow,   openWindow,
                                      presentWindow,      takeWindowKey, awaitWindowKey,
                                      showWindowProgress, closeWindow};
