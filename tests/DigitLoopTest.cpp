// The digit loop as the program runs it (a map row at a time, integer long division where
// every step is exact) against the pass order written out step by step with the plain
// operations: the same digit lines in answer.txt and the same picture at every page wait and
// at the final wait, bit for bit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "division/DigitCycle.h"
#include "division/DigitEngine.h"
#include "division/DigitMap.h"
#include "division/DivisionRun.h"
#include "division/FixedDivisor.h"
#include "division/Repetend.h"
#include "division/ResultsFile.h"
#include "division/StepCycle.h"
#include "graphics/GraphicsScreen.h"
#include "io/SequentialFile.h"
#include "numbers/NumberText.h"
#include "platform/displays/Display.h"
#include "platform/host/HostFiles.h"
#include "platform/pc/Surface.h"
#include "platform/runtime/RunSettings.h"
#include "platform/runtime/RunTimeError.h"
#include "tests/ExtendedBits.h"
#include "tests/RunProgram.h"
#include "tests/ScreenFixture.h"
#include "tests/ScriptedDisplay.h"

namespace {

using scripted::Picture;
using scripted::script;
using scripted::surfaceNow;

struct RunRecord {
    std::vector<std::string> digitLines;
    std::vector<Picture> pictures;  // at the page waits and the final wait
    int exitStatus = -1;
    uint64_t placesCopied = 0;
    uint64_t cyclePeriod = 0;  // found by the run
};

// How a whole run is made: the ways it may take, and where answer.txt goes.
struct RunWays {
    bool exact = true;    // integer long division where no step can round
    bool cycle = true;    // the digits' cycle copied
    bool stream = false;  // answer.txt a FIFO, read by a thread of the test
    bool standardOutput = false;  // -o -: the results on standard output, as the test set it
};

// The whole run in this process, in a directory of its own.
RunRecord runProgram(const std::string& keys, RunWays ways) {
    testrun::TempDirectory directory;
    char previous[4096];
    EXPECT_NE(getcwd(previous, sizeof previous), nullptr);
    EXPECT_EQ(chdir(directory.path.c_str()), 0);
    std::string streamed;
    std::thread reader;
    if (ways.stream) {
        EXPECT_EQ(mkfifo("answer.txt", 0600), 0);
        reader = std::thread([&streamed, path = directory.path + "/answer.txt"] {
            int handle = open(path.c_str(), O_RDONLY);
            char bytes[1 << 16];
            for (ssize_t got; (got = read(handle, bytes, sizeof bytes)) > 0;)
                streamed.append(bytes, static_cast<size_t>(got));
            close(handle);
        });
    }
    script = {};
    script.keepPictures = true;
    scripted::type(keys);
    useDisplay(scripted::display);
    detectAdapter();
    resetProgramState();
    runSettings.exactDigitsAllowed = ways.exact;
    runSettings.digitCycleAllowed = ways.cycle;
    if (ways.standardOutput) runSettings.resultsFileName = "-";
    RunRecord record;
    try {
        divisionRun();
    } catch (const ProgramEnd& end) {
        record.exitStatus = end.exitStatus;
        if (end.code != 0) ADD_FAILURE() << "error " << int{end.code} << " at " << end.location;
    }
    runSettings.exactDigitsAllowed = true;
    runSettings.digitCycleAllowed = true;
    record.placesCopied = divisionState.placesCopied;
    record.cyclePeriod = divisionState.cyclePeriod;
    closeAllFilesAtEnd();
    restoreDisplay();
    if (ways.stream) reader.join();
    std::vector<std::string> lines =
        testrun::fileLines(ways.stream ? streamed : testrun::readFile("answer.txt"));
    EXPECT_EQ(chdir(previous), 0);
    if (lines.size() >= 7) record.digitLines.assign(lines.begin() + 6, lines.end() - 1);
    // The waits of the digit loop and the final wait are the last ones; the line editor's come
    // first, one per key.
    record.pictures = script.waitPictures;
    return record;
}

RunRecord runProgram(const std::string& keys, bool exactAllowed) {
    RunWays ways;
    ways.exact = exactAllowed;
    return runProgram(keys, ways);
}

// The pass order written out, with the plain operations, from the state after the header.
RunRecord referencePasses(double top, double bottom, double places) {
    detectAdapter();
    script = {};
    script.keepPictures = true;
    useDisplay(scripted::display);
    setMode(12);
    setWindow(0, 0, 500, 500, false);
    clearScreen();
    screentest::PlainLoop loop = screentest::startPlainLoop(top, bottom);
    script.waitPictures.clear();
    RunRecord record;
    std::string pending;
    const long double lastCount = static_cast<long double>(places) + 1;
    for (;;) {
        bool rowCompleted = screentest::plainPass(loop);
        pending += formatNumber(toExtended(loop.digit)).view();
        if (rowCompleted) {
            record.digitLines.push_back("\"" + pending + "\"");
            pending.clear();
        }
        if (3 > loop.count) continue;
        if (!(lastCount > loop.count)) break;
    }
    if (!pending.empty()) record.digitLines.push_back("\"" + pending + "\"");
    record.pictures = script.waitPictures;
    record.pictures.push_back(surfaceNow());  // the final wait
    restoreDisplay();
    return record;
}

void expectSameEnd(const RunRecord& run, const RunRecord& reference) {
    ASSERT_EQ(run.digitLines.size(), reference.digitLines.size());
    for (size_t i = 0; i < run.digitLines.size(); ++i)
        ASSERT_EQ(run.digitLines[i], reference.digitLines[i]) << "digit line " << i + 1;
    ASSERT_GE(run.pictures.size(), reference.pictures.size());
    size_t skip = run.pictures.size() - reference.pictures.size();
    for (size_t i = 0; i < reference.pictures.size(); ++i)
        EXPECT_TRUE(run.pictures[skip + i] == reference.pictures[i]) << "picture " << i + 1;
}

struct LoopCase {
    const char* keys;
    double top, bottom, places;
};

// Whole numbers (the exact path), fractions (the integer step for the divisor), tops finer than
// its unit at first (1E-5 / 7.7), values beyond a digit and a divisor outside its range (the
// extended steps), a first page filled by the last pass, and pages beyond the first. The
// extended steps switch to the exact path where the remainder turns whole: early (1E17 / 7 after
// its first pass, .1 / 3 within the first row), late (1E-300 / 7, after some 350 passes of
// zeros), and never (a fractional divisor). Divisors that never round (1.5, 0.75, 2.71828: the
// exact form of FixedDivisor.h) take the exact path from the start or once the remainder meets
// the form, after steps that round (.1 / 1.5, 1E-5 / 2.71828).
const LoopCase cases[] = {
    {"22\n7\n1000\n", 22, 7, 1000},
    {"1\n3\n252\n", 1, 3, 252},
    {"5\n4\n2\n", 5, 4, 2},
    {"1\n97\n5000\n", 1, 97, 5000},
    {"1\n7\n124751\n", 1, 7, 124751},
    {"1\n7\n260000\n", 1, 7, 260000},
    {"123456789012345\n7\n600\n", 123456789012345, 7, 600},
    {".1\n.3\n130000\n", 0.1, 0.3, 130000},
    {"2\n.7\n3000\n", 2, 0.7, 3000},
    {"3.14159\n2.71828\n3000\n", 3.14159, 2.71828, 3000},
    {"1E-5\n7.7\n3000\n", 1e-5, 7.7, 3000},
    {"2E-300\n7E-300\n600\n", 2e-300, 7e-300, 600},
    {"2E20\n2E-8\n600\n", 2e20, 2e-8, 600},
    {"1E300\n3E-300\n600\n", 1e300, 3e-300, 600},
    {"1E17\n7\n130000\n", 1e17, 7, 130000},
    {".1\n3\n1000\n", 0.1, 3, 1000},
    {"1E-300\n7\n3000\n", 1e-300, 7, 3000},
    {"1\n1.5\n3000\n", 1, 1.5, 3000},
    {".7\n.75\n3000\n", 0.7, 0.75, 3000},
    {".1\n1.5\n3000\n", 0.1, 1.5, 3000},
    {"1E-5\n2.71828\n3000\n", 1e-5, 2.71828, 3000},
    {".1\n900719925474099\n3000\n", 0.1, 900719925474099, 3000},  // the widest exact form
    {".1\n900719925474101\n3000\n", 0.1, 900719925474101, 3000},  // just beyond it
};

// Whether the loop may take the exact path for this divisor at all.
bool exactFormDivisor(double bottom) {
    FixedDivisor divisor;
    return isExactDivision(0, bottom) ||
           (prepareFixedDivisor(divisor, bottom) && divisor.exactShift >= 0);
}

TEST(DigitLoopTest, RowsAtATimeMatchThePassOrder) {
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.keys);
        RunRecord run = runProgram(c.keys, true);
        EXPECT_EQ(run.exitStatus, 0);
        expectSameEnd(run, referencePasses(c.top, c.bottom, c.places));
    }
}

// Where both paths may run (a whole divisor in range: from the start, or once the remainder
// turns whole), they leave the same file and pictures.
TEST(DigitLoopTest, ExactPathOnAndOffAgree) {
    for (const LoopCase& c : cases) {
        if (!exactFormDivisor(c.bottom)) continue;  // a divisor the exact path never takes
        SCOPED_TRACE(c.keys);
        RunRecord fast = runProgram(c.keys, true), plain = runProgram(c.keys, false);
        EXPECT_EQ(fast.digitLines, plain.digitLines);
        ASSERT_EQ(fast.pictures.size(), plain.pictures.size());
        for (size_t i = 0; i < fast.pictures.size(); ++i)
            EXPECT_TRUE(fast.pictures[i] == plain.pictures[i]) << "picture " << i + 1;
    }
}

// Divisors built to the exact form, an odd D of up to 20 bits over 2^k (k decimals, typed
// exactly), with fractional tops whose first steps round: the exact path's digits are the plain
// passes', and those of the loop without the exact path.
TEST(DigitLoopTest, DivisorsBuiltNeverToRound) {
    std::mt19937_64 random(24);
    for (int run = 0; run < 10; ++run) {
        const uint64_t odd = (random() % (uint64_t{1} << 20)) | 1;
        const int k = static_cast<int>(random() % 9);
        char bottomText[40], topText[40];
        std::snprintf(bottomText, sizeof bottomText, "%.*f", k, std::ldexp(double(odd), -k));
        std::snprintf(topText, sizeof topText, "%d.%03d", int(random() % 1000),
                      int(random() % 1000));
        const double top = std::strtod(topText, nullptr), bottom = std::ldexp(double(odd), -k);
        ASSERT_TRUE(exactFormDivisor(bottom)) << bottomText;
        const std::string keys = std::string(topText) + "\n" + bottomText + "\n1500\n";
        SCOPED_TRACE(keys);
        RunRecord fast = runProgram(keys, true);
        EXPECT_EQ(fast.exitStatus, 0);
        expectSameEnd(fast, referencePasses(top, bottom, 1500));
        RunRecord plain = runProgram(keys, false);
        EXPECT_EQ(fast.digitLines, plain.digitLines);
        EXPECT_TRUE(fast.pictures == plain.pictures);
    }
}

// A run's answer and pictures with the cycle copied, against the same run with it computed.
void expectSameRun(const RunRecord& copied, const RunRecord& computed) {
    EXPECT_EQ(copied.exitStatus, computed.exitStatus);
    ASSERT_EQ(copied.digitLines.size(), computed.digitLines.size());
    for (size_t i = 0; i < copied.digitLines.size(); ++i)
        ASSERT_EQ(copied.digitLines[i], computed.digitLines[i]) << "digit line " << i + 1;
    ASSERT_EQ(copied.pictures.size(), computed.pictures.size());
    for (size_t i = 0; i < copied.pictures.size(); ++i)
        ASSERT_TRUE(copied.pictures[i] == computed.pictures[i]) << "picture " << i + 1;
}

struct CycleCase {
    const char* keys;
    bool exact;   // the exact path allowed (off: a whole divisor's digits by the step)
    bool copies;  // the run reaches its cycle
};

// Runs that reach the cycle of their integer step's remainder, copied from one period back,
// against the same runs with the cycle off: the same file, page pictures and end, with answer.txt
// a regular file (read back) and a FIFO (the digits kept as they go). A period of 1 (a remainder
// of 0) is copied within each row; 1 / 300017 (a period of 300,016) from the history read back;
// 2 / 0.7 (periodic from place 1,569,480 with a period of 4,734,348) from place 6.5 million on.
// 0.7 / 0.11 has a period of 75 million, beyond the run: the search alone, nothing copied.
// The short periods are those the marked states alone would miss.
TEST(DigitLoopTest, CycleCopiedAndComputedAgree) {
    const CycleCase cycleCases[] = {
        {"0\n.3\n130000\n", true, true},
        {"1\n300017\n600000\n", false, true},
        {"2\n.7\n10000000\n", true, true},
        {".7\n.11\n10000000\n", true, false},
        {"2E20\n2E-8\n20000\n", true, false},  // wide values first: places no longer map to bytes
        // Periods that no marked state may lie in, found by the checkpoint: 1, 2 and 35,036.
        {".124\n.093\n130000\n", true, true},
        {".0051\n.00561\n130000\n", true, true},
        {"9.6\n90.4\n8500000\n", true, true},
    };
    for (const CycleCase& c : cycleCases) {
        SCOPED_TRACE(c.keys);
        RunWays ways;
        ways.exact = c.exact;
        ways.cycle = false;
        const RunRecord computed = runProgram(c.keys, ways);
        EXPECT_EQ(computed.placesCopied, 0u);
        for (bool stream : {false, true}) {
            SCOPED_TRACE(stream ? "a FIFO" : "a regular file");
            ways.cycle = true;
            ways.stream = stream;
            const RunRecord copied = runProgram(c.keys, ways);
            EXPECT_EQ(copied.placesCopied > 0, c.copies) << copied.placesCopied;
            expectSameRun(copied, computed);
        }
        if (!c.exact) expectSameRun(runProgram(c.keys, RunWays{}), computed);
    }
}

// A cycle reached late in a long run: 0.7 / 0.11 at 10^8 places, copied from the file piece by
// piece (its period is beyond the history), against the same run computed, its 800 page pictures
// included.
TEST(DigitLoopTest, LongCycleFromTheFile) {
    if (std::getenv("LONGDIV_LONG_TESTS") == nullptr)
        GTEST_SKIP() << "a long check: set LONGDIV_LONG_TESTS=1";
    RunWays ways;
    ways.cycle = false;
    const RunRecord computed = runProgram(".7\n.11\n100000000\n", ways);
    ways.cycle = true;
    const RunRecord copied = runProgram(".7\n.11\n100000000\n", ways);
    EXPECT_GT(copied.placesCopied, 0u);
    expectSameRun(copied, computed);
}

// What the file gives back at a read: the bytes written, or a fault at the failingRead-th read.
enum class ReadFault { none, fails, endsShort, changedByte, truncatedPart };
ReadFault readFault = ReadFault::none;
int failingRead = 0, readsMade = 0;

ssize_t faultyRead(int handle, void* bytes, size_t count, off_t offset) {
    if (++readsMade != failingRead || readFault == ReadFault::none)
        return realHostFileCalls.pread(handle, bytes, count, offset);
    if (readFault == ReadFault::fails) {
        errno = EIO;
        return -1;
    }
    if (readFault == ReadFault::endsShort) return 0;  // the file cut before offset
    const ssize_t got = realHostFileCalls.pread(handle, bytes, count, offset);
    if (got <= 0) return got;
    char* read = static_cast<char*>(bytes);
    if (readFault == ReadFault::changedByte) {
        char* digit = read + got / 2;  // the first digit from the middle on
        while (*digit < '0' || *digit > '9')
            ++digit;
        *digit = *digit == '7' ? '8' : '7';
    } else {
        std::memset(read, 0, static_cast<size_t>(got));  // where the host filled a cut part
    }
    return got;
}

// A period beyond the history (1 / 8388617, whose period is 8,388,616 places) is copied from the
// file read back a block of lines at a time. A read back that fails, ends short (a file cut
// shorter), or brings bytes other than those written (a digit changed in place, the NUL bytes
// of a cut part written over) at the third block: the run recovers the integer step's state
// where the copy stops and computes the rest, and gives the file and pictures of the run that
// computes every digit.
TEST(DigitLoopTest, ReadBackThatFailsOrDiffersIsComputed) {
    const char* keys = "1\n8388617\n10000000\n";
    RunWays ways;
    ways.exact = false;
    ways.cycle = false;
    const RunRecord computed = runProgram(keys, ways);
    ways.cycle = true;
    uint64_t allCopied = 0;  // without a fault
    for (ReadFault fault : {ReadFault::none, ReadFault::fails, ReadFault::endsShort,
                            ReadFault::changedByte, ReadFault::truncatedPart}) {
        SCOPED_TRACE(static_cast<int>(fault));
        hostFileCalls.pread = faultyRead;
        readFault = fault;
        failingRead = 3;
        readsMade = 0;
        const RunRecord copied = runProgram(keys, ways);
        hostFileCalls = realHostFileCalls;
        EXPECT_GT(copied.placesCopied, 0u);
        if (fault == ReadFault::none) {
            EXPECT_GT(readsMade, failingRead);
            allCopied = copied.placesCopied;
        } else {
            EXPECT_EQ(readsMade, failingRead);  // nothing read back after it
            EXPECT_LT(copied.placesCopied, allCopied);
        }
        expectSameRun(copied, computed);
    }
}

// Where the digits repeat, three ways: by number theory (whole numbers), by the walk on the
// program's steps, and as the run's own cycle copy found it (whole numbers with the exact path
// off, so that the integer step makes their digits); and the closing line that says it.
TEST(DigitLoopTest, RepetendByNumberTheoryTheStepsAndTheRun) {
    struct Case {
        double top, bottom;
        uint64_t places, from, period;
        const char* said;  // in the closing line
    };
    const Case repetendCases[] = {
        {1, 7, 20000, 1, 6, "; the digits repeat from place 1, every 6 places"},
        {1, 97, 20000, 1, 96, "; the digits repeat from place 1, every 96 places"},
        {22, 7, 20000, 1, 6, "; the digits repeat from place 1, every 6 places"},
        {1, 6, 20000, 2, 1, "; the digits repeat from place 2, every place"},
        {7, 12, 20000, 3, 1, "; the digits repeat from place 3, every place"},
        {1, 1, 20000, 1, 1, "; the digits repeat from place 1, every place"},
        {2, 0.7, 6600000, 1569480, 4734348,
         "; the digits repeat from place 1,569,480, every 4,734,348 places"},
    };
    for (const Case& c : repetendCases) {
        SCOPED_TRACE(testing::Message() << c.top << " / " << c.bottom);
        if (c.top == std::trunc(c.top) && c.bottom == std::trunc(c.bottom)) {
            const Repetend repetend =
                repetendOf(static_cast<uint64_t>(c.top), static_cast<uint64_t>(c.bottom));
            EXPECT_EQ(repetend.from, c.from);
            EXPECT_EQ(repetend.period, c.period);
        }
        const StepCycle walked = searchStepCycle(c.top, c.bottom, c.places, nullptr, nullptr);
        EXPECT_EQ(walked.period, c.period);
        EXPECT_EQ(locateStepCycle(c.top, c.bottom, walked.period, walked.foundAt, nullptr, nullptr),
                  c.from);
        char keys[100];
        std::snprintf(keys, sizeof keys, "%.17g\n%.17g\n%llu\n", c.top, c.bottom,
                      static_cast<unsigned long long>(c.places));
        EXPECT_EQ(runProgram(keys, false).cyclePeriod, c.period);
        EXPECT_EQ(repetendSummary(), c.said);
    }
}

// Answers on standard output (-o -), a regular file that already holds a line: appended to
// (>>), and written on from where a descriptor of its own stands at its end. The run's bytes
// begin after what the file held, so 2 / 0.7 reads its history back from there and copies its
// digits from place 6.5 million on: digits copied, and the same lines as with the cycle off,
// after the line the file held.
TEST(DigitLoopTest, StandardOutputAfterWhatTheFileHeldIsReadBack) {
    testrun::TempDirectory directory;
    for (bool appended : {true, false}) {
        SCOPED_TRACE(appended ? "appended to" : "written on from its end");
        std::vector<std::string> sides[2];
        for (int cycle = 0; cycle < 2; ++cycle) {
            const std::string path = directory.file(cycle ? "on.txt" : "off.txt");
            testrun::writeFile(path, "held before\r\n");
            const int output = open(path.c_str(), O_WRONLY | O_CLOEXEC | (appended ? O_APPEND : 0));
            ASSERT_GE(output, 0);
            if (!appended) lseek(output, 0, SEEK_END);
            std::fflush(stdout);
            const int saved = dup(STDOUT_FILENO);
            dup2(output, STDOUT_FILENO);
            close(output);
            RunWays ways;
            ways.cycle = cycle == 1;
            ways.standardOutput = true;
            const RunRecord record = runProgram("2\n.7\n7000000\n", ways);
            dup2(saved, STDOUT_FILENO);
            close(saved);
            EXPECT_EQ(record.placesCopied > 0, cycle == 1) << record.placesCopied;
            sides[cycle] = testrun::fileLines(testrun::readFile(path));
            ASSERT_GT(sides[cycle].size(), 28000u);
            EXPECT_EQ(sides[cycle][0], "held before");
            sides[cycle].erase(sides[cycle].begin() + 1);  // the start time
            sides[cycle].pop_back();                       // the finishing time
        }
        EXPECT_TRUE(sides[0] == sides[1]);
    }
}

}  // namespace
