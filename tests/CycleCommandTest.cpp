// longdiv --cycle: where the digits repeat, said without writing any, by number theory for
// whole numbers and by the program's own steps for the rest; bounded by PLACES, ended by a
// signal, refusing a zero divisor.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "tests/RunProgram.h"

namespace {

using namespace testrun;

RunResult cycleRun(const std::vector<std::string>& arguments, int signalAfterMilliseconds = 0) {
    TempDirectory directory;
    RunOptions options;
    options.arguments = {"--cycle"};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    if (signalAfterMilliseconds != 0) {
        options.signalNumber = SIGINT;
        options.signalAfterMilliseconds = signalAfterMilliseconds;
    }
    RunResult result = runLongdiv(directory.path, "", options);
    EXPECT_FALSE(fileExists(directory.file("answer.txt")));  // no digit written
    return result;
}

TEST(CycleCommandTest, SaysWhereTheDigitsRepeat) {
    struct Case {
        std::vector<std::string> arguments;
        const char* said;
    };
    const Case cases[] = {
        {{"22", "7"}, "22 / 7: the digits repeat from place 1, every 6 places\n"},
        {{"7", "12"}, "7 / 12: the digits repeat from place 3, every place\n"},
        {{"-1", "97", "5"}, "-1 / 97: the digits repeat from place 1, every 96 places\n"},
        {{"2", ".7"}, "2 / .7: the digits repeat from place 1,569,480, every 4,734,348 places\n"},
        {{"9.6", "90.4"},
         "9.6 / 90.4: the digits repeat from place 7,289,684, every 35,036 places\n"},
        {{".0051", ".00561"}, ".0051 / .00561: the digits repeat from place 1, every 2 places\n"},
        {{".7", ".11", "1E6"}, ".7 / .11: no repeat within the first 1,000,000 places\n"},
    };
    for (const Case& c : cases) {
        const RunResult result = cycleRun(c.arguments);
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
        EXPECT_EQ(result.standardOutput, c.said);
    }
}

TEST(CycleCommandTest, ZeroDivisorAndSignal) {
    const RunResult zero = cycleRun({"1", "0"});
    EXPECT_EQ(zero.exitStatus, 1);
    EXPECT_EQ(zero.standardError, "Error! Can't Divide by 0\n");
    // 0.7 / 0.13 repeats beyond some 10^9 places: the search is still going when Ctrl-C comes.
    const RunResult stopped = cycleRun({".7", ".13"}, 300);
    EXPECT_EQ(stopped.exitStatus, 128 + SIGINT);
    EXPECT_EQ(stopped.standardOutput, "");
    EXPECT_EQ(stopped.standardError, "longdiv: stopped: no repeat said\n");
}

}  // namespace
