// CommandLine: what the program is told when it starts, from its arguments and its environment.
//
// The program needs no argument: it asks for its three inputs on the screen. A user may give
// them as arguments instead, choose where the results go and how they are shown, or ask for the
// usage or the version. Everything the run is told is read here, once, into one settings record
// (platform/runtime/RunSettings.h); nothing below app/ reads the environment. In order of use:
//   parseCommandLine()  the arguments and the environment into a record, without side effects
//   readCommandLine()   at start, before anything is shown or opened: ends the process for
//                       --help, --version, --cycle and a refused argument, else settles
//                       runSettings and types the answers given ahead
#pragma once

#include <string>

#include "platform/runtime/RunSettings.h"

// What the command line asks for.
enum class CommandLineAction { run, help, version, refuse, cycle };

struct ParsedCommandLine {
    CommandLineAction action = CommandLineAction::run;
    RunSettings settings;
    // The answers given ahead (TOP BOTTOM PLACES), in order, pointing into the arguments.
    const char* answers[3] = {};
    int answerCount = 0;
    // For refuse: the one line that says why (without "longdiv: "), and whether the fault is in
    // the form of the command (an unknown option, a missing value), which also points to --help.
    std::string refusal;
    bool pointToHelp = false;
    // Said on standard error at start, the run going on (a LONGDIV_SCALE that is not taken).
    std::string notice;
};

// Reads the arguments (argv[0] the program) and the environment (NAME=value entries, ended by a
// null; null for none) the way getopt_long does: short options combined (-qV), long ones with
// their value after "=" or as the next argument, abbreviated while that is unambiguous, "--"
// ending the options. An argument that reads as a negative number ("-7", "-.5") is an answer,
// never an option. Touches nothing but getopt's own position; a fuzz harness may call it.
ParsedCommandLine parseCommandLine(int argc, char* const* argv, char* const* environment);

// Parses, then acts: "--help" prints the usage on standard output and ends with status 0,
// "--version" the version, "--cycle" where the digits of TOP / BOTTOM repeat
// (app/CycleCommand.h); a refusal says its line on standard error (and, for a slip of form,
// "Try 'longdiv --help' for more information.") and ends with status 2, before any file is
// opened. Otherwise it sets runSettings, reserves standard output where the results or the
// digits go there, and types the answers ahead of every key of the display, each followed by
// Enter.
void readCommandLine(int argc, char** argv, char** environment);
