// GraphicsText: the text cursor, character drawing, line ends, scrolling and the cursor block.
#include "graphics/GraphicsText.h"

#include "platform/pc/Surface.h"

TextCursor textCursor = {1, 1};

namespace {

constexpr int16_t gridColumns = 80;
constexpr int16_t lastTextRow = 29;  // row 30 is outside the text area
constexpr int16_t wrapPending = 0;   // the column while a wrap waits for its scroll
constexpr uint8_t textColour = 15;

void resolvePendingWrap() {
    if (textCursor.column == wrapPending) scrollTextArea();
}

}  // namespace

void homeTextCursor() {
    textCursor = {1, 1};
}

void writeText(std::string_view text) {
    // A message that fits on one line is not split: it starts on the next line instead.
    // Signed: an empty text at a pending wrap (column 0) gives 0 + 0 - 1, which is no overflow.
    int64_t length = static_cast<int64_t>(text.size());
    if (length <= gridColumns && textCursor.column + length - 1 > gridColumns) endLine();
    writeChars(text);
}

void writeChars(std::string_view text) {
    if (text.empty()) return;
    resolvePendingWrap();
    for (size_t i = 0; i < text.size(); ++i) {
        drawGlyphCell(textCursor.row - 1, textCursor.column - 1, static_cast<uint8_t>(text[i]),
                      textColour);
        if (++textCursor.column <= gridColumns) continue;
        textCursor.column = 1;
        if (++textCursor.row <= lastTextRow) continue;
        textCursor.row = lastTextRow;
        if (i + 1 < text.size()) {
            scrollTextArea();
        } else {
            textCursor.column = wrapPending;  // the scroll waits for whatever comes next
        }
    }
}

void endLine() {
    resolvePendingWrap();
    textCursor.column = 1;
    if (++textCursor.row > lastTextRow) {
        textCursor.row = lastTextRow;
        scrollTextArea();
    }
}

void stepBack() {
    resolvePendingWrap();
    if (textCursor.row == 1 && textCursor.column == 1) return;
    if (--textCursor.column == 0) {
        textCursor.column = gridColumns;
        --textCursor.row;
    }
}

void toggleCursorBlock() {
    // The grid has no cell for a pending wrap; the block then marks the cell just written, and
    // showing and hiding it happen at the same cursor, so the two calls still cancel.
    int row = textCursor.column == wrapPending ? lastTextRow : textCursor.row;
    int column = textCursor.column == wrapPending ? gridColumns : textCursor.column;
    int top = (row - 1) * cellHeight, left = (column - 1) * cellWidth;
    for (int y = top; y < top + cellHeight; ++y) {
        for (int x = left; x < left + cellWidth; ++x)
            storePixel(x, y, readPixel(x, y) ^ 15);
    }
}

void scrollTextArea() {
    scrollSurfaceText();
    textCursor = {lastTextRow, 1};
}
