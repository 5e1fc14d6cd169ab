// WebDisplay: the program in a worker of the page, the surface posted to it as frames and the
// keys taken from its queue. The row of the display table is `webDisplay`.
#pragma once

#include "platform/pc/DisplayRow.h"

extern const Display webDisplay;
