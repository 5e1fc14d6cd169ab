// BatchedWrites: the lines of a regular file gathered into one large write, for the page, where
// every write call passes through the in-memory file system's layers (some microseconds each)
// and there is no writer thread to take them off the run.
//
// What the program shows is as if each line had been written on its own, when it was handed
// over: the bytes, the cut back to whole lines, and a failure raised with the program location of
// the failed line's own write and nothing after it in the file. A batch that fails is cut back to
// the whole lines before it, and its lines are written again one by one, which meets the failure
// at its own line. A stream (not a regular file) is written at once, line by line. In the order a
// caller uses them:
//   batchWrite()            adds the bytes to the batch; writes the batch when it is full
//   writeBatch()            writes what the batch holds; raises the error of a line that failed
//   abandonBatch()          the same at the program's end, where a failure is passed over
#pragma once

#include <cstddef>

#include "platform/host/HostFiles.h"

// Adds count bytes (endsLine: they complete a line) for the file, at the program location in
// effect now. The file record must stay where it is, untouched, until writeBatch has returned.
void batchWrite(HostFile& file, const char* bytes, size_t count, bool endsLine);

// Writes everything batched, in order. Raises as the first line that failed would have raised
// at its own write; the lines after it are dropped.
void writeBatch();

// writeBatch for the program's end, which can no longer report a failure: never raises.
void abandonBatch();
