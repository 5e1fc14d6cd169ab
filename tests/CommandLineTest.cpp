// The command line and the environment read into the settings, in the process: what each
// slip and refused value says, and what the accepted forms set.
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <list>
#include <regex>
#include <string>
#include <vector>

#include "tests/RunProgram.h"

using namespace testrun;

namespace {

// Parses the arguments (after the program's name) and the NAME=value entries. The settings
// point into them, as into a process's own: they are kept to the end of the tests.
ParsedCommandLine parse(std::vector<std::string> arguments,
                        std::vector<std::string> environment = {}) {
    // A list, because its strings stay where they are as more are added. In a growing vector the
    // strings would be moved, and the pointers handed out by data() would be left dangling. Being
    // static, it also keeps the strings of earlier calls, so a test can hold several results at
    // once.
    static std::list<std::string> kept;
    std::vector<char*> argv, envp;
    // The program's name takes the first slot, so the arguments proper start at index 1.
    argv.push_back(kept.emplace_back("longdiv").data());
    for (const std::string& argument : arguments)
        argv.push_back(kept.emplace_back(argument).data());
    argv.push_back(nullptr);
    for (const std::string& entry : environment)
        envp.push_back(kept.emplace_back(entry).data());
    // No count goes with the environment, so this null pointer is the only mark of its end.
    envp.push_back(nullptr);
    // The count leaves out the closing null pointer: for {"22", "7"} the vector holds four
    // pointers and the count is 3. data() is taken only now, since a push_back may move the
    // vector's storage.
    return parseCommandLine(static_cast<int>(argv.size() - 1), argv.data(), envp.data());
}

// Each refusal: status 2's one line, and for a slip of form the pointer to --help.
TEST(CommandLineTest, EachSlipAndRefusedValueSaysWhy) {
    // One row per refusal. The text is compared whole, so a change of wording in the parser needs
    // the same change here.
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        std::string refusal;
        bool pointToHelp;
    } cases[] = {
        {{"--bogus"}, {}, "unknown option '--bogus'", true},
        {{"--bogus=1", "22"}, {}, "unknown option '--bogus'", true},
        {{"-qx"}, {}, "unknown option '-x'", true},
        {{"--d"}, {}, "option '--d' is ambiguous (--digits, --display)", true},
        {{"--output"}, {}, "option '--output' needs a value", true},
        {{"-qo"}, {}, "option '-o' needs a value", true},
        {{"--display"}, {}, "option '--display' needs a value", true},
        {{"--digits=yes"}, {}, "option '--digits' takes no value", true},
        {{"1", "2", "3", "4"}, {}, "one argument too many: '4'", true},
        {{"1,000"}, {}, "'1,000' is not a number", false},
        {{"&H10000", "7"},
         {},
         "'&H10000' is beyond the 16 bits of a number written with & (&HFFFF at most): the line "
         "editor reads it as 0",
         false},
        {{"&B11111111111111111"},
         {},
         "'&B11111111111111111' is beyond the 16 bits of a number written with & (&HFFFF at "
         "most): the line editor reads it as 0",
         false},
        // A value shown back never carries its control bytes to the terminal.
        {{"1\x1b]0;pwned\a", "7"}, {}, "'1\\033]0;pwned\\007' is not a number", false},
        {{"--bogus\x1b[2J"}, {}, "unknown option '--bogus\\033[2J'", true},
        {{"--display", "bogus"},
         {},
         "there is no display called 'bogus' (window, terminal or none)",
         false},
        {{"--display=\xc2\x9b"
          "31m"},
         {},
         "there is no display called '\\302\\23331m' (window, terminal or none)",
         false},
        {{"--pictures="}, {}, "the pictures directory needs a name (--pictures DIR)", false},
        {{"-o", ""}, {}, "the results file needs a name (-o FILE)", false},
        {{"--digits", "-o-"}, {}, "--digits and -o - cannot both write to standard output", false},
        {{},
         {"LONGDIV_DISPLAY=bogus"},
         "LONGDIV_DISPLAY='bogus' is not a display (window, "
         "terminal or none)",
         false},
        {{},
         {"LONGDIV_WAIT=yes"},
         "LONGDIV_WAIT='yes' is not known (none, or leave it unset)",
         false},
        {{},
         {"LONGDIV_DIGIT_CYCLE=maybe"},
         "LONGDIV_DIGIT_CYCLE='maybe' is not known (on or off, or leave it unset)",
         false},
        {{},
         {"LONGDIV_CHUNKS=1"},
         "LONGDIV_CHUNKS='1' is not known (on or off, or leave it unset)",
         false},
        {{},
         {"LONGDIV_WRITER=fast"},
         "LONGDIV_WRITER='fast' is not known (thread or inline, or leave it unset)",
         false},
        // An option's value is taken before the environment's, whose refusal still stands.
        {{"--display", "none"},
         {"LONGDIV_DISPLAY=bogus"},
         "LONGDIV_DISPLAY='bogus' is not a display (window, terminal or none)",
         false},
    };
    for (const Case& c : cases) {
        std::string trace;
        // The brackets make an empty argument visible: {"-o", ""} is traced as "[-o] []".
        for (const std::string& argument : c.arguments)
            trace += "[" + argument + "] ";
        for (const std::string& entry : c.environment)
            trace += entry + " ";
        SCOPED_TRACE(trace);
        ParsedCommandLine parsed = parse(c.arguments, c.environment);
        // EXPECT rather than ASSERT, so one failing row does not keep the rows after it from being
        // tried.
        EXPECT_EQ(parsed.action, CommandLineAction::refuse);
        EXPECT_EQ(parsed.refusal, c.refusal);
        EXPECT_EQ(parsed.pointToHelp, c.pointToHelp);
    }
}

// What the accepted forms set: the GNU forms of the options, the answers among them (a negative
// number is an answer), and --digits's settings.
TEST(CommandLineTest, AcceptedFormsSetTheSettings) {
    {
        SCOPED_TRACE("clusters, --opt=value, abbreviations, answers among the options");
        // In the cluster -qo the last letter takes the next argument, out.txt, as its value.
        // --no-w is short for a longer option name. What is left over is 22, -7 and -.5: three
        // answers, two of them starting with a dash as options do.
        ParsedCommandLine parsed = parse({"-qo", "out.txt", "22", "--no-w", "-7",
                                          "--display=terminal", "-.5", "--pictures", "shots"});
        ASSERT_EQ(parsed.action, CommandLineAction::run) << parsed.refusal;
        EXPECT_EQ(parsed.answerCount, 3);
        EXPECT_FALSE(parsed.settings.closingLineWanted);
        EXPECT_STREQ(parsed.settings.resultsFileName, "out.txt");
        EXPECT_TRUE(parsed.settings.keyWaitsSkipped);
        EXPECT_STREQ(parsed.settings.displayName, "terminal");
        EXPECT_STREQ(parsed.settings.picturesDirectory, "shots");
        EXPECT_FALSE(parsed.settings.digitsToStandardOutput);
    }
    {
        SCOPED_TRACE("-- ends the options; -o takes the next argument whatever it is");
        // The -5 is taken as the results file's name although it looks like a negative number.
        // After the bare -- both words count as answers, and the refusal names the first of them
        // that is not a number, so -V goes unmentioned.
        ParsedCommandLine parsed = parse({"-o", "-5", "--", "--digits", "-V"});
        // The two answers after -- are refused as numbers, not taken as options.
        EXPECT_EQ(parsed.action, CommandLineAction::refuse);
        EXPECT_EQ(parsed.refusal, "'--digits' is not a number");
        parsed = parse({"-o", "-5", "--", "-2", "1"});
        EXPECT_EQ(parsed.action, CommandLineAction::run);
        EXPECT_STREQ(parsed.settings.resultsFileName, "-5");
        // Only -2 and 1 are counted; the -5 went to -o, and the -- itself is no answer.
        EXPECT_EQ(parsed.answerCount, 2);
    }
    {
        SCOPED_TRACE("the first of help and version wins, and a slip after them is not read");
        // A cluster is read from left to right, so V is met before h.
        EXPECT_EQ(parse({"-Vh"}).action, CommandLineAction::version);
        // The abbreviation --he settles the action, so the unknown option behind it does not turn
        // the result into a refusal.
        EXPECT_EQ(parse({"--he", "--bogus"}).action, CommandLineAction::help);
    }
    {
        SCOPED_TRACE("the environment, and the options over it");
        // The pictures directory is given in both places and the option's "mine" must win. The
        // other settings come from the environment alone, so they show that each variable is read
        // when no option speaks for it.
        ParsedCommandLine parsed =
            parse({"--pictures", "mine"},
                  {"LONGDIV_DISPLAY=window", "LONGDIV_PICTURES=theirs", "LONGDIV_WAIT=none",
                   "LONGDIV_SCALE=3", "LONGDIV_DIGIT_CYCLE=off", "LONGDIV_WRITER=inline",
                   "LONGDIV_CHUNKS=off", "TERM=xterm", "DISPLAY=:9", "CGASNOWCHK=maybe"});
        ASSERT_EQ(parsed.action, CommandLineAction::run) << parsed.refusal;
        EXPECT_STREQ(parsed.settings.displayName, "window");
        EXPECT_STREQ(parsed.settings.picturesDirectory, "mine");
        EXPECT_TRUE(parsed.settings.keyWaitsSkipped);
        EXPECT_EQ(parsed.settings.windowScale, 3);
        EXPECT_FALSE(parsed.settings.digitCycleAllowed);
        EXPECT_FALSE(parsed.settings.overlappedWrites);
        EXPECT_FALSE(parsed.settings.digitChunksAllowed);
        EXPECT_STREQ(parsed.settings.terminalType, "xterm");
        EXPECT_STREQ(parsed.settings.x11Display, ":9");
        // An odd value here is handed on as it stands, with neither a refusal nor a notice, unlike
        // an odd LONGDIV_WAIT or LONGDIV_WRITER.
        EXPECT_STREQ(parsed.settings.cgaSnowCheck, "maybe");  // said by the adapter's check
        EXPECT_EQ(parsed.notice, "");
    }
    {
        SCOPED_TRACE("a scale that is not taken is said, and the run goes on");
        // 17 is the first whole number past the accepted range. Unlike the other LONGDIV_
        // variables with unknown values, this one gives a notice instead of a refusal, and the
        // scale stays 0, which leaves the choice to the window.
        ParsedCommandLine parsed = parse({}, {"LONGDIV_SCALE=17"});
        EXPECT_EQ(parsed.action, CommandLineAction::run);
        EXPECT_EQ(parsed.settings.windowScale, 0);
        EXPECT_EQ(parsed.notice,
                  "LONGDIV_SCALE='17' is not a whole number from 1 to 16: the "
                  "window takes the largest scale that fits the screen");
    }
    {
        SCOPED_TRACE("--digits: no results file, no display, no waits, no closing line");
        // All three answers are given, the most the command line takes. That is what turns the
        // dialogue off; with two of them, as in the second parse below, it stays on the terminal.
        ParsedCommandLine parsed = parse({"--digits", "22", "7", "30"});
        EXPECT_TRUE(parsed.settings.digitsToStandardOutput);
        EXPECT_STREQ(parsed.settings.resultsFileName, "/dev/null");
        EXPECT_STREQ(parsed.settings.displayName, "none");
        EXPECT_TRUE(parsed.settings.keyWaitsSkipped);
        EXPECT_FALSE(parsed.settings.closingLineWanted);
        EXPECT_FALSE(parsed.settings.dialogueOnTerminal);  // nothing is typed
        EXPECT_TRUE(parse({"--digits", "22", "7"}).settings.dialogueOnTerminal);
        SCOPED_TRACE("--digits with a results file and a display asked for");
        // A results file and a display that were asked for replace the /dev/null and "none" that
        // --digits otherwise sets, and the key waits and the closing line come back. The display
        // counts as asked for even though it comes from the environment.
        parsed = parse({"--digits", "-o", "a.txt"}, {"LONGDIV_DISPLAY=window"});
        EXPECT_STREQ(parsed.settings.resultsFileName, "a.txt");
        EXPECT_STREQ(parsed.settings.displayName, "window");
        EXPECT_FALSE(parsed.settings.keyWaitsSkipped);
        EXPECT_TRUE(parsed.settings.closingLineWanted);
    }
}

// An answer is what the line editor reads whole, up to the 255 characters it takes.
TEST(CommandLineTest, AnswersUpToTheEditorsLine) {
    // The two sides of the limit: 255 digits run, and one more is refused.
    EXPECT_EQ(parse({std::string(255, '1')}).action, CommandLineAction::run);
    ParsedCommandLine parsed = parse({std::string(256, '1')});
    EXPECT_EQ(parsed.action, CommandLineAction::refuse);
    // The refusal shows only the first 40 characters of the long answer, then the closing quote
    // and three dots.
    EXPECT_EQ(parsed.refusal, "'" + std::string(40, '1') +
                                  "'... is longer than the 255 characters a typed answer takes");
    // Forms that start with a dash, a point or an ampersand and must still count as one answer.
    // &HFFFF is the largest number the & form can hold, one below the &H10000 refused above.
    for (const char* answer : {"-.5", "-7", ".5", "-1E5", "&HFFFF"}) {
        SCOPED_TRACE(answer);
        parsed = parse({answer});
        EXPECT_EQ(parsed.action, CommandLineAction::run) << parsed.refusal;
        EXPECT_EQ(parsed.answerCount, 1);
    }
}

// The bash completion, loaded in bash as bash-completion loads it: the options (every long one
// --help names), the display names, files and directories where those are the values.
TEST(CommandLineTest, BashCompletesOptionsDisplaysAndFiles) {
    // One file and one directory, so the cases can tell completion of any name (a.txt and shots)
    // from completion of directories only (shots).
    TempDirectory directory;
    writeFile(directory.file("a.txt"), "");
    mkdir(directory.file("shots").c_str(), 0755);
    std::string help;
    testrun::Spawn helpRun;
    helpRun.command = {LONGDIV_BINARY, "--help"};
    ASSERT_EQ(testrun::runCommand(helpRun, 20, &help), 0);
    std::string longOptions;
    // Matches an option only at the start of a help row: two blanks, then either a short form such
    // as "-o, " or four more blanks. Long names mentioned inside a sentence are passed over. The
    // captured name ends at the first character that is neither a lowercase letter nor a dash.
    const std::regex option("\\n  (?:-\\w, |    )(--[a-z-]+)");
    for (auto at = std::sregex_iterator(help.begin(), help.end(), option);
         at != std::sregex_iterator(); ++at)
        longOptions += (*at)[1].str() + " ";
    // If the layout of the help changed and the pattern found nothing, the comparison at the end
    // would have no names to work with; this stops the test first and shows the help text.
    ASSERT_NE(longOptions.find("--display"), std::string::npos) << help;
    // Bash normally splits words at an equals sign, so --display=t reaches a completion function
    // as three words. The row with --display=w in one piece covers the unsplit form, and there
    // only the value is offered, without the option's name before it.
    struct Case {
        std::vector<std::string> words;  // after "longdiv", the last one being completed
        std::string offered;             // COMPREPLY, sorted, each followed by a blank
    } cases[] = {
        {{"--dis"}, "--display "},
        {{"--di"}, "--digits --display "},
        {{"--display", ""}, "none terminal window "},
        {{"--display", "=", "t"}, "terminal "},
        {{"--display=w"}, "window "},
        {{"-o", ""}, "a.txt shots "},
        {{"--output", "a"}, "a.txt "},
        {{"--pictures", ""}, "shots "},
        {{"22", ""}, ""},  // an answer: nothing to offer
    };
    // LONGDIV_SOURCE_DIR has to be a string literal, as it is joined to its neighbours by the
    // compiler. COMP_WORDS[0] is longdiv, so $# is the index of the last word: for --display, =
    // and t it is 3, which is the t. Sorting makes the result independent of the order in which
    // the completion offers its words.
    const std::string script = "source '" LONGDIV_SOURCE_DIR
                               "/app/completion/longdiv.bash'\n"
                               "COMP_WORDS=(longdiv \"$@\"); COMP_CWORD=$#; _longdiv\n"
                               "printf '%s\\n' \"${COMPREPLY[@]}\" | sort | tr '\\n' ' '\n";
    auto offered = [&](const std::vector<std::string>& words) {
        testrun::Spawn spawn;
        // The word after the script becomes bash's $0. Without it the first word to complete would
        // land there and be missing from "$@".
        spawn.command = {"/bin/bash", "-c", script, "complete"};
        spawn.command.insert(spawn.command.end(), words.begin(), words.end());
        // File names are completed relative to the working directory, so only the two entries made
        // above can be offered.
        spawn.directory = directory.path;
        std::string output;
        EXPECT_EQ(testrun::runCommand(spawn, 20, &output), 0);
        // With an empty COMPREPLY printf still prints one newline, which tr turns into a blank; a
        // single blank therefore means that nothing was offered.
        return output == " " ? "" : output;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        EXPECT_EQ(offered(c.words), c.offered);
    }
    // Every long option of --help, and no other.
    std::string all = offered({"--"});
    std::vector<std::string> sorted;
    // Cuts the joined names apart again. Each one was stored with a blank after it, so find
    // succeeds on every round and the last step lands exactly on the end of the string.
    for (size_t at = 0; at < longOptions.size();) {
        size_t end = longOptions.find(' ', at);
        sorted.push_back(longOptions.substr(at, end - at));
        at = end + 1;
    }
    // The help lists its options in an order of its own, while the script's output is sorted.
    std::sort(sorted.begin(), sorted.end());
    // Rebuilt in the shape the script prints, a blank after each name, so that a missing or an
    // extra option shows as a difference between two strings.
    std::string expected;
    for (const std::string& name : sorted)
        expected += name + " ";
    EXPECT_EQ(all, expected);
}

}  // namespace
