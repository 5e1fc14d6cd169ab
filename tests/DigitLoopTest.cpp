// The digit loop as the program runs it (a map row at a time, integer long division where
// every step is exact) against the pass order written out step by step with the plain
// operations: the same digit lines in answer.txt and the same picture at every page wait and
// at the final wait, bit for bit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "division/DigitEngine.h"
#include "division/DigitMap.h"
#include "division/DivisionRun.h"
#include "graphics/GraphicsScreen.h"
#include "io/SequentialFile.h"
#include "numbers/NumberText.h"
#include "platform/displays/Display.h"
#include "platform/pc/Surface.h"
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
};

// The whole run in this process, in a directory of its own.
RunRecord runProgram(const std::string& keys, bool exactAllowed) {
    testrun::TempDirectory directory;
    char previous[4096];
    EXPECT_NE(getcwd(previous, sizeof previous), nullptr);
    EXPECT_EQ(chdir(directory.path.c_str()), 0);
    script = {};
    script.keepPictures = true;
    scripted::type(keys);
    useDisplay(scripted::display);
    detectAdapter();
    exactDigitsAllowed = exactAllowed;
    loadArithmeticSettings();
    RunRecord record;
    try {
        divisionRun();
    } catch (const ProgramEnd& end) {
        record.exitStatus = end.exitStatus;
        if (end.code != 0) ADD_FAILURE() << "error " << int{end.code} << " at " << end.location;
    }
    exactDigitsAllowed = true;
    closeAllFilesAtEnd();
    restoreDisplay();
    std::vector<std::string> lines = testrun::fileLines(testrun::readFile("answer.txt"));
    EXPECT_EQ(chdir(previous), 0);
    if (lines.size() >= 7) record.digitLines.assign(lines.begin() + 6, lines.end() - 1);
    // The waits of the digit loop and the final wait are the last ones; the line editor's come
    // first, one per key.
    record.pictures = script.waitPictures;
    return record;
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
// zeros), and never (a fractional divisor).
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
};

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
        if (!isExactDivision(0, c.bottom)) continue;  // a divisor the exact path never takes
        SCOPED_TRACE(c.keys);
        RunRecord fast = runProgram(c.keys, true), plain = runProgram(c.keys, false);
        EXPECT_EQ(fast.digitLines, plain.digitLines);
        ASSERT_EQ(fast.pictures.size(), plain.pictures.size());
        for (size_t i = 0; i < fast.pictures.size(); ++i)
            EXPECT_TRUE(fast.pictures[i] == plain.pictures[i]) << "picture " << i + 1;
    }
}

}  // namespace
