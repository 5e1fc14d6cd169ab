// SequentialFile: text files written from their start to their end, in the quoted-item form.
//
// A text item is written in double quotes, a number item as bare digits, and a line end is CR LF.
// The items of a line are gathered and the whole line goes to the host in one write at its line
// end, so the lines already written are in the file even if the run stops later, and a file
// holds whole lines only: a write that fails or stores only part of its line is cut back to the
// end of the line before, and then raises its run-time error (platform/host/HostFiles.h maps the
// host's failures).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/host/HostFiles.h"

// Opens the named file for writing from its start, as file number fileNumber, creating it (mode
// 0666 less the umask) if it does not exist and emptying it if it is a regular file (a FIFO or a
// device is written as it is, and a name for standard output's file as standard output). The
// name is used as spelled, each name in its path cut to its first 255 characters and the whole
// to its first 4095.
// Raises 64 for an empty name or one with "*", "?" or a NUL byte, 55 when the number is already
// open, 7 when the record store (16 files) is full, else the host's failure code (an existing
// read-only file 75, a missing directory 76). On a failure the number stays free and nothing is
// left open.
void openForOutput(std::string_view name, uint16_t fileNumber);

// Opens standard output as file number fileNumber, written where it stands and never emptied
// (HostFiles' openStandardOutput); 55 and 7 as above.
void openStandardOutputAs(uint16_t fileNumber);

// Makes the open file one plain text streamed in pieces (the digits on standard output): a
// write that fails keeps every byte the host stored, without the cut back to whole lines, so
// the file holds a prefix of the text.
void keepEveryByte(uint16_t fileNumber);

// Adds one text item to the line: a double quote, the text unchanged (quotes inside too), a
// double quote.
void writeTextItem(uint16_t fileNumber, std::string_view text);

// Adds one number item to the line: the number's text as given (formatNumberItem's,
// numbers/NumberText.h), no quotes, no blanks.
void writeNumberItem(uint16_t fileNumber, std::string_view digits);

// Ends the line with CR LF (0D 0A) and writes it, items and line end in one write.
void writeLineEnd(uint16_t fileNumber);

// Writes what the line holds as a whole line, with no line end added: for a file that is one
// plain text streamed in pieces, each handed over whole.
void writeLineAsIs(uint16_t fileNumber);

// A text line's frame around its text: the opening quote before it, the closing quote and CR LF
// after it.
constexpr size_t textLineOpening = 1;
constexpr size_t textLineFrame = 4;

// Writes a whole text line: the same bytes as writeTextItem followed by writeLineEnd.
void writeTextLine(uint16_t fileNumber, std::string_view text);

// Room for the text of a whole text line of up to most bytes (at most 8188), to be made in
// place and written by writeTextLineRoom, with no hand-over for any file in between (the room
// is in the writer's ring, which every file shares, where there is one; else in the file's own
// line store). Saves the copies
// of a long line made piece by piece.
char* textLineRoom(uint16_t fileNumber, size_t most);

// Writes the text line of length bytes made in the room: the same bytes as writeTextLine.
void writeTextLineRoom(uint16_t fileNumber, size_t length);

// Every call above first looks up its number: 52 when no file is open under it, before
// anything is added. A line of up to 8192 bytes goes out in one write (the longest the program
// makes is 5777); a longer one is written in pieces as it grows. A host failure raises its
// code, and a write that cannot store every byte raises 61 (disk full); a regular file then
// ends with the last whole line written before, and the unfinished line is dropped.
//
// The writes themselves are made by a writer beside the run (platform/host/LineWriter.h), at most
// 1 MiB and some 2 ms behind it: a failure is raised at the next line handed over or at
// completeFileWrites, with the program location of the failed line's own write, and no later line
// reaches the file.

// Hands over what the unfinished line of each stream (a pipe, a terminal) holds, as a piece of
// it, then waits until every line written so far is in the host's hands; raises the error of
// one that failed. The run calls it before every key wait and at its end, so that what it shows
// there, and how it ends, is as if every line had been written at once.
void completeFileWrites();

// Closes the file open under the number, after writing what an unfinished line holds; nothing
// happens when none is open. The record is gone before a failure raises its code.
void closeFile(uint16_t fileNumber);

// Closes every open file, newest first, stopping at the first close that fails and raising its
// code; the older files stay open.
void closeAllFiles();

// The program's end: closes every open file, newest first, and never raises. A failure there can
// no longer be reported, and the files after it are closed all the same. An unfinished line is
// dropped: a run that ends by an error leaves whole lines only.
void closeAllFilesAtEnd();

// ---- Reading back ----
//
// For a caller that repeats what it has written (the digit loop, once its digits have become
// periodic): the bytes already in a regular file, read through a handle of their own.

// Where the next byte written under the number goes in its file: for a regular file, its offset
// (0 after an open that emptied it; where standard output stood when it was taken, its length
// when it is appended to). Read it before any line is handed over, or after completeFileWrites.
// 0 when none is open.
uint64_t writePosition(uint16_t fileNumber);

// The host's record of the file open under the number, for a caller that writes whole lines to
// it itself through HostFiles, in order, once every line handed over is written
// (completeFileWrites) and none is being gathered; what it writes counts as the file's own.
// Raises 52 when none is open.
HostFile& hostFileOf(uint16_t fileNumber);

// Whether the file open under the number may be read back: a regular file. No host call.
bool canReadBack(uint16_t fileNumber);

// Once every line handed over so far is written (completeFileWrites, which raises the error of
// one that failed): a handle that reads the file open under the number, kept with the file until
// its close, or -1 where what it holds cannot be read back or does not end where the writes
// under the number end (not a regular file, no read permission, no host support, another
// process that wrote to it). What it reads is the file as it is now, which another process may
// have changed: a caller checks it against what it wrote.
int openReadBack(uint16_t fileNumber);

// Reads up to count bytes from offset on, once every line handed over so far is written
// (completeFileWrites, which raises the error of one that failed): the number read, fewer at
// the file's end, or -1 when the read fails.
long readBack(int handle, uint64_t offset, char* out, size_t count);
