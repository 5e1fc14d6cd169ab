// StartUp: the whole process around the division run.
#pragma once

// Prepares the host, runs the division, and on every way out closes the file, gives the
// display back and writes the error report on standard error. Returns the exit status.
int startUp();

// Whether a run that ends normally says on standard error, when that is a terminal, where the
// digits went ("longdiv: 2,000 decimal places of 22 / 7 in answer.txt (0.02 s)"); -q clears it.
extern bool closingLineWanted;
