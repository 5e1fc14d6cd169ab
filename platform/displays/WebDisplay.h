// WebDisplay: the program in a worker of the page, the surface posted to it as frames and the
// keys taken from its queue. The row of the display table is `webDisplay`.
#pragma once

#include <string_view>

#include "platform/pc/DisplayRow.h"

extern const Display webDisplay;

// Tells the page the line just typed at a prompt, for its link to the division (the page keeps
// the first three: the dividend, the divisor and the places). Nothing when the page is not open.
void postWebTypedLine(std::string_view line);
