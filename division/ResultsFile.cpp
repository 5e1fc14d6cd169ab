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

// The digit line being made, in place in the file's room for it (textLineRoom) from its first
// digit on; nullptr while no digit waits.
char* pendingDigits = nullptr;
size_t pendingLength = 0;

char* digitRoom() {
    if (pendingDigits == nullptr) pendingDigits = textLineRoom(resultsFileNumber, longestDigitLine);
    return pendingDigits + pendingLength;
}

void writeTextLineAt(uint32_t location, std::string_view text) {
    programLocation = location;
    writeTextLine(resultsFileNumber, text);
    checkPending(location);
}

std::string stampLine(const char* label) {
    std::string line = label;
    line += dateText();  // the date is read first, then the time: two readings
    line += ' ';
    line += timeText();
    return line;
}

}  // namespace

void writeHeader(double places, double top, double bottom, Extended integerPart,
                 uint32_t firstLocation) {
    pendingDigits = nullptr;  // an earlier run's unfinished line is gone with its file
    pendingLength = 0;
    uint32_t location = firstLocation;
    writeTextLineAt(location++, stampLine("Time Started: "));

    std::string line(formatNumber(extendedFromDouble(places)).view());
    line += " decimal places.";
    writeTextLineAt(location++, line);
    writeTextLineAt(location++, "");

    line.assign(formatNumber(extendedFromDouble(top)).view());
    line += " /";
    line += formatNumber(extendedFromDouble(bottom)).view();
    line += " =";
    writeTextLineAt(location++, line);
    writeTextLineAt(location++, "");

    // The integer part is a number item, bare, in its extended value (it may lie beyond the
    // double range). A value with no text (infinite, NaN) raises 6 before a byte is written.
    programLocation = location;
    writeNumberItem(resultsFileNumber, formatNumberItem(integerPart).view());
    writeLineEnd(resultsFileNumber);
    checkPending(location);
}

void appendDigit(Extended value) {
    constexpr Extended zero = {0, 0}, nine = {0x9000000000000000, 0x4002};
    if (extendedLessOrEqual(zero, value) && extendedLessOrEqual(value, nine)) {
        // A decimal digit (whole): formatNumber's " d".
        putDigitText(digitRoom(), extendedToInt32(value, RoundingMode::towardZero));
        pendingLength += digitTextLength;
        return;
    }
    NumberString text = formatNumber(value);
    std::memcpy(digitRoom(), text.bytes, text.length);
    pendingLength += text.length;
}

void appendDigitText(std::string_view text) {
    std::memcpy(digitRoom(), text.data(), text.size());
    pendingLength += text.size();
}

bool hasPendingDigits() {
    return pendingLength != 0;
}

void writeDigitLine(uint32_t location) {
    programLocation = location;
    if (pendingDigits == nullptr) digitRoom();  // an empty line
    const size_t length = pendingLength;
    pendingDigits = nullptr;
    pendingLength = 0;
    writeTextLineRoom(resultsFileNumber, length);
    checkPending(location);
}

void writeFinishLine(uint32_t location) {
    writeTextLineAt(location, stampLine("Time Finished: "));
}
