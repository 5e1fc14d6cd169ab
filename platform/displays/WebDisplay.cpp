// WebDisplay: the surface on the page's canvas, the keys from the page's keyboard.
//
// The program runs in a worker of the page (platform/displays/web/longdiv-worker.js), which is
// `longdivPage`: it queues the keys and the Stop the page sends, and posts
// to the page what this display hands it. Frames are offered at most 60 times a second while the
// digits run and before every wait; the worker copies one only when the page has shown the last
// (a wait's always, unless its key has come already), and posting never waits for the page. The
// worker's queue is read only when the program lets the worker take its messages: in the key
// waits (asleep through Asyncify) and, while the digits run, for a moment with every frame.
// The status line's texts go with the frames: a run with its keys typed ahead passes a page's wait
// and its hint at once, some 160 texts in a run of 10^7 places that the page would show for no
// time at all (and each post costs the worker some 25 microseconds), so a text waits for the
// next frame offered, a look at the page's messages, a wait that sleeps, or the end, and only the
// last one goes. The page's Stop is an interrupt, as Ctrl-C is in a terminal.
#include <emscripten.h>

#include <csignal>
#include <cstring>

#include "platform/displays/WebDisplay.h"
#include "platform/pc/PcKeyboard.h"
#include "platform/pc/Surface.h"
#include "platform/runtime/HostSignals.h"

namespace {

constexpr double frameSeconds = 1.0 / 60;
constexpr int waitMilliseconds = 100;  // the longest a key wait sleeps before it looks again

// clang-format off
EM_JS(int, pageIsThere, (), {
    return typeof longdivPage === "object" ? 1 : 0;
});
EM_JS(void, pagePostPalette, (const uint8_t* rgb, int length), {
    longdivPage.postPalette(HEAPU8.slice(rgb, rgb + length));
});
// The page copies the surface only when it can show the copy, and always for a wait's frame.
EM_JS(void, pagePostFrame, (const uint8_t* pixels, int length, int waiting), {
    longdivPage.postFrame(HEAPU8.subarray(pixels, pixels + length), waiting !== 0);
});
// The digits made, for the next post to the page.
EM_JS(void, pageNoteCount, (double made), {
    longdivPage.digitsMade = made;
});
EM_JS(void, pagePostText, (const char* kind, const char* text), {
    longdivPage.postText(UTF8ToString(kind), UTF8ToString(text));
});
// The next key: -1 when none waits; a typed character as its code (0..255); any other key as
// 65536 + its held modifiers (1 Shift, 2 Ctrl, 4 Alt) with its name in `name`
// (the page's key names: "ArrowLeft", "F1", "Enter", "a", ...).
EM_JS(int, pageTakeKey, (char* name, int nameSize), {
    const key = longdivPage.keys.shift();
    if (key === undefined) return -1;
    if (key.character !== undefined) return key.character;
    stringToUTF8(key.name, name, nameSize);
    return 65536 + key.modifiers;
});
EM_JS(int, pageHasKey, (), {
    return longdivPage.keys.length > 0 ? 1 : 0;
});
EM_JS(int, pageStopAsked, (), {
    return longdivPage.stopAsked ? 1 : 0;
});
// Sleeps until the page sends something or the time is up.
EM_ASYNC_JS(void, pageWaitForMessage, (int milliseconds), {
    await longdivPage.waitForMessage(milliseconds);
});
// Lets the worker take the messages that have come, and goes on at once.
EM_ASYNC_JS(void, pageTakeMessages, (), {
    await longdivPage.takeMessages();
});
// clang-format on

// The page's side of one showing, reset when it opens.
struct WebState {
    bool open = false;
    double nextFrame = 0;      // the earliest time of the next frame not asked for by a wait
    double nextLook = 0;       // the earliest time to take the page's messages again
    bool textWaiting = false;  // the status line's latest text, not yet posted
    char text[256];
    double textMade = 0;       // the digits made when it was given
};
WebState web;
double digitsMade = 0;  // stored by the digit loop every row, so kept outside the open's reset

// The status line's latest text to the page, if it has not had it.
void postWaitingText() {
    if (!web.textWaiting) return;
    web.textWaiting = false;
    pageNoteCount(web.textMade);
    pagePostText("progress", web.text);
}

// The page's Stop, as an interrupt of the run.
bool stopAsked() {
    if (!pageStopAsked()) return false;
    requestInterrupt(SIGINT);
    return true;
}

// ---- keys ----

// The extended keys by the page's names, with their plain scan codes.
struct NamedKey {
    const char* name;
    uint8_t scan;
};
constexpr NamedKey extendedKeys[] = {
    {"F1", scanCode::f1},         {"F2", scanCode::f1 + 1},      {"F3", scanCode::f1 + 2},
    {"F4", scanCode::f1 + 3},     {"F5", scanCode::f1 + 4},      {"F6", scanCode::f1 + 5},
    {"F7", scanCode::f1 + 6},     {"F8", scanCode::f1 + 7},      {"F9", scanCode::f1 + 8},
    {"F10", scanCode::f10},       {"Home", scanCode::home},      {"ArrowUp", scanCode::up},
    {"PageUp", scanCode::pageUp}, {"ArrowLeft", scanCode::left}, {"ArrowRight", scanCode::right},
    {"End", scanCode::end},       {"ArrowDown", scanCode::down}, {"PageDown", scanCode::pageDown},
    {"Insert", scanCode::insert}, {"Delete", scanCode::del},
};

constexpr int shiftHeld = 1, ctrlHeld = 2, altHeld = 4;

// A key that types no character of its own, by name. False for a key (or combination) that
// gives no key on the PC.
bool namedKey(const char* name, int held, KeyPress* key) {
    bool ctrl = (held & ctrlHeld) != 0, alt = (held & altHeld) != 0;
    static constexpr struct {
        const char* name;
        EditingKey key;
    } editingKeys[] = {{"Enter", EditingKey::enter},
                       {"Backspace", EditingKey::backspace},
                       {"Escape", EditingKey::escape},
                       {"Tab", EditingKey::tab}};
    for (const auto& editing : editingKeys)
        if (std::strcmp(editing.name, name) == 0)
            return editingKeyPress(editing.key, (held & shiftHeld) != 0, ctrl, alt, key);
    for (const NamedKey& named : extendedKeys) {
        if (std::strcmp(named.name, name) != 0) continue;
        uint8_t scan = modifiedScanCode(named.scan, (held & shiftHeld) != 0, ctrl, alt);
        if (scan == 0) return false;
        *key = extendedKey(scan);
        return true;
    }
    // Ctrl+letter: 1 to 26.
    if (ctrl && !alt && name[0] >= 'a' && name[0] <= 'z' && name[1] == '\0') {
        *key = controlLetterKey(name[0]);
        return true;
    }
    return false;
}

// ---- the display's operations ----

bool probeWeb() {
    return pageIsThere() != 0;
}

bool openWeb() {
    if (!pageIsThere()) return false;
    pagePostPalette(&vgaPalette[0][0], sizeof vgaPalette);
    pagePostFrame(&surfacePixels[0][0], sizeof surfacePixels, 1);
    web = {};
    web.open = true;
    return true;
}

void presentWeb(bool waiting) {
    if (!web.open) return;
    double now = emscripten_get_now() / 1000;
    // A wait whose key has come already passes at once: its frame is one like any other.
    const bool keyAwaited = waiting && !pageHasKey();
    if (keyAwaited || now >= web.nextFrame) {
        postWaitingText();
        pageNoteCount(digitsMade);
        pagePostFrame(&surfacePixels[0][0], sizeof surfacePixels, keyAwaited ? 1 : 0);
        web.nextFrame = now + frameSeconds;
    }
    // The worker takes the page's messages (a Stop, keys typed ahead) once a frame's time, and a
    // Stop ends the run at its next digit line. Waits count too: a wait that finds its key
    // already there does not sleep, and pages passed by keys typed ahead can come faster than
    // frames, so that a look kept to the digits alone might never come.
    if (now < web.nextLook) return;
    web.nextLook = now + frameSeconds;
    postWaitingText();
    pageTakeMessages();
    stopAsked();
}

bool takeWebKey(KeyPress* key) {
    if (!web.open || stopAsked()) return false;
    for (;;) {
        char name[32];
        int taken = pageTakeKey(name, sizeof name);
        if (taken < 0) return false;
        if (taken < 65536) {
            *key = characterKey(static_cast<uint8_t>(taken));
            return true;
        }
        if (namedKey(name, taken - 65536, key)) return true;
    }
}

void awaitWebKey() {
    if (!web.open || stopAsked() || interruptSignal != 0) return;
    postWaitingText();
    pageWaitForMessage(waitMilliseconds);
    stopAsked();
}

// The progress, and what the program waits for (the hints come the same way).
void showWebProgress(const char* text) {
    if (!web.open) return;
    std::strncpy(web.text, text, sizeof web.text - 1);
    web.text[sizeof web.text - 1] = '\0';
    web.textWaiting = true;
    web.textMade = digitsMade;  // the count the text gives, which goes with it
}

}  // namespace

namespace {

// A line of at most 255 bytes (the editor's longest) to the page as text of the given kind.
void postLine(const char* kind, std::string_view line) {
    if (!web.open) return;
    postWaitingText();
    char text[256];
    size_t length = line.size() < sizeof text ? line.size() : sizeof text - 1;
    std::memcpy(text, line.data(), length);
    text[length] = '\0';
    pagePostText(kind, text);
}

}  // namespace

void postWebTypedLine(std::string_view line) {
    postLine("typed", line);
}

void noteWebDigitsMade(double digits) {
    digitsMade = digits;
}

void postWebPrompt(std::string_view prompt) {
    postLine("prompt", prompt);
}

void postWebEditedLine(std::string_view line) {
    postLine("editing", line);
}

namespace {

// The canvas keeps the last frame after the run, for the picture the page can save.
void closeWeb() {
    postWaitingText();
    pageNoteCount(digitsMade);  // the count the end's answer is read to
    web.open = false;
}

}  // namespace

const Display webDisplay = {"web",       probeWeb,        openWeb,  presentWeb, takeWebKey,
                            awaitWebKey, showWebProgress, closeWeb, true};
