// CycleSearch: the table of marked states and the checkpoint.
#include "division/CycleSearch.h"

#include <cstdlib>

namespace {

constexpr int tableBits = 15;
constexpr uint32_t tableSlots = uint32_t{1} << tableBits;  // 32,768 slots of 16 bytes
constexpr uint32_t mostMarks = tableSlots / 2;             // kept at most half full
constexpr uint64_t firstBar = uint64_t{1} << 48;           // one state in 2^16 marked
constexpr uint64_t emptySlot = ~uint64_t{0};               // a place no mark has
constexpr uint64_t firstWindow = 256;                      // about a row: checkpoints every row

// The slot a state starts its probe at: another mixing than the mark's, whose top bits are zero
// for every marked state.
uint32_t slotOf(uint64_t state) {
    return static_cast<uint32_t>((state * 0xC2B2AE3D27D4EB4F) >> (64 - tableBits));
}

// The slot holding the state, or the empty one where it would go.
uint32_t findSlot(const CycleSearchMark* marks, uint64_t state) {
    uint32_t slot = slotOf(state);
    while (marks[slot].place != emptySlot && marks[slot].state != state)
        slot = (slot + 1) & (tableSlots - 1);
    return slot;
}

bool isMarked(uint64_t markBelow, uint64_t state) {
    return state * cycleMixer < markBelow;
}

// Halves the share of marked states: the marks the higher bar no longer marks are dropped, the
// rest put back through the room after the table.
void thinOut(CycleSearch& search) {
    search.markBelow /= 2;
    CycleSearchMark* kept = search.marks + tableSlots;
    uint32_t count = 0;
    for (uint32_t slot = 0; slot < tableSlots; ++slot) {
        const CycleSearchMark mark = search.marks[slot];
        if (mark.place != emptySlot && isMarked(search.markBelow, mark.state)) kept[count++] = mark;
        search.marks[slot].place = emptySlot;
    }
    for (uint32_t i = 0; i < count; ++i)
        search.marks[findSlot(search.marks, kept[i].state)] = kept[i];
    search.used = count;
}

void found(CycleSearch& search, uint64_t place, uint64_t earlierPlace) {
    search.period = place - earlierPlace;
    search.foundAt = place;
    stopCycleSearch(search);
}

}  // namespace

void startCycleSearch(CycleSearch& search) {
    search = {};
    search.window = firstWindow;
    search.marks =
        static_cast<CycleSearchMark*>(std::malloc(2 * tableSlots * sizeof(CycleSearchMark)));
    if (search.marks == nullptr) return;
    for (uint32_t slot = 0; slot < tableSlots; ++slot)
        search.marks[slot].place = emptySlot;
    search.markBelow = firstBar;
}

bool noteState(CycleSearch& search, uint64_t state, uint64_t place) {
    if (search.window == 0) return false;  // stopped
    if (state == search.saved && place > search.savedPlace) {
        found(search, place, search.savedPlace);
        return true;
    }
    if (!isMarked(search.markBelow, state)) return false;
    const uint32_t slot = findSlot(search.marks, state);
    if (search.marks[slot].place != emptySlot) {
        found(search, place, search.marks[slot].place);
        return true;
    }
    search.marks[slot] = {state, place};
    if (++search.used >= mostMarks) thinOut(search);
    return false;
}

void stopCycleSearch(CycleSearch& search) {
    search.markBelow = 0;
    search.saved = noCycleState;
    search.window = 0;
}

void endCycleSearch(CycleSearch& search) {
    std::free(search.marks);
    search = {};
}
