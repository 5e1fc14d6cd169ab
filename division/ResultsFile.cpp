// ResultsFile: the header, the digit lines and the finishing line of answer.txt.
#include "division/ResultsFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

// The lanes of a block's hash (below).
constexpr int hashLanes = 4;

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
    // The digit lines read back (startDigitReadBack): a hash of each block of lines as written,
    // and the block last read back, checked.
    uint64_t* blockHashes = nullptr;  // blocks 0 to hashedBlocks - 1; null: none kept
    uint64_t hashedBlocks = 0;
    uint64_t linesHashed = 0;  // digit lines written since the hashes began
    uint64_t firstHashedLine = 0;
    uint64_t lineHash[2 * hashLanes] = {};  // of the lines of the block being written, so far
    char* block = nullptr;                  // the block read back, its lines from the first
    uint64_t blockRead = ~uint64_t{0};
    uint64_t blockLinesRead = 0;
};
ResultsRecord results;

// A block of digit lines whose hash is kept: 2,048 lines, some 1 MiB of the file.
constexpr uint64_t linesPerBlock = 2048;
// The most bytes a block takes: the first line is the longest.
constexpr uint64_t blockBytes =
    DigitLineLayout::lineBytes(0) + DigitLineLayout::lineBytes(1) * (linesPerBlock - 1);
constexpr uint64_t mostHashedBlocks = uint64_t{1} << 20;  // 8 MiB: 5 x 10^11 places

// The hash of a block: four lanes of two sums over its 8-byte words (Fletcher's: the words, and
// the sums of those), cheap enough for every line the digit loop writes. A word that differs
// from the one written changes its lane's first sum, and words in another order change the
// second; so a cut part (NUL bytes, or fewer of them) or a byte changed in place never gives
// the hash of what was written, bar a coincidence of 64 bits.
constexpr uint64_t hashStart[2 * hashLanes] = {1, 2, 3, 4, 5, 6, 7, 8};

// Adds a line's text to the hash of its block. The sums are kept in locals while the line is
// read: the text's bytes may alias anything, and sums in memory would be stored and loaded
// again at every word.
void hashLine(uint64_t (&hash)[2 * hashLanes], const char* text, size_t length) {
    uint64_t first[hashLanes], second[hashLanes];
    for (int lane = 0; lane < hashLanes; ++lane) {
        first[lane] = hash[lane];
        second[lane] = hash[hashLanes + lane];
    }
    auto add = [&](int lane, uint64_t word) {
        first[lane] += word;
        second[lane] += first[lane];
    };
    size_t at = 0;
    for (; at + 8 * hashLanes <= length; at += 8 * hashLanes) {
        for (int lane = 0; lane < hashLanes; ++lane) {
            uint64_t word;
            std::memcpy(&word, text + at + 8 * lane, 8);
            add(lane, word);
        }
    }
    int lane = 0;
    for (; at + 8 <= length; at += 8, ++lane) {
        uint64_t word;
        std::memcpy(&word, text + at, 8);
        add(lane, word);
    }
    // The last bytes in one word, and the line's length in the next lane.
    uint64_t rest = 0;
    if (at < length) std::memcpy(&rest, text + at, length - at);
    add(lane, rest);
    add((lane + 1) % hashLanes, length);
    for (int l = 0; l < hashLanes; ++l) {
        hash[l] = first[l];
        hash[hashLanes + l] = second[l];
    }
}

uint64_t hashOf(const uint64_t (&hash)[2 * hashLanes]) {
    uint64_t mixed = 0;
    for (uint64_t sum : hash)
        mixed = (mixed ^ sum) * 0x9E3779B97F4A7C15;
    return mixed;
}

// A line beyond the last block kept is not hashed, and cannot be read back.
void keepLineHash(std::string_view line) {
    const uint64_t block = results.linesHashed / linesPerBlock;
    if (block >= results.hashedBlocks) return;
    hashLine(results.lineHash, line.data(), line.size());
    if (++results.linesHashed % linesPerBlock == 0) {
        results.blockHashes[block] = hashOf(results.lineHash);
        std::memcpy(results.lineHash, hashStart, sizeof hashStart);
    }
}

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
    endDigitReadBack();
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
    if (results.blockHashes != nullptr) keepLineHash(line);
    writeTextLineRoom(resultsFileNumber, line.size());
    checkPending(location);
    if (runSettings.digitsToStandardOutput) streamDigits(line);
    if (++results.linesWritten == results.linesToCome) {
        results.digitsSeconds = secondsNow() - secondsInKeyWaits();
        endDigits();
    }
}

bool digitLinesGoApart() {
    return results.pendingLength == 0 && results.blockHashes == nullptr;
}

ApartFiles digitLinesFiles() {
    if (runSettings.digitsToStandardOutput) writeLineAsIs(digitsStreamNumber);
    completeFileWrites();
    return {&hostFileOf(resultsFileNumber),
            runSettings.digitsToStandardOutput ? &hostFileOf(digitsStreamNumber) : nullptr};
}

void countDigitLinesWritten(uint64_t lines) {
    results.linesWritten += static_cast<double>(lines);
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

// ---- reading the digit lines back ----

bool startDigitReadBack(uint64_t passes) {
    endDigitReadBack();
    if (!canReadBack(resultsFileNumber)) return false;
    const double lines = DigitLineLayout::linesFor(static_cast<double>(passes)) + 1;
    results.hashedBlocks = std::min<uint64_t>(
        mostHashedBlocks, static_cast<uint64_t>(std::min(lines / linesPerBlock + 1, 1e18)));
    // Pages of the room that the run never reaches are never touched.
    results.blockHashes =
        static_cast<uint64_t*>(std::malloc(results.hashedBlocks * sizeof(uint64_t)));
    results.block = static_cast<char*>(std::malloc(blockBytes));
    if (results.blockHashes == nullptr || results.block == nullptr) {
        endDigitReadBack();
        return false;
    }
    results.firstHashedLine = static_cast<uint64_t>(results.linesWritten);
    results.linesHashed = 0;
    std::memcpy(results.lineHash, hashStart, sizeof hashStart);
    results.blockRead = ~uint64_t{0};
    return true;
}

namespace {

// Reads block b of the hashed lines (as many of its lines as are written) and checks it against
// its hash. False where it cannot be read whole or differs from what was written.
bool readBlock(uint64_t block) {
    const uint64_t firstLine = block * linesPerBlock;
    if (firstLine >= results.linesHashed) return false;
    const uint64_t lines = std::min(linesPerBlock, results.linesHashed - firstLine);
    if (block == results.blockRead && lines == results.blockLinesRead) return true;
    results.blockRead = ~uint64_t{0};
    const int handle = openReadBack(resultsFileNumber);
    if (handle < 0) return false;
    const uint64_t line0 = results.firstHashedLine + firstLine;
    const uint64_t from = DigitLineLayout::lineOffset(line0);
    const uint64_t bytes = DigitLineLayout::lineOffset(line0 + lines) - from;
    for (uint64_t got = 0; got < bytes;) {
        const long now =
            readBack(handle, digitLinesStart() + from + got, results.block + got, bytes - got);
        if (now <= 0) return false;
        got += static_cast<uint64_t>(now);
    }
    uint64_t hash[2 * hashLanes];
    std::memcpy(hash, hashStart, sizeof hashStart);
    for (uint64_t line = line0; line < line0 + lines; ++line)
        hashLine(
            hash,
            results.block + DigitLineLayout::lineOffset(line) - from + DigitLineLayout::textOpening,
            DigitLineLayout::placeBytes * DigitLineLayout::placesInLine(line));
    const bool complete = lines == linesPerBlock;
    if (hashOf(hash) != (complete ? results.blockHashes[block] : hashOf(results.lineHash)))
        return false;
    results.blockRead = block;
    results.blockLinesRead = lines;
    return true;
}

}  // namespace

bool readDigitText(uint64_t firstPlace, char* out, uint64_t count) {
    if (results.blockHashes == nullptr) return false;
    while (count > 0) {
        const uint64_t line = DigitLineLayout::lineOf(firstPlace);
        if (line < results.firstHashedLine) return false;
        const uint64_t block = (line - results.firstHashedLine) / linesPerBlock;
        if (!readBlock(block)) return false;
        const uint64_t line0 = results.firstHashedLine + block * linesPerBlock;
        if (line >= line0 + results.blockLinesRead) return false;
        const uint64_t inLine = std::min(count, DigitLineLayout::placesLeftInLine(firstPlace));
        const uint64_t at =
            DigitLineLayout::textOffset(firstPlace) - DigitLineLayout::lineOffset(line0);
        std::memcpy(out, results.block + at, DigitLineLayout::placeBytes * inLine);
        out += DigitLineLayout::placeBytes * inLine;
        firstPlace += inLine;
        count -= inLine;
    }
    return true;
}

void endDigitReadBack() {
    std::free(results.blockHashes);
    std::free(results.block);
    results.blockHashes = nullptr;
    results.block = nullptr;
    results.hashedBlocks = 0;
    results.blockRead = ~uint64_t{0};
}
