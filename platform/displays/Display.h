// Display: what shows the pixel surface and delivers the keys, chosen once at start.
//
// The program draws only into the surface (platform/pc/Surface.h); a display presents it and turns
// the host's input into PC key pairs. The displays are rows of one table. In order of use:
//   offerWindowModule()  at start, the window's module as carried inside the program
//   typeKeyAhead()       at start, for answers given on the command line
//   reserveStandardOutput()  at start, when the results or the digits go to standard output
//   selectDisplay()      at start, the display the settings name or the first row that suits
//                        the host
//   openDisplay()        by the mode switch; false when the display cannot show the surface
//   tickDisplay()        from the digit loop after each digit line: presents now and then
//   showWaitHint()       before a key wait: what the program waits for, outside the picture
//   showTypingHint()     the same before each of the three typed answers
//   echoPrompt()/echoTypedKey()  the line editor's prompt and keys, for a terminal on stdin
//   presentForKeyWait()  before every key wait of the program (and saves its picture)
//   announceMessage()    a message of the screen, also on standard error with no picture
//   takeKey()/awaitKey() the key reader's poll and its wait
//   secondsInKeyWaits()  the time those waits took, for the times the program shows
//   closeDisplay()       on every way out
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/pc/DisplayRow.h"

// The window display's module as bytes the program carries: loaded when no module file is found
// beside the program or where an install puts it, so that a copy of the program still has its
// window. The bytes must stay in place for the run.
void offerWindowModule(const unsigned char* bytes, size_t size);

// Queues a key ahead of every key of the display, in the order given; room for 768 keys (three
// answers of 255 bytes, the longest line the editor takes, and an Enter each), more are dropped.
void typeKeyAhead(KeyPress key);

// Standard output carries the program's output (the digits, or the results file): a terminal
// there is not the terminal display's. The default choice then passes over the terminal, a
// terminal display asked for cannot open, and the none display's progress line, which would
// write over the digits, is left out when standard output is a terminal. Call before
// selectDisplay.
void reserveStandardOutput();

// Chooses the display: runSettings.displayName names one (--display, LONGDIV_DISPLAY); null,
// the first row that suits the host. A name that is not built chooses a row whose open fails
// (the mode switch then fails with error 5) after saying why on standard error.
void selectDisplay();

// The largest whole factor the window's scale may be: a window of 10240 x 7680.
constexpr int largestWindowScale = 16;

// The display in use (the `none` row until one is selected).
const Display& currentDisplay();

// Installs a display row directly (the tests' key scripts use this).
void useDisplay(const Display& row);

bool openDisplay();
// Presents at the display's own rate and keeps the progress text up to date; cheap to call.
void tickDisplay(double digitsDone, double digitsAsked);
// Shows what the coming key wait is for ("press a key to finish") where the display has room
// outside the picture: the window's title, the terminal's line below the screen. It stays
// until the next key is taken. With no display, on standard error when a terminal types the
// answers; nothing where the waits go on by themselves (--no-wait).
void showWaitHint(const char* hint);
// The same before a line is typed ("type the dividend and press Enter"), on the page's status
// line only: it stays until the Enter that ends the line is taken.
void showTypingHint(const char* hint);
// True when a key wait shows nothing and saves nothing: the none display, no LONGDIV_PICTURES.
bool keyWaitIsUnseen();
// Presents the surface before a key wait; with LONGDIV_PICTURES=DIR also saves it as
// DIR/screen-NNNN.png.
void presentForKeyWait();
// A message the screen shows ("Error! Can't Divide by 0"): with the none display it is also
// written to standard error as a line, so that a run in a pipe is not silent.
void announceMessage(std::string_view message);
// With the none display and a terminal on standard input, the line editor's prompt goes to
// standard error, so that nothing is typed blind (the wait hints go there too, each on a line
// of its own). The terminal itself echoes what is typed on it; echoTypedKey echoes a key that
// did not come from it (one typed ahead from the command line): a character, or Enter as the
// line's end. Nothing for any other display.
void echoPrompt(std::string_view prompt);
void echoTypedKey(KeyPress key);
// Presents the surface before a wait inside the line editor (no picture is saved).
void presentForTyping();
bool takeKey(KeyPress* key);
void awaitKey();
// The seconds spent so far waiting for keys that were taken (the full pages, the final wait),
// since the display opened: the times the program shows leave them out.
double secondsInKeyWaits();
void closeDisplay();
