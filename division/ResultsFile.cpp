// ResultsFile: the header, the digit lines and the finishing line of answer.txt.
#include "division/ResultsFile.h"

#include <cstring>
#include <string>
#include <string_view>

#include "io/DateTimeText.h"
#include "io/SequentialFile.h"
#include "numbers/NumberText.h"
#include "platform/runtime/RunTimeError.h"

namespace {

char pendingDigits[longestDigitLine];
size_t pendingLength = 0;
uint64_t headerBytes = 0;  // of the header written last

// The bytes a text line takes in the file: its quotes and CR LF around the text.
constexpr size_t textLineFrame = 4;

void writeTextLineAt(uint32_t location, std::string_view text) {
    programLocation = location;
    writeTextLine(resultsFileNumber, text);
    checkPending(location);
}

// A line of the header, counted.
void writeHeaderLine(uint32_t location, std::string_view text) {
    writeTextLineAt(location, text);
    headerBytes += text.size() + textLineFrame;
}

std::string stampLine(const char* label) {
    std::string line = label;
    line += dateText();  // the date is read first, then the time: two readings
    line += ' ';
    line += timeText();
    return line;
}

}  // namespace

void resetResultsFile() {
    pendingLength = 0;
    headerBytes = 0;
}

void writeHeader(double places, double top, double bottom, Extended integerPart,
                 uint32_t firstLocation) {
    uint32_t location = firstLocation;
    headerBytes = 0;
    writeHeaderLine(location++, stampLine("Time Started: "));

    std::string line(formatNumber(extendedFromDouble(places)).view());
    line += " decimal places.";
    writeHeaderLine(location++, line);
    writeHeaderLine(location++, "");

    line.assign(formatNumber(extendedFromDouble(top)).view());
    line += " /";
    line += formatNumber(extendedFromDouble(bottom)).view();
    line += " =";
    writeHeaderLine(location++, line);
    writeHeaderLine(location++, "");

    // The integer part is a number item, bare, in its extended value (it may lie beyond the
    // double range). A value with no text (infinite, NaN) raises 6 before a byte is written.
    programLocation = location;
    const NumberString item = formatNumberItem(integerPart);
    writeNumberItem(resultsFileNumber, item.view());
    writeLineEnd(resultsFileNumber);
    checkPending(location);
    headerBytes += item.length + 2;  // the bare item and CR LF
}

uint64_t digitLinesStart() {
    return headerBytes;
}

void appendDigit(Extended value) {
    constexpr Extended zero = {0, 0}, nine = {0x9000000000000000, 0x4002};
    if (extendedLessOrEqual(zero, value) && extendedLessOrEqual(value, nine)) {
        // A decimal digit (whole): formatNumber's " d".
        putDigitText(pendingDigits + pendingLength,
                     extendedToInt32(value, RoundingMode::towardZero));
        pendingLength += digitTextLength;
        return;
    }
    NumberString text = formatNumber(value);
    std::memcpy(pendingDigits + pendingLength, text.bytes, text.length);
    pendingLength += text.length;
}

void appendDigitText(std::string_view text) {
    std::memcpy(pendingDigits + pendingLength, text.data(), text.size());
    pendingLength += text.size();
}

bool hasPendingDigits() {
    return pendingLength != 0;
}

void writeDigitLine(uint32_t location) {
    std::string_view line(pendingDigits, pendingLength);
    pendingLength = 0;
    writeTextLineAt(location, line);
}

void writeFinishLine(uint32_t location) {
    writeTextLineAt(location, stampLine("Time Finished: "));
}
