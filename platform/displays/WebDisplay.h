// WebDisplay: the program in a worker of the page, the surface posted to it as frames and the
// keys taken from its queue. The row of the display table is `webDisplay`.
#pragma once

#include <string_view>

#include "platform/pc/DisplayRow.h"

extern const Display webDisplay;

// Tells the page the line just typed at a prompt, for its link to the division (the page keeps
// the first three: the dividend, the divisor and the places). Nothing when the page is not open.
void postWebTypedLine(std::string_view line);

// The decimal digits made so far, the count the progress shows, for the page: it goes with the
// next frame and the next progress text. A store only, cheap enough for every row of digits.
void noteWebDigitsMade(double digits);

// The line editor's prompt, then the line as typed so far after every key, for the page's text
// beside the screen. Nothing when the page is not open.
void postWebPrompt(std::string_view prompt);
void postWebEditedLine(std::string_view line);
