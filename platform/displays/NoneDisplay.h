// NoneDisplay: no picture; the keys come from standard input, one byte a key, line ends as Enter.
//
// The row of the display table is `noneDisplay`, the one in use until a display is selected.
#pragma once

#include "platform/pc/DisplayRow.h"

extern const Display noneDisplay;

// True once standard input has ended and every byte it gave has been taken: every later key
// wait is answered at once, with Enter.
bool noneKeysSpent();
