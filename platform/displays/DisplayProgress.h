// DisplayProgress: the progress of the digits and the hints of what the program waits for, shown
// where the display has room outside the picture (the window's title, the terminal's line below
// the screen, the page's status line, standard error).
//
//   startProgress()      by the display's open: a new showing, its progress from the first tick
//   tickDisplay()        from the digit loop after each digit line: presents now and then
//   showWaitHint()       before a key wait: what the program waits for
//   showTypingHint()     the same before each of the three typed answers
//   showFinalWaitHint()  the final wait's hint, and in the window's title where the results are
//   noteKeyWait()        at a key wait: its time is not counted in the digits a second
//   noteKeyTaken()       after a key from the display: ends a hint it answers, and the key wait
//   secondsInKeyWaits()  the time the key waits took, for the times the program shows
//   endProgress()        by the display's close: the progress text taken away
#pragma once

#include "platform/pc/DisplayRow.h"

// A new showing of the display: opened tells whether the display opened.
void startProgress(bool opened);

// Presents at the display's own rate and keeps the progress text up to date; cheap to call.
void tickDisplay(double digitsDone, double digitsAsked);

// Shows what the coming key wait is for ("press a key to finish") where the display has room
// outside the picture: the window's title, the terminal's line below the screen. It stays
// until the next key is taken. With no display, on standard error when a terminal types the
// answers; nothing where the waits go on by themselves (--no-wait).
void showWaitHint(const char* hint);

// The same before a line is typed ("type the dividend and press Enter"), on the page's status
// line and the terminal's line below the screen: it stays until the Enter that ends the line is
// taken.
void showTypingHint(const char* hint);

// The final wait's hint; the window's title also names where the results are, as a full path
// (resultsName made absolute; "-" is standard output, null or "" none): a run started from the
// desktop has no terminal to say it in.
void showFinalWaitHint(const char* hint, const char* resultsName);

// A key wait begins (the surface is presented for it).
void noteKeyWait();

// The display gave a key: a hint it answers is taken away, and the key wait's time is set
// aside.
void noteKeyTaken(KeyPress key);

// The display closes: its progress text, if any, is taken away.
void endProgress();

// The seconds spent so far waiting for keys that were taken (the full pages, the final wait),
// since the display opened: the times the program shows leave them out.
double secondsInKeyWaits();
