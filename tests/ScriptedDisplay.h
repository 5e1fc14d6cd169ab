// The tests' display: a row of the display table for runs of the program's logic in this process.
// It types the keys of its script, then answers every key poll with Enter (or, asked, with no
// key at all); it keeps a copy of the surface each time the program presents it before a wait,
// and counts its opens, closes and keys and the progress texts it was shown.
//
//   scripted::script = {};            a fresh script (every field below at its default)
//   scripted::type("22\n7\n5\n");     keys to type first: each byte a key, '\n' as Enter
//   useDisplay(scripted::display);    the program's calls now come here
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/displays/Display.h"
#include "platform/pc/PcKeyboard.h"
#include "platform/pc/Surface.h"

namespace scripted {

using Picture = std::vector<uint8_t>;  // the surface's pixels, row by row

struct Script {
    std::deque<KeyPress> keys;   // typed before anything else
    bool enterWhenEmpty = true;  // once they are taken: Enter for every poll, or no key
    bool canOpen = true;         // what open answers
    bool keepPictures = false;   // keep the surface at every present before a wait
    int opens = 0, closes = 0, keysTaken = 0;
    std::vector<Picture> waitPictures;   // the surface at each present before a wait, when kept
    std::vector<std::string> progress;   // every progress text shown, "" for a clearing
    void (*whenKeysRunOut)() = nullptr;  // called at every poll once the typed keys are taken
};
inline Script script;

// Queues the bytes as keys: '\n' as Enter (13, 1Ch), any other byte as itself with no scan code.
inline void type(std::string_view bytes) {
    for (char byte : bytes)
        script.keys.push_back(byte == '\n' ? KeyPress{13, 0x1C}
                                           : KeyPress{static_cast<uint8_t>(byte), 0});
}

inline Picture surfaceNow() {
    const uint8_t* first = &surfacePixels[0][0];
    return Picture(first, first + surfaceWidth * surfaceHeight);
}

inline bool scriptProbe() {
    return true;
}
inline bool scriptOpen() {
    ++script.opens;
    return script.canOpen;
}
inline void scriptPresent(bool waiting) {
    if (waiting && script.keepPictures) script.waitPictures.push_back(surfaceNow());
}
inline bool scriptTakeKey(KeyPress* key) {
    if (script.keys.empty() && script.whenKeysRunOut) script.whenKeysRunOut();
    if (script.keys.empty() && !script.enterWhenEmpty) return false;
    ++script.keysTaken;
    *key = KeyPress{13, 0x1C};
    if (!script.keys.empty()) {
        *key = script.keys.front();
        script.keys.pop_front();
    }
    return true;
}
inline void scriptAwaitKey() {}
inline void scriptShowProgress(const char* text) {
    script.progress.emplace_back(text);
}
inline void scriptClose() {
    ++script.closes;
}

inline const Display display = {"scripted",         scriptProbe,   scriptOpen,
                                scriptPresent,      scriptTakeKey, scriptAwaitKey,
                                scriptShowProgress, scriptClose,   false};

}  // namespace scripted
