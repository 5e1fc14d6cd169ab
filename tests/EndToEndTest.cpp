// Whole runs of the built program, as a user makes them: keys on standard input, answer.txt
// compared byte for byte (the two clock lines by their form), the exit status and the report.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/PngRead.h"
#include "tests/RunProgram.h"

namespace {

using testrun::fileExists;
using testrun::fileLines;
using testrun::readFile;
using testrun::runLongdiv;
using testrun::RunOptions;
using testrun::RunResult;
using testrun::TempDirectory;
using testrun::writeFile;

const std::regex startedLine(R"re("Time Started: \d\d-\d\d-\d{4} \d\d:\d\d:\d\d")re");
const std::regex finishedLine(R"re("Time Finished: \d\d-\d\d-\d{4} \d\d:\d\d:\d\d")re");

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

std::string repeated(const std::string& piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// The complete file of a run that ended normally: header, digit lines, finishing line.
void expectCompleteFile(const std::string& bytes, const std::string& placesText,
                        const std::string& divisionText, const std::string& integerPart,
                        const std::vector<std::string>& digitLines) {
    std::vector<std::string> lines = fileLines(bytes);
    ASSERT_EQ(lines.size(), 7 + digitLines.size()) << bytes.substr(0, 400);
    EXPECT_TRUE(std::regex_match(lines[0], startedLine)) << lines[0];
    EXPECT_EQ(lines[1], quoted(placesText + " decimal places."));
    EXPECT_EQ(lines[2], "\"\"");
    EXPECT_EQ(lines[3], quoted(divisionText));
    EXPECT_EQ(lines[4], "\"\"");
    EXPECT_EQ(lines[5], integerPart);
    for (size_t i = 0; i < digitLines.size(); ++i)
        EXPECT_EQ(lines[6 + i], quoted(digitLines[i]));
    EXPECT_TRUE(std::regex_match(lines.back(), finishedLine)) << lines.back();
}

struct RunCase {
    const char* name;
    std::string keys;
    std::string placesText, divisionText, integerPart;
    std::vector<std::string> digitLines;
    std::string messages = "";  // the screen's messages, also on standard error
};

// Runs that end normally, each checked line by line.
TEST(EndToEndTest, CompleteRuns) {
    const RunCase cases[] = {
        {"22 / 7, 5 places", "22\n7\n5\n", " 5", " 22 / 7 =", "3", {" 1 4 2 8 5"}},
        {"no places: two digits all the same", "22\n7\n0\n", " 0", " 22 / 7 =", "3", {" 1 4"}},
        {"2.5 places: three passes", "22\n7\n2.5\n", " 2.5", " 22 / 7 =", "3", {" 1 4 2"}},
        {"251 places: one full line",
         "1\n3\n251\n",
         " 251",
         " 1 / 3 =",
         "0",
         {repeated(" 3", 251)}},
        {"252 places: and a line of one",
         "1\n3\n252\n",
         " 252",
         " 1 / 3 =",
         "0",
         {repeated(" 3", 251), " 3"}},
        {"negative dividend: absolute values",
         "-22\n7\n5\n",
         " 5",
         " 22 / 7 =",
         "3",
         {" 1 4 2 8 5"},
         "Absolute value will be shown.\n"},
        {"negative divisor",
         "22\n-7\n3\n",
         " 3",
         " 22 / 7 =",
         "3",
         {" 1 4 2"},
         "Absolute value will be shown.\n"},
        {"negative zero is not negative", "-0\n7\n3\n", " 3", " 0 / 7 =", "0", {" 0 0 0"}},
        {"integer part beyond 16 bits goes on",
         "40000\n1\n3\n",
         " 3",
         " 40000 / 1 =",
         "40000",
         {" 0 0 0"}},
        {"CR and CR LF line ends", "22\r7\r\n5\r\n", " 5", " 22 / 7 =", "3", {" 1 4 2 8 5"}},
        {"fractions",
         ".1\n.3\n30\n",
         " 30",
         " .1 / .3 =",
         "0",
         {" 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 4 9 7 8 1 0 8 1 8 4 6 2 9 8"}},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDirectory directory;
        RunResult result = runLongdiv(directory.path, c.keys);
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
        EXPECT_EQ(result.standardError, c.messages);
        expectCompleteFile(readFile(directory.file("answer.txt")), c.placesText, c.divisionText,
                           c.integerPart, c.digitLines);
    }
}

// The 22 / 7 run of the documentation, byte for byte apart from the clock.
TEST(EndToEndTest, TwentyTwoSeventhsBytes) {
    TempDirectory directory;
    writeFile(directory.file("answer.txt"), std::string(5000, 'x'));  // old contents go
    RunResult result = runLongdiv(directory.path, "22\n7\n5\n");
    ASSERT_EQ(result.exitStatus, 0);
    std::string bytes = readFile(directory.file("answer.txt"));
    std::regex whole(
        "\"Time Started: \\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d\"\r\n"
        "\" 5 decimal places.\"\r\n\"\"\r\n\" 22 / 7 =\"\r\n\"\"\r\n3\r\n\" 1 4 2 8 5\"\r\n"
        "\"Time Finished: \\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d\"\r\n");
    EXPECT_TRUE(std::regex_match(bytes, whole)) << bytes;
}

// The line editor: Esc, Backspace, the Left arrow, F1 inside a number, the 256th character.
TEST(EndToEndTest, LineEditorKeys) {
    TempDirectory directory;
    std::string keys =
        "99\x1b"
        "13\x08"
        "2\n"  // Esc erases 99; Backspace erases 3: 12
        "78\x1b[D"
        "7\n"  // the Left arrow erases 8: 77
        "5\x1bOP"
        "9\n";  // F1 stores byte 0 and ends the number: 5
    RunResult result = runLongdiv(directory.path, keys);
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    std::vector<std::string> lines = fileLines(readFile(directory.file("answer.txt")));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[1], "\" 5 decimal places.\"");
    EXPECT_EQ(lines[3], "\" 12 / 77 =\"");

    // 255 characters are taken, the 256th is dropped: 1 and 254 zeros, not 255.
    TempDirectory second;
    result = runLongdiv(second.path, "1" + std::string(255, '0') + "\n3\n1\n");
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    lines = fileLines(readFile(second.file("answer.txt")));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[3], "\" 1E+254 / 3 =\"");
}

// A zero divisor is refused: no file is created or touched, and the status and the message on
// standard error say so (a refusal in a pipe is not silent).
TEST(EndToEndTest, ZeroDivisorTouchesNoFile) {
    for (const char* divisor : {"0", "-0", "1E-400", ""}) {
        SCOPED_TRACE(divisor);
        TempDirectory directory;
        RunResult result = runLongdiv(directory.path, std::string("22\n") + divisor + "\n5\n");
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.standardError, "Error! Can't Divide by 0\n");
        EXPECT_FALSE(fileExists(directory.file("answer.txt")));
    }
    TempDirectory directory;
    writeFile(directory.file("answer.txt"), "keep me\r\n");
    EXPECT_EQ(runLongdiv(directory.path, "22\n0\n5\n").exitStatus, 1);
    EXPECT_EQ(readFile(directory.file("answer.txt")), "keep me\r\n");
}

// The report and the line in words after it.
const std::regex reportLine(R"(Error (\d+) at pgm-ctr: (\d+)\nlongdiv: [^\n]+\n)");

// The words after the report of a run that failed with the code.
std::string errorWords(const RunResult& result) {
    size_t reportEnd = result.standardError.find('\n');
    if (reportEnd == std::string::npos) return "";
    return result.standardError.substr(reportEnd + 1);
}

// Run-time errors: the report on standard error, the code as the status, the file as far as
// it got.
TEST(EndToEndTest, RunTimeErrors) {
    std::smatch match;
    {
        SCOPED_TRACE("a typed number beyond the double range");
        TempDirectory directory;
        RunResult result = runLongdiv(directory.path, "1E400\n7\n5\n");
        EXPECT_EQ(result.exitStatus, 6);
        EXPECT_TRUE(std::regex_match(result.standardError, match, reportLine))
            << result.standardError;
        EXPECT_EQ(errorWords(result).rfind("longdiv: overflow", 0), 0u) << result.standardError;
        EXPECT_FALSE(fileExists(directory.file("answer.txt")));
    }
    {
        SCOPED_TRACE("CGASNOWCHK makes the adapter a CGA: no picture, and the words say why");
        TempDirectory directory;
        RunOptions options;
        options.environment = {"CGASNOWCHK=yes"};
        RunResult result = runLongdiv(directory.path, "22\n7\n5\n", options);
        EXPECT_EQ(result.exitStatus, 5);
        EXPECT_EQ(result.standardError,
                  "Error 5 at pgm-ctr: 1\nlongdiv: the display adapter counts as a CGA "
                  "(CGASNOWCHK is set), which cannot show the 640 x 480, 16-colour picture\n");
    }
    {
        SCOPED_TRACE("an exponent beyond the extended range overflows too");
        TempDirectory directory;
        RunResult result = runLongdiv(directory.path, "22\n1E5000\n5\n");
        EXPECT_EQ(result.exitStatus, 6);
        EXPECT_TRUE(std::regex_match(result.standardError, reportLine)) << result.standardError;
    }
    {
        SCOPED_TRACE("a tenfold remainder beyond the double range: header only");
        TempDirectory directory;
        RunResult result = runLongdiv(directory.path, "5E307\n1E308\n5\n");
        EXPECT_EQ(result.exitStatus, 6);
        EXPECT_TRUE(std::regex_match(result.standardError, match, reportLine))
            << result.standardError;
        std::vector<std::string> lines = fileLines(readFile(directory.file("answer.txt")));
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(lines[3], "\" 5E+307 / 1E+308 =\"");
        EXPECT_EQ(lines[5], "0");

        // The same overflow a pass later, inside the loop's rows: the same place is reported.
        TempDirectory later;
        RunResult second = runLongdiv(later.path, "1E307\n1.7E308\n5\n");
        EXPECT_EQ(second.exitStatus, 6);
        EXPECT_EQ(second.standardError, result.standardError);
        EXPECT_EQ(fileLines(readFile(later.file("answer.txt"))).size(), 6u);
    }
}

// Host failures of the results file, in a real file system. Permissions stop nothing for
// root, so those cases run as the unprivileged user nobody when the tests run as root, on a
// copy of the program in a folder that user may enter: the build may sit where it may not
// (under /root), and in a cross build the emulator opens the program as that user.
TEST(EndToEndTest, FileFailures) {
    RunOptions unprivileged;
    bool root = geteuid() == 0;
    TempDirectory programDirectory;
    if (root) {
        if (!fileExists("/usr/bin/setpriv")) GTEST_SKIP() << "needs setpriv to drop root";
        unprivileged.prefix = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                               "--clear-groups"};
        unprivileged.program = programDirectory.file("longdiv");
        std::filesystem::copy_file(LONGDIV_BINARY, unprivileged.program);
        chmod(programDirectory.path.c_str(), 0755);
    }
    auto handOver = [&](const TempDirectory& directory) {
        if (root) {
            EXPECT_EQ(chown(directory.path.c_str(), 65534, 65534), 0);
        }
        chmod(directory.path.c_str(), 0755);
    };
    {
        SCOPED_TRACE("a read-only answer.txt: 75, unchanged");
        TempDirectory directory;
        handOver(directory);
        std::string path = directory.file("answer.txt");
        writeFile(path, "old\r\n");
        if (root) {
            EXPECT_EQ(chown(path.c_str(), 65534, 65534), 0);
        }
        chmod(path.c_str(), 0444);
        RunResult result = runLongdiv(directory.path, "22\n7\n5\n", unprivileged);
        EXPECT_EQ(result.exitStatus, 75) << result.standardError;
        EXPECT_TRUE(std::regex_match(result.standardError, reportLine)) << result.standardError;
        EXPECT_EQ(errorWords(result), "longdiv: cannot open answer.txt: Permission denied\n");
        EXPECT_EQ(readFile(path), "old\r\n");
    }
    {
        SCOPED_TRACE("a directory that cannot be written: 75");
        TempDirectory directory;
        handOver(directory);
        chmod(directory.path.c_str(), 0555);
        RunResult result = runLongdiv(directory.path, "22\n7\n5\n", unprivileged);
        EXPECT_EQ(result.exitStatus, 75) << result.standardError;
        EXPECT_EQ(errorWords(result), "longdiv: cannot create answer.txt: Permission denied\n");
        RunOptions elsewhere = unprivileged;
        elsewhere.arguments = {"-o", "dir/x.txt"};
        chmod(directory.path.c_str(), 0755);
        mkdir(directory.file("dir").c_str(), 0555);
        result = runLongdiv(directory.path, "22\n7\n5\n", elsewhere);
        EXPECT_EQ(result.exitStatus, 75) << result.standardError;
        EXPECT_EQ(errorWords(result), "longdiv: cannot create dir/x.txt: Permission denied\n");
    }
    {
        SCOPED_TRACE("the current directory removed: path not found, 76");
        TempDirectory directory;
        std::string gone = directory.file("gone");
        mkdir(gone.c_str(), 0755);
        RunOptions removing;
        removing.prefix = {"/bin/sh", "-c", "rmdir \"$PWD\" && exec \"$0\" \"$@\""};
        RunResult result = runLongdiv(gone, "22\n7\n5\n", removing);
        EXPECT_EQ(result.exitStatus, 76) << result.standardError;
        EXPECT_EQ(errorWords(result),
                  "longdiv: cannot create answer.txt: No such file or directory\n");
    }
}

// Ctrl-C, SIGTERM, SIGHUP and every other signal that ends a process end a long run cleanly:
// 128 + the signal, and answer.txt holds whole lines only, every one written before the signal.
TEST(EndToEndTest, InterruptedRunKeepsWholeLines) {
    for (int signalNumber :
         {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGRTMIN + 3})
        for (const char* writer : {"LONGDIV_WRITER=thread", "LONGDIV_WRITER=inline"}) {
            SCOPED_TRACE(std::to_string(signalNumber) + " " + writer);
            TempDirectory directory;
            RunOptions options;
            options.environment = {writer};
            options.signalNumber = signalNumber;
            options.signalAfterFileBytes = 20000;  // some forty digit lines in
            RunResult result = runLongdiv(directory.path, "1\n7\n1E12\n", options);
            EXPECT_EQ(result.exitStatus, 128 + signalNumber);
            EXPECT_EQ(result.standardError, "");
            std::string bytes = readFile(directory.file("answer.txt"));
            std::vector<std::string> lines = fileLines(bytes);
            ASSERT_GT(lines.size(), 7u);
            EXPECT_EQ(lines[6].size(), 504u);
            for (size_t i = 7; i < lines.size(); ++i)
                ASSERT_EQ(lines[i].size(), 502u) << i;
        }
}

// A signal that was ignored when the program started stays ignored (nohup ignores SIGHUP; a
// shell without job control starts a background job with SIGINT and SIGQUIT ignored): sent in
// the middle of a long run they change nothing, and a later SIGTERM ends it with 143.
TEST(EndToEndTest, SignalsIgnoredAtStartStayIgnored) {
    TempDirectory directory;
    ASSERT_EQ(symlink("/dev/null", directory.file("answer.txt").c_str()), 0);
    writeFile(directory.file("keys"), "1\n7\n1E12\n");
    testrun::Spawn spawn;
    spawn.command = {"/bin/sh", "-c", "trap '' HUP INT QUIT; exec \"$@\"", "sh", LONGDIV_BINARY};
    spawn.environment = {"PATH=/usr/bin:/bin", "LONGDIV_DISPLAY=none", "TZ=UTC"};
    spawn.directory = directory.path;
    spawn.input = directory.file("keys");
    pid_t child = testrun::spawnProcess(spawn);
    ASSERT_GT(child, 0);
    // The handlers are in place once SIGTERM is caught; a moment more, and the run is in its
    // digit loop.
    const std::string status = "/proc/" + std::to_string(child) + "/status";
    auto termCaught = [&] {
        std::string text = readFile(status);
        size_t at = text.find("SigCgt:");
        return at != std::string::npos &&
               (std::stoull(text.substr(at + 7, 20), nullptr, 16) >> (SIGTERM - 1) & 1) != 0;
    };
    for (int tries = 0; tries < 2000 && !termCaught(); ++tries)
        usleep(10000);
    usleep(200000);
    for (int signalNumber : {SIGHUP, SIGINT, SIGQUIT})
        kill(child, signalNumber);
    usleep(300000);
    kill(child, SIGTERM);
    EXPECT_EQ(testrun::waitForChild(child, 20), 128 + SIGTERM);
}

// Standard input that ends anywhere: every later wait is answered, the run finishes.
TEST(EndToEndTest, EndOfInputNeverHangs) {
    for (const char* keys : {"", "22", "22\n7", "22\n7\n", "22\n7\n5", "\x1b", "22\n7\n5\n\x1b["}) {
        SCOPED_TRACE(testing::PrintToString(std::string(keys)));
        TempDirectory directory;
        RunOptions options;
        options.timeoutSeconds = 20;
        RunResult result = runLongdiv(directory.path, keys, options);
        EXPECT_FALSE(result.timedOut);
        EXPECT_TRUE(result.exitStatus == 0 || result.exitStatus == 1) << result.exitStatus;
    }
}

// The command line: the usage and the version, the three answers given as arguments (typed
// before standard input's keys), and the refusals.
TEST(EndToEndTest, CommandLine) {
    const std::string divisionOf22By7 = "\" 22 / 7 =\"";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string keys;
        int exitStatus;
        std::string outputStart;   // what standard output begins with
        std::string errorStart;    // what standard error begins with
        std::string divisionLine;  // line 4 of answer.txt, empty when there is no file
    } cases[] = {
        {"--help",
         {"--help"},
         "",
         0,
         "Usage: longdiv [OPTION]... [TOP [BOTTOM [PLACES]]]\n",
         "",
         ""},
        {"-h", {"-h"}, "", 0, "Usage: longdiv", "", ""},
        {"--version", {"--version"}, "", 0, "longdiv 0.1.0\n", "", ""},
        {"-V", {"-V"}, "", 0, "longdiv 0.1.0\n", "", ""},
        {"-q in a pipe", {"-q", "22", "7", "5"}, "", 0, "", "", divisionOf22By7},
        {"--no-wait", {"--no-wait", "22", "7", "5"}, "", 0, "", "", divisionOf22By7},
        {"-o without a name",
         {"22", "7", "5", "-o"},
         "",
         2,
         "",
         "longdiv: option '-o' needs a value\nTry 'longdiv --help' for more information.\n",
         ""},
        {"combined short options", {"-qV"}, "", 0, "longdiv 0.1.0\n", "", ""},
        {"--output=FILE", {"--output=answer.txt", "22", "7", "5"}, "", 0, "", "", divisionOf22By7},
        {"--digits with -o -",
         {"--digits", "-o", "-", "22", "7", "5"},
         "",
         2,
         "",
         "longdiv: --digits and -o - cannot both write to standard output\n",
         ""},
        {"all three answers", {"22", "7", "5"}, "", 0, "", "", divisionOf22By7},
        {"one answer, then standard input", {"22"}, "7\n5\n", 0, "", "", divisionOf22By7},
        {"a negative answer is no option",
         {"-22", "7", "5"},
         "",
         0,
         "",
         "Absolute value will be shown.\n",
         divisionOf22By7},
        {"-- ends the options", {"--", "-.5", "-2", "1"}, "", 0, "", "Absolute", "\" .5 / 2 =\""},
        {"a negative fraction is no option",
         {"-.5", "2", "1"},
         "",
         0,
         "",
         "Absolute",
         "\" .5 / 2 =\""},
        {"an unknown option",
         {"--frobnicate"},
         "22\n7\n5\n",
         2,
         "",
         "longdiv: unknown option '--frobnicate'\nTry 'longdiv --help' for more information.\n",
         ""},
        {"a fourth answer", {"1", "2", "3", "4"}, "", 2, "", "longdiv: one argument too many", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDirectory directory;
        RunOptions options;
        options.arguments = c.arguments;
        RunResult result = runLongdiv(directory.path, c.keys, options);
        EXPECT_EQ(result.exitStatus, c.exitStatus) << result.standardError;
        EXPECT_EQ(result.standardOutput.rfind(c.outputStart, 0), 0u) << result.standardOutput;
        if (c.outputStart.empty()) {
            EXPECT_EQ(result.standardOutput, "");
        }
        EXPECT_EQ(result.standardError.rfind(c.errorStart, 0), 0u) << result.standardError;
        if (c.errorStart.empty()) {
            EXPECT_EQ(result.standardError, "");
        }
        if (c.divisionLine.empty()) {
            EXPECT_FALSE(fileExists(directory.file("answer.txt")));
            continue;
        }
        std::vector<std::string> lines = fileLines(readFile(directory.file("answer.txt")));
        ASSERT_EQ(lines.size(), 8u);
        EXPECT_EQ(lines[3], c.divisionLine);
    }
}

// A refused setting, from the environment or the command line, ends the run with status 2 and
// one line saying why, before anything is opened or shown.
TEST(EndToEndTest, RefusedSettingsEndWithTwoAndOneLine) {
    struct Case {
        std::vector<std::string> environment;
        std::vector<std::string> arguments;
        std::string line;
    } cases[] = {
        {{"LONGDIV_DISPLAY=bogus"}, {}, "LONGDIV_DISPLAY='bogus' is not a display"},
        {{"LONGDIV_WAIT=yes"}, {}, "LONGDIV_WAIT='yes' is not known"},
        {{"LONGDIV_DIGIT_CYCLE=maybe"}, {}, "LONGDIV_DIGIT_CYCLE='maybe' is not known"},
        {{"LONGDIV_WRITER=fast"}, {}, "LONGDIV_WRITER='fast' is not known"},
        {{}, {"--display=bogus"}, "there is no display called 'bogus'"},
        {{}, {"--pictures="}, "the pictures directory needs a name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TempDirectory directory;
        RunOptions options;
        options.environment = c.environment;
        options.arguments = c.arguments;
        options.arguments.insert(options.arguments.end(), {"22", "7", "5"});
        RunResult result = runLongdiv(directory.path, "", options);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.standardError.rfind("longdiv: " + c.line, 0), 0u) << result.standardError;
        EXPECT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'), 1)
            << result.standardError;
        EXPECT_FALSE(fileExists(directory.file("answer.txt")));
    }
}

// A value from outside shown back in a message (a file name, a directory, a setting) never
// writes its control bytes to the terminal: they are shown as octal escapes.
TEST(EndToEndTest, ControlBytesInValuesShownQuoted) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        std::string shown;  // what standard error holds, the value quoted
    } cases[] = {
        {"a results file in a missing directory",
         {"-o", "no\x1b]0;x\a/answer.txt", "22", "7", "5"},
         {},
         "cannot create no\\033]0;x\\007/answer.txt"},
        {"a pictures directory under a file",
         {"--pictures", "answer.txt/\x1b[2J", "22", "7", "5"},
         {},
         "answer.txt/\\033[2J"},
        {"an adapter switch", {"22", "7", "5"}, {"CGASNOWCHK=\x1b[2J"}, "CGASNOWCHK=\\033[2J is"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDirectory directory;
        RunOptions options;
        options.arguments = c.arguments;
        options.environment = c.environment;
        RunResult result = runLongdiv(directory.path, "", options);
        EXPECT_NE(result.standardError.find(c.shown), std::string::npos) << result.standardError;
        EXPECT_EQ(result.standardError.find_first_of("\x1b\a"), std::string::npos);
    }
}

// An answer given as an argument is typed as it stands, so it must be a number the line editor
// reads whole: one it would read only in part is refused before anything is opened. Typed on
// the keyboard, the same text keeps the editor's reading.
TEST(EndToEndTest, ArgumentsReadWholeOrRefused) {
    for (const char* refused :
         {"1,000", "22abc", "0x10", "1_000", "Infinity", "", "-", "1 000", "&H"}) {
        SCOPED_TRACE(refused);
        TempDirectory directory;
        RunOptions options;
        options.arguments = {refused, "7", "5"};
        RunResult result = runLongdiv(directory.path, "", options);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.standardError,
                  "longdiv: '" + std::string(refused) + "' is not a number\n");
        EXPECT_FALSE(fileExists(directory.file("answer.txt")));
    }
    struct Accepted {
        const char* top;
        int exitStatus;
        std::string divisionLine;
    } accepted[] = {
        {"&H10", 0, "\" 16 / 7 =\""},
        {"&O17", 0, "\" 15 / 7 =\""},
        {"&B101", 0, "\" 5 / 7 =\""},
        {"1D3", 0, "\" 1000 / 7 =\""},
        {"-7", 0, "\" 7 / 7 =\""},
        {".5", 0, "\" .5 / 7 =\""},
        {"+2e1", 0, "\" 20 / 7 =\""},
        {" 22", 0, "\" 22 / 7 =\""},
        {"1E400", 6, ""},  // the overflow of its store, as when it is typed
    };
    for (const Accepted& c : accepted) {
        SCOPED_TRACE(c.top);
        TempDirectory directory;
        RunOptions options;
        options.arguments = {c.top, "7", "5"};
        RunResult result = runLongdiv(directory.path, "", options);
        EXPECT_EQ(result.exitStatus, c.exitStatus) << result.standardError;
        if (c.divisionLine.empty()) continue;
        std::vector<std::string> lines = fileLines(readFile(directory.file("answer.txt")));
        ASSERT_EQ(lines.size(), 8u);
        EXPECT_EQ(lines[3], c.divisionLine);
    }
    {
        SCOPED_TRACE("typed, 1,000 is still 1");
        TempDirectory directory;
        RunResult result = runLongdiv(directory.path, "1,000\n7\n5\n");
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(fileLines(readFile(directory.file("answer.txt"))).at(3), "\" 1 / 7 =\"");
    }
    {
        SCOPED_TRACE("an answer longer than the editor's line");
        TempDirectory directory;
        RunOptions options;
        options.arguments = {std::string(256, '1'), "7", "5"};
        RunResult result = runLongdiv(directory.path, "", options);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_NE(result.standardError.find("longer than the 255 characters"), std::string::npos);
    }
    {
        SCOPED_TRACE("an answer as long as the editor's line is typed whole");
        TempDirectory directory;
        RunOptions options;
        options.arguments = {std::string(255, '1'), "7", "5"};
        RunResult result = runLongdiv(directory.path, "", options);
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
        EXPECT_EQ(fileLines(readFile(directory.file("answer.txt"))).at(3),
                  "\" 1.11111111111111E+254 / 7 =\"");
    }
}

// -o puts the results file where it says, under the same rules; -o - is standard output;
// --digits streams the quotient there as one plain number, the integer part in full.
TEST(EndToEndTest, ResultsWhereAskedAndDigitsOnStandardOutput) {
    {
        SCOPED_TRACE("--digits");
        TempDirectory directory;
        RunOptions options;
        options.arguments = {"--digits", "-o", "answer.txt", "22", "7", "30"};
        RunResult result = runLongdiv(directory.path, "", options);
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
        EXPECT_EQ(result.standardOutput, "3.142857142857142857142857142857\n");
        expectCompleteFile(readFile(directory.file("answer.txt")), " 30", " 22 / 7 =", "3",
                           {repeated(" 1 4 2 8 5 7", 5)});
    }
    struct DigitsCase {
        std::vector<std::string> arguments;
        std::string output;
    } digitsCases[] = {
        // The integer part the first step gives, where the file has 1.42857142857143E+16.
        {{"1E17", "7", "5"}, "14285714285714285.71428\n"},
        // Places of 2 or fewer still give the file's two digits.
        {{"1", "8", "-3"}, "0.12\n"},
        // The 80-bit digits of the inexact division, as in the file.
        {{"0.1", "0.3", "30"}, "0.333333333333333349781081846298\n"},
        // 600 places: the first digit line of 251 and more lines after it, run together.
        {{"1", "3", "600"}, "0." + std::string(600, '3') + "\n"},
    };
    for (const DigitsCase& c : digitsCases) {
        SCOPED_TRACE(c.arguments[0] + " / " + c.arguments[1]);
        TempDirectory directory;
        RunOptions options;
        options.arguments = c.arguments;
        options.arguments.insert(options.arguments.begin(), "--digits");
        RunResult result = runLongdiv(directory.path, "", options);
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
        EXPECT_EQ(result.standardOutput, c.output);
        EXPECT_EQ(result.standardError, "");
        // As bc: the number and nothing else, no results file unless -o names one.
        EXPECT_FALSE(fileExists(directory.file("answer.txt")));
    }
    {
        SCOPED_TRACE("--digits under a file-size limit keeps every digit it wrote");
        TempDirectory directory;
        RunOptions options;
        options.arguments = {"--digits", "1", "7", "1000000"};
        options.fileSizeLimit = 100000;
        RunResult result = runLongdiv(directory.path, "", options);
        EXPECT_EQ(result.exitStatus, 61) << result.standardError;
        std::string digits = "0.";
        while (digits.size() < 100000)
            digits += "142857";
        EXPECT_EQ(result.standardOutput, digits.substr(0, 100000));
        EXPECT_NE(result.standardError.find("cannot write standard output"), std::string::npos)
            << result.standardError;
    }
    {
        SCOPED_TRACE("-o FILE, and --output=FILE in a directory");
        TempDirectory directory;
        mkdir(directory.file("out").c_str(), 0755);
        RunOptions options;
        options.arguments = {"-o", "result.txt", "22", "7", "5"};
        RunResult result = runLongdiv(directory.path, "", options);
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
        EXPECT_FALSE(fileExists(directory.file("answer.txt")));
        expectCompleteFile(readFile(directory.file("result.txt")), " 5", " 22 / 7 =", "3",
                           {" 1 4 2 8 5"});
        writeFile(directory.file("out/x.txt"), std::string(5000, 'x'));  // emptied first
        options.arguments = {"--output=out/x.txt", "22", "7", "5"};
        result = runLongdiv(directory.path, "", options);
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
        expectCompleteFile(readFile(directory.file("out/x.txt")), " 5", " 22 / 7 =", "3",
                           {" 1 4 2 8 5"});
        options.arguments = {"-o", "missing/x.txt", "22", "7", "5"};
        result = runLongdiv(directory.path, "", options);
        EXPECT_EQ(result.exitStatus, 76);
        EXPECT_EQ(errorWords(result),
                  "longdiv: cannot create missing/x.txt: No such file or directory\n");
    }
    {
        SCOPED_TRACE("-o -: the file's bytes on standard output");
        TempDirectory directory;
        RunOptions options;
        options.arguments = {"-o", "-", "22", "7", "5"};
        RunResult result = runLongdiv(directory.path, "", options);
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
        EXPECT_FALSE(fileExists(directory.file("answer.txt")));
        expectCompleteFile(result.standardOutput, " 5", " 22 / 7 =", "3", {" 1 4 2 8 5"});
    }
}

// When the reader of standard output goes away, the run ends quietly with 141, as a pipeline
// expects: for the plain digits, for -o -, and for an answer.txt that leads there.
TEST(EndToEndTest, ReaderGoneEndsQuietlyWith141) {
    struct Case {
        const char* name;
        std::string command;  // after "$0", the program
        std::string output;   // what head passes on
    } cases[] = {
        {"--digits", "--digits -o /dev/null 1 7 1000000 </dev/null | head -c 10", "0.14285714"},
        {"-o -", "-o - 1 7 1000000 </dev/null | head -c 14", "\"Time Started:"},
        {"answer.txt to /dev/stdout", "1 7 1000000 </dev/null | head -c 14", "\"Time Started:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDirectory directory;
        symlink("/dev/stdout", directory.file("answer.txt").c_str());
        testrun::Spawn spawn;
        spawn.command = {"/bin/bash", "-c",
                         "cd \"$0\" && \"$@\" " + c.command +
                             " 2>errors; echo \" ${PIPESTATUS[0]}\"; cat errors",
                         directory.path,
                         LONGDIV_BINARY};  // the program last: its emulator goes before it
        spawn.environment = {"PATH=/usr/bin:/bin", "LONGDIV_DISPLAY=none"};
        std::string output;
        EXPECT_EQ(testrun::runCommand(spawn, 60, &output), 0);
        EXPECT_EQ(output, c.output + " 141\n");
    }
}

// The usage names every setting the program reads, and the exit statuses.
TEST(EndToEndTest, HelpNamesEverySetting) {
    TempDirectory directory;
    RunOptions options;
    options.arguments = {"--help"};
    RunResult result = runLongdiv(directory.path, "", options);
    ASSERT_EQ(result.exitStatus, 0);
    for (const char* name : {"LONGDIV_DISPLAY",
                             "window",
                             "terminal",
                             "none",
                             "LONGDIV_PICTURES",
                             "LONGDIV_SCALE",
                             "LONGDIV_WAIT",
                             "--output",
                             "--digits",
                             "--no-wait",
                             "--quiet",
                             "&H",
                             "1D5",
                             "2^53",
                             "0.1 / 0.3",
                             "141",
                             "CGASNOWCHK",
                             "HERC",
                             "VGA",
                             "answer.txt",
                             "Top #:",
                             "Bottom #:",
                             "Decimal Places #:",
                             "Exit status",
                             "130"})
        EXPECT_NE(result.standardOutput.find(name), std::string::npos) << name;
}

// LONGDIV_PICTURES: a missing directory is made, parents too; a second run into it keeps the
// first run's pictures and numbers its own after them.
TEST(EndToEndTest, PicturesDirectoryMadeAndNumberingContinued) {
    TempDirectory directory;
    std::string pictures = directory.file("shots/of/today");
    RunOptions options;
    options.environment = {"LONGDIV_PICTURES=" + pictures};
    ASSERT_EQ(runLongdiv(directory.path, "22\n7\n5\n", options).exitStatus, 0);
    std::string first = readFile(pictures + "/screen-0001.png");
    ASSERT_FALSE(first.empty());
    // The notice brings one more wait: pictures 2 (the notice) and 3 (the final wait).
    RunResult second = runLongdiv(directory.path, "-1\n3\n5\n", options);
    ASSERT_EQ(second.exitStatus, 0) << second.standardError;
    EXPECT_EQ(readFile(pictures + "/screen-0001.png"), first);
    EXPECT_TRUE(fileExists(pictures + "/screen-0002.png"));
    EXPECT_TRUE(fileExists(pictures + "/screen-0003.png"));
    EXPECT_FALSE(fileExists(pictures + "/screen-0004.png"));

    // A directory that cannot be made is said once, and the run goes on.
    writeFile(directory.file("plain"), "");
    options.environment = {"LONGDIV_PICTURES=" + directory.file("plain/sub")};
    RunResult blocked = runLongdiv(directory.path, "-1\n3\n5\n", options);
    EXPECT_EQ(blocked.exitStatus, 0);
    EXPECT_EQ(blocked.standardError,
              "Absolute value will be shown.\nlongdiv: cannot make the "
              "pictures directory " +
                  directory.file("plain/sub") + ": Not a directory\n");
}

// cmake --install puts the program, its window module, the manual page, the shell completions
// and the font's licence under the prefix; the installed program runs, and man renders the page.
TEST(EndToEndTest, InstallIntoAPrefix) {
    TempDirectory prefix;
    ASSERT_TRUE(testrun::installBuild(prefix.path));
    for (const char* file :
         {"bin/longdiv", "share/man/man1/longdiv.1.gz", "share/doc/longdiv/OFL-1.1.txt",
          "share/doc/longdiv/README.font", "share/doc/longdiv/copyright",
          "share/applications/longdiv.desktop", "share/icons/hicolor/32x32/apps/longdiv.png",
          "share/icons/hicolor/48x48/apps/longdiv.png",
          "share/icons/hicolor/256x256/apps/longdiv.png",
          "share/bash-completion/completions/longdiv", "share/zsh/vendor-completions/_longdiv"})
        EXPECT_TRUE(fileExists(prefix.file(file))) << file;
#ifdef LONGDIV_HAVE_WINDOW
    EXPECT_TRUE(fileExists(prefix.file("lib/longdiv/window/longdiv-window.so")));
#endif
    TempDirectory directory;
    RunOptions options;
    options.program = prefix.file("bin/longdiv");
    options.arguments = {"22", "7", "5"};
    RunResult result = runLongdiv(directory.path, "", options);
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    std::vector<std::string> lines = fileLines(readFile(directory.file("answer.txt")));
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[6], "\" 1 4 2 8 5\"");

    if (!fileExists("/usr/bin/man")) GTEST_SKIP() << "the page was not rendered: no man (man-db)";
    testrun::Spawn man;
    man.command = {"man", "-l", prefix.file("share/man/man1/longdiv.1.gz")};
    man.environment = {"PATH=/usr/bin:/bin", "MANWIDTH=80"};
    std::string page;
    ASSERT_EQ(testrun::runCommand(man, 30, &page), 0) << page;
    for (const char* part : {"longdiv - long division", "SYNOPSIS", "LONGDIV_DISPLAY",
                             "LONGDIV_PICTURES", "answer.txt", "EXIT STATUS", "EXAMPLES"})
        EXPECT_NE(page.find(part), std::string::npos) << part << "\n" << page;
}

// The picture of the final wait: the integer part at pixel (1, 1), the next digits on row 2.
TEST(EndToEndTest, FinalWaitPicture) {
    TempDirectory directory;
    RunOptions options;
    options.environment = {"LONGDIV_PICTURES=" + directory.path};
    RunResult result = runLongdiv(directory.path, "22\n7\n5\n", options);
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_FALSE(fileExists(directory.file("screen-0002.png")));
    testrun::Picture picture;
    ASSERT_TRUE(testrun::readPicture(directory.file("screen-0001.png"), &picture));
    ASSERT_EQ(picture.width, 640u);
    ASSERT_EQ(picture.height, 480u);
    struct Point {
        unsigned x, y;
        uint32_t rgb;
    } points[] = {
        {1, 1, 0x00AAAA},  // 3, cyan
        {1, 2, 0x0000AA},  // 1, blue
        {4, 2, 0xAA0000},  // 4, red
        {6, 2, 0x00AA00},  // 2, green
        {9, 2, 0x555555},  // 8, dark grey
    };
    for (const Point& p : points)
        EXPECT_EQ(picture.at(p.x, p.y), p.rgb) << p.x << "," << p.y;
    unsigned lit = 0;
    for (unsigned y = 0; y < 480; ++y)
        for (unsigned x = 0; x < 640; ++x)
            lit += picture.at(x, y) != 0;
    EXPECT_EQ(lit, 5u);
}

}  // namespace
