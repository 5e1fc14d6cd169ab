// StartUp: the whole process around the division run.
#pragma once

// Prepares the host, runs the division, and on every way out closes the file, gives the
// display back and writes the error report on standard error. Returns the exit status.
int startUp();
