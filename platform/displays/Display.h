// Display: what shows the pixel surface and delivers the keys, chosen once at start.
//
// The program draws only into the surface (platform/pc/Surface.h); a display presents it and turns
// the host's input into PC key pairs. The displays are rows of one table (DisplayChoice). This
// header is the one the program includes for all of it; in order of use:
//   offerWindowModule()  at start, the window's module as carried inside the program (WindowLoader)
//   typeKeyAhead()       at start, for answers given on the command line
//   reserveStandardOutput()  at start, when the results or the digits go to standard output
//   selectDisplay()      at start, the display the settings name or the first row that suits
//                        the host
//   openDisplay()        by the mode switch; false when the display cannot show the surface
//   tickDisplay()        from the digit loop after each digit line: presents now and then
//   showWaitHint()       before a key wait: what the program waits for, outside the picture
//   showTypingHint()     the same before each of the three typed answers (DisplayProgress)
//   echoPrompt()/echoTypedKey()  the line editor's prompt and keys, for a terminal on stdin
//   presentForKeyWait()  before every key wait of the program (and saves its picture)
//   announceMessage()    a message of the screen, also on standard error with no picture
//   takeKey()/awaitKey() the key reader's poll and its wait
//   closeDisplay()       on every way out
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/displays/DisplayChoice.h"
#include "platform/displays/DisplayProgress.h"
#include "platform/displays/StandardErrorDialogue.h"
#include "platform/displays/WindowLoader.h"
#include "platform/pc/DisplayRow.h"

// Queues a key ahead of every key of the display, in the order given; room for 768 keys (three
// answers of 255 bytes, the longest line the editor takes, and an Enter each), more are dropped.
void typeKeyAhead(KeyPress key);

bool openDisplay();
// True when a key wait shows nothing and saves nothing: the none display, no LONGDIV_PICTURES.
bool keyWaitIsUnseen();
// True when every key wait from here on ends at once and shows nothing: keyWaitIsUnseen, and
// the waits go on by themselves (--no-wait) or no key is typed ahead and standard input is
// spent (noneKeysSpent). Then what a wait would wait for can be passed over.
bool keyWaitsEndAtOnce();
// Presents the surface before a key wait; with LONGDIV_PICTURES=DIR also saves it as
// DIR/screen-NNNN.png (WaitPictures).
void presentForKeyWait();
// Echoes a key the line editor took, where it came from the keys typed ahead and the dialogue
// goes to standard error (StandardErrorDialogue).
void echoTypedKey(KeyPress key);
// Presents the surface before a wait inside the line editor (no picture is saved).
void presentForTyping();
bool takeKey(KeyPress* key);
void awaitKey();
void closeDisplay();
