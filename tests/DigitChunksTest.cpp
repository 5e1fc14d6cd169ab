// The whole-number digits made and written in chunks, where nothing sees the pages, against the
// same runs a map row at a time (LONGDIV_CHUNKS=off): the same file at the chunks' edges, the
// lines' and the pages', the same end on a full disk and at a file-size limit, whole lines after
// every ending signal, and one run per file while the chunks go.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "division/DigitChunks.h"
#include "division/DigitEngine.h"
#include "division/DigitMap.h"
#include "division/ResultsFile.h"
#include "platform/displays/Display.h"
#include "platform/runtime/RunSettings.h"
#include "tests/RunProgram.h"

namespace {

using testrun::clockLine;
using testrun::fileLines;
using testrun::readFile;
using testrun::runLongdiv;
using testrun::RunOptions;
using testrun::RunResult;
using testrun::TempDirectory;

constexpr uint64_t linePlaces = DigitLineLayout::linePlaces;
constexpr uint64_t firstLine = DigitLineLayout::firstLinePlaces;

// The places of a run whose digit lines after the first are lines whole ones and extra places.
std::string placesFor(uint64_t lines, uint64_t extra) {
    return std::to_string(firstLine + lines * linePlaces + extra);
}

// A run's file with its two clock lines blanked, and how it ended.
struct Ended {
    int status;
    std::string errors;
    std::string file;
    std::string output;
};

Ended runIn(const std::string& directory, const std::string& keys, RunOptions options) {
    RunResult result = runLongdiv(directory, keys, options);
    std::string file;
    for (std::string& line : fileLines(readFile(directory + "/answer.txt")))
        file += (std::regex_match(line, clockLine) ? std::string("clock") : line) + "\n";
    return {result.exitStatus, result.standardError, file, result.standardOutput};
}

// The run as given, and the same with the rows: the same status, report and file, and the
// same pictures where it saves them (in "pictures" of its directory).
void expectRowsEnd(const std::string& keys, RunOptions options, int status, int pictures = 0) {
    TempDirectory chunked, rows;
    const Ended byChunks = runIn(chunked.path, keys, options);
    options.environment.push_back("LONGDIV_CHUNKS=off");
    const Ended byRows = runIn(rows.path, keys, options);
    EXPECT_EQ(byChunks.status, status) << byChunks.errors;
    EXPECT_EQ(byRows.status, status) << byRows.errors;
    EXPECT_EQ(byChunks.errors, byRows.errors);
    EXPECT_EQ(byChunks.file.size(), byRows.file.size());
    EXPECT_TRUE(byChunks.file == byRows.file) << "the files differ";
    for (int picture = 1; picture <= pictures; ++picture) {
        char name[40];
        std::snprintf(name, sizeof name, "/pictures/screen-%04d.png", picture);
        const std::string shown = readFile(chunked.path + name);
        EXPECT_FALSE(shown.empty()) << name;
        EXPECT_TRUE(shown == readFile(rows.path + name)) << name << " differs";
    }
}

// The digits of 1 / 7 in digit line k (from 0), as the file holds it.
std::string lineOfSevenths(uint64_t k) {
    std::string line = "\"";
    const uint64_t first = DigitLineLayout::firstPlaceOf(k);
    for (uint64_t place = first; place < first + DigitLineLayout::placesInLine(k); ++place) {
        line += ' ';
        line += "142857"[(place - 1) % 6];
    }
    return line + "\"";
}

// Where the chunks end against the lines, a chunk's edges and the pages (500 rows; the first
// page holds the first digit line and 499 more): the file the rows make, with the waits skipped
// (--no-wait) or found answered by standard input's end. The divisions come to the exact rows
// at once, after a digit (1E17 / 7) and with a divisor near the exact path's largest; 1 / 1 is
// all zeros.
TEST(DigitChunksTest, ChunksMakeTheRowsFile) {
    const uint64_t chunk = digitChunkLines;
    struct Case {
        const char* top;
        const char* bottom;
        uint64_t lines;
        uint64_t extra;
    };
    const Case cases[] = {
        {"1", "7", chunk - 1, 250},       // a row short of the fewest a chunk takes
        {"1", "7", chunk, 1},             // one chunk and the last row's one place
        {"1", "7", chunk, 250},           // one chunk, the last row whole
        {"22", "7", chunk + 1, 0},        // ends at a line's end: the last line by the rows
        {"1", "97", 2 * chunk, 17},       // two chunks, one by each thread
        {"1E17", "7", 2 * chunk + 1, 3},  // a chunk of one line
        {"1", "900719925474093", 3 * chunk - 2, 200},
        {"1", "1", chunk + 499, 1},
        {"3", "7", 5 * 500 + 499, 250},  // from row 2, the chunks end at a page's end
    };
    for (const Case& c : cases) {
        const std::string places = placesFor(c.lines, c.extra);
        SCOPED_TRACE(std::string(c.top) + " / " + c.bottom + ", " + places + " places");
        RunOptions skipped;
        skipped.arguments = {"--no-wait", "-q", c.top, c.bottom, places};
        expectRowsEnd("", skipped, 0);
    }
    // Keys at the file's end: the chunks begin once the first page's wait finds it spent.
    expectRowsEnd("1\n7\n" + placesFor(3 * digitChunkLines, 7) + "\n", {}, 0);
    // Pictures are seen: every page is made, as its picture shows (the full pages' and the
    // last).
    RunOptions pictured;
    pictured.arguments = {"--no-wait", "-q", "1", "7", placesFor(digitChunkLines + 600, 9)};
    pictured.environment = {"LONGDIV_PICTURES=pictures"};
    expectRowsEnd("", pictured, 0, 6);
}

// Digits that have become periodic go in chunks from the period's text: the file every digit
// computed makes (LONGDIV_DIGIT_CYCLE=off, LONGDIV_CHUNKS=off), for periods of 1, 2, 35,036 and
// 4,734,348 places, to a file and to a pipe, with the rows after the chunks copied from the
// history the chunks left.
TEST(DigitChunksTest, PeriodicDigitsMakeTheComputedFile) {
    struct Case {
        const char* top;
        const char* bottom;
        std::string places;
        bool toPipe;
    };
    const Case cases[] = {
        {"0.124", "0.093", placesFor(3 * digitChunkLines, 1), false},
        {"0.0051", "0.00561", placesFor(2 * digitChunkLines + 7, 250), false},
        {"0.0051", "0.00561", placesFor(digitChunkLines + 3, 17), true},
        {"9.6", "90.4", "9000000", false},
        {"2", "0.7", "16000000", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.top) + " / " + c.bottom + ", " + c.places +
                     (c.toPipe ? " to a pipe" : ""));
        RunOptions options;
        options.arguments = {"--no-wait", "-q", c.top, c.bottom, c.places};
        if (c.toPipe) options.arguments.insert(options.arguments.begin(), {"-o", "-"});
        TempDirectory copied, computed;
        const Ended byChunks = runIn(copied.path, "", options);
        options.environment = {"LONGDIV_CHUNKS=off", "LONGDIV_DIGIT_CYCLE=off"};
        const Ended byRows = runIn(computed.path, "", options);
        EXPECT_EQ(byChunks.status, 0) << byChunks.errors;
        EXPECT_EQ(byRows.status, 0) << byRows.errors;
        EXPECT_TRUE(byChunks.file == byRows.file) << "the files differ";
        auto withoutClocks = [](const std::string& bytes) {
            std::string kept;
            for (const std::string& line : fileLines(bytes))
                kept += (std::regex_match(line, clockLine) ? std::string("clock") : line) + "\n";
            return kept;
        };
        EXPECT_TRUE(withoutClocks(byChunks.output) == withoutClocks(byRows.output))
            << "standard output differs";
        if (c.toPipe) {
            EXPECT_GT(byChunks.output.size(), 1000000u);
        }
    }
}

// A full disk and a file-size limit in a chunk made by either thread, at a line's start and in
// it: 61 at the digit line's location, and the file ends with the last whole line that fitted,
// as with the rows.
TEST(DigitChunksTest, FullDiskAndSizeLimitEndAsTheRows) {
    const uint64_t lineBytes = DigitLineLayout::lineBytes(1);
    const std::vector<std::string> arguments = {"--no-wait", "-q", "1", "7", "5000000"};
    for (long limit :
         {700000L, 1048576L + 3 * static_cast<long>(lineBytes), 2 * 1048576L + 100, 3000000L}) {
        SCOPED_TRACE("a file-size limit of " + std::to_string(limit));
        RunOptions options;
        options.arguments = arguments;
        options.fileSizeLimit = limit;
        expectRowsEnd("", options, 61);
    }
    for (const char* size : {"size=1200k", "size=2100k"}) {
        SCOPED_TRACE(size);
        RunOptions options;
        options.arguments = arguments;
        bool mounted = true;
        TempDirectory chunked, rows;
        for (const std::string& path : {chunked.path, rows.path})
            mounted = mounted && mount("tmpfs", path.c_str(), "tmpfs", 0, size) == 0;
        if (!mounted) {
            umount(chunked.path.c_str());
            GTEST_SKIP() << "cannot mount a tmpfs here (needs root): the full disk did not run";
        }
        const Ended byChunks = runIn(chunked.path, "", options);
        options.environment.push_back("LONGDIV_CHUNKS=off");
        const Ended byRows = runIn(rows.path, "", options);
        umount(chunked.path.c_str());
        umount(rows.path.c_str());
        EXPECT_EQ(byChunks.status, 61) << byChunks.errors;
        EXPECT_EQ(byChunks.errors, byRows.errors);
        EXPECT_TRUE(byChunks.file == byRows.file) << "the files differ";
        EXPECT_GT(byChunks.file.size(), 1000000u);
    }
}

// Every signal that ends a run ends one in chunks at once and cleanly: 128 + the signal, and the
// file holds the header and whole digit lines of 1 / 7, each in its place.
TEST(DigitChunksTest, SignalsLeaveWholeLines) {
    for (int signalNumber :
         {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGRTMIN + 3}) {
        SCOPED_TRACE(signalNumber);
        TempDirectory directory;
        RunOptions options;
        options.arguments = {"--no-wait", "-q", "1", "7", "1E12"};
        options.signalNumber = signalNumber;
        options.signalAfterFileBytes = 3000000;  // in the third chunk
        options.fileSizeLimit = 1L << 29;        // should the signal come late, a disk kept
        RunResult result = runLongdiv(directory.path, "", options);
        EXPECT_EQ(result.exitStatus, 128 + signalNumber);
        EXPECT_EQ(result.standardError, "");
        EXPECT_LT(result.secondsAfterSignal, 3.0);
        const std::vector<std::string> lines = fileLines(readFile(directory.file("answer.txt")));
        ASSERT_GT(lines.size(), 6 + 3000000 / DigitLineLayout::lineBytes(1));
        EXPECT_EQ(lines[3], "\" 1 / 7 =\"");
        for (size_t k = 0; k + 6 < lines.size(); ++k)
            ASSERT_EQ(lines[6 + k], lineOfSevenths(k)) << "digit line " << k;
    }
}

// A second run on the file is refused while the first writes it in chunks (held still there, so
// that it cannot end first), and the first file is left as it is.
TEST(DigitChunksTest, OneRunPerFileWhileTheChunksGo) {
    TempDirectory directory, report;
    testrun::Spawn first;
    first.command = {LONGDIV_BINARY, "--no-wait", "-q", "1", "7", "1E12"};
    first.environment = {"LONGDIV_DISPLAY=none"};
    first.directory = directory.path;
    first.errors = report.file("errors");
    first.fileSizeLimit = 1L << 29;
    const pid_t pid = testrun::spawnProcess(first);
    ASSERT_GT(pid, 0);
    const std::string answer = directory.file("answer.txt");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    struct stat info = {};
    while ((stat(answer.c_str(), &info) != 0 || info.st_size < 2100000) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(info.st_size, 2100000) << "the first run's chunks did not come";
    kill(pid, SIGSTOP);
    const std::string held = readFile(answer);
    RunOptions second;
    second.arguments = {"22", "7", "5"};
    RunResult refused = runLongdiv(directory.path, "", second);
    EXPECT_TRUE(readFile(answer) == held) << "the first run's file changed";
    kill(pid, SIGTERM);
    kill(pid, SIGCONT);
    EXPECT_EQ(testrun::waitForChild(pid, 30), 128 + SIGTERM);
    EXPECT_EQ(refused.exitStatus, 70) << refused.standardError;
    EXPECT_NE(refused.standardError.find("is in use by another longdiv run"), std::string::npos)
        << refused.standardError;
    const std::vector<std::string> lines = fileLines(readFile(answer));
    ASSERT_GT(lines.size(), 7u);
    EXPECT_EQ(lines[3], "\" 1 / 7 =\"");
}

// The plain digits on standard output (--digits) go with the chunks: the same number at the
// chunks' edges, with answer.txt beside them or not, and the same end where standard output is
// full (61) or at a file-size limit (a prefix of the number, every byte stored kept) or gone
// (141, quietly).
TEST(DigitChunksTest, PlainDigitsAsTheRows) {
    struct Case {
        std::vector<std::string> arguments;
        std::string output;  // standard output appended to this file, or ""
        long fileSizeLimit;
        int status;
    };
    const std::string chunkEdge = placesFor(2 * digitChunkLines, 5);
    const Case cases[] = {
        {{"--digits", "1", "7", chunkEdge}, "", 0, 0},
        {{"--digits", "-q", "-o", "answer.txt", "--no-wait", "22", "7",
          placesFor(3 * digitChunkLines + 1, 0)},
         "",
         0,
         0},
        {{"--digits", "1", "97", "5000000"}, "/dev/full", 0, 61},
        {{"--digits", "1", "97", "5000000"}, "stdout", 1000000, 61},
        {{"--digits", "1", "97", "5000000"}, "stdout", 521000, 61},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back() + " " + c.output);
        RunOptions options;
        options.arguments = c.arguments;
        options.fileSizeLimit = c.fileSizeLimit;
        TempDirectory chunked, rows;
        std::string printed[2], errors[2], files[2];
        for (int off = 0; off < 2; ++off) {
            const std::string directory = off ? rows.path : chunked.path;
            if (off) options.environment.push_back("LONGDIV_CHUNKS=off");
            if (!c.output.empty())
                options.outputPath = c.output[0] == '/' ? c.output : directory + "/" + c.output;
            const Ended ended = runIn(directory, "", options);
            EXPECT_EQ(ended.status, c.status) << ended.errors;
            errors[off] = ended.errors;
            files[off] = ended.file;
            printed[off] = c.output.empty()     ? ended.output
                           : c.output[0] == '/' ? std::string()
                                                : readFile(options.outputPath);
        }
        EXPECT_EQ(errors[0], errors[1]);
        EXPECT_TRUE(files[0] == files[1]) << "answer.txt differs";
        if (c.fileSizeLimit != 0) {
            EXPECT_EQ(printed[0].size(), static_cast<size_t>(c.fileSizeLimit));
        }
        EXPECT_TRUE(printed[0] == printed[1]) << "standard output differs";
    }
    // answer.txt beside them fails first: the number holds the digits of its lines, all of them.
    TempDirectory directory;
    RunOptions options;
    options.arguments = {"--digits", "-o", "answer.txt", "1", "7", "5000000"};
    options.outputPath = directory.file("printed");
    options.fileSizeLimit = 1500000;
    const Ended ended = runIn(directory.path, "", options);
    EXPECT_EQ(ended.status, 61) << ended.errors;
    EXPECT_NE(ended.errors.find("cannot write answer.txt"), std::string::npos) << ended.errors;
    std::string digits = "0.";
    const std::vector<std::string> lines = fileLines(readFile(directory.file("answer.txt")));
    ASSERT_GT(lines.size(), 2100u);
    for (size_t k = 6; k < lines.size(); ++k)
        for (size_t at = 2; at < lines[k].size(); at += 2)
            digits += lines[k][at];
    EXPECT_TRUE(readFile(options.outputPath) == digits) << "the number is not the file's digits";
}

// The remainder at any place of the digits, and the one places later, as the digits themselves
// give them: where a chunk begins.
TEST(DigitChunksTest, RemaindersAtEveryPlace) {
    for (uint64_t divisor : {7ull, 97ull, 1ull, 1024ull, 900719925474093ull, 999999999999989ull}) {
        SCOPED_TRACE(divisor);
        ExactDigits digits;
        startExactDigitsFrom(digits, 1 % divisor, divisor);
        uint64_t remainder = 1 % divisor;  // step by step, beside the blocks
        char text[2 * 40];
        for (int taken = 0; taken < 100; ++taken) {
            ASSERT_EQ(exactRemainderNow(digits), remainder) << "place " << taken;
            uint64_t stepped = remainder;
            for (uint64_t later = 0; later <= 600; ++later) {
                if (later % 37 == 0 || later == 250) {
                    EXPECT_EQ(exactRemainderAfter(remainder, divisor, later), stepped) << later;
                }
                stepped =
                    static_cast<uint64_t>(static_cast<unsigned __int128>(stepped) * 10 % divisor);
            }
            // Far places: the powers compose.
            const uint64_t far = exactRemainderAfter(remainder, divisor, 520000ull * 1234567);
            EXPECT_EQ(
                exactRemainderAfter(exactRemainderAfter(remainder, divisor, 520000ull * 1234000),
                                    divisor, 520000ull * 567),
                far);
            takeExactDigitText(digits, text, 1 + taken % 23);
            for (int i = 0; i < 1 + taken % 23; ++i)
                remainder =
                    static_cast<uint64_t>(static_cast<unsigned __int128>(remainder) * 10 % divisor);
        }
    }
}

}  // namespace
