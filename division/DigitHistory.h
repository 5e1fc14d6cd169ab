// DigitHistory: the text of the last 2^23 places, in a ring, two bytes a place.
//
// The ring holds the text of place x at 2 * (x % historyPlaces); a run of places goes in and
// out across the ring's end by one helper. Its pages are had from the system as they are first
// written, so a short period's ring costs only the pages it touches.
//
// In the order a caller uses them:
//   startDigitHistory()    the ring's memory, or none (an optimisation: false then)
//   putHistory()           the text of a run of places into the ring
//   getHistory()           the text of a run of places the ring holds out of it
//   endDigitHistory()      the memory given back
#pragma once

#include <cstdint>

constexpr uint64_t historyPlaces = uint64_t{1} << 23;

// The ring, empty. from..to is the run of places it holds (to one past the last).
struct DigitHistory {
    char* text = nullptr;
    uint64_t from = 0, to = 0;
};

// Takes the ring's memory, empty. False (and no ring) where it cannot be had. Never raises.
bool startDigitHistory(DigitHistory& history);

// Puts the text of count places from firstPlace on, the next places after those held (or the
// first), into the ring: the oldest places beyond historyPlaces back are dropped.
void putHistory(DigitHistory& history, uint64_t firstPlace, const char* text, uint64_t count);

// Whether the ring holds every place of firstPlace .. firstPlace + count - 1.
inline bool historyHolds(const DigitHistory& history, uint64_t firstPlace, uint64_t count) {
    return history.text != nullptr && firstPlace >= history.from &&
           firstPlace + count <= history.to;
}

// The text of count places from firstPlace on, all held (historyHolds), into out.
void getHistory(const DigitHistory& history, uint64_t firstPlace, char* out, uint64_t count);

// Gives the memory back. Never raises.
void endDigitHistory(DigitHistory& history);
