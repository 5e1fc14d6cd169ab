// TerminalDisplay: the alternate screen, raw keys, frames of changed cells, and the way back.
//
// Divisions of this file: the glyph table and the look of a cell; the output buffer and its
// non-blocking writes; colours; composing a frame; the terminal's modes and the signals that
// touch them (resize, Ctrl-Z and the continue after it, crashes); keys; the table row.
//
// The digit loop calls present(false) after every digit line: it costs a clock read until a
// frame is due (30 a second), and a frame that the terminal cannot take yet is skipped, so the
// loop never waits for the terminal. Output goes through a descriptor of our own for the
// terminal, opened non-blocking, so that the shell's standard output keeps its flags.
#include "platform/terminal/TerminalDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/host/HostClock.h"
#include "platform/pc/CodePage437.h"
#include "platform/pc/Glyphs.h"
#include "platform/pc/Surface.h"
#include "platform/runtime/HostSignals.h"
#include "platform/runtime/RunSettings.h"
#include "platform/runtime/StandardError.h"
#include "platform/terminal/TerminalKeys.h"

namespace {

constexpr int gridRows = surfaceHeight / cellHeight;   // 30
constexpr int gridColumns = surfaceWidth / cellWidth;  // 80
constexpr char32_t upperHalfBlock = U'\u2580';

// ---- the glyph table and the look of a cell ----

// A cell's pixels of one colour as a bitmap in the glyphs' layout: 16 lines, bit 7 leftmost.
struct CellMask {
    uint64_t upper, lower;  // lines 0..7 and 8..15, line 0 in the low byte
    bool operator==(const CellMask&) const = default;
};

// Open addressing over the glyph bitmaps; built once, the first character of a shape wins.
constexpr int glyphSlots = 1024;
struct GlyphSlot {
    CellMask mask;
    int16_t character;  // -1: empty slot
};
// Apart from the showing's state (tty below, reset at every open, and reached by the signal
// handlers): built once a process and only read after.
struct GlyphTable {
    bool built = false;
    GlyphSlot slots[glyphSlots];
};
GlyphTable glyphTable;

unsigned slotOf(const CellMask& mask) {
    uint64_t mixed = mask.upper * 0x9E3779B97F4A7C15ull ^
                     (mask.lower + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<unsigned>(mixed >> 54);  // 10 bits
}

CellMask glyphMask(int character) {
    CellMask mask{0, 0};
    for (int line = 0; line < 8; ++line) {
        mask.upper |= uint64_t{glyphs[character][line]} << (8 * line);
        mask.lower |= uint64_t{glyphs[character][line + 8]} << (8 * line);
    }
    return mask;
}

void buildGlyphTable() {
    if (glyphTable.built) return;
    for (GlyphSlot& slot : glyphTable.slots)
        slot.character = -1;
    // Printable ASCII first, so that a shape shared with a symbol reads as the letter.
    int order[256], count = 0;
    for (int c = 32; c < 127; ++c)
        order[count++] = c;
    for (int c = 0; c < 32; ++c)
        order[count++] = c;
    for (int c = 127; c < 256; ++c)
        order[count++] = c;
    for (int index = 0; index < count; ++index) {
        int character = order[index];
        CellMask mask = glyphMask(character);
        if (mask == CellMask{0, 0} || mask == CellMask{~0ull, ~0ull}) continue;  // one colour
        unsigned slot = slotOf(mask);
        while (glyphTable.slots[slot].character >= 0 && !(glyphTable.slots[slot].mask == mask))
            slot = (slot + 1) % glyphSlots;
        if (glyphTable.slots[slot].character < 0)
            glyphTable.slots[slot] = {mask, static_cast<int16_t>(character)};
    }
    glyphTable.built = true;
}

int glyphOf(const CellMask& mask) {
    for (unsigned slot = slotOf(mask);; slot = (slot + 1) % glyphSlots) {
        if (glyphTable.slots[slot].character < 0) return -1;
        if (glyphTable.slots[slot].mask == mask) return glyphTable.slots[slot].character;
    }
}

// The dominant colour of 8 pixel lines of a cell: the most pixels other than colour 0, the
// first colour to reach that count winning a tie; 0 when there is no other colour.
uint8_t dominantColour(const uint8_t (*lines)[surfaceWidth], int left) {
    int counts[16] = {};
    int best = 0;
    uint8_t colour = 0;
    for (int line = 0; line < 8; ++line) {
        for (int x = left; x < left + cellWidth; ++x) {
            uint8_t pixel = lines[line][x] & 15;
            if (pixel != 0 && ++counts[pixel] > best) {
                best = counts[pixel];
                colour = pixel;
            }
        }
    }
    return colour;
}

}  // namespace

// Every pixel is read through its low four bits, as the VGA shows a colour: whatever byte the
// surface holds, it never indexes past the 16 colours.
TerminalCell terminalCellLook(int cellRow, int cellColumn) {
    buildGlyphTable();
    const uint8_t(*lines)[surfaceWidth] = &surfacePixels[cellRow * cellHeight];
    int left = cellColumn * cellWidth;
    int counts[16] = {};
    for (int line = 0; line < cellHeight; ++line)
        for (int x = left; x < left + cellWidth; ++x)
            ++counts[lines[line][x] & 15];
    int colours = 0;
    uint8_t first = 0, second = 0;
    for (uint8_t colour = 0; colour < 16; ++colour) {
        if (counts[colour] == 0) continue;
        if (colours == 0) first = colour;
        if (colours == 1) second = colour;
        ++colours;
    }
    if (colours == 1) return TerminalCell{U' ', first, first};
    if (colours == 2) {
        // Try the rarer colour as the glyph's own first: a character has fewer pixels than
        // its background, and the block cursor over a character is that character inverted.
        uint8_t ink = counts[first] <= counts[second] ? first : second;
        uint8_t paper = ink == first ? second : first;
        CellMask mask{0, 0};
        for (int line = 0; line < cellHeight; ++line) {
            uint64_t bits = 0;
            for (int x = 0; x < cellWidth; ++x)
                bits |= uint64_t{(lines[line][left + x] & 15) == ink} << (7 - x);
            (line < 8 ? mask.upper : mask.lower) |= bits << (8 * (line % 8));
        }
        int character = glyphOf(mask);
        if (character >= 0)
            return TerminalCell{unicodeOfCp437(static_cast<uint8_t>(character)), ink, paper};
        character = glyphOf(CellMask{~mask.upper, ~mask.lower});
        if (character >= 0)
            return TerminalCell{unicodeOfCp437(static_cast<uint8_t>(character)), paper, ink};
    }
    uint8_t upper = dominantColour(lines, left);
    uint8_t lower = dominantColour(lines + 8, left);
    if (upper == lower) return TerminalCell{U' ', upper, upper};
    return TerminalCell{upperHalfBlock, upper, lower};
}

namespace {

// ---- state ----

enum class ColourDepth { direct, palette256, basic16 };

// Room for the largest frame (every cell with a move, both colours in 24 bits and a 3-byte
// character: under 50 bytes each) with what is still pending from the one before.
constexpr size_t outputCapacity = 256 * 1024;

// SIGQUIT is not among them: like every signal that ends a process it is an interrupt, and the
// run gives the terminal back on its way out.
constexpr int crashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int crashSignalCount = sizeof crashSignals / sizeof crashSignals[0];

// Everything one showing of the terminal keeps, reset when it opens. The signal handlers touch
// only the volatile members, the file descriptors and the saved modes.
struct TerminalState {
    int outputDescriptor = -1;
    termios savedModes = {};
    volatile sig_atomic_t terminalEntered = 0;  // raw modes and the alternate screen in effect
    bool displayOpen = false;

    int eventPipe[2] = {-1, -1};  // written by the resize, stop and continue handlers
    volatile sig_atomic_t resizeSeen = 0, stopSeen = 0, continueSeen = 0;
    struct sigaction previousCrashActions[crashSignalCount] = {};
    struct sigaction previousResize = {}, previousStop = {}, previousContinue = {};

    int terminalColumns = gridColumns, terminalRows = gridRows;

    ColourDepth colourDepth = ColourDepth::direct;
    uint8_t palette256Index[16] = {};

    TerminalCell shownCells[gridRows][gridColumns] = {};
    bool screenKnown = false;  // false: the next frame clears and draws every cell
    int penForeground = -1, penBackground = -1;  // the terminal's current colours, -1 unknown

    double nextFrameTime = 0;

    char statusText[160] = "";  // the hint or the progress
    // The notice of a terminal too small for the screen, laid out for its size.
    char noticeLines[3][gridColumns + 16] = {};
    int noticeLineCount = 0;
    volatile sig_atomic_t titlePushed = 0;

    char output[outputCapacity];
    size_t outputStart = 0, outputEnd = 0;
    bool outputOverflowed = false;

    unsigned char input[4096];
    size_t inputStart = 0, inputEnd = 0;
    double lastInputTime = 0;
    // The front of the input waits for more bytes (the start of a sequence, within the wait).
    bool inputHeldBack = false;
    // A key wait was drawn as a loop frame because bytes were waiting; if they make no key, the
    // wait draws in full before it sleeps.
    bool drawOwed = false;
};
TerminalState tty;

constexpr double frameInterval = 1.0 / 30;

constexpr int maxNoticeLines = 3;
constexpr int noticeWidth = gridColumns;  // wider terminals are only short of rows

// ---- the output buffer ----

bool outputPending() {
    return tty.outputStart != tty.outputEnd;
}

void append(const char* bytes, size_t length) {
    if (tty.outputStart == tty.outputEnd) tty.outputStart = tty.outputEnd = 0;
    if (outputCapacity - tty.outputEnd < length) {
        tty.outputOverflowed = true;  // cannot happen with one frame; redraw in full to be safe
        return;
    }
    std::memcpy(tty.output + tty.outputEnd, bytes, length);
    tty.outputEnd += length;
}
void append(const char* text) {
    append(text, std::strlen(text));
}

void appendNumber(unsigned value) {
    char digits[12];
    int length = 0;
    do {
        digits[length++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    char ordered[12];
    for (int index = 0; index < length; ++index)
        ordered[index] = digits[length - 1 - index];
    append(ordered, static_cast<size_t>(length));
}

// One write of what is pending; false when the terminal has gone.
bool writeSome() {
    if (!outputPending()) return true;
    ssize_t wrote =
        write(tty.outputDescriptor, tty.output + tty.outputStart, tty.outputEnd - tty.outputStart);
    if (wrote > 0) {
        tty.outputStart += static_cast<size_t>(wrote);
        return true;
    }
    if (wrote < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    tty.outputStart = tty.outputEnd = 0;  // the terminal has gone: nothing more can be shown
    return false;
}

// Writes everything pending, waiting for the terminal as long as it takes; an interrupt or,
// with a time limit (milliseconds, -1 none), the end of it stops the wait.
void flushOutput(int limitMilliseconds) {
    double deadline = limitMilliseconds < 0 ? 0 : secondsNow() + limitMilliseconds / 1000.0;
    while (outputPending()) {
        if (!writeSome()) return;
        if (!outputPending()) return;
        int timeout = -1;
        if (limitMilliseconds >= 0) {
            double left = deadline - secondsNow();
            if (left <= 0) return;
            timeout = static_cast<int>(left * 1000) + 1;
        }
        pollfd waits[2] = {{tty.outputDescriptor, POLLOUT, 0},
                           {interruptWakeDescriptor(), POLLIN, 0}};
        int ready = poll(waits, waits[1].fd >= 0 ? 2 : 1, interruptibleTimeout(timeout));
        if (ready > 0 && (waits[1].revents & POLLIN) != 0) return;
    }
}

// ---- colours ----

// The VGA colour numbers as the terminal's own 16 colours (which order them red first).
constexpr uint8_t basicColour[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

void buildPalette256() {
    for (int colour = 0; colour < 16; ++colour) {
        const uint8_t* rgb = vgaPalette[colour];
        int bestIndex = 16;
        long bestDistance = -1;
        for (int index = 16; index < 256; ++index) {
            int r, g, b;
            if (index < 232) {
                static constexpr int levels[6] = {0, 95, 135, 175, 215, 255};
                int cube = index - 16;
                r = levels[cube / 36];
                g = levels[cube / 6 % 6];
                b = levels[cube % 6];
            } else {
                r = g = b = 8 + 10 * (index - 232);
            }
            long distance = long{r - rgb[0]} * (r - rgb[0]) + long{g - rgb[1]} * (g - rgb[1]) +
                            long{b - rgb[2]} * (b - rgb[2]);
            if (bestDistance < 0 || distance < bestDistance) {
                bestDistance = distance;
                bestIndex = index;
            }
        }
        tty.palette256Index[colour] = static_cast<uint8_t>(bestIndex);
    }
}

ColourDepth colourDepthOfTerminal() {
    const char* colourTerm = runSettings.colourTerminal;
    if (colourTerm != nullptr &&
        (std::strcmp(colourTerm, "truecolor") == 0 || std::strcmp(colourTerm, "24bit") == 0))
        return ColourDepth::direct;
    const char* term = runSettings.terminalType;
    if (term != nullptr && std::strstr(term, "256") != nullptr) return ColourDepth::palette256;
    return ColourDepth::basic16;
}

// Appends the SGR parameters of a colour as foreground (ground 38) or background (48).
void appendColour(int ground, uint8_t colour) {
    switch (tty.colourDepth) {
        case ColourDepth::direct:
            appendNumber(static_cast<unsigned>(ground));
            append(";2;");
            appendNumber(vgaPalette[colour][0]);
            append(";");
            appendNumber(vgaPalette[colour][1]);
            append(";");
            appendNumber(vgaPalette[colour][2]);
            break;
        case ColourDepth::palette256:
            appendNumber(static_cast<unsigned>(ground));
            append(";5;");
            appendNumber(tty.palette256Index[colour]);
            break;
        case ColourDepth::basic16: {
            unsigned basic = basicColour[colour];
            unsigned base = ground == 38 ? (basic < 8 ? 30 : 90) : (basic < 8 ? 40 : 100);
            appendNumber(base + basic % 8);
            break;
        }
    }
}

// Sets the pen; a space needs only its background.
void setPen(const TerminalCell& cell) {
    bool foregroundChanges = cell.character != U' ' && tty.penForeground != cell.foreground;
    bool backgroundChanges = tty.penBackground != cell.background;
    if (!foregroundChanges && !backgroundChanges) return;
    append("\033[");
    if (foregroundChanges) appendColour(38, cell.foreground);
    if (foregroundChanges && backgroundChanges) append(";");
    if (backgroundChanges) appendColour(48, cell.background);
    append("m");
    if (foregroundChanges) tty.penForeground = cell.foreground;
    if (backgroundChanges) tty.penBackground = cell.background;
}

void resetPen() {
    append("\033[0m");
    tty.penForeground = tty.penBackground = -1;
}

void moveTo(int row, int column) {  // 0-based
    append("\033[");
    appendNumber(static_cast<unsigned>(row + 1));
    append(";");
    appendNumber(static_cast<unsigned>(column + 1));
    append("H");
}

// ---- composing a frame ----

bool terminalTooSmall() {
    return tty.terminalColumns < gridColumns || tty.terminalRows < gridRows;
}

// Lays out the notice of a terminal below 80 x 30 for its size: the sentence, wrapped at its
// spaces with each size kept whole, when it takes at most three lines and leaves a row for the
// hint; else the longest short form that fits one line.
void layOutSizeNotice() {
    tty.noticeLineCount = 0;
    if (!terminalTooSmall()) return;
    const int width = tty.terminalColumns < noticeWidth ? tty.terminalColumns : noticeWidth;
    char needed[16], has[24];
    std::snprintf(needed, sizeof needed, "%d x %d;", gridColumns, gridRows);
    std::snprintf(has, sizeof has, "%d x %d", tty.terminalColumns, tty.terminalRows);
    const char* words[] = {"longdiv", "needs", "a",    "terminal", "of", "at",
                           "least",   needed,  "this", "one",      "is", has};
    int lines = 0, length = 0;
    bool fits = true;
    for (const char* word : words) {
        int size = static_cast<int>(std::strlen(word));
        if (size > width) fits = false;
        if (!fits) break;
        if (lines > 0 && length + 1 + size <= width) {
            char* line = tty.noticeLines[lines - 1];
            std::snprintf(line + length, sizeof tty.noticeLines[0] - length, " %s", word);
            length += 1 + size;
            continue;
        }
        if (lines == maxNoticeLines) {
            fits = false;
            break;
        }
        std::snprintf(tty.noticeLines[lines++], sizeof tty.noticeLines[0], "%s", word);
        length = size;
    }
    if (fits && lines < tty.terminalRows) {
        tty.noticeLineCount = lines;
        return;
    }
    char forms[3][32];
    std::snprintf(forms[0], sizeof forms[0], "longdiv needs %d x %d", gridColumns, gridRows);
    std::snprintf(forms[1], sizeof forms[1], "needs %d x %d", gridColumns, gridRows);
    std::snprintf(forms[2], sizeof forms[2], "%dx%d", gridColumns, gridRows);
    const char* notice = forms[2];
    for (const char* form : forms) {
        if (static_cast<int>(std::strlen(form)) <= width) {
            notice = form;
            break;
        }
    }
    std::snprintf(tty.noticeLines[0], sizeof tty.noticeLines[0], "%s", notice);
    tty.noticeLineCount = 1;
}

// The row of the status line (the hint or the progress): the line below the screen, or in a
// terminal too small for the screen its last line, under the notice; -1 when there is no room
// for one (the text then goes to the terminal's title).
int statusRow() {
    if (!terminalTooSmall()) return tty.terminalRows > gridRows ? gridRows : -1;
    return tty.terminalRows > tty.noticeLineCount ? tty.terminalRows - 1 : -1;
}

void appendClipped(const char* text, int width) {
    int length = static_cast<int>(std::strlen(text));
    append(text, static_cast<size_t>(length < width ? length : width));
}

void drawStatusLine() {
    moveTo(statusRow(), 0);
    resetPen();
    appendClipped(tty.statusText, tty.terminalColumns);
    append("\033[K");
}

// The notice in reverse video, on the rows above the status line.
void drawSizeNotice() {
    int first = statusRow() >= 0 ? statusRow() - tty.noticeLineCount : 0;
    resetPen();
    for (int line = 0; line < tty.noticeLineCount; ++line) {
        moveTo(first + line, 0);
        append("\033[7m");
        appendClipped(tty.noticeLines[line], tty.terminalColumns);
        append("\033[0m\033[K");
    }
}

void composeFrame() {
    bool full = !tty.screenKnown;
    if (full) {
        resetPen();
        append("\033[2J");
    }
    int rows = gridRows, columns = gridColumns;
    if (terminalTooSmall()) {  // the top left of the screen, above the notice and the status
        rows = tty.terminalRows - tty.noticeLineCount - (statusRow() >= 0 ? 1 : 0);
        if (rows > gridRows) rows = gridRows;
        columns = tty.terminalColumns < gridColumns ? tty.terminalColumns : gridColumns;
    }
    int cursorRow = -1, cursorColumn = -1;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            TerminalCell cell = terminalCellLook(row, column);
            if (!full && cell == tty.shownCells[row][column]) continue;
            if (row != cursorRow || column != cursorColumn) moveTo(row, column);
            setPen(cell);
            char bytes[4];
            append(bytes, static_cast<size_t>(encodeUtf8(cell.character, bytes)));
            tty.shownCells[row][column] = cell;
            cursorRow = row;
            cursorColumn = column + 1;
        }
    }
    if (full) {
        if (tty.noticeLineCount > 0) drawSizeNotice();
        if (statusRow() >= 0 && tty.statusText[0] != '\0') drawStatusLine();
    }
    tty.screenKnown = !tty.outputOverflowed;
    if (tty.outputOverflowed) tty.outputStart = tty.outputEnd = 0;
    tty.outputOverflowed = false;
}

// ---- modes and signals ----

void readTerminalSize() {
    winsize size;
    if (ioctl(tty.outputDescriptor, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        tty.terminalColumns = size.ws_col;
        tty.terminalRows = size.ws_row;
    } else {
        tty.terminalColumns = gridColumns;  // a terminal that does not say: take it as big enough
        tty.terminalRows = gridRows;
    }
    layOutSizeNotice();
}

// Raw input, except that Ctrl-C and Ctrl-Z keep their signals; Ctrl-\ becomes a key, so that
// no key can end the program without giving the terminal back.
termios rawModes() {
    termios raw = tty.savedModes;
    raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~OPOST;
    raw.c_lflag &= ~(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_lflag |= ISIG;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    return raw;
}

constexpr char enterSequence[] = "\033[?1049h\033[?25l\033[0m\033[H\033[2J";
constexpr char leaveSequence[] = "\033[0m\033[?25h\033[?1049l";
constexpr char cancelSequence[] = "\030";  // ends a sequence cut short by a partial write
constexpr char titlePop[] = "\033[23;0t";

// How long entering or leaving the terminal waits for it in all: a terminal paused by Ctrl-S
// takes nothing, and the run's end must not wait on it for more than a moment.
constexpr double modeChangeWait = 0.5;

// Writes the bytes, waiting for the terminal until the deadline (secondsNow) at most.
// Async-signal-safe: used by the crash handler as well as by the ordinary ways out.
void writeAll(const char* bytes, size_t length, double deadline) {
    while (length > 0) {
        ssize_t wrote = write(tty.outputDescriptor, bytes, length);
        if (wrote > 0) {
            bytes += wrote;
            length -= static_cast<size_t>(wrote);
        } else if (wrote < 0 && errno == EINTR) {
            continue;
        } else if (wrote < 0 && errno == EAGAIN) {
            double left = deadline - secondsNow();
            pollfd wait = {tty.outputDescriptor, POLLOUT, 0};
            if (left <= 0 || poll(&wait, 1, static_cast<int>(left * 1000) + 1) <= 0) return;
        } else {
            return;
        }
    }
}

void enterTerminal() {
    termios raw = rawModes();
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    writeAll(enterSequence, sizeof enterSequence - 1, secondsNow() + modeChangeWait);
    tty.terminalEntered = 1;
    tty.screenKnown = false;
    tty.penForeground = tty.penBackground = -1;
}

// Gives the terminal back as it was: colours, cursor, main screen, modes.
// SIGTTOU is held off meanwhile: a shell that took the terminal back already (it saw a script
// around the program stop) must not stop the program half way out.
void leaveTerminal(bool cutShort) {
    if (!tty.terminalEntered) return;
    sigset_t ttou, previous;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &previous);
    const double deadline = secondsNow() + modeChangeWait;
    if (cutShort) writeAll(cancelSequence, sizeof cancelSequence - 1, deadline);
    if (tty.titlePushed) writeAll(titlePop, sizeof titlePop - 1, deadline);
    tty.titlePushed = 0;
    writeAll(leaveSequence, sizeof leaveSequence - 1, deadline);
    tcsetattr(STDIN_FILENO, TCSANOW, &tty.savedModes);
    tty.terminalEntered = 0;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void leaveTerminal() {
    bool cutShort = outputPending();
    tty.outputStart = tty.outputEnd = 0;
    leaveTerminal(cutShort);
}

void wakeEvents() {
    if (tty.eventPipe[1] >= 0) {
        char byte = 1;
        ssize_t ignored = write(tty.eventPipe[1], &byte, 1);
        (void)ignored;
    }
}

void onResize(int) {
    int saved = errno;
    tty.resizeSeen = 1;
    wakeEvents();
    errno = saved;
}
void onStop(int) {
    int saved = errno;
    tty.stopSeen = 1;
    wakeEvents();
    errno = saved;
}
void onContinue(int) {
    int saved = errno;
    tty.continueSeen = 1;
    wakeEvents();
    errno = saved;
}

// A crash gives the terminal back before the signal takes its course.
void onCrash(int signalNumber, siginfo_t* info, void*) {
    leaveTerminal(true);
    for (int index = 0; index < crashSignalCount; ++index)
        if (crashSignals[index] == signalNumber)
            sigaction(signalNumber, &tty.previousCrashActions[index], nullptr);
    // A fault strikes again on return, under the previous action; a signal that was sent
    // (kill, abort) is raised anew.
    if (info == nullptr || info->si_code <= 0) raise(signalNumber);
}

void installHandler(int signalNumber, void (*handler)(int), struct sigaction* previous) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signalNumber, &action, previous);
}

void installSignalHandlers() {
    installHandler(SIGWINCH, onResize, &tty.previousResize);
    installHandler(SIGTSTP, onStop, &tty.previousStop);
    installHandler(SIGCONT, onContinue, &tty.previousContinue);
    for (int index = 0; index < crashSignalCount; ++index) {
        struct sigaction action = {};
        action.sa_sigaction = onCrash;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_SIGINFO;
        sigaction(crashSignals[index], &action, &tty.previousCrashActions[index]);
    }
}

void removeSignalHandlers() {
    sigaction(SIGWINCH, &tty.previousResize, nullptr);
    sigaction(SIGTSTP, &tty.previousStop, nullptr);
    sigaction(SIGCONT, &tty.previousContinue, nullptr);
    for (int index = 0; index < crashSignalCount; ++index)
        sigaction(crashSignals[index], &tty.previousCrashActions[index], nullptr);
}

// Ctrl-Z: the terminal goes back to the shell while the program is stopped, and the screen
// comes back in full when it continues.
void suspendProgram() {
    flushOutput(1000);
    leaveTerminal();
    struct sigaction stopAction = {}, ours;
    stopAction.sa_handler = SIG_DFL;
    sigemptyset(&stopAction.sa_mask);
    sigaction(SIGTSTP, &stopAction, &ours);
    raise(SIGTSTP);  // stops here until SIGCONT
    sigaction(SIGTSTP, &ours, nullptr);
    tty.continueSeen = 0;
    enterTerminal();
    readTerminalSize();
}

// Acts on what the handlers saw; a resize or a continue leaves the screen to be drawn in full.
void handleTerminalEvents() {
    if (tty.eventPipe[0] >= 0) {
        char drain[64];
        while (read(tty.eventPipe[0], drain, sizeof drain) > 0) {
        }
    }
    if (tty.stopSeen) {
        tty.stopSeen = 0;
        suspendProgram();
    }
    if (tty.continueSeen) {  // continued after a stop that was not ours: the modes may be gone
        tty.continueSeen = 0;
        termios raw = rawModes();
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
        readTerminalSize();
        tty.screenKnown = false;
    }
    if (tty.resizeSeen) {
        tty.resizeSeen = 0;
        readTerminalSize();
        tty.screenKnown = false;
    }
}

bool eventsSeen() {
    return tty.resizeSeen | tty.stopSeen | tty.continueSeen;
}

// ---- keys ----

// How long the rest of an ESC sequence is waited for before a lone ESC counts as the Esc key.
constexpr double escapeWait = 0.05;

void readInput() {
    if (tty.inputStart == tty.inputEnd) tty.inputStart = tty.inputEnd = 0;
    if (tty.inputEnd == sizeof tty.input) {
        if (tty.inputStart == 0) return;
        std::memmove(tty.input, tty.input + tty.inputStart, tty.inputEnd - tty.inputStart);
        tty.inputEnd -= tty.inputStart;
        tty.inputStart = 0;
    }
    ssize_t got = read(STDIN_FILENO, tty.input + tty.inputEnd, sizeof tty.input - tty.inputEnd);
    if (got > 0) {
        tty.inputEnd += static_cast<size_t>(got);
        tty.lastInputTime = secondsNow();
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        requestInterrupt(SIGHUP);  // the terminal has gone: end as when it hangs up
    }
}

bool inputReady(int timeoutMilliseconds) {
    pollfd wait = {STDIN_FILENO, POLLIN, 0};
    return poll(&wait, 1, timeoutMilliseconds) > 0 && (wait.revents & (POLLIN | POLLHUP | POLLERR));
}

// ---- the table row ----

bool probeTerminal() {
    const char* term = runSettings.terminalType;
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && term != nullptr && *term != '\0' &&
           std::strcmp(term, "dumb") != 0;
}

bool openTerminal() {
    if (tty.displayOpen) return true;
    tty = {};
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        sayOnStandardError(
            "longdiv: the terminal display needs standard input and output to be a terminal\n");
        return false;
    }
    if (tcgetattr(STDIN_FILENO, &tty.savedModes) != 0) {
        sayOnStandardError("longdiv: cannot read the terminal's modes: %s\n", std::strerror(errno));
        return false;
    }
    // A descriptor of our own for the terminal, so that non-blocking writes stay ours.
    const char* name = ttyname(STDOUT_FILENO);
    tty.outputDescriptor =
        name != nullptr ? open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
    // Failing that, standard output itself: its writes may then wait for the terminal.
    if (tty.outputDescriptor < 0) tty.outputDescriptor = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (tty.outputDescriptor < 0) {
        sayOnStandardError("longdiv: cannot write to the terminal: %s\n", std::strerror(errno));
        return false;
    }
    if (pipe2(tty.eventPipe, O_CLOEXEC | O_NONBLOCK) != 0) tty.eventPipe[0] = tty.eventPipe[1] = -1;
    buildGlyphTable();
    tty.colourDepth = colourDepthOfTerminal();
    buildPalette256();
    readTerminalSize();
    installSignalHandlers();
    enterTerminal();
    tty.displayOpen = true;
    return true;
}

void presentTerminal(bool waiting) {
    if (!tty.displayOpen) return;
    if (eventsSeen()) [[unlikely]]
        handleTerminalEvents();
    double now = secondsNow();
    // A wait that a key typed ahead ends at once is drawn like a frame of the digit loop: only
    // a wait that really waits needs the whole screen out in the terminal.
    if (waiting && (tty.inputStart < tty.inputEnd || inputReady(0))) {
        waiting = false;
        tty.drawOwed = true;  // in case those bytes make no key after all
    }
    if (!waiting) {
        if (now < tty.nextFrameTime) return;
        tty.nextFrameTime = now + frameInterval;
        // A terminal still busy with the last frame skips this one.
        if (outputPending() && (!writeSome() || outputPending())) return;
        composeFrame();
        writeSome();
        return;
    }
    tty.nextFrameTime = now + frameInterval;
    tty.drawOwed = false;
    flushOutput(-1);
    composeFrame();
    flushOutput(-1);
}

bool takeTerminalKey(KeyPress* key) {
    if (!tty.displayOpen) return false;
    if (inputReady(0)) readInput();
    tty.inputHeldBack = false;
    while (tty.inputStart < tty.inputEnd) {
        bool complete = secondsNow() - tty.lastInputTime >= escapeWait;
        size_t used = 1;
        KeyDecoding decoded = decodeTerminalKey(
            tty.input + tty.inputStart, tty.inputEnd - tty.inputStart, complete, key, &used);
        if (decoded == KeyDecoding::needMore) {
            tty.inputHeldBack = true;
            return false;
        }
        tty.inputStart += used;
        if (decoded == KeyDecoding::key) return true;
    }
    return false;
}

void awaitTerminalKey() {
    if (!tty.displayOpen) return;
    if (tty.drawOwed && tty.inputStart == tty.inputEnd) presentTerminal(true);
    int timeout = -1;
    if (tty.inputHeldBack) {
        double left = tty.lastInputTime + escapeWait - secondsNow();
        timeout = left > 0 ? static_cast<int>(left * 1000) + 1 : 0;
    }
    pollfd waits[3] = {{STDIN_FILENO, POLLIN, 0},
                       {interruptWakeDescriptor(), POLLIN, 0},
                       {tty.eventPipe[0], POLLIN, 0}};
    int ready =
        poll(waits, 3, interruptibleTimeout(timeout));  // a negative descriptor is left out by poll
    if (ready <= 0) return;
    if ((waits[2].revents & POLLIN) != 0 || eventsSeen()) {
        handleTerminalEvents();
        if (!tty.screenKnown) presentTerminal(true);
    }
    if ((waits[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) readInput();
}

void showTerminalProgress(const char* text) {
    if (!tty.displayOpen || !tty.terminalEntered) return;
    std::snprintf(tty.statusText, sizeof tty.statusText, "%s", text);
    if (statusRow() >= 0) {
        drawStatusLine();
        if (tty.titlePushed) append(titlePop);  // set while the terminal had no room for it
        tty.titlePushed = 0;
    } else if (text[0] != '\0') {
        if (!tty.titlePushed) append("\033[22;0t");  // keep the terminal's own title to give back
        tty.titlePushed = 1;
        append("\033]2;longdiv: ");
        append(tty.statusText);
        append("\007");
    } else if (tty.titlePushed) {
        append(titlePop);
        tty.titlePushed = 0;
    }
    writeSome();
}

void closeTerminal() {
    if (!tty.displayOpen) return;
    flushOutput(1000);
    leaveTerminal();
    removeSignalHandlers();
    close(tty.outputDescriptor);
    tty.outputDescriptor = -1;
    for (int& end : tty.eventPipe) {
        if (end >= 0) close(end);
        end = -1;
    }
    tty.inputStart = tty.inputEnd = 0;
    tty.displayOpen = false;
}

}  // namespace

extern const Display terminalDisplay = {"terminal",           probeTerminal,   openTerminal,
                                        presentTerminal,      takeTerminalKey, awaitTerminalKey,
                                        showTerminalProgress, closeTerminal,   true};
