// CommandLine: what the program is told when it starts.
//
// The program needs no argument: it asks for its three inputs on the screen. A user may give
// them as arguments instead, choose where the results go, or ask for the usage or the version.
// In order of use:
//   readCommandLine()  at start, before anything is shown or opened: ends the process for
//                      --help, --version and a bad argument, else settles the choices and
//                      types the answers given ahead
#pragma once

// Reads the arguments and LONGDIV_WAIT. "--help" (or "-h") prints the usage on standard output
// and ends with status 0, "--version" (or "-V") the version. An unknown option, a fourth answer,
// an answer that the line editor would read only in part ("1,000", "22abc", the empty one) or a
// bad option value ends with status 2, before any file is opened, saying why on standard error.
// Otherwise it sets the results file (-o FILE, "-" standard output), the digits on standard
// output (--digits), the closing line (-q drops it) and the key waits (--no-wait), and types up
// to three answers (TOP BOTTOM PLACES; a negative number such as -7 is an answer, and "--" ends
// the options) ahead of every key of the display, each followed by Enter.
void readCommandLine(int argc, char** argv);
