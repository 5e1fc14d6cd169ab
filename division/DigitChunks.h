// DigitChunks: the digit lines of the exact rows and of the copied rows made and written a chunk
// at a time, where nothing sees the pages.
//
// When every later key wait ends at once and shows nothing (keyWaitsEndAtOnce: no display shows
// the map, no picture is saved, the waits go on by themselves), nothing of a map row is ever seen
// but its digit line. Then the run need not make the rows one by one nor hand each line to the
// writer thread: the lines are made straight into chunks of 1 MiB of whole lines, each chunk
// from its own first remainder (exactRemainderAfter) or, once the digits have become periodic,
// from its place in the period's text (division/DigitCycle.h), and each chunk is written by the
// thread that made it, in order, two threads taking turns where the run has two processors: one
// makes its chunk while the other writes, with no copy between processors and writes of 1 MiB, the
// page cache's own speed.
//
// The file is the one the rows make, byte for byte, and everything else holds as there: a write
// that fails leaves the whole lines before the failed line and raises its error at the digit
// line's program location; an interrupt or a signal ends the run after the lines written (a
// line waits at most for its chunk's making and one write, a millisecond or two); the progress
// is ticked as the chunks go. A second thread is an optimisation: without one (or with one
// usable processor) the run's own thread makes and writes in turn alone, and without the chunks'
// memory the rows go on as before.
//   digitChunksApply()   whether the run's digit lines from here on may go in chunks
//   writeDigitChunks()   makes and writes whole digit lines, and leaves the digits after them
//   writePeriodChunks()  the same for digits copied from one period back
#pragma once

#include <cstdint>

#include "division/DigitEngine.h"
#include "division/ResultsFile.h"

// The lines of a chunk: 2,080 lines of 504 bytes, 1,048,320 bytes. Fewer lines than a chunk go
// a row at a time.
constexpr uint64_t digitChunkLines = (uint64_t{1} << 20) / DigitLineLayout::lineBytes(1);

// True when the digit lines from here on may be made and written apart from the rows: every
// later key wait ends at once and shows nothing, the results file lets them
// (digitLinesGoApart), and LONGDIV_CHUNKS is not off. The plain digits on standard output, where
// they are asked for, go with them: each chunk's after its lines.
bool digitChunksApply();

// From the end of a digit line: the next lines lines (of 250 places each) of the digits, made
// and written in chunks, with the progress ticked from digitsBefore of digitsAsked on. Leaves
// digits at the place after them and gives their last digit; -1 where the chunks' memory cannot
// be had, and then nothing is written and digits are as they were. Counts the lines with the
// results file's. Raises the error of a line that failed to be written, and ends the run as
// interrupted on an interrupt, once the lines before are counted.
int writeDigitChunks(ExactDigits& digits, uint64_t lines, double digitsBefore, double digitsAsked);

// The same where the digits have become periodic (division/DigitCycle.h): the lines' places
// repeat period places, whose text, followed by that of the period's first 250 places again,
// periodText holds from the first line's first place on.
int writePeriodChunks(const char* periodText, uint64_t period, uint64_t lines, double digitsBefore,
                      double digitsAsked);
