// Display: what shows the pixel surface and delivers the keys, chosen once at start.
//
// The program draws only into the surface (platform/Surface.h); a display presents it and turns
// the host's input into PC key pairs. The displays are rows of one table. In order of use:
//   selectDisplay()      at start, from LONGDIV_DISPLAY or the first row that suits the host
//   openDisplay()        by the mode switch; false when the display cannot show the surface
//   tickDisplay()        from the digit loop after each digit line: presents now and then
//   announceWait()       before every wait: what the program waits for, in words
//   presentForKeyWait()  before every key wait of the program (and saves its picture)
//   takeKey()/awaitKey() the key reader's poll and its wait
//   closeDisplay()       on every way out
#pragma once

#include <cstdint>

// One key as a PC keyboard delivers it: the character code, 0 for an extended key, and the
// scan code, 0 where the key has none.
struct KeyPress {
    uint8_t character;
    uint8_t scanCode;
};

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
    void (*showWait)(const char* text);      // what the program waits for, or "" once it goes on
    void (*close)();                         // gives the host's screen and terminal back
};

// Chooses the display: LONGDIV_DISPLAY's value names one; unset or empty, the first row that
// suits the host. A name that is unknown or not built chooses a row whose open fails (the mode
// switch then fails with error 5) after saying why on standard error.
void selectDisplay(const char* requested);

// The display in use (the `none` row until one is selected).
const Display& currentDisplay();

// Installs a display row directly (the tests' key scripts use this).
void useDisplay(const Display& row);

bool openDisplay();
// Presents at the display's own rate and keeps the progress text up to date; cheap to call.
void tickDisplay(double digitsDone, double digitsAsked);
// What the program waits for, in words ("Press a key to finish"), for the displays with a place
// for it (the page's status line). The words go once the wait is over: with the key that ends a
// key wait, or with the Enter that ends a typed line (endsWithEnter).
void announceWait(const char* text, bool endsWithEnter);
// Presents the surface before a key wait; with LONGDIV_PICTURES=DIR also saves it as
// DIR/screen-NNNN.png.
void presentForKeyWait();
// Presents the surface before a wait inside the line editor (no picture is saved).
void presentForTyping();
bool takeKey(KeyPress* key);
void awaitKey();
void closeDisplay();
