// WindowLoader: the window display's module, found and loaded the first time a window is looked
// for, so that a run without a window never loads SDL.
//
//   offerWindowModule()        at start, the window's module as carried inside the program
//   loadWindowDisplay()        by the choice of display: the window's row, or none and why
//   windowUnavailableReason()  why the window cannot be had, after loadWindowDisplay failed
//   displayServerNamed()       whether the environment names a display server
#pragma once

#include <cstddef>

#include "platform/pc/DisplayRow.h"

// The window display's module as bytes the program carries: loaded when no module file is found
// beside the program or where an install puts it, so that a copy of the program still has its
// window. The bytes must stay in place for the run.
void offerWindowModule(const unsigned char* bytes, size_t size);

// The window's row, looked for once: the module beside the program (the build directory), then
// where an install puts it relative to the program (PREFIX/bin/longdiv finds
// PREFIX/lib/longdiv/window/), then the carried module. nullptr when it cannot be had, and
// always where the window is not built.
const Display* loadWindowDisplay();

// Why loadWindowDisplay found no window: a sentence without a full stop.
const char* windowUnavailableReason();

// True when the environment names a display server, so that a window was to be expected.
bool displayServerNamed();
