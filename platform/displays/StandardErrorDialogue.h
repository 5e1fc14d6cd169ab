// StandardErrorDialogue: with no picture, what the screen says goes to standard error, so that
// a run in a pipe is not silent and nothing is typed blind on a terminal.
//
//   dialogueOnStandardError()  whether the dialogue goes there now
//   echoPrompt()               the line editor's prompt
//   echoTypedAheadKey()        a key typed ahead, which no terminal echoed
//   announceMessage()          a message of the screen
#pragma once

#include <string_view>

#include "platform/pc/DisplayRow.h"

// True with the none display and a terminal on standard input: the dialogue is written to
// standard error, which a user sees there.
bool dialogueOnStandardError();

// The line editor's prompt on standard error where the dialogue goes there (the wait hints go
// there too, each on a line of its own). Nothing for any other display.
void echoPrompt(std::string_view prompt);

// The terminal itself echoes what is typed on it; a key that did not come from it (one typed
// ahead from the command line) is echoed here where the dialogue goes to standard error: a
// character, or Enter as the line's end.
void echoTypedAheadKey(KeyPress key);

// A message the screen shows ("Error! Can't Divide by 0"): with the none display it is also
// written to standard error as a line.
void announceMessage(std::string_view message);
