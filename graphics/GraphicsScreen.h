// GraphicsScreen: the 640 x 480, 16-colour graphics mode, its logical window and its points.
//
// The screen is the pixel surface (platform/pc/Surface.h), shown by the display chosen at start.
// The logical window maps real coordinates onto pixels with binary32 corners and scales and the
// extended arithmetic; the roundings decide which pixel a point lands on, bit for bit.
// Every failure here is run-time error 5 (illegal function call), raised through raiseError.
#pragma once

#include <cstdint>

#include "platform/arithmetic/ExtendedArithmetic.h"

// What the display adapter can do, found once at start by detectAdapter; all clear before.
struct AdapterCaps {
    bool monoText;   // started in monochrome text mode 7
    bool cgaClass;   // started in a colour text or CGA mode, or an EGA with a colour display
    bool egaMono;    // an EGA-class adapter with a monochrome display
    bool egaColour;  // an EGA-class adapter with a colour display
    bool vgaClass;   // a VGA or MCGA (or forced by VGA=Y)
    bool hercules;   // a Hercules graphics card (or forced by HERC=Y); never on the host
};

// The logical window: binary32 corners and scales, pixels per unit.
struct LogicalWindow {
    bool enabled;      // set by setWindow; off after a mode switch
    float xMin, xMax;  // xMin < xMax
    float yMin, yMax;  // yMin < yMax
    float xScale;      // 639 / (xMax - xMin)
    float yScale;      // 479 / (yMax - yMin)
    bool yUp;          // logical y grows upward: yMin is pixel row 479
};

// The colour text mode the program starts in (the video BIOS's mode 3).
constexpr uint8_t colourTextMode = 0x03;

// The screen's state, from the program's start on.
struct GraphicsScreenState {
    uint8_t videoMode = colourTextMode;  // the mode in effect, as the video BIOS reports it
    AdapterCaps adapterCaps = {};
    // Text-mode writes on a plain CGA wait for the retrace ("CGASNOWCHK"); no effect on
    // graphics.
    bool cgaSnowCheck = false;
    uint8_t startMode = colourTextMode;  // the video mode in use at start, given back at the end
    LogicalWindow logicalWindow = {};
};
extern GraphicsScreenState graphicsScreen;

// The screen's state back to the program's start: text mode, no window; the adapter stays as
// detectAdapter found it.
void resetGraphicsScreen();

// A pixel position as the mapping gives it; inside the screen when 0..639 x 0..479.
struct PixelPosition {
    int16_t column;
    int16_t row;
};

// Classifies the adapter. The host answers the video queries as a VGA with a colour display,
// started in colour text mode 3; "CGASNOWCHK", "HERC" and "VGA" (first letter Y/T yes, N/F no)
// steer the classification as on the PC: CGASNOWCHK set either way leaves only cgaClass, so
// the graphics mode cannot be selected. A switch set to anything else counts as not set, and
// is named on standard error.
void detectAdapter();

// Records startMode from the mode in use (the start-up sequence's step).
void recordStartDisplay();

// Selects mode 12 (640 x 480, 16 colours): opens the display, clears the surface, homes the
// text cursor and turns the window off. Already in mode 12: nothing is cleared or moved.
// Error 5 for any other mode, without a VGA-class adapter with EGA support, or when the
// display cannot start; then nothing changes.
void setMode(int16_t mode);

// True while mode 12 is in effect.
bool graphicsActive();

// Sets the logical window to the corners (x1, y1), (x2, y2) in any order; screenOrientation
// false makes y grow upward. Error 5 without graphics mode or when two x or two y values are
// equal, and the window stays as it was. A scale beyond binary32 holds its fault.
void setWindow(float x1, float y1, float x2, float y2, bool screenOrientation);

// Maps a logical point to a pixel: row = 479 - (y - yMin) * yScale (y up), then
// column = (x - xMin) * xScale, each rounded as a whole extended expression to nearest-even
// into 16 bits; one not fitting holds error 6. Without a window x and y are pixels. Reads
// and clears the held fault's flag: returns false (outside) when it was set, or when the pixel is
// off the screen.
bool mapToPixel(Extended x, Extended y, PixelPosition* pixel);

// Draws one pixel in the colour's low four bits (-1 gives 15), or nothing when the point maps
// outside. Error 5 without graphics mode.
void plotPoint(Extended x, Extended y, int16_t colour);

// plotPoint for whole-number coordinates (the digit map's): the same mapping and pixel, with
// the coordinates widened exactly inside instead of passed as extended values.
void plotWholePoint(int16_t x, int16_t y, int16_t colour);

// Clears the screen to colour 0 and homes the text cursor; the window stays.
void clearScreen();

// Gives the display back on every way out: closes the display and returns to startMode.
// Harmless when the graphics mode was never selected.
void restoreDisplay();
