// ResultsFile: what the lines of answer.txt hold.
//
// Six header lines (the start time, the places asked for, the division, the integer part),
// then the decimal digits as quoted text lines (251 digits on the first, 250 on each further
// one, the rest on a last line), then the finishing time. Each line goes to the file as soon as
// it is complete and is followed by a statement check at the given program location.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "io/SequentialFile.h"
#include "platform/arithmetic/ExtendedArithmetic.h"

// File number of answer.txt, and of the plain digits on standard output.
constexpr uint16_t resultsFileNumber = 1;
constexpr uint16_t digitsStreamNumber = 2;

// Where the results go is runSettings.resultsFileName ("answer.txt" in the current directory;
// "-" is standard output) and runSettings.digitsToStandardOutput (the quotient as one plain
// number on standard output too), set by the command line before the run.

// Opens the results file as resultsFileNumber (SequentialFile's rules and codes), then the
// plain digits, if asked for, as digitsStreamNumber.
void openResultsFile();

// No digits pending, no header counted and no digit line written: the program's start.
void resetResultsFile();

// The passes of the digit loop for the places asked for, a decimal digit each: 2 for places up
// to 2, else ceil(places); UINT64_MAX for a loop that never ends (from 2^53 on).
uint64_t passCount(double placesAsked);

// Writes header lines 1 to 6; line i is written at program location firstLocation + i - 1.
void writeHeader(double places, double top, double bottom, Extended integerPart,
                 uint32_t firstLocation);

// The byte of the file at which the digit lines begin: where the file stood when it was opened
// (0 for a file it emptied) and the header's length, once written.
uint64_t digitLinesStart();

// Appends the text of one value (" d" for a digit d) to the pending digit line. No output.
void appendDigit(Extended value);

// Appends the text of several values at once, as appendDigit made it for each.
void appendDigitText(std::string_view text);

// True when digits wait for their line.
bool hasPendingDigits();

// Writes the pending digits as one quoted line and empties them.
void writeDigitLine(uint32_t location);

// ---- Digit lines written apart ----
//
// For the digit loop where it makes many whole digit lines and writes them itself
// (division/DigitChunks.h), at the end of a digit line. The file's own bookkeeping takes them as
// if writeDigitLine had written each: the lines it counts and where the file stands. The plain
// digits, where they are asked for, are the caller's to write too: each line's digits after the
// line.

// True when the next digit lines may be written apart: none pending, no hashes kept for a read
// back.
bool digitLinesGoApart();

// The host records the lines written apart go to: the results file's, and the plain digits'
// (null where they are not asked for).
struct ApartFiles {
    HostFile* lines;
    HostFile* plainDigits;
};

// What the plain digits have gathered handed over, every line handed over so far written
// (completeFileWrites: raises a failed one's error), and the files' host records.
ApartFiles digitLinesFiles();

// Counts lines written apart, each a digit line, but never the run's last.
void countDigitLinesWritten(uint64_t lines);

// Writes "Time Finished: " with the date and time read now.
void writeFinishLine(uint32_t location);

// Closes the plain digits, then the results file (SequentialFile's closeFile).
void closeResultsFile();

// ---- Reading the digit lines back ----
//
// For the digit loop, which copies the digits' period once it has found it: the text of earlier
// places read back from the file, and trusted no more than it can be checked. Another process
// may truncate the file or change it in place while the run writes it (logrotate's copytruncate,
// an editor), so from startDigitReadBack on a hash of every block of 2,048 digit lines is kept
// as the lines are written, and what is read back is used only where its block gives the same
// hash; else the caller computes the places.

// Keeps a hash of each block of digit lines from the next line on, for a run of passes more
// places, where the file can be read back (a regular file, not the page's). False where it
// cannot be or the room for the hashes cannot be had: then nothing is read back. Never raises.
bool startDigitReadBack(uint64_t passes);

// The text of count places from firstPlace on (two bytes a place, in digit lines already
// written; places counted from 1, the first digit line's first) into out. False where they
// cannot be read or what is read is not what was written. Raises only the error of a line that
// failed to be written (the lines are all written before the file is read).
bool readDigitText(uint64_t firstPlace, char* out, uint64_t count);

// Stops keeping the hashes and gives back their room. Never raises.
void endDigitReadBack();

// The plain digits are the integer part written out in full (the exact whole number, where the
// file may show 1.42857142857143E+16), a point, the decimal digits of the digit lines (a value
// outside 0 to 9, which only extreme inputs give, as the file's text of it without blanks) and
// a line feed after the last of them. They are gathered as one line, which goes out in pieces
// of 8 KB (some 32 digit lines a write, beside the file's own writes), and whatever is gathered
// goes out at every key wait and at the end.

// After a run that ended normally: "2,000 decimal places of 22 / 7 in answer.txt (0.02 s)",
// the decimal digits the file received, the division as its header has it, the file's name
// and the seconds from the header to the last digit line.
std::string resultsSummary();

// After a run that was interrupted (Ctrl-C, a signal, the window closed) with its digits under
// way: "stopped at 1,234,500 decimal places of 1 / 97; answer.txt holds them", the decimal
// digits of the lines written (every line made is written by then). Empty before the digits
// began; without the file's part where there is no results file (--digits alone).
std::string stoppedSummary();

// Where the digits stand in the file. Digit line k (from 0) holds places 1 to 251 (k = 0) or
// 252 + 250 (k - 1) on to 250 places, each place's text two bytes (a blank and the digit), in a
// text line's frame (SequentialFile's: a quote, the text, a quote and CR LF). Offsets count from
// digitLinesStart(). The value of an extreme input that is not a digit takes more bytes and
// ends this map of places to bytes (the digit loop stops copying there).
struct DigitLineLayout {
    static constexpr uint64_t firstLinePlaces = 251;
    static constexpr uint64_t linePlaces = 250;
    static constexpr uint64_t placeBytes = 2;
    static constexpr uint64_t frame = textLineFrame;          // 4
    static constexpr uint64_t textOpening = textLineOpening;  // 1, the quote before the text

    // The places digit line k holds.
    static constexpr uint64_t placesInLine(uint64_t line) {
        return line == 0 ? firstLinePlaces : linePlaces;
    }
    // The bytes digit line k takes, its frame included.
    static constexpr uint64_t lineBytes(uint64_t line) {
        return frame + placeBytes * placesInLine(line);
    }
    // The line that holds place p (p >= 1).
    static constexpr uint64_t lineOf(uint64_t place) {
        return place <= firstLinePlaces ? 0 : 1 + (place - firstLinePlaces - 1) / linePlaces;
    }
    // The first place of digit line k.
    static constexpr uint64_t firstPlaceOf(uint64_t line) {
        return line == 0 ? 1 : firstLinePlaces + 1 + linePlaces * (line - 1);
    }
    // Where digit line k begins, its opening quote.
    static constexpr uint64_t lineOffset(uint64_t line) {
        return line == 0 ? 0 : lineBytes(0) + lineBytes(1) * (line - 1);
    }
    // Where the text of place p (p >= 1) begins, its blank.
    static constexpr uint64_t textOffset(uint64_t place) {
        const uint64_t line = lineOf(place);
        return lineOffset(line) + textOpening + placeBytes * (place - firstPlaceOf(line));
    }
    // The places of p's line from p to the line's end.
    static constexpr uint64_t placesLeftInLine(uint64_t place) {
        const uint64_t line = lineOf(place);
        return firstPlaceOf(line) + placesInLine(line) - place;
    }
    // The digit lines that hold the given number of digits (a count that may be infinite).
    static double linesFor(double digits);
};

// The longest digit line: 251 values (the first line), each at most 23 bytes of text; for
// every ordinary division a value is a digit, two bytes, and the line 502 bytes.
constexpr size_t longestDigitLine = DigitLineLayout::firstLinePlaces * 23;  // 5773 bytes
