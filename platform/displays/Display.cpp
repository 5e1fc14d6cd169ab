// Display: the calls to the display in use, and the keys typed ahead of it.
#include "platform/displays/Display.h"

#include "platform/displays/NoneDisplay.h"
#include "platform/displays/WaitPictures.h"
#include "platform/runtime/RunSettings.h"

namespace {

// Keys typed ahead of the display's (the answers given on the command line): room for three
// answers of at most 255 bytes and an Enter each.
struct TypedAhead {
    KeyPress keys[3 * (255 + 1)];
    size_t start = 0, end = 0;
};

// What the calls to the display keep between them.
struct DisplayState {
    bool isOpen = false;
    TypedAhead typedAhead;
    bool lastKeyTypedAhead = false;  // the last key taken came from typedAhead
};
DisplayState state;

}  // namespace

void typeKeyAhead(KeyPress key) {
    TypedAhead& typed = state.typedAhead;
    if (typed.end < sizeof typed.keys / sizeof typed.keys[0]) typed.keys[typed.end++] = key;
}

bool openDisplay() {
    if (state.isOpen) return true;
    state.isOpen = currentDisplay().open();
    startProgress(state.isOpen);
    return state.isOpen;
}

void echoTypedKey(KeyPress key) {
    if (state.lastKeyTypedAhead) echoTypedAheadKey(key);
}

bool keyWaitIsUnseen() {
    return &currentDisplay() == &noneDisplay && !picturesWanted();
}

bool keyWaitsEndAtOnce() {
    if (!keyWaitIsUnseen()) return false;
    const TypedAhead& typed = state.typedAhead;
    return runSettings.keyWaitsSkipped || (typed.start == typed.end && noneKeysSpent());
}

void presentForKeyWait() {
    // A wait that goes on by itself is a frame like the digit loop's, at the display's own rate:
    // a --no-wait run never waits for a screen to be drawn. The page shows every wait, as its
    // canvas keeps the last screen after the run.
#ifdef __EMSCRIPTEN__
    const bool shownInFull = true;
#else
    const bool shownInFull = !runSettings.keyWaitsSkipped;
#endif
    if (state.isOpen) currentDisplay().present(shownInFull);
    noteKeyWait();
    saveWaitPicture();
}

void presentForTyping() {
    if (state.isOpen) currentDisplay().present(true);
}

bool takeKey(KeyPress* key) {
    TypedAhead& typed = state.typedAhead;
    if (typed.start < typed.end) {
        *key = typed.keys[typed.start++];
        state.lastKeyTypedAhead = true;
        return true;
    }
    if (!currentDisplay().takeKey(key)) return false;
    state.lastKeyTypedAhead = false;
    noteKeyTaken(*key);
    return true;
}

void awaitKey() {
    if (state.typedAhead.start < state.typedAhead.end) return;
    currentDisplay().awaitKey();
}

void closeDisplay() {
    endProgress();
    currentDisplay().close();
    state.isOpen = false;
}
