// DivisionRun: the program's one run, from the graphics set-up to the finishing line.
//
// Prepares the screen, reads the dividend, the divisor and the places, refuses a zero divisor,
// takes absolute values of negative inputs after a notice, writes the header of answer.txt,
// then makes one digit per pass (shown as a point, collected for the file) until the places
// are done, waits for a key, writes the finishing line and ends. Never returns: the run ends
// through endProgram or raiseError.
#pragma once

#include <string>

#include "division/DigitRows.h"

[[noreturn]] void divisionRun();

// The run's variables: all zero from the program's start until the sequence gives them their
// values.
extern DivisionState divisionState;

// Every module's state back to the program's start, for a run or a test after another in one
// process (the tests): the run's settings and variables, the screen's mode and window (the
// adapter stays as found), the digit map, the results file's pending line, the text cursor, the
// arithmetic settings, the held fault, the failure note and the program location.
void resetProgramState();

// After a run: where its digits repeat, for the closing line ("; the digits repeat from place 1,
// every 6 places"): for whole numbers in the exact path's range by number theory, exact beyond
// the places written too; for other inputs the cycle the run found, its first place walked
// again on the program's steps (at most as many steps as the run made). Empty where the run
// found none.
std::string repetendSummary();
