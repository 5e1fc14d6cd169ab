// DigitCycle: the search and the history put to the digits' text, and the copy.
#include "division/DigitCycle.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "division/ResultsFile.h"
#include "io/SequentialFile.h"
#include "platform/runtime/RunSettings.h"

namespace {

constexpr uint64_t shortestSearchedRun = 10000;  // passes; below, the table costs more

// The history for places [from, to) read back from the file, a piece at a time.
bool historyFromFile(DigitCycle& cycle, uint64_t from, uint64_t to) {
    char text[2 * 4096];
    while (from < to) {
        const uint64_t now = std::min<uint64_t>(to - from, sizeof text / 2);
        if (!readDigitText(from, text, now)) return false;
        putHistory(cycle.history, from, text, now);
        from += now;
    }
    return true;
}

}  // namespace

void startDigitCycle(DigitCycle& cycle, uint64_t passes, uint16_t fileNumber) {
    cycle = {};
    if (!runSettings.digitCycleAllowed || passes < shortestSearchedRun) return;
    startCycleSearch(cycle.search);
    // A regular results file is read back (and checked) where the copy needs it.
    cycle.readsBack = fileNumber == resultsFileNumber && startDigitReadBack(passes);
    if (!cycle.readsBack) {
        // A stream: the digits cannot be read again, so the last ones are kept as they go. Pages
        // of the history that the run never reaches are never touched.
        cycle.historyKept = startDigitHistory(cycle.history);
    }
}

void keepHistory(DigitCycle& cycle, uint64_t firstPlace, const char* text, int count) {
    if (cycle.historyKept)
        putHistory(cycle.history, firstPlace, text, static_cast<uint64_t>(count));
}

void abandonDigitCycle(DigitCycle& cycle) {
    stopCycleSearch(cycle.search);
    cycle.search.period = 0;
    cycle.historyKept = false;
}

namespace {

// startCopy's work: the source of the copy made ready, or false.
bool prepareCopy(DigitCycle& cycle, uint64_t nextPlace) {
    const uint64_t period = cycle.search.period;
    const uint64_t from = nextPlace - period;  // the first place copied from
    if (cycle.history.text != nullptr) {
        // A stream's history holds the last historyPlaces places before nextPlace.
        return cycle.historyKept && historyHolds(cycle.history, from, period);
    }
    if (!cycle.readsBack) return false;
    if (period > historyPlaces) return true;  // the file, a block of lines at a time
    // A period that fits: the history is read back once, and every later place comes from it.
    if (!startDigitHistory(cycle.history)) return true;
    if (!historyFromFile(cycle, from, nextPlace)) return false;
    cycle.historyKept = true;
    // From here on every place comes from the history, which takes each row as it is made: the
    // file is not read again, and its lines' hashes are no longer needed.
    endDigitReadBack();
    cycle.readsBack = false;
    return true;
}

}  // namespace

bool startCopy(DigitCycle& cycle, uint64_t nextPlace) {
    if (cycle.search.period == 0 || nextPlace <= cycle.search.foundAt) return false;
    if (prepareCopy(cycle, nextPlace)) return true;
    abandonDigitCycle(cycle);  // tried once: the rest of the run is computed
    return false;
}

bool copyDigitText(DigitCycle& cycle, uint64_t firstPlace, char* out, int count) {
    const uint64_t left = static_cast<uint64_t>(count), period = cycle.search.period;
    if (!cycle.historyKept) return readDigitText(firstPlace - period, out, left);
    // The first period's places from the history; a period shorter than the row takes the
    // rest from the row's own text, doubling: the places made so far, in whole periods, copied
    // after them from as many places back, so that no piece reads what it writes and a period
    // of 1 takes 8 copies a row, not 250. The row goes into the history with the rest
    // (keepHistory).
    const uint64_t fromHistory = std::min(left, period);
    getHistory(cycle.history, firstPlace - period, out, fromHistory);
    for (uint64_t done = fromHistory; done < left;) {
        const uint64_t back = done - done % period;  // whole periods, all made
        const uint64_t now = std::min(left - done, back);
        std::memcpy(out + 2 * done, out + 2 * (done - back), 2 * now);
        done += now;
    }
    return true;
}

const char* periodTextAt(DigitCycle& cycle, uint64_t firstPlace) {
    const uint64_t period = cycle.search.period;
    constexpr uint64_t more = DigitLineLayout::linePlaces;
    if (!cycle.historyKept || !historyHolds(cycle.history, firstPlace - period, period))
        return nullptr;
    char* text = static_cast<char*>(std::malloc(2 * (period + more)));
    if (text == nullptr) return nullptr;
    getHistory(cycle.history, firstPlace - period, text, period);
    for (uint64_t done = period; done < period + more;) {  // whole periods again, doubling
        const uint64_t now = std::min(period + more - done, done - done % period);
        std::memcpy(text + 2 * done, text, 2 * now);
        done += now;
    }
    std::free(cycle.periodText);
    cycle.periodText = text;
    cycle.periodTextFrom = firstPlace;
    return text;
}

void passCopiedPlaces(DigitCycle& cycle, uint64_t nextPlace) {
    // The period before nextPlace begins at this place of periodText's (as nextPlace does, a
    // whole period later): two runs of it.
    const uint64_t period = cycle.search.period;
    const uint64_t start = nextPlace - period;
    const uint64_t at = (nextPlace - cycle.periodTextFrom) % period;
    putHistory(cycle.history, start, cycle.periodText + 2 * at, period - at);
    putHistory(cycle.history, start + period - at, cycle.periodText, at);
    std::free(cycle.periodText);
    cycle.periodText = nullptr;
}

void endDigitCycle(DigitCycle& cycle) {
    std::free(cycle.periodText);
    endCycleSearch(cycle.search);
    endDigitHistory(cycle.history);
    if (cycle.readsBack) endDigitReadBack();
    cycle = {};
}
