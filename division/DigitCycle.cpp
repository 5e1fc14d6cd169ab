// DigitCycle: the table of marked states, the history of the digits' text, and the copy.
#include "division/DigitCycle.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "division/ResultsFile.h"
#include "io/SequentialFile.h"

bool digitCycleAllowed = true;

namespace {

constexpr int tableBits = 15;
constexpr uint32_t tableSlots = uint32_t{1} << tableBits;  // 32,768 slots of 16 bytes
constexpr uint32_t mostMarks = tableSlots / 2;             // kept at most half full
constexpr uint64_t firstBar = uint64_t{1} << 48;           // one state in 2^16 marked
constexpr uint64_t emptySlot = ~uint64_t{0};               // a place no mark has
constexpr uint64_t shortestSearchedRun = 10000;            // passes; below, the table costs more

// The slot a state starts its probe at: another mixing than the mark's, whose top bits are zero
// for every marked state.
uint32_t slotOf(uint64_t state) {
    return static_cast<uint32_t>((state * 0xC2B2AE3D27D4EB4F) >> (64 - tableBits));
}

// The slot holding the state, or the empty one where it would go.
uint32_t findSlot(const DigitCycleMark* marks, uint64_t state) {
    uint32_t slot = slotOf(state);
    while (marks[slot].place != emptySlot && marks[slot].state != state)
        slot = (slot + 1) & (tableSlots - 1);
    return slot;
}

// Halves the share of marked states: the marks the higher bar no longer marks are dropped, the
// rest put back through the room after the table.
void thinOut(DigitCycle& cycle) {
    cycle.markBelow /= 2;
    DigitCycleMark* kept = cycle.marks + tableSlots;
    uint32_t count = 0;
    for (uint32_t slot = 0; slot < tableSlots; ++slot) {
        const DigitCycleMark mark = cycle.marks[slot];
        if (mark.place != emptySlot && isMarkedState(cycle.markBelow, mark.state))
            kept[count++] = mark;
        cycle.marks[slot].place = emptySlot;
    }
    for (uint32_t i = 0; i < count; ++i)
        cycle.marks[findSlot(cycle.marks, kept[i].state)] = kept[i];
    cycle.used = count;
}

// The history's bytes of place x.
char* historyAt(const DigitCycle& cycle, uint64_t place) {
    return cycle.history + 2 * (place & (cycleHistoryPlaces - 1));
}

// count places' text from text into the history from firstPlace on, across its end if need be.
void putHistory(DigitCycle& cycle, uint64_t firstPlace, const char* text, uint64_t count) {
    while (count > 0) {
        const uint64_t toEnd = cycleHistoryPlaces - (firstPlace & (cycleHistoryPlaces - 1));
        const uint64_t now = std::min(count, toEnd);
        std::memcpy(historyAt(cycle, firstPlace), text, 2 * now);
        text += 2 * now;
        firstPlace += now;
        count -= now;
    }
}

void getHistory(const DigitCycle& cycle, uint64_t firstPlace, char* out, uint64_t count) {
    while (count > 0) {
        const uint64_t toEnd = cycleHistoryPlaces - (firstPlace & (cycleHistoryPlaces - 1));
        const uint64_t now = std::min(count, toEnd);
        std::memcpy(out, historyAt(cycle, firstPlace), 2 * now);
        out += 2 * now;
        firstPlace += now;
        count -= now;
    }
}

// The history for places [from, to) read back from the file, a piece at a time.
bool historyFromFile(DigitCycle& cycle, uint64_t from, uint64_t to) {
    char text[2 * 4096];
    while (from < to) {
        const uint64_t now = std::min<uint64_t>(to - from, sizeof text / 2);
        if (!readDigitText(from, text, now)) return false;
        putHistory(cycle, from, text, now);
        from += now;
    }
    return true;
}

}  // namespace

void startDigitCycle(DigitCycle& cycle, uint64_t passes, uint16_t fileNumber) {
    cycle = {};
    if (!digitCycleAllowed || passes < shortestSearchedRun) return;
    cycle.marks =
        static_cast<DigitCycleMark*>(std::malloc(2 * tableSlots * sizeof(DigitCycleMark)));
    if (cycle.marks == nullptr) return;
    for (uint32_t slot = 0; slot < tableSlots; ++slot)
        cycle.marks[slot].place = emptySlot;
    cycle.markBelow = firstBar;
    // A regular results file is read back (and checked) where the copy needs it.
    cycle.readsBack = fileNumber == resultsFileNumber && startDigitReadBack(passes);
    if (!cycle.readsBack) {
        // A stream: the digits cannot be read again, so the last ones are kept as they go. Pages
        // of the history that the run never reaches are never touched.
        cycle.history = static_cast<char*>(std::malloc(2 * cycleHistoryPlaces));
        cycle.historyKept = cycle.history != nullptr;
        cycle.historyFrom = 2;  // the rows begin at place 2; place 1 is the first pass's
    }
}

bool noteMarkedState(DigitCycle& cycle, uint64_t state, uint64_t place) {
    if (cycle.markBelow == 0) return false;
    const uint32_t slot = findSlot(cycle.marks, state);
    if (cycle.marks[slot].place != emptySlot) {
        cycle.period = place - cycle.marks[slot].place;
        cycle.foundAt = place;
        cycle.markBelow = 0;
        return true;
    }
    cycle.marks[slot] = {state, place};
    if (++cycle.used >= mostMarks) thinOut(cycle);
    return false;
}

void keepHistory(DigitCycle& cycle, uint64_t firstPlace, const char* text, int count) {
    if (cycle.historyKept) putHistory(cycle, firstPlace, text, static_cast<uint64_t>(count));
}

void abandonDigitCycle(DigitCycle& cycle) {
    cycle.markBelow = 0;
    cycle.period = 0;
    cycle.historyKept = false;
}

namespace {

// startCopy's work: the source of the copy made ready, or false.
bool prepareCopy(DigitCycle& cycle, uint64_t nextPlace) {
    const uint64_t from = nextPlace - cycle.period;  // the first place copied from
    if (cycle.history != nullptr) {
        // A stream's history holds the last cycleHistoryPlaces places before nextPlace.
        return cycle.historyKept && cycle.period <= cycleHistoryPlaces && from >= cycle.historyFrom;
    }
    if (!cycle.readsBack) return false;
    if (cycle.period > cycleHistoryPlaces) return true;  // the file, a block at a time
    // A period that fits: the history is read back once, and every later place comes from it.
    cycle.history = static_cast<char*>(std::malloc(2 * cycleHistoryPlaces));
    if (cycle.history == nullptr) return true;
    if (!historyFromFile(cycle, from, nextPlace)) return false;
    cycle.historyKept = true;
    cycle.historyFrom = from;
    return true;
}

}  // namespace

bool startCopy(DigitCycle& cycle, uint64_t nextPlace) {
    if (cycle.period == 0 || nextPlace <= cycle.foundAt) return false;
    if (prepareCopy(cycle, nextPlace)) return true;
    abandonDigitCycle(cycle);  // tried once: the rest of the run is computed
    return false;
}

bool copyDigitText(DigitCycle& cycle, uint64_t firstPlace, char* out, int count) {
    uint64_t left = static_cast<uint64_t>(count);
    if (!cycle.historyKept) return readDigitText(firstPlace - cycle.period, out, left);
    // The first period's places from the history; a period shorter than the row takes the
    // rest from the row's own text one period back, in pieces of at most a period so that no
    // piece reads what it writes. The row goes into the history with the rest (keepHistory).
    const uint64_t fromHistory = std::min(left, cycle.period);
    getHistory(cycle, firstPlace - cycle.period, out, fromHistory);
    for (uint64_t done = fromHistory; done < left;) {
        const uint64_t now = std::min(left - done, cycle.period);
        std::memcpy(out + 2 * done, out + 2 * (done - cycle.period), 2 * now);
        done += now;
    }
    return true;
}

void endDigitCycle(DigitCycle& cycle) {
    std::free(cycle.marks);
    std::free(cycle.history);
    if (cycle.readsBack) endDigitReadBack();
    cycle = {};
}
