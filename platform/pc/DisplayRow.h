// DisplayRow: the operations one display provides, a row of the table that Display chooses from.
//
// Each display declares its row in its own header (NoneDisplay.h, TerminalDisplay.h,
// WebDisplay.h; the window's row comes from its module), so that the table includes them all.
#pragma once

#include "platform/pc/PcKeyboard.h"

// One display: a row of the table. Every operation but probe is called only between open and
// close; close is harmless when the display is not open.
struct Display {
    const char* name;
    bool (*probe)();                 // true when this display can start on this host
    bool (*open)();                  // starts showing the surface; false when it cannot
    void (*present)(bool waiting);   // shows the surface; rate-limited unless the program waits
    bool (*takeKey)(KeyPress* key);  // takes the next waiting key; never blocks
    void (*awaitKey)();              // blocks until a key may wait, or an interrupt came
    void (*showProgress)(const char* text);  // how far a long run is, or "" to clear it
    void (*close)();                         // gives the host's screen and terminal back
    bool hintsWhileTyping;  // also says what is being typed for (the page's status line)
};
