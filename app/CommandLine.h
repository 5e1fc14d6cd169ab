// CommandLine: what the program is told when it starts.
//
// The program needs no argument: it asks for its three inputs on the screen. A user may give
// them as arguments instead, or ask for the usage or the version. In order of use:
//   readCommandLine()  at start, before anything is shown: ends the process for --help,
//                      --version and a bad argument, else types the answers given ahead
#pragma once

// Reads the arguments. "--help" (or "-h") prints the usage on standard output and ends with
// status 0, "--version" the version; an unknown option or a fourth answer prints the usage on
// standard error and ends with status 2. Otherwise up to three answers (TOP BOTTOM PLACES; a
// negative number such as -7 is an answer, and "--" ends the options) are typed ahead of every
// key of the display, each followed by Enter, and the function returns.
void readCommandLine(int argc, char** argv);
