// ResultsFile: the header, the digit lines and the finishing line of answer.txt.
#include "division/ResultsFile.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "io/DateTimeText.h"
#include "io/SequentialFile.h"
#include "numbers/NumberText.h"
#include "numbers/WholeNumberText.h"
#include "platform/displays/Display.h"
#include "platform/host/HostClock.h"
#include "platform/runtime/CountText.h"
#include "platform/runtime/RunSettings.h"
#include "platform/runtime/RunTimeError.h"
#include "platform/runtime/StandardError.h"

namespace {

// The file's state: the digit line being made and where the lines stand, and what the closing
// line and the plain digits need of the run.
struct ResultsRecord {
    // The digit line being made, in place in the file's room for it (textLineRoom) from its
    // first digit on; nullptr while no digit waits.
    char* pendingDigits = nullptr;
    size_t pendingLength = 0;
    uint64_t headerBytes = 0;   // of the header written last
    uint64_t resultsStart = 0;  // where the file stood when it was opened
    std::string division;       // "22 / 7"
    double digitsToCome = 0;    // the run's passes: the decimal digits it writes
    double linesToCome = 0;     // the digit lines that hold them
    double linesWritten = 0;    // digit lines so far
    bool digitsEnded = false;   // the plain digits' line feed is written
    // The clock less the time spent waiting for keys (the closing line's time leaves those out).
    double startSeconds = 0;   // at the header
    double digitsSeconds = 0;  // at the last digit line
};
ResultsRecord results;

char* digitRoom() {
    if (results.pendingDigits == nullptr)
        results.pendingDigits = textLineRoom(resultsFileNumber, longestDigitLine);
    return results.pendingDigits + results.pendingLength;
}

// The plain digits of a digit line's text: its digit characters, without the blanks.
void streamDigits(std::string_view text) {
    char plain[longestDigitLine];
    size_t length = 0;
    for (char c : text)
        if (c != ' ') plain[length++] = c;
    writeNumberItem(digitsStreamNumber, std::string_view(plain, length));
}

// The line feed after the last decimal digit.
void endDigits() {
    if (!runSettings.digitsToStandardOutput || results.digitsEnded) return;
    results.digitsEnded = true;
    writeNumberItem(digitsStreamNumber, "\n");
    writeLineAsIs(digitsStreamNumber);
}

void writeTextLineAt(uint32_t location, std::string_view text) {
    programLocation = location;
    writeTextLine(resultsFileNumber, text);
    checkPending(location);
}

// A line of the header, counted.
void writeHeaderLine(uint32_t location, std::string_view text) {
    writeTextLineAt(location, text);
    results.headerBytes += text.size() + textLineFrame;
}

std::string stampLine(const char* label) {
    std::string line = label;
    line += dateText();  // the date is read first, then the time: two readings
    line += ' ';
    line += timeText();
    return line;
}

}  // namespace

// Passes the loop makes: it goes on while places + 1 > count (places + 1 in extended, not
// rounded) and count is k + 1 after pass k, so it stops after the first pass k >= 2 with
// places <= k: 2 for places up to 2, else ceil(places). From 2^53 on count + 1 no longer
// changes count, and the loop never ends; UINT64_MAX passes stand for that.
uint64_t passCount(double placesAsked) {
    if (!(placesAsked > 2)) return 2;
    if (placesAsked >= 0x1p53) return UINT64_MAX;
    return static_cast<uint64_t>(std::ceil(placesAsked));
}

void resetResultsFile() {
    results = {};
}

void writeHeader(double places, double top, double bottom, Extended integerPart,
                 uint32_t firstLocation) {
    results.pendingDigits = nullptr;  // an earlier run's unfinished line is gone with its file
    results.pendingLength = 0;
    uint32_t location = firstLocation;
    results.headerBytes = 0;
    writeHeaderLine(location++, stampLine("Time Started: "));

    std::string line(formatNumber(extendedFromDouble(places)).view());
    line += " decimal places.";
    writeHeaderLine(location++, line);
    writeHeaderLine(location++, "");

    line.assign(formatNumber(extendedFromDouble(top)).view());
    line += " /";
    line += formatNumber(extendedFromDouble(bottom)).view();
    results.division = line.substr(1);  // without the sign position's blank
    line += " =";
    writeHeaderLine(location++, line);
    results.startSeconds = secondsNow() - secondsInKeyWaits();
    const uint64_t passes = passCount(places);
    results.digitsToCome = passes == UINT64_MAX ? INFINITY : static_cast<double>(passes);
    results.linesToCome = DigitLineLayout::linesFor(results.digitsToCome);
    writeHeaderLine(location++, "");

    // The integer part is a number item, bare, in its extended value (it may lie beyond the
    // double range). A value with no text (infinite, NaN) raises 6 before a byte is written.
    programLocation = location;
    const NumberString item = formatNumberItem(integerPart);
    writeNumberItem(resultsFileNumber, item.view());
    writeLineEnd(resultsFileNumber);
    checkPending(location);
    results.headerBytes += item.length + 2;  // the bare item and CR LF
    if (runSettings.digitsToStandardOutput)
        writeNumberItem(digitsStreamNumber, wholeNumberText(integerPart) + ".");
}

// A digit line is written at every completed map row, whatever the values, and once more for
// the rest. Counting lines, not digits, leaves the lines' text unread.
double DigitLineLayout::linesFor(double digits) {
    constexpr double first = firstLinePlaces, further = linePlaces;
    return digits <= first ? 1 : 1 + std::ceil((digits - first) / further);
}

uint64_t digitLinesStart() {
    return results.resultsStart + results.headerBytes;
}

void appendDigit(Extended value) {
    constexpr Extended zero = extendedConstant(0), nine = extendedConstant(9);
    if (extendedLessOrEqual(zero, value) && extendedLessOrEqual(value, nine)) {
        // A decimal digit (whole): formatNumber's " d".
        putDigitText(digitRoom(), extendedToInt32(value, RoundingMode::towardZero));
        results.pendingLength += digitTextLength;
        return;
    }
    NumberString text = formatNumber(value);
    std::memcpy(digitRoom(), text.bytes, text.length);
    results.pendingLength += text.length;
}

void appendDigitText(std::string_view text) {
    std::memcpy(digitRoom(), text.data(), text.size());
    results.pendingLength += text.size();
}

bool hasPendingDigits() {
    return results.pendingLength != 0;
}

void writeDigitLine(uint32_t location) {
    programLocation = location;
    if (results.pendingDigits == nullptr) digitRoom();  // an empty line
    // The text stays in its room after the hand-over until the next line's room is taken, after
    // the plain digits are read from it.
    const std::string_view line(results.pendingDigits, results.pendingLength);
    results.pendingDigits = nullptr;
    results.pendingLength = 0;
    writeTextLineRoom(resultsFileNumber, line.size());
    checkPending(location);
    if (runSettings.digitsToStandardOutput) streamDigits(line);
    if (++results.linesWritten == results.linesToCome) {
        results.digitsSeconds = secondsNow() - secondsInKeyWaits();
        endDigits();
    }
}

void writeFinishLine(uint32_t location) {
    endDigits();
    writeTextLineAt(location, stampLine("Time Finished: "));
}

void openResultsFile() {
    if (std::strcmp(runSettings.resultsFileName, "-") == 0)
        openStandardOutputAs(resultsFileNumber);
    else
        openForOutput(runSettings.resultsFileName, resultsFileNumber);
    results.resultsStart = writePosition(resultsFileNumber);
    if (runSettings.digitsToStandardOutput) {
        openStandardOutputAs(digitsStreamNumber);
        // The digits are one number: a write that fails keeps every digit it stored.
        keepEveryByte(digitsStreamNumber);
    }
}

void closeResultsFile() {
    if (runSettings.digitsToStandardOutput) closeFile(digitsStreamNumber);
    closeFile(resultsFileNumber);
}

std::string stoppedSummary() {
    if (results.division.empty() || results.linesToCome == 0) return "";
    const uint64_t lines = static_cast<uint64_t>(results.linesWritten);
    // Every digit line but the last is full; the last holds the rest of the digits to come.
    const double places = results.linesWritten >= results.linesToCome
                              ? results.digitsToCome
                              : static_cast<double>(DigitLineLayout::firstPlaceOf(lines) - 1);
    std::string words = std::string("stopped at ") + countText(places).text +
                        " decimal places of " + results.division;
    const char* name = runSettings.resultsFileName;
    if (std::strcmp(name, "/dev/null") == 0) return words;
    char where[4 * 256 + 1];
    quoteControls(std::strcmp(name, "-") == 0 ? "standard output" : name, where, sizeof where);
    return words + "; " + where + " holds them";
}

std::string resultsSummary() {
    const char* name = runSettings.resultsFileName;
    char where[4 * 256 + 1];
    quoteControls(std::strcmp(name, "-") == 0 ? "standard output" : name, where, sizeof where);
    // The time the digits took, without the time spent waiting for keys at the full pages.
    char seconds[40];
    std::snprintf(seconds, sizeof seconds, "%.2f", results.digitsSeconds - results.startSeconds);
    return std::string(countText(results.digitsToCome).text) + " decimal places of " +
           results.division + " in " + where + " (" + seconds + " s)";
}
