// WebAnswer: where the page's worker finds the digits in answer.txt, by the file's own layout
// (DigitLineLayout), so that the page never reads the file's lines itself. Built into the web
// program only; the worker calls these as the program's exports (_longdivDigitLinesStart ...).
// Each answers once the header is written.
#pragma once

extern "C" {

// The offset in answer.txt at which the digit lines begin, just after the integer part's line.
double longdivDigitLinesStart();

// The offset in answer.txt of place p's digit (p >= 1), after the place's blank.
double longdivDigitOffset(double place);

// The places of p's line from p on to the line's end: their digits lie one place's text apart.
double longdivPlacesLeftInLine(double place);
}
