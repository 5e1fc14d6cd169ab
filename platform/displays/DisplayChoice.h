// DisplayChoice: the table of displays and the choice among them, made once at start.
//
//   reserveStandardOutput()  at start, when the results or the digits go to standard output
//   selectDisplay()          at start, the display the settings name or the first row that
//                            suits the host
//   currentDisplay()         the row in use, for every call to the display
//   useDisplay()             installs a row directly (the tests' key scripts)
//   terminalOutputReserved() whether standard output is a terminal the program's output uses
#pragma once

#include "platform/pc/DisplayRow.h"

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

// The largest whole factor the window's scale (runSettings.windowScale) may be: a window of
// 10240 x 7680.
constexpr int largestWindowScale = 16;

// The display in use (the `none` row until one is selected).
const Display& currentDisplay();

// Installs a display row directly (the tests' key scripts use this).
void useDisplay(const Display& row);

// Standard output is a terminal that the program's output uses: not the terminal display's.
bool terminalOutputReserved();
