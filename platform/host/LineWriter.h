// LineWriter: a thread beside the run that hands the completed lines to the host in large
// writes, so that the digits never wait for the disk.
//
// The lines are made in a ring of 1 MiB (reserveWrite / commitWrite, or copied there by
// queueWrite) and go to the host in order, whole, in writes of up to 1 MiB: everything queued
// when the writer comes to it. No line waits in the program longer than about 2 ms of the run:
// the writer writes as soon as lines are there where it has a processor of its own, and takes
// what queued at the latest half a millisecond after its last batch where it shares one with the
// run; where the processors are crowded (one usable processor, or the threads' waits for one
// show it) there is no thread, and the run writes its own batches of up to 1 MiB from the ring,
// each when the ring is full or its oldest line has waited a millisecond; a write of up to 1 MiB
// takes well under a millisecond on a local disk. Everything the
// program shows is as if each line had been written before the next digit was made: the bytes,
// the error of a line that fails with the program location of its own write (raised at the next
// hand-over or wait), the cut back to whole lines, and no line after a failed one. The run waits
// for the ring to empty before every key wait, picture and end (completeWrites), so only a
// process killed outright (SIGKILL) can lose the lines still queued: whole lines at the end, at
// most 1 MiB of them.
//
// The writer is an optimisation: where no thread or no ring can be had (a process limit, no
// memory), or LONGDIV_WRITER=inline asks for it (for benchmarks), every line is written at once
// in the run's own thread, as the page writes it, with the same bytes and codes. In the order a
// caller uses them:
//   reserveWrite()       room in the ring for the next bytes, or none when lines go at once
//   commitWrite()        hands the bytes written into that room over
//   queueWrite()         the two in one: copies bytes into the ring, or writes them at once
//   completeWrites()     waits until every write handed over is done; raises a failed one's error
//   stopLineWriter()     after completeWrites, ends the thread (when the last file closes)
//   abandonWrites()      at the program's end: the same, and a failure is passed over
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/host/HostFiles.h"

// The most bytes of one hand-over (a piece of a longer line is handed over in several).
constexpr size_t lineWriterSlotBytes = 8192;

// Room in the ring for up to most bytes (1 to lineWriterSlotBytes), to be handed over with
// commitWrite, which names their file, before any other call here; nullptr when the lines are
// written at once (no writer thread), and then the caller writes them itself (writeBytes).
// Raises first the error of an earlier write that failed, and ends the run as interrupted when
// the writer gave up waiting on a stream because of an interrupt. The file record commitWrite
// takes must stay where it is, untouched, until completeWrites has returned.
char* reserveWrite(size_t most);

// Hands over the first count bytes (up to the most reserved) of the room reserveWrite gave, to
// be written as writeBytes writes them (endsLine: they complete a line), at the program location
// in effect now.
void commitWrite(HostFile& file, size_t count, bool endsLine);

// Hands count bytes (1 to lineWriterSlotBytes) over as reserveWrite and commitWrite do, or
// writes them at once with writeBytes when there is no writer thread.
void queueWrite(HostFile& file, const char* bytes, size_t count, bool endsLine);

// Waits until every write handed over is done. When one failed, raises its error at the
// location it was handed over at; the writes after it were dropped, as the run would have ended
// there.
void completeWrites();

// Ends the writer thread once nothing is queued; the next hand-over starts a new one.
void stopLineWriter();

// completeWrites and stopLineWriter for the program's end, which can no longer report a
// failure: never raises.
void abandonWrites();

// Whether lines go to the writer thread is runSettings.overlappedWrites
// (platform/runtime/RunSettings.h): off, every line is written at once with writeBytes.
