// GraphicsScreen: adapter classification, the mode switch, the logical window and points.
#include "graphics/GraphicsScreen.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "graphics/GraphicsText.h"
#include "platform/displays/Display.h"
#include "platform/pc/Surface.h"
#include "platform/runtime/ErrorWords.h"
#include "platform/runtime/FloatUnit.h"
#include "platform/runtime/RunSettings.h"
#include "platform/runtime/RunTimeError.h"
#include "platform/runtime/StandardError.h"

namespace {

// The graphics mode the program selects; it starts in colourTextMode.
constexpr uint8_t graphicsMode = 0x12;  // 640 x 480, 16 colours; the program's "mode 12"
constexpr int16_t programGraphicsMode = 12;

// The last pixel column and row: the window's scales are 639 and 479 over its extent.
constexpr int lastColumn = surfaceWidth - 1;  // 639
constexpr int lastRow = surfaceHeight - 1;    // 479

}  // namespace

GraphicsScreenState graphicsScreen;

void resetGraphicsScreen() {
    const GraphicsScreenState found = graphicsScreen;
    graphicsScreen = {};
    graphicsScreen.adapterCaps = found.adapterCaps;  // the machine's, found once at start
    graphicsScreen.cgaSnowCheck = found.cgaSnowCheck;
}

namespace {

// An environment switch: first letter Y or T is yes, N or F no, anything else not set.
enum class Switch { unset, yes, no };

Switch switchOf(const char* value) {
    if (value == nullptr) return Switch::unset;
    switch (std::toupper(static_cast<unsigned char>(value[0]))) {
        case 'Y':
        case 'T':
            return Switch::yes;
        case 'N':
        case 'F':
            return Switch::no;
        default:
            return Switch::unset;
    }
}

// A switch set to a value that is neither yes nor no counts as not set, as on the PC; that is
// said, so that a mistyped switch is not silently without effect.
void sayUnclearSwitches() {
    const struct {
        const char* name;
        const char* value;
    } switches[] = {{"CGASNOWCHK", runSettings.cgaSnowCheck},
                    {"HERC", runSettings.herculesSwitch},
                    {"VGA", runSettings.vgaSwitch}};
    for (auto [name, value] : switches) {
        if (value == nullptr || *value == '\0' || switchOf(value) != Switch::unset) continue;
        char shown[4 * 40 + 1];  // the value's first 40 bytes, its control bytes quoted
        quoteControls(std::string_view(value).substr(0, 40), shown, sizeof shown);
        sayOnStandardError(
            "longdiv: %s=%s is neither yes (Y, T) nor no (N, F): it is taken as not set\n", name,
            shown);
    }
}

// The host's answers to the adapter queries: any display of the program can show the
// 640 x 480 16-colour surface, so the EGA information query reports a colour display and the
// display combination query a VGA with a colour display.
constexpr bool hostAnswersEgaQuery = true;
constexpr bool hostEgaMonochrome = false;
constexpr bool hostReportsVga = true;

}  // namespace

void detectAdapter() {
    sayUnclearSwitches();
    graphicsScreen.adapterCaps = {};
    graphicsScreen.cgaSnowCheck = false;
    Switch snowCheck = switchOf(runSettings.cgaSnowCheck);
    if (snowCheck == Switch::yes) graphicsScreen.cgaSnowCheck = true;

    // The host starts in colour text mode 3, so the monochrome branch (mode 7, where "HERC"
    // and the Hercules port probe are consulted) is never taken.
    graphicsScreen.adapterCaps.cgaClass = true;
    if (snowCheck != Switch::unset) return;  // the user named the adapter a CGA
    if (hostAnswersEgaQuery) {
        graphicsScreen.adapterCaps = {};
        if (hostEgaMonochrome) {
            graphicsScreen.adapterCaps.egaMono = graphicsScreen.adapterCaps.monoText = true;
        } else {
            graphicsScreen.adapterCaps.egaColour = graphicsScreen.adapterCaps.cgaClass = true;
        }
        graphicsScreen.cgaSnowCheck = false;
    }
    if (switchOf(runSettings.vgaSwitch) == Switch::yes || hostReportsVga) {
        graphicsScreen.adapterCaps.vgaClass = true;
        graphicsScreen.cgaSnowCheck = false;
    }
}

void recordStartDisplay() {
    graphicsScreen.startMode = graphicsScreen.videoMode;
}

void setMode(int16_t mode) {
    bool available = graphicsScreen.adapterCaps.vgaClass &&
                     (graphicsScreen.adapterCaps.egaMono || graphicsScreen.adapterCaps.egaColour);
    if (mode != programGraphicsMode || !available) {
        if (mode == programGraphicsMode)
            noteFailure(errorCode::illegalFunctionCall,
                        "the display adapter counts as a CGA (CGASNOWCHK is set), which cannot "
                        "show the 640 x 480, 16-colour picture");
        raiseError(errorCode::illegalFunctionCall);
    }
    if (graphicsScreen.videoMode != graphicsMode) {
        if (!openDisplay()) {
            // The display has said why on the line before the report.
            const char* name = currentDisplay().name;
            if (std::strcmp(name, "missing") == 0)
                noteFailure(errorCode::illegalFunctionCall,
                            "the display asked for cannot show the picture");
            else
                noteFailure(errorCode::illegalFunctionCall,
                            "the %s display cannot show the picture", name);
            raiseError(errorCode::illegalFunctionCall);
        }
        graphicsScreen.videoMode = graphicsMode;
        setSurfaceMode();
        homeTextCursor();
        graphicsScreen.logicalWindow.enabled = false;
    }
}

bool graphicsActive() {
    return graphicsScreen.videoMode == graphicsMode;
}

void setWindow(float x1, float y1, float x2, float y2, bool screenOrientation) {
    if (!graphicsActive() || x1 == x2 || y1 == y2) raiseError(errorCode::illegalFunctionCall);
    LogicalWindow window;
    window.yMin = y1 < y2 ? y1 : y2;
    window.yMax = y1 < y2 ? y2 : y1;
    window.xMin = x1 < x2 ? x1 : x2;
    window.xMax = x1 < x2 ? x2 : x1;
    // Divided in extended precision, then rounded to binary32: 639/500 -> 3FA39581h (not the
    // decimal 1.278), 479/500 -> 3F753F7Dh; the mapping's ties depend on those last bits.
    Extended xExtent =
        extendedSubtract(extendedFromFloat(window.xMax), extendedFromFloat(window.xMin));
    Extended yExtent =
        extendedSubtract(extendedFromFloat(window.yMax), extendedFromFloat(window.yMin));
    window.xScale = extendedToFloat(extendedDivide(extendedFromInteger(lastColumn), xExtent));
    window.yScale = extendedToFloat(extendedDivide(extendedFromInteger(lastRow), yExtent));
    holdFloatFaults(FloatOperation::division);
    window.yUp = !screenOrientation;
    window.enabled = true;
    graphicsScreen.logicalWindow = window;
}

namespace {

// A row or column value rounded into 16 bits, as the unit's 16-bit store does it. The value
// goes through the 32-bit store first, which rounds the same way and cannot fault for any
// value the 16-bit one takes: when its result fits in 16 bits it is the answer, with no flags
// read. Otherwise (beyond 16 bits, or the 32-bit store's own fault, which gives -2^31) the
// 16-bit store is made and its fault held: 6, whatever else the product raised. An overflow
// or NaN of the product shows in the value, so a point that fits has no fault to miss.
[[gnu::always_inline]] inline int16_t pixelValue(Extended value) {
    int32_t wide = extendedToInt32(value);
    if (wide >= -32768 && wide <= 32767) [[likely]]
        return static_cast<int16_t>(wide);
    int16_t result = extendedToInt16(value);
    holdFloatFaults(FloatOperation::integerStore);
    return result;
}

[[gnu::always_inline]] inline bool mapPoint(Extended x, Extended y, PixelPosition* pixel) {
    const LogicalWindow& window = graphicsScreen.logicalWindow;
    if (window.enabled) [[likely]] {
        // Row first, then column; 479 minus the product is rounded as one value.
        Extended rowOffset = extendedMultiply(extendedSubtract(y, extendedFromFloat(window.yMin)),
                                              extendedFromFloat(window.yScale));
        pixel->row = pixelValue(
            window.yUp ? extendedSubtract(extendedFromInteger(lastRow), rowOffset) : rowOffset);
        pixel->column = pixelValue(extendedMultiply(
            extendedSubtract(x, extendedFromFloat(window.xMin)), extendedFromFloat(window.xScale)));
    } else {
        pixel->row = pixelValue(y);
        pixel->column = pixelValue(x);
    }
    uint8_t faulted = heldFault.flag;
    heldFault.flag = 0;
    if (faulted != 0) [[unlikely]]
        return false;
    return pixel->column >= 0 && pixel->column <= lastColumn && pixel->row >= 0 &&
           pixel->row <= lastRow;
}

[[gnu::always_inline]] inline void plotAt(Extended x, Extended y, int16_t colour) {
    if (!graphicsActive()) [[unlikely]]
        raiseError(errorCode::illegalFunctionCall);
    PixelPosition pixel;
    if (!mapPoint(x, y, &pixel)) return;
    storePixel(pixel.column, pixel.row, static_cast<uint8_t>(colour) & 15);
}

}  // namespace

bool mapToPixel(Extended x, Extended y, PixelPosition* pixel) {
    return mapPoint(x, y, pixel);
}

void plotPoint(Extended x, Extended y, int16_t colour) {
    plotAt(x, y, colour);
}

void plotWholePoint(int16_t x, int16_t y, int16_t colour) {
    plotAt(extendedFromInteger(x), extendedFromInteger(y), colour);
}

void clearScreen() {
    fillSurfaceRows(0, lastRow, 0);
    homeTextCursor();
}

void restoreDisplay() {
    closeDisplay();
    // Back in the start-up text mode the picture is gone; the surface itself is left as it was.
    if (graphicsScreen.videoMode != graphicsScreen.startMode)
        graphicsScreen.videoMode = graphicsScreen.startMode;
}
