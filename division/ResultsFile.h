// ResultsFile: what the lines of answer.txt hold.
//
// Six header lines (the start time, the places asked for, the division, the integer part),
// then the decimal digits as quoted text lines (251 digits on the first, 250 on each further
// one, the rest on a last line), then the finishing time. Each line goes to the file as soon as
// it is complete and is followed by a statement check at the given program location.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/arithmetic/ExtendedArithmetic.h"

// File number of answer.txt.
constexpr uint16_t resultsFileNumber = 1;

// No digits pending and no header counted: the program's start.
void resetResultsFile();

// Writes header lines 1 to 6; line i is written at program location firstLocation + i - 1.
void writeHeader(double places, double top, double bottom, Extended integerPart,
                 uint32_t firstLocation);

// The byte of the file at which the digit lines begin: the header's length, once written.
uint64_t digitLinesStart();

// Appends the text of one value (" d" for a digit d) to the pending digit line. No output.
void appendDigit(Extended value);

// Appends the text of several values at once, as appendDigit made it for each.
void appendDigitText(std::string_view text);

// True when digits wait for their line.
bool hasPendingDigits();

// Writes the pending digits as one quoted line and empties them.
void writeDigitLine(uint32_t location);

// Writes "Time Finished: " with the date and time read now.
void writeFinishLine(uint32_t location);

// The longest digit line: 251 values (the first line), each at most 23 bytes of text; for
// every ordinary division a value is a digit, two bytes, and the line 502 bytes.
constexpr size_t longestDigitLine = 251 * 23;  // 5773 bytes
