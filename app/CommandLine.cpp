// CommandLine: the usage, the version, the options, and the answers given as arguments.
#include "app/CommandLine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/StartUp.h"
#include "division/ResultsFile.h"
#include "numbers/KeyboardInput.h"
#include "numbers/NumberReader.h"
#include "platform/displays/Display.h"
#include "platform/host/HostFiles.h"
#include "platform/pc/PcKeyboard.h"
#include "platform/runtime/StandardError.h"

#ifndef LONGDIV_VERSION
#define LONGDIV_VERSION "unknown"
#endif

namespace {

constexpr char usage[] =
    "Usage: longdiv [OPTION]... [TOP [BOTTOM [PLACES]]]\n"
    "       longdiv --help | --version\n"
    "\n"
    "Divides TOP by BOTTOM to PLACES decimal places by long division, shows the digits\n"
    "as a picture and writes them to answer.txt in the current directory.\n"
    "\n"
    "The digits: for whole numbers (up to 2^53 = 9007199254740992) they are the exact\n"
    "quotient, the same as bc's. For other inputs they are the digits of the original\n"
    "DOS program's 80-bit arithmetic, step by step, which part from the exact quotient\n"
    "after about 16 significant digits: 0.1 / 0.3 gives 0.33333333333333334978...\n"
    "That is the point: the program shows what that arithmetic makes, bit for bit.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE  write the results file to FILE instead of ./answer.txt\n"
    "                     (- is standard output)\n"
    "      --digits       also write the quotient to standard output as one plain\n"
    "                     number (3.14285...), streamed as the digits come\n"
    "      --no-wait      go on by itself at every key wait, once the screen is shown\n"
    "  -q, --quiet        no closing line on standard error\n"
    "  -h, --help         print this and exit\n"
    "  -V, --version      print the version and exit\n"
    "\n"
    "The three inputs are asked for on the screen (Top #:, Bottom #:, Decimal Places #:).\n"
    "Answers given as arguments are typed in first, each followed by Enter; the rest\n"
    "are asked for as usual. An argument must be a number as the line editor reads it\n"
    "whole: 22, -7, .5, 1E5 or 1D5, &H1F (hex), &O17 (octal), &B101 (binary); '1,000'\n"
    "or '22abc' is refused. A zero divisor is refused; a negative dividend or divisor\n"
    "is taken as its absolute value (the places are taken as given: 2 or fewer give\n"
    "two digits in the file).\n"
    "\n"
    "The picture: one point per digit, in the colour numbered by the digit (0 is black),\n"
    "250 to a row, 500 rows to a page; the integer part stands alone on the first row.\n"
    "A full page and the end wait for a key. answer.txt receives every digit; the\n"
    "last one is not plotted.\n"
    "\n"
    "Environment:\n"
    "  LONGDIV_DISPLAY=window    an SDL2 window\n"
    "  LONGDIV_DISPLAY=terminal  the terminal (at least 80 x 30)\n"
    "  LONGDIV_DISPLAY=none      no picture; the keys come from standard input\n"
    "                            (unset: none when standard input is not a terminal, else\n"
    "                            the window when a display server answers, else the terminal)\n"
    "  LONGDIV_PICTURES=DIR      also save the screen at every key wait as DIR/screen-NNNN.png\n"
    "  LONGDIV_SCALE=N           the window's zoom, 1 to 16 (default: the largest that fits)\n"
    "  LONGDIV_WAIT=none         as --no-wait\n"
    "  CGASNOWCHK, HERC, VGA     the display adapter's type, as on the PC (CGASNOWCHK set\n"
    "                            makes it a CGA, which cannot show the picture: error 5)\n"
    "\n"
    "Keys: Backspace or Left erases a character, Esc the line, Enter ends it; any key\n"
    "ends a wait; Ctrl-C ends the run.\n"
    "\n"
    "Exit status:\n"
    "  0    the division is done\n"
    "  1    a zero divisor was refused\n"
    "  2    a bad argument\n"
    "  N    run-time error N (\"Error N at pgm-ctr: M\" and a line saying why, on\n"
    "       standard error): 5 display, 6 overflow, 61 disk full, 75 access denied, ...\n"
    "  130  Ctrl-C, or the window closed; 128 + N for signal N (SIGTERM 143)\n"
    "  141  the reader of standard output (or of a results file that is a pipe) went away\n"
    "\n"
    "See longdiv(1).\n";

// Prints the usage to the stream and ends the process with the status; a usage that cannot
// be written is a failure, also when success was asked for.
[[noreturn]] void endWithUsage(std::FILE* stream, int status) {
    std::fputs(usage, stream);
    if (std::fflush(stream) != 0 || std::ferror(stream)) std::exit(status == 0 ? 1 : status);
    std::exit(status);
}

[[noreturn]] void refuse(const char* why, const char* argument) {
    std::fprintf(stderr, "longdiv: %s '%s'\n\n", why, argument);
    endWithUsage(stderr, 2);
}

// A refusal that names the fault in one line, without the usage: the fault is not in the form
// of the command but in a value.
[[noreturn]] void refuseValue(const std::string& why) {
    sayOnStandardError("longdiv: %s\n", why.c_str());
    std::exit(2);
}

// The start of a long value, for a message.
std::string startOf(const char* value) {
    return std::string(value, strnlen(value, 40)) + "...";
}

// An argument that begins with "-" is an option unless it reads as a negative number.
bool isOption(const char* argument) {
    if (argument[0] != '-' || argument[1] == '\0') return false;
    char next = argument[1];
    return !(next == '.' || (next >= '0' && next <= '9'));
}

// An answer is typed as it stands, so it must be what the editor reads whole: a number that
// it would read only in part ("1,000" as 1) is a command line that is not what it says.
void checkAnswer(const char* answer) {
    // Appended rather than "'" + value: g++ 12 at -O3 reads that insert at the front as an
    // overlapping copy (-Wrestrict), a false alarm that stops a -Werror build.
    if (std::strlen(answer) > lineCapacity)
        refuseValue(std::string("'")
                        .append(startOf(answer))
                        .append("' is longer than the 255 characters a typed answer takes"));
    if (!readsWhole(answer))
        refuseValue(std::string("'").append(answer).append("' is not a number"));
}

// The value of an option that takes one: "-o FILE", "-oFILE", "--output FILE", "--output=FILE".
// Null when the argument is not that option.
const char* optionValue(int argc, char** argv, int& index, const char* shortName,
                        const char* longName) {
    const char* argument = argv[index];
    const size_t shortLength = std::strlen(shortName), longLength = std::strlen(longName);
    const char* attached = nullptr;
    if (std::strcmp(argument, shortName) == 0 || std::strcmp(argument, longName) == 0) {
        if (index + 1 == argc) refuse("a file name must follow", argument);
        return argv[++index];
    }
    if (std::strncmp(argument, longName, longLength) == 0 && argument[longLength] == '=')
        attached = argument + longLength + 1;
    else if (std::strncmp(argument, shortName, shortLength) == 0 && argument[1] != '-')
        attached = argument + shortLength;
    return attached;
}

// LONGDIV_WAIT: unset, empty or "none".
bool keyWaitsSkippedByEnvironment() {
    const char* value = std::getenv("LONGDIV_WAIT");
    if (value == nullptr || *value == '\0') return false;
    if (std::strcmp(value, "none") != 0)
        refuseValue("LONGDIV_WAIT='" + std::string(value) +
                    "' is not known (none, or leave it unset)");
    return true;
}

}  // namespace

void readCommandLine(int argc, char** argv) {
    constexpr int mostAnswers = 3;
    const char* answers[mostAnswers];
    int answerCount = 0;
    bool optionsEnded = false, digits = false;
    const char* output = nullptr;
    bool skipWaits = keyWaitsSkippedByEnvironment();
    for (int index = 1; index < argc; ++index) {
        const char* argument = argv[index];
        if (!optionsEnded && isOption(argument)) {
            if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0)
                endWithUsage(stdout, 0);
            if (std::strcmp(argument, "--version") == 0 || std::strcmp(argument, "-V") == 0) {
                std::printf("longdiv %s\n", LONGDIV_VERSION);
                std::exit(std::fflush(stdout) != 0 || std::ferror(stdout) ? 1 : 0);
            }
            if (std::strcmp(argument, "--") == 0) {
                optionsEnded = true;
            } else if (std::strcmp(argument, "--digits") == 0) {
                digits = true;
            } else if (std::strcmp(argument, "--no-wait") == 0) {
                skipWaits = true;
            } else if (std::strcmp(argument, "-q") == 0 || std::strcmp(argument, "--quiet") == 0) {
                closingLineWanted = false;
            } else if (const char* path = optionValue(argc, argv, index, "-o", "--output")) {
                output = path;
            } else {
                refuse("unknown option", argument);
            }
            continue;
        }
        if (answerCount == mostAnswers) refuse("one argument too many:", argument);
        checkAnswer(argument);
        answers[answerCount++] = argument;
    }
    if (output != nullptr) {
        if (*output == '\0') refuseValue("the results file needs a name (-o FILE)");
        // The file layer keeps a path of 4095 bytes and 255 of each name in it: a longer one
        // would open another file.
        if (std::strlen(output) > maxHostFileName)
            refuseValue("the results file's name '" + startOf(output) +
                        "' is longer than 4095 bytes");
        if (longestNamePart(output) > maxHostNamePart)
            refuseValue("the results file's name '" + startOf(output) +
                        "' has a name in it longer than 255 bytes");
        if (digits && std::strcmp(output, "-") == 0)
            refuseValue("--digits and -o - cannot both write to standard output");
        resultsFileName = output;
    }
    digitsToStandardOutput = digits;
    if (digits || (output != nullptr && std::strcmp(output, "-") == 0)) reserveStandardOutput();
    keyWaitsSkipped = skipWaits;

    // Each byte as the key that types it, then Enter.
    for (int index = 0; index < answerCount; ++index) {
        const char* answer = answers[index];
        for (size_t at = 0; answer[at] != '\0'; ++at)
            typeKeyAhead(characterKey(static_cast<uint8_t>(answer[at])));
        typeKeyAhead(enterKey);
    }
}
