// CommandLine: the usage, the version, the options, the environment, and the answers given as
// arguments.
#include "app/CommandLine.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "app/CycleCommand.h"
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
    "       longdiv --cycle TOP BOTTOM [PLACES]\n"
    "       longdiv --help | --version\n"
    "\n"
    "Divides TOP by BOTTOM to PLACES decimal places by long division, shows the digits\n"
    "as a picture and writes them to answer.txt in the current directory.\n"
    "\n"
    "The digits: for whole numbers, TOP up to 2^53 = 9007199254740992 and BOTTOM\n"
    "up to 2^53 / 10, they are the exact quotient, the same as bc's. For other\n"
    "inputs they are the digits of the original DOS program's 80-bit arithmetic,\n"
    "step by step, which part from the exact quotient after about 16 significant\n"
    "digits and can differ from it in the integer part: 1 / 0.1 gives\n"
    "9.99999999999999950656..., not 10; 0.1 / 0.3 gives 0.33333333333333334978...\n"
    "That is the point: the program shows what that arithmetic makes, bit for bit.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE   write the results file to FILE instead of ./answer.txt\n"
    "                      (- is standard output)\n"
    "      --digits        write the quotient to standard output as one plain number\n"
    "                      (3.14285...), streamed as the digits come, and nothing\n"
    "                      else: no display, no key waits and no answer.txt unless\n"
    "                      asked for (--display, -o FILE)\n"
    "      --display NAME  window, terminal or none (default: none when standard\n"
    "                      input is not a terminal, else the window when a display\n"
    "                      server answers, else the terminal)\n"
    "      --pictures DIR  also save the screen at every key wait as\n"
    "                      DIR/screen-NNNN.png\n"
    "      --no-wait       go on by itself at every key wait once its screen is shown\n"
    "      --cycle         write no digits: say where the digits of TOP / BOTTOM repeat\n"
    "                      and how often (searched up to PLACES places where given;\n"
    "                      Ctrl-C ends the search)\n"
    "  -q, --quiet         no closing line on standard error\n"
    "  -h, --help          print this and exit\n"
    "  -V, --version       print the version and exit\n"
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
    "  LONGDIV_DISPLAY=NAME      as --display NAME\n"
    "  LONGDIV_PICTURES=DIR      as --pictures DIR\n"
    "  LONGDIV_WAIT=none         as --no-wait\n"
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
    "  2    a bad argument or setting\n"
    "  N    run-time error N (\"Error N at pgm-ctr: M\" and a line saying why, on\n"
    "       standard error): 5 display, 6 overflow, 61 disk full, 75 access denied, ...\n"
    "  130  Ctrl-C, or the window closed; 128 + N for signal N (SIGTERM 143)\n"
    "  141  the reader of standard output (or of a results file that is a pipe) went away\n"
    "\n"
    "Examples:\n"
    "  longdiv --digits 22 7 30\n"
    "      prints 3.142857142857142857142857142857, as bc does\n"
    "  longdiv --digits 1 7 1000000 | head -c 12\n"
    "      the digits as a stream: 0.1428571428\n"
    "  longdiv 1 97 130000\n"
    "      two pages of the picture, and answer.txt\n"
    "  longdiv -o - 22 7 5 </dev/null\n"
    "      the results file on standard output, without a display\n"
    "  longdiv --no-wait --pictures shots 1 97 130000\n"
    "      both pages saved as shots/screen-0001.png and screen-0002.png\n"
    "\n"
    "See longdiv(1).\n";

constexpr char tryHelp[] = "Try 'longdiv --help' for more information.";

// The long options' own codes, apart from the short ones' letters.
enum : int { digitsOption = 256, noWaitOption, displayOption, picturesOption, cycleOption };

constexpr option longOptions[] = {
    {"output", required_argument, nullptr, 'o'},
    {"digits", no_argument, nullptr, digitsOption},
    {"display", required_argument, nullptr, displayOption},
    {"pictures", required_argument, nullptr, picturesOption},
    {"no-wait", no_argument, nullptr, noWaitOption},
    {"cycle", no_argument, nullptr, cycleOption},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};
// "+": the options in order, so that an answer between them is seen here (getopt would take
// "-7" for an option); ":": a missing value is told apart from an unknown option.
constexpr char shortOptions[] = "+:o:qhV";

// Makes getopt forget any earlier command line (the cluster it was in): a parse starts afresh.
void restartGetopt() {
    static char name[] = "longdiv";
    char* alone[] = {name, nullptr};
    optind = 0;
    opterr = 0;  // its messages are ours
    getopt_long(1, alone, shortOptions, longOptions, nullptr);
}

// A value from outside, as a message shows it: in quotes, its control bytes quoted.
std::string shown(std::string_view value) {
    std::string quoted(value.size() * 4 + 1, '\0');
    quoted.resize(quoteControls(value, quoted.data(), quoted.size()));
    return "'" + quoted + "'";
}

// The start of a long value, for a message.
std::string shownStart(std::string_view value) {
    return value.size() <= 40 ? shown(value) : shown(value.substr(0, 40)) + "...";
}

// An argument that reads as a negative number ("-7", "-.5") is an answer, not an option.
bool looksNegative(const char* argument) {
    return argument[0] == '-' && (argument[1] == '.' || (argument[1] >= '0' && argument[1] <= '9'));
}

// The long option that an abbreviation names: two or more that begin with it are a slip.
// Returns the names that match when more than one does, else an empty text.
std::string ambiguousNames(const char* argument) {
    std::string_view name = argument + 2;
    name = name.substr(0, name.find('='));
    std::string names;
    int matches = 0;
    for (const option* entry = longOptions; entry->name != nullptr; ++entry) {
        if (std::string_view(entry->name) == name) return "";
        if (std::string_view(entry->name).substr(0, name.size()) == name) {
            names += (matches++ == 0 ? "--" : ", --");
            names += entry->name;
        }
    }
    return matches > 1 ? names : "";
}

// The environment's value of a name, as getenv gives it: null when unset.
const char* environmentValue(char* const* environment, std::string_view name) {
    if (environment == nullptr) return nullptr;
    for (char* const* entry = environment; *entry != nullptr; ++entry) {
        std::string_view text = *entry;
        if (text.size() > name.size() && text.substr(0, name.size()) == name &&
            text[name.size()] == '=')
            return *entry + name.size() + 1;
    }
    return nullptr;
}

bool isEmpty(const char* value) {
    return value == nullptr || *value == '\0';
}

// The answer is typed as it stands, so it must be what the editor reads whole: a number that it
// would read only in part ("1,000" as 1) or as something else ("&H10000" as 0) is a command line
// that is not what it says. The refusal, or an empty text.
std::string answerRefusal(const char* answer) {
    if (std::strlen(answer) > lineCapacity)
        return shownStart(answer) + " is longer than the 255 characters a typed answer takes";
    if (radixOverflows(answer))
        return shown(answer) +
               " is beyond the 16 bits of a number written with & (&HFFFF at most): the line "
               "editor reads it as 0";
    if (!readsWhole(answer)) return shown(answer) + " is not a number";
    return "";
}

// The names of the display table's rows ("web" is the page's, which the page itself names).
bool knownDisplay(std::string_view name) {
    return name == "window" || name == "terminal" || name == "none" || name == "web";
}

// A value that is not taken: its line, without the pointer to --help.
void refuseValue(ParsedCommandLine& parsed, const std::string& why) {
    parsed.action = CommandLineAction::refuse;
    parsed.refusal = why;
}

// The settings the environment gives; the options read after it may change them. A refusal
// goes to parsed.refusal.
void readEnvironment(ParsedCommandLine& parsed, char* const* environment) {
    RunSettings& settings = parsed.settings;
    // The first refusal is the one said.
    auto refuse = [&](const std::string& why) {
        if (parsed.action != CommandLineAction::refuse) refuseValue(parsed, why);
    };
    if (const char* name = environmentValue(environment, "LONGDIV_DISPLAY"); !isEmpty(name)) {
        if (!knownDisplay(name))
            refuse("LONGDIV_DISPLAY=" + shownStart(name) +
                   " is not a display (window, terminal or none)");
        settings.displayName = name;
    }
    if (const char* directory = environmentValue(environment, "LONGDIV_PICTURES");
        !isEmpty(directory))
        settings.picturesDirectory = directory;
    if (const char* wait = environmentValue(environment, "LONGDIV_WAIT"); !isEmpty(wait)) {
        if (std::strcmp(wait, "none") != 0)
            refuse("LONGDIV_WAIT=" + shownStart(wait) + " is not known (none, or leave it unset)");
        settings.keyWaitsSkipped = true;
    }
    if (const char* scale = environmentValue(environment, "LONGDIV_SCALE"); !isEmpty(scale)) {
        char* end = nullptr;
        errno = 0;
        const long factor = std::strtol(scale, &end, 10);
        if (errno != 0 || *end != '\0' || factor < 1 || factor > largestWindowScale)
            parsed.notice = "LONGDIV_SCALE=" + shownStart(scale) +
                            " is not a whole number from 1 to " +
                            std::to_string(largestWindowScale) +
                            ": the window takes the largest scale that fits the screen";
        else
            settings.windowScale = static_cast<int>(factor);
    }
    // For the tests and benchmarks that compare the digits made with and without the cycle,
    // and the lines written with and without the writer thread.
    if (const char* cycle = environmentValue(environment, "LONGDIV_DIGIT_CYCLE"); !isEmpty(cycle)) {
        if (std::strcmp(cycle, "off") != 0 && std::strcmp(cycle, "on") != 0)
            refuse("LONGDIV_DIGIT_CYCLE=" + shownStart(cycle) +
                   " is not known (on or off, or leave it unset)");
        settings.digitCycleAllowed = std::strcmp(cycle, "off") != 0;
    }
    if (const char* chunks = environmentValue(environment, "LONGDIV_CHUNKS"); !isEmpty(chunks)) {
        if (std::strcmp(chunks, "off") != 0 && std::strcmp(chunks, "on") != 0)
            refuse("LONGDIV_CHUNKS=" + shownStart(chunks) +
                   " is not known (on or off, or leave it unset)");
        settings.digitChunksAllowed = std::strcmp(chunks, "off") != 0;
    }
    if (const char* writer = environmentValue(environment, "LONGDIV_WRITER"); !isEmpty(writer)) {
        if (std::strcmp(writer, "inline") != 0 && std::strcmp(writer, "thread") != 0)
            refuse("LONGDIV_WRITER=" + shownStart(writer) +
                   " is not known (thread or inline, or leave it unset)");
        if (std::strcmp(writer, "inline") == 0) settings.overlappedWrites = false;
    }
    settings.terminalType = environmentValue(environment, "TERM");
    settings.colourTerminal = environmentValue(environment, "COLORTERM");
    settings.x11Display = environmentValue(environment, "DISPLAY");
    settings.waylandDisplay = environmentValue(environment, "WAYLAND_DISPLAY");
    settings.cgaSnowCheck = environmentValue(environment, "CGASNOWCHK");
    settings.herculesSwitch = environmentValue(environment, "HERC");
    settings.vgaSwitch = environmentValue(environment, "VGA");
}

// A slip in the form of the command: its line, and the pointer to --help.
void refuseForm(ParsedCommandLine& parsed, const std::string& why) {
    refuseValue(parsed, why);
    parsed.pointToHelp = true;
}

// The option as the user wrote it, for a message: "--output" of "--output=x", or "-o".
std::string optionAsWritten(const char* argument, int shortName) {
    if (std::strncmp(argument, "--", 2) == 0)
        return shown(std::string_view(argument).substr(0, std::string_view(argument).find('=')));
    return shown(std::string("-") + static_cast<char>(shortName));
}

// The end of --help and --version: a text that cannot be written is a failure.
[[noreturn]] void exitAfterStandardOutput() {
    std::exit(std::fflush(stdout) != 0 || std::ferror(stdout) ? 1 : 0);
}

}  // namespace

ParsedCommandLine parseCommandLine(int argc, char* const* argv, char* const* environment) {
    ParsedCommandLine parsed;
    readEnvironment(parsed, environment);
    RunSettings& settings = parsed.settings;
    const char* output = nullptr;
    bool optionsEnded = false;
    bool digits = false, cycle = false;

    restartGetopt();
    for (int index = 1; parsed.action == CommandLineAction::run && index < argc;) {
        // The arguments that are not options are taken here, before getopt sees them; getopt
        // only ever starts on an option, and index follows it through clusters and values.
        const char* argument = argv[index];
        if (!optionsEnded && std::strcmp(argument, "--") == 0) {
            optionsEnded = true;
            ++index;
            continue;
        }
        if (optionsEnded || argument[0] != '-' || argument[1] == '\0' || looksNegative(argument)) {
            if (parsed.answerCount == 3) {
                refuseForm(parsed, "one argument too many: " + shownStart(argument));
                break;
            }
            if (std::string why = answerRefusal(argument); !why.empty()) {
                refuseValue(parsed, why);
                break;
            }
            parsed.answers[parsed.answerCount++] = argument;
            ++index;
            continue;
        }
        if (std::strncmp(argument, "--", 2) == 0) {
            if (std::string names = ambiguousNames(argument); !names.empty()) {
                refuseForm(parsed, "option " + optionAsWritten(argument, 0) + " is ambiguous (" +
                                       names + ")");
                break;
            }
        }
        // One option, or the next letter of a cluster such as -qV (optind stays on it then).
        optind = index;
        optopt = 0;
        const int found = getopt_long(argc, argv, shortOptions, longOptions, nullptr);
        index = optind;
        if (found == -1) break;  // not reached: getopt is only shown options
        switch (found) {
            case 'h':
                parsed.action = CommandLineAction::help;
                break;
            case 'V':
                parsed.action = CommandLineAction::version;
                break;
            case 'q':
                settings.closingLineWanted = false;
                break;
            case 'o':
                output = optarg;
                break;
            case digitsOption:
                digits = true;
                break;
            case noWaitOption:
                settings.keyWaitsSkipped = true;
                break;
            case cycleOption:
                cycle = true;
                break;
            case displayOption:
                if (!knownDisplay(optarg))
                    refuseValue(parsed, "there is no display called " + shownStart(optarg) +
                                            " (window, terminal or none)");
                settings.displayName = optarg;
                break;
            case picturesOption:
                if (*optarg == '\0')
                    refuseValue(parsed, "the pictures directory needs a name (--pictures DIR)");
                settings.picturesDirectory = optarg;
                break;
            case ':':
                refuseForm(parsed,
                           "option " + optionAsWritten(argument, optopt) + " needs a value");
                break;
            default:  // '?': an unknown option, or a value given to one that takes none
                if (optopt != 0 && std::strncmp(argument, "--", 2) == 0)
                    refuseForm(parsed,
                               "option " + optionAsWritten(argument, optopt) + " takes no value");
                else
                    refuseForm(parsed, "unknown option " + optionAsWritten(argument, optopt));
                break;
        }
    }
    if (parsed.action != CommandLineAction::run) return parsed;
    if (cycle) {
        if (parsed.answerCount < 2)
            refuseForm(parsed, "--cycle needs TOP and BOTTOM");
        else
            parsed.action = CommandLineAction::cycle;
        return parsed;
    }

    if (output != nullptr) {
        // The file layer keeps a path of 4095 bytes and 255 of each name in it: a longer one
        // would open another file.
        if (*output == '\0')
            refuseValue(parsed, "the results file needs a name (-o FILE)");
        else if (std::strlen(output) > maxHostFileName)
            refuseValue(parsed, "the results file's name " + shownStart(output) +
                                    " is longer than 4095 bytes");
        else if (longestNamePart(output) > maxHostNamePart)
            refuseValue(parsed, "the results file's name " + shownStart(output) +
                                    " has a name in it longer than 255 bytes");
        else if (digits && std::strcmp(output, "-") == 0)
            refuseValue(parsed, "--digits and -o - cannot both write to standard output");
        if (parsed.action == CommandLineAction::refuse) return parsed;
        settings.resultsFileName = output;
    }
    settings.digitsToStandardOutput = digits;
    if (digits) {
        // The digits as bc gives them, and nothing else unless asked for: no results file, and
        // no display or key waits unless a display is named.
        if (output == nullptr) {
            settings.resultsFileName = "/dev/null";
            settings.closingLineWanted = false;
        }
        if (settings.displayName == nullptr) {
            settings.displayName = "none";
            settings.keyWaitsSkipped = true;
            if (parsed.answerCount == 3) settings.dialogueOnTerminal = false;
        }
    }
    return parsed;
}

void readCommandLine(int argc, char** argv, char** environment) {
    ParsedCommandLine parsed = parseCommandLine(argc, argv, environment);
    switch (parsed.action) {
        case CommandLineAction::help:
            std::fputs(usage, stdout);
            exitAfterStandardOutput();
        case CommandLineAction::version:
            std::printf("longdiv %s\n", LONGDIV_VERSION);
            exitAfterStandardOutput();
        case CommandLineAction::refuse:
            if (parsed.pointToHelp)
                sayOnStandardError("longdiv: %s\n%s\n", parsed.refusal.c_str(), tryHelp);
            else
                sayOnStandardError("longdiv: %s\n", parsed.refusal.c_str());
            std::exit(2);
        case CommandLineAction::cycle:
            runCycleCommand(parsed.answers[0], parsed.answers[1],
                            parsed.answerCount > 2 ? parsed.answers[2] : nullptr);
        case CommandLineAction::run:
            break;
    }
    if (!parsed.notice.empty()) sayOnStandardError("longdiv: %s\n", parsed.notice.c_str());
    runSettings = parsed.settings;
    if (runSettings.digitsToStandardOutput || std::strcmp(runSettings.resultsFileName, "-") == 0)
        reserveStandardOutput();

    // Each byte as the key that types it, then Enter.
    for (int index = 0; index < parsed.answerCount; ++index) {
        const char* answer = parsed.answers[index];
        for (size_t at = 0; answer[at] != '\0'; ++at)
            typeKeyAhead(characterKey(static_cast<uint8_t>(answer[at])));
        typeKeyAhead(enterKey);
    }
}
