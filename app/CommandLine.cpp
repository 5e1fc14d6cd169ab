// CommandLine: the usage, the version, and the answers given as arguments.
#include "app/CommandLine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/displays/Display.h"
#include "platform/pc/PcKeyboard.h"

#ifndef LONGDIV_VERSION
#define LONGDIV_VERSION "unknown"
#endif

namespace {

constexpr char usage[] =
    "Usage: longdiv [TOP [BOTTOM [PLACES]]]\n"
    "       longdiv --help | --version\n"
    "\n"
    "Divides TOP by BOTTOM to PLACES decimal places by long division, shows the digits\n"
    "as a picture and writes them to answer.txt in the current directory.\n"
    "\n"
    "The three inputs are asked for on the screen (Top #:, Bottom #:, Decimal Places #:).\n"
    "Answers given as arguments are typed in first, each followed by Enter; the rest\n"
    "are asked for as usual. A zero divisor is refused; negative inputs are taken as\n"
    "their absolute values.\n"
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

// An argument that begins with "-" is an option unless it reads as a negative number.
bool isOption(const char* argument) {
    if (argument[0] != '-' || argument[1] == '\0') return false;
    char next = argument[1];
    return !(next == '.' || (next >= '0' && next <= '9'));
}

}  // namespace

void readCommandLine(int argc, char** argv) {
    constexpr int mostAnswers = 3;
    const char* answers[mostAnswers];
    int answerCount = 0;
    bool optionsEnded = false;
    for (int index = 1; index < argc; ++index) {
        const char* argument = argv[index];
        if (!optionsEnded && isOption(argument)) {
            if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0)
                endWithUsage(stdout, 0);
            if (std::strcmp(argument, "--version") == 0) {
                std::printf("longdiv %s\n", LONGDIV_VERSION);
                std::exit(std::fflush(stdout) != 0 || std::ferror(stdout) ? 1 : 0);
            }
            if (std::strcmp(argument, "--") == 0) {
                optionsEnded = true;
                continue;
            }
            refuse("unknown option", argument);
        }
        if (answerCount == mostAnswers) refuse("one argument too many:", argument);
        answers[answerCount++] = argument;
    }
    // Each byte as the key that types it, then Enter; the editor takes at most 255 bytes a line.
    constexpr size_t longestLine = 255;
    for (int index = 0; index < answerCount; ++index) {
        const char* answer = answers[index];
        for (size_t at = 0; answer[at] != '\0' && at < longestLine; ++at)
            typeKeyAhead(characterKey(static_cast<uint8_t>(answer[at])));
        typeKeyAhead(enterKey);
    }
}
