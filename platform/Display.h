// Display: what shows the pixel surface and delivers the keys, chosen once at start.
//
// The program draws only into the surface (platform/Surface.h); a display presents it and turns
// the host's input into PC key pairs. The displays are rows of one table, like this:
//   selectDisplay()   at start, from LONGDIV_DISPLAY or the first row that can start
//   openDisplay()     by the mode switch; false when the display cannot show the surface
//   presentDisplay()  from the digit loop now and then, and before every key wait
//   takeKey()         the key reader's poll; awaitKey() its wait
//   closeDisplay()    on every way out
#pragma once

#include <cstdint>

// One key as a PC keyboard delivers it: the character code, 0 for an extended key, and the
// scan code, 0 where the key has none.
struct KeyPress {
    uint8_t character;
    uint8_t scanCode;
};

// One display: a row of the table. Every operation is called only between open and close,
// except close, which is harmless when the display is not open.
struct Display {
    const char* name;
    bool (*open)();                  // starts showing the surface; false when it cannot
    void (*present)(bool waiting);   // shows the surface; rate-limited unless the program waits
    bool (*takeKey)(KeyPress* key);  // takes the next waiting key; never blocks
    void (*awaitKey)();              // blocks until a key may wait, or returns at once if none can come
    void (*close)();                 // gives the host's screen and terminal back
};

// Chooses the display: LONGDIV_DISPLAY names one, else the first row that suits the host.
// Returns false (and chooses none) when the name is unknown.
bool selectDisplay(const char* requested);

// The display in use (the `none` row until one is selected).
const Display& currentDisplay();

// Installs a display row directly (the tests' key scripts use this).
void useDisplay(const Display& row);

bool openDisplay();
void presentDisplay(bool waiting);
bool takeKey(KeyPress* key);
void awaitKey();
void closeDisplay();
