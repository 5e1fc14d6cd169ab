// LineWriter: a thread beside the run that hands every completed line to the host, so that the
// digits never wait for the disk.
//
// A line is copied into one of 16 slots and goes to the host at once, in order, by the writer
// thread: no timer, nothing held back; the lines that queued up while the writer was busy go
// together in its next call. Everything the program shows is as if each line had been
// written before the next digit was made: the bytes, the error of a line that fails with the
// program location of its own write (raised at the next hand-over or wait), the cut back to
// whole lines, and no line after a failed one. The run waits for the queue to empty before every
// key wait, picture and end (completeWrites), so only a process killed outright (SIGKILL) can
// lose the lines still queued, at most 16. In the order a caller uses them:
//   queueWrite()         hands the bytes over; waits only while all 16 slots are taken
//   completeWrites()     waits until every write handed over is done; raises a failed one's error
//   stopLineWriter()     after completeWrites, ends the thread (when the last file closes)
//   abandonWrites()      at the program's end: the same, and a failure is passed over
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/host/HostFiles.h"

// The bytes of one write, at most this many (a piece of a longer line is handed over in several).
constexpr size_t lineWriterSlotBytes = 8192;

// Hands count bytes (1 to lineWriterSlotBytes) for the file over, to be written as writeBytes
// writes them (endsLine: they complete a line), at the program location in effect now. Raises
// first the error of an earlier write that failed, and ends the run as interrupted when the
// writer gave up waiting on a stream because of an interrupt. The file record must stay where
// it is, untouched, until completeWrites has returned.
void queueWrite(HostFile& file, const char* bytes, size_t count, bool endsLine);

// Waits until every write handed over is done. When one failed, raises its error at the
// location it was handed over at; the writes after it were dropped, as the run would have ended
// there.
void completeWrites();

// Ends the writer thread once nothing is queued; the next queueWrite starts a new one.
void stopLineWriter();

// completeWrites and stopLineWriter for the program's end, which can no longer report a
// failure: never raises.
void abandonWrites();

// Where the writer thread is on from the start: wherever there are threads. The page has none;
// there every line is written at once, with the same bytes and codes.
#if defined(__EMSCRIPTEN__)
constexpr bool writerThreadByDefault = false;
#else
constexpr bool writerThreadByDefault = true;
#endif

// Whether lines go to the writer thread (on). Off, queueWrite writes at once with writeBytes;
// the tests turn it off to compare the two.
extern bool overlappedWrites;
