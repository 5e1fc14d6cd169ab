// ErrorWords: the line in words after a run-time error report, saying what failed and why.
//
// The report itself is a code and a place ("Error 61 at pgm-ctr: 25"); the line after it tells
// the user what that means ("longdiv: cannot write answer.txt: No space left on device"). In
// order of use:
//   noteFailure()      by a service that fails, just before it raises the code
//   writeErrorWords()  by the report, after its line
//   resetFailureNote() for a run after another in one process: no note
#pragma once

#include "platform/runtime/ErrorCodes.h"

// Notes in words (printf form, without "longdiv: ") what failed, for the error with this code
// that is about to be raised. The newest note wins; it is cut to 500 bytes.
[[gnu::format(printf, 2, 3)]] void noteFailure(ErrorCode code, const char* format, ...);

// Writes "longdiv: " and the words for the error that ended the run, and a line end, to
// standard error (as sayOnStandardError writes): the note when one was made for this code,
// else what the code means.
void writeErrorWords(ErrorCode code);

// No note, as at the program's start.
void resetFailureNote();
