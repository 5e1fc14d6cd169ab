// DigitHistory: the ring of the last places' text.
#include "division/DigitHistory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

enum class Direction { in, out };

// The one copy between the ring and outside text, across the ring's end where the run of
// places crosses it.
void copyRing(char* ring, uint64_t firstPlace, char* outside, uint64_t count, Direction way) {
    while (count > 0) {
        const uint64_t at = firstPlace & (historyPlaces - 1);
        const uint64_t now = std::min(count, historyPlaces - at);
        char* inRing = ring + 2 * at;
        if (way == Direction::in)
            std::memcpy(inRing, outside, 2 * now);
        else
            std::memcpy(outside, inRing, 2 * now);
        outside += 2 * now;
        firstPlace += now;
        count -= now;
    }
}

}  // namespace

bool startDigitHistory(DigitHistory& history) {
    history = {};
    history.text = static_cast<char*>(std::malloc(2 * historyPlaces));
    return history.text != nullptr;
}

void putHistory(DigitHistory& history, uint64_t firstPlace, const char* text, uint64_t count) {
    if (history.text == nullptr || count == 0) return;
    if (firstPlace != history.to) history.from = firstPlace;  // not the next: a fresh start
    // Only the last historyPlaces of a longer run can be held.
    const uint64_t kept = std::min(count, historyPlaces);
    copyRing(history.text, firstPlace + count - kept, const_cast<char*>(text) + 2 * (count - kept),
             kept, Direction::in);
    history.to = firstPlace + count;
    history.from = std::max(history.from, history.to - std::min(history.to, historyPlaces));
}

void getHistory(const DigitHistory& history, uint64_t firstPlace, char* out, uint64_t count) {
    copyRing(history.text, firstPlace, out, count, Direction::out);
}

void endDigitHistory(DigitHistory& history) {
    std::free(history.text);
    history = {};
}
