// The digits' cycle: rows copied from one period back, and whole runs that end while the digits
// are being copied (a full disk, a signal), against the same runs with the cycle off.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "division/DigitCycle.h"
#include "division/ResultsFile.h"
#include "tests/RunProgram.h"

namespace {

using namespace testrun;

// The text of place x in a cycle of period places: a pair of its own for each place within
// the period (up to 260), so that a copy from any other place shows.
std::string placeText(uint64_t place, uint64_t period) {
    const uint64_t within = place % period;
    return {static_cast<char>('A' + within % 26), static_cast<char>('0' + within / 26 % 10)};
}

// Rows copied from a history of one period and more: a period shorter than the row is copied
// within the row from its own text, a longer one from the history alone; every row's text is
// the one a period back, and each goes back into the history as the digit loop does it.
TEST(DigitCycleTest, CopiesRowsFromOnePeriodBack) {
    for (uint64_t period : {1, 2, 7, 249, 250, 251, 600}) {
        SCOPED_TRACE(testing::Message() << "period " << period);
        DigitCycle cycle;
        ASSERT_TRUE(startDigitHistory(cycle.history));
        cycle.historyKept = true;
        const uint64_t firstPlace = 2, nextPlace = firstPlace + 3 * period + 5;
        std::string held;
        for (uint64_t place = firstPlace; place < nextPlace; ++place)
            held += placeText(place, period);
        putHistory(cycle.history, firstPlace, held.data(), nextPlace - firstPlace);
        cycle.search.period = period;
        cycle.search.foundAt = nextPlace - 1;
        ASSERT_TRUE(startCopy(cycle, nextPlace));
        uint64_t place = nextPlace;
        for (int count : {250, 250, 17, 251}) {
            char out[2 * 251];
            ASSERT_TRUE(copyDigitText(cycle, place, out, count));
            std::string expected;
            for (int i = 0; i < count; ++i)
                expected += placeText(place + static_cast<uint64_t>(i), period);
            EXPECT_EQ(std::string(out, 2 * static_cast<size_t>(count)), expected)
                << "the row from place " << place;
            keepHistory(cycle, place, out, count);
            place += static_cast<uint64_t>(count);
        }
        endDigitCycle(cycle);
    }
}

constexpr const char* cycleOff = "LONGDIV_DIGIT_CYCLE=off";

// The layout the copy reads the file by, against a file of 1 / 7 to 1,000 places: every
// place's blank and digit where textOffset puts it, every line's quote where lineOffset puts
// it, and each line ending where placesLeftInLine says.
TEST(DigitCycleTest, DigitLineLayoutIsTheFiles) {
    using Layout = DigitLineLayout;
    TempDirectory directory;
    RunResult result = runLongdiv(directory.path, "1\n7\n1000\n");
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::string bytes = readFile(directory.file("answer.txt"));
    size_t start = 0;  // after the six header lines
    for (int line = 0; line < 6; ++line)
        start = bytes.find("\r\n", start) + 2;
    ASSERT_EQ(Layout::linesFor(1000), 4);
    for (uint64_t k = 0; k < 4; ++k) {
        EXPECT_EQ(bytes[start + Layout::lineOffset(k)], '"') << k;
        EXPECT_EQ(Layout::lineOf(Layout::firstPlaceOf(k)), k);
    }
    EXPECT_EQ(bytes.substr(start + Layout::lineOffset(1) - 3, 3), "\"\r\n");
    const char* period = "142857";
    for (uint64_t place = 1; place <= 1000; ++place) {
        const size_t at = start + Layout::textOffset(place);
        ASSERT_EQ(bytes.substr(at, 2), std::string(" ") + period[(place - 1) % 6]) << place;
        const uint64_t left = Layout::placesLeftInLine(place);
        if (place + left > 1000) continue;
        EXPECT_EQ(Layout::textOffset(place + left),
                  Layout::lineOffset(Layout::lineOf(place) + 1) + Layout::textOpening)
            << place;
    }
}

// The lines of a file after its first (the start time, which two runs do not share).
std::vector<std::string> linesAfterTheFirst(const std::string& bytes) {
    std::vector<std::string> lines = fileLines(bytes);
    if (!lines.empty()) lines.erase(lines.begin());
    return lines;
}

// A disk that fills while 2 / 0.7 copies its digits (from place 6.5 million, 13 MB into the
// file): error 61 and the same bytes, whole lines only, as the same run computing every digit.
TEST(DigitCycleTest, FullDiskDuringTheCopy) {
    const std::string keys = "2\n.7\n100000000\n";
    std::vector<std::string> sides[2];
    for (int off = 0; off < 2; ++off) {
        TempDirectory directory;
        if (mount("tmpfs", directory.path.c_str(), "tmpfs", 0, "size=16m") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here (needs root): the full disk did not run";
        RunOptions options;
        if (off) options.environment = {cycleOff};
        RunResult result = runLongdiv(directory.path, keys, options);
        EXPECT_EQ(result.exitStatus, 61) << result.standardError;
        const std::string bytes = readFile(directory.file("answer.txt"));
        ASSERT_GT(bytes.size(), 14'000'000u);
        EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
        sides[off] = linesAfterTheFirst(bytes);
    }
    EXPECT_TRUE(sides[0] == sides[1]);
}

// A signal while the digits are copied: 128 + the signal, and whole lines, each the line the
// run computing every digit writes there.
TEST(DigitCycleTest, SignalDuringTheCopy) {
    TempDirectory directory, computedDirectory;
    RunOptions options;
    options.signalNumber = SIGTERM;
    options.signalAfterFileBytes = 14'000'000;
    RunResult result = runLongdiv(directory.path, "2\n.7\n1E12\n", options);
    EXPECT_EQ(result.exitStatus, 128 + SIGTERM);
    const std::string bytes = readFile(directory.file("answer.txt"));
    ASSERT_GT(bytes.size(), 14'000'000u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    const std::vector<std::string> lines = linesAfterTheFirst(bytes);

    RunOptions computing;
    computing.environment = {cycleOff};
    const size_t places = 250 * lines.size() + 250000;  // beyond the interrupted run's lines
    RunResult reference =
        runLongdiv(computedDirectory.path, "2\n.7\n" + std::to_string(places) + "\n", computing);
    ASSERT_EQ(reference.exitStatus, 0);
    std::vector<std::string> computed =
        linesAfterTheFirst(readFile(computedDirectory.file("answer.txt")));
    ASSERT_GT(computed.size(), lines.size());
    computed.resize(lines.size());
    // From the integer part on: the places line names what each run was asked for.
    EXPECT_TRUE(std::equal(lines.begin() + 4, lines.end(), computed.begin() + 4));
}

// Answers on standard output, a regular file that already holds a line: appended to it and
// written on from where a shared descriptor stands, both read back from after what the file held
// (DigitLoopTest's StandardOutputAfterWhatTheFileHeldIsReadBack shows the digits copied). 2 / 0.7
// copies from place 6.5 million on; the same bytes as with the cycle off, after the held line.
TEST(DigitCycleTest, StandardOutputAfterWhatTheFileHeld) {
#ifdef LONGDIV_TEST_EMULATOR
    GTEST_SKIP() << "not in a cross build: the shell would run the program without its emulator";
#endif
    TempDirectory directory;
    const std::string program =
        std::string("printf '2\\n.7\\n7000000\\n' | '") + LONGDIV_BINARY + "' -o -";
    for (const char* form : {"%s >> '%s'", "{ printf 'held before\\r\\n'; %s; } > '%s'"}) {
        SCOPED_TRACE(form);
        std::string sides[2];
        for (int off = 0; off < 2; ++off) {
            const std::string out = directory.file(off ? "off.txt" : "on.txt");
            writeFile(out, "held before\r\n");
            const std::string run = std::string("LONGDIV_DISPLAY=none ") + (off ? cycleOff : "") +
                                    " sh -c \"" + program + "\"";
            char command[1024];
            std::snprintf(command, sizeof command, form, run.c_str(), out.c_str());
            ASSERT_EQ(std::system(command), 0) << command;
            sides[off] = readFile(out);
        }
        std::vector<std::string> on = fileLines(sides[0]), off = fileLines(sides[1]);
        ASSERT_GT(on.size(), 28000u);
        EXPECT_EQ(on[0], "held before");
        on.erase(on.begin() + 1);  // the start times
        off.erase(off.begin() + 1);
        on.pop_back();  // the finishing times
        off.pop_back();
        EXPECT_TRUE(on == off);
    }
}

}  // namespace
