// DivisionRun: the program's one run, from the graphics set-up to the finishing line.
//
// Prepares the screen, reads the dividend, the divisor and the places, refuses a zero divisor,
// takes absolute values of negative inputs after a notice, writes the header of answer.txt,
// then makes one digit per pass (shown as a point, collected for the file) until the places
// are done, waits for a key, writes the finishing line and ends. Never returns: the run ends
// through endProgram or raiseError.
#pragma once

[[noreturn]] void divisionRun();

// Whether the digit loop may take integer long division when every step is exact (on; the
// tests turn it off to compare the two paths).
extern bool exactDigitsAllowed;
