// CycleCommand: longdiv --cycle TOP BOTTOM [PLACES], where the digits of a division repeat,
// said on standard output without writing any digit.
//
// Whole numbers in the exact path's range are answered at once by number theory
// (division/Repetend.h). Any other division is searched on the program's own steps
// (division/StepCycle.h) up to PLACES places (without it, until found), with a progress line
// on standard error where that is a terminal; Ctrl-C ends the search. The answer:
//   "0.1 / 0.3: the digits repeat from place 134,8xx,xxx, every 74,370,211 places"
//   "0.7 / 0.11: no repeat within the first 1,000,000 places"
//
// In the order a caller uses them:
//   runCycleCommand()   the answer, and the program's end
#pragma once

// Answers for the three arguments (PLACES may be null), each checked as an answer is (a number
// that the line editor reads whole). Exits: 0 answered, 1 a zero divisor, 2 a number beyond a
// double's range, 128 + N for an interrupting signal N.
[[noreturn]] void runCycleCommand(const char* top, const char* bottom, const char* places);
