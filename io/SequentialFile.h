// SequentialFile: text files written from their start to their end, in the quoted-item form.
//
// A text item is written in double quotes, a number item as bare digits, and a line end is CR LF.
// Nothing is buffered here: every piece is handed to the host the moment it is written, so the
// lines already written are in the file even if the run stops later. Every failure raises its
// run-time error (platform/HostFiles.h maps the host's failures).
#pragma once

#include <cstdint>
#include <string_view>

// Opens the named file for writing from its start, as file number fileNumber, creating it (mode
// 0666 less the umask) if it does not exist and emptying it if it does. The name is used as
// spelled, cut to its first 255 characters. Raises 64 for an empty name or one with "*", "?" or
// a NUL byte, 55 when the number is already open, 7 when the record store (16 files) is full,
// else the host's failure code (an existing read-only file 75, a missing directory 76). On a
// failure the number stays free and nothing is left open.
void openForOutput(std::string_view name, uint16_t fileNumber);

// Writes one text item: a double quote, the text unchanged (quotes inside too), a double quote;
// in one write for a text of up to 504 bytes, else in three.
void writeTextItem(uint16_t fileNumber, std::string_view text);

// Writes one number item: the number's text as given (formatNumberItem's, numbers/NumberText.h),
// no quotes, no blanks; in one write.
void writeNumberItem(uint16_t fileNumber, std::string_view digits);

// Writes a line end, CR LF (0D 0A), in one write.
void writeLineEnd(uint16_t fileNumber);

// Writes a whole text line: the same bytes as writeTextItem followed by writeLineEnd, in one
// write for a text of up to 502 bytes (the longest digit line), else in three.
void writeTextLine(uint16_t fileNumber, std::string_view text);

// Every write above first looks up its number: 52 when no file is open under it, before
// anything is written. A host failure raises its code, and a write that cannot store every
// byte raises 61 (disk full); the bytes stored before it stay in the file.

// Closes the file open under the number; nothing happens when none is. The record is gone
// before a failure of the close raises its code.
void closeFile(uint16_t fileNumber);

// Closes every open file, newest first, stopping at the first close that fails and raising its
// code; the older files stay open.
void closeAllFiles();

// The program's end: closes every open file, newest first, and never raises. A failure there can
// no longer be reported, and the files after it are closed all the same.
void closeAllFilesAtEnd();
