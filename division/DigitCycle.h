// DigitCycle: the digits' own period, found on the integer step's state and then copied.
//
// For a fixed divisor the integer step's state is its remainder m (division/FixedDivisor.h): the
// digit and remainder of the next top are a function of m alone. So once a remainder comes back,
// m(j) = m(i) for places i < j, every digit from place j + 1 on is the digit one period p = j - i
// back, exactly, whatever way would have made it. The search (division/CycleSearch.h) finds
// that place and period from the states alone, whatever the period. The copy takes the digits'
// text from one period back: from a history of the last 2^23 places kept in memory
// (division/DigitHistory.h), when the period fits there (filled row by row where answer.txt is a
// stream, read back from the file once where it is a regular file), else read back from the
// file a block of lines at a time. What is read back is checked against what was written
// (ResultsFile's readDigitText); where it differs, or neither can be had, the digits go on
// being computed.
//
// In the order a caller uses them:
//   startDigitCycle()      at the start of the digit loop: the search, and the history
//   cycleCheckHits()       every step of the integer step (CycleSearch.h), off its chain
//   noteState()            a state that hit (CycleSearch.h): true when it closes the cycle
//   passCheckpoint()       every row of the integer step (CycleSearch.h)
//   keepHistory()          every row, computed or copied, while a history is kept
//   abandonDigitCycle()    a value whose text is not a digit's: the places no longer map to text
//   startCopy()            where the cycle is found: whether the digits can now be copied
//   copyDigitText()        the text of the next places, from one period back
//   periodTextAt()         where the copies go apart from the rows: the period's text at once
//   passCopiedPlaces()     and after them, the history as if it had taken their rows
//   endDigitCycle()        the search, the history and the read-back handle given back
#pragma once

#include <cstddef>
#include <cstdint>

#include "division/CycleSearch.h"
#include "division/DigitHistory.h"

// The search off, nothing held, as a cycle starts and ends.
struct DigitCycle {
    CycleSearch search;           // period and foundAt once found
    DigitHistory history;         // the last places' text, where a history is had
    bool historyKept = false;     // the history takes every row from history.from on
    bool readsBack = false;       // the places come from answer.txt, read back and checked
    char* periodText = nullptr;   // periodTextAt's
    uint64_t periodTextFrom = 0;  // the place of its first byte pair
};

// Prepares the search for a run of passes more passes, whose digit lines go to the file open
// under fileNumber (read back where it is the results file and a regular file, else kept in
// the history as they go). Leaves the search off when it is not allowed or the run is too short
// to profit (it is an optimisation: the run goes on without it). Never raises.
void startDigitCycle(DigitCycle& cycle, uint64_t passes, uint16_t fileNumber);

// The text of count places from firstPlace on, as the results file holds it (two bytes a place),
// into the history where one is kept row by row.
void keepHistory(DigitCycle& cycle, uint64_t firstPlace, const char* text, int count);

// Stops the search and any copy for the rest of the run.
void abandonDigitCycle(DigitCycle& cycle);

// Whether the places from nextPlace on (all after the place the cycle was found at) can be
// copied: from the history when the period fits and the history holds the period before
// nextPlace (read back into it from the file if need be), else from the file. Allocations,
// reads that fail and bytes read back that are not those written make it false. Raises only
// the error of a line that failed to be written (readDigitText).
bool startCopy(DigitCycle& cycle, uint64_t nextPlace);

// The text of count places (1 to 251) from firstPlace on into out, 2 * count bytes, copied from
// one period back. False when a read back fails or is not what was written: the caller computes
// from there.
bool copyDigitText(DigitCycle& cycle, uint64_t firstPlace, char* out, int count);

// For copies made apart from the rows, once startCopy has said yes: the text of the period from
// firstPlace on, followed by that of its first 250 places again, in one run of memory (kept
// with the cycle); null where the history does not hold the period before firstPlace or no
// memory can be had. Never raises.
const char* periodTextAt(DigitCycle& cycle, uint64_t firstPlace);

// After the places from periodTextAt's firstPlace up to nextPlace - 1 were copied apart: the
// history holds the period before nextPlace, as if it had taken their rows, and the period's
// text is given back.
void passCopiedPlaces(DigitCycle& cycle, uint64_t nextPlace);

// Gives back what the cycle holds. Never raises.
void endDigitCycle(DigitCycle& cycle);
