// The digits' cycle: the search of marked states through its thinning out, and whole runs that
// end while the digits are being copied (a full disk, a signal), against the same runs with the
// cycle off.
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

// The multiplicative inverse of the mark's mixer modulo 2^64 (Newton's iteration), so that a
// test can make states with the hash it wants.
constexpr uint64_t inverseMixer() {
    uint64_t inverse = cycleMixer;  // right in the lowest 3 bits
    for (int i = 0; i < 5; ++i)
        inverse *= 2 - cycleMixer * inverse;
    return inverse;
}
static_assert(inverseMixer() * cycleMixer == 1);

// A sequence of 60,000 distinct states, then a period of 50,000, every state marked at first:
// the table thins out three times, keeps no more than its bound, and still finds the period at
// its first marked state that comes back.
TEST(DigitCycleTest, SearchFindsThePeriodThroughThinningOut) {
    constexpr uint64_t tail = 60000, period = 50000;
    auto hashOf = [](uint64_t index) { return (index * 0x2545F4914F6CDD1D) >> 16; };  // < 2^48
    auto stateAt = [&](uint64_t place) {
        const uint64_t index = place < tail ? place : tail + (place - tail) % period;
        return hashOf(index) * inverseMixer();  // state * mixer = the hash
    };
    DigitCycle cycle;
    startDigitCycle(cycle, 1'000'000, 99);  // no file 99: a history would be kept
    ASSERT_NE(cycle.marks, nullptr);
    uint64_t place = 1;
    for (; place < 10 * (tail + period); ++place) {
        const uint64_t state = stateAt(place);
        if (isMarkedState(cycle.markBelow, state) && noteMarkedState(cycle, state, place)) break;
        ASSERT_LT(cycle.used, 16384u);
    }
    EXPECT_EQ(cycle.period, period);
    EXPECT_EQ(cycle.foundAt, place);
    EXPECT_GE(place, tail + period);
    EXPECT_LT(cycle.markBelow, uint64_t{1} << 48);  // thinned: 0 once found
    endDigitCycle(cycle);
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

// Answers on standard output, a regular file that already holds a line: appended to it (the
// program's writes land after what it held, so nothing is read back) and written on from where a
// shared descriptor stands (read back from there). 2 / 0.7 copies from place 6.5 million on; the
// same bytes as with the cycle off.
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
