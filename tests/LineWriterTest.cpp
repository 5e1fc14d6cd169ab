// The writer beside the run: at most 1 MiB of lines waits for it, they reach the file in order,
// a line that fails ends the run at the place of its own write with nothing after it in the
// file, and a writer that cannot start leaves every line written at once, the same bytes.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "io/SequentialFile.h"
#include "platform/host/HostFiles.h"
#include "platform/host/LineWriter.h"
#include "platform/runtime/RunSettings.h"
#include "platform/runtime/RunTimeError.h"
#include "tests/RunProgram.h"

namespace {

std::atomic<bool> writesHeld{false};
std::atomic<int> writeCalls{0};
int failingCall = -1;

// Waits while writes are held; the call numbered failingCall fails with ENOSPC.
ssize_t heldWrite(int handle, const void* bytes, size_t count) {
    int call = writeCalls++;
    while (writesHeld.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (call == failingCall) {
        errno = ENOSPC;
        return -1;
    }
    return realHostFileCalls.write(handle, bytes, count);
}

class LineWriterTest : public testing::Test {
protected:
    void SetUp() override {
        if (!writerThreadByDefault)
            GTEST_SKIP() << "no writer thread in this build; lines are written at once";
        runSettings.overlappedWrites = true;
        writesHeld = false;
        writeCalls = 0;
        failingCall = -1;
        hostFileCalls = realHostFileCalls;
        hostFileCalls.write = heldWrite;
        hostFileCalls.writev = writeFirstPiece;  // every byte through that write
        openForOutput(directory.file("answer.txt"), 1);
    }
    void TearDown() override {
        writesHeld = false;
        runSettings.refuseWriterThread = false;
        runSettings.overlappedWrites = writerThreadByDefault;
        closeAllFilesAtEnd();
        hostFileCalls = realHostFileCalls;
    }
    std::vector<std::string> lines() const {
        return testrun::fileLines(testrun::readFile(directory.file("answer.txt")));
    }
    testrun::TempDirectory directory;
};

std::string lineText(int index) {
    return "line " + std::to_string(index);
}

// The line as the file holds it. Built by appending: GCC 12 at -O3 warns (-Wrestrict) on a
// literal joined to a temporary string.
std::string quotedLine(int index) {
    std::string quoted = "\"";
    quoted += lineText(index);
    quoted += '"';
    return quoted;
}

// With the host stuck in a write, the run hands over at most 1 MiB of lines (those being written
// and those waiting) and then waits; once the host goes on, every line arrives, in order.
TEST_F(LineWriterTest, AtMostAMebibyteWaits) {
    writesHeld = true;
    const std::string filler(1000, 'x');
    constexpr int lineCount = 3000;
    std::atomic<int> handedOver{0};
    std::thread run([&] {
        for (int index = 0; index < lineCount; ++index) {
            writeTextLine(1, lineText(index) + filler);
            handedOver = index + 1;
        }
    });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (handedOver < 200 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    size_t waiting = 0;  // the bytes handed over: quotes and CR LF around each line's text
    for (int index = 0; index < handedOver; ++index)
        waiting += lineText(index).size() + filler.size() + 4;
    EXPECT_GE(handedOver.load(), 200);
    EXPECT_LE(waiting, size_t{1} << 20);
    writesHeld = false;
    run.join();
    closeFile(1);
    std::vector<std::string> written = lines();
    ASSERT_EQ(written.size(), static_cast<size_t>(lineCount));
    for (int index = 0; index < lineCount; ++index)
        EXPECT_EQ(written[index],
                  std::string("\"").append(lineText(index)).append(filler).append("\""));
    EXPECT_EQ(writeCalls.load(), lineCount);
}

// The writer never narrows the processors the run may use, while it runs or after it stops.
TEST_F(LineWriterTest, TheRunKeepsItsProcessors) {
    cpu_set_t before, during, after;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    writeTextLine(1, lineText(0));  // starts the writer
    ASSERT_EQ(sched_getaffinity(0, sizeof during, &during), 0);
    EXPECT_TRUE(CPU_EQUAL(&before, &during));
    closeFile(1);  // the last file: the writer stops
    ASSERT_EQ(sched_getaffinity(0, sizeof after, &after), 0);
    EXPECT_TRUE(CPU_EQUAL(&before, &after));
    EXPECT_EQ(lines(), std::vector<std::string>{quotedLine(0)});
}

// A writer whose thread the host refuses: the lines are written at once, in the run's own
// thread (each write made before the next line is handed over), and the file is the same.
TEST_F(LineWriterTest, AWriterThatCannotStartWritesAtOnce) {
    closeAllFilesAtEnd();
    runSettings.refuseWriterThread = true;
    openForOutput(directory.file("answer.txt"), 1);
    for (int index = 0; index < 20; ++index) {
        writeTextLine(1, lineText(index));
        EXPECT_EQ(writeCalls.load(), index + 1) << "line " << index << " not written at once";
    }
    EXPECT_FALSE(runSettings.overlappedWrites);
    closeFile(1);
    runSettings.refuseWriterThread = false;
    std::vector<std::string> written = lines();
    ASSERT_EQ(written.size(), 20u);
    for (int index = 0; index < 20; ++index)
        EXPECT_EQ(written[index], quotedLine(index));
}

// Hand-overs just as the writer falls asleep, and waits for it just after: lines 0 to 60 us
// apart (around the writer's sleeps, idle or gathering), a wait for the writes after every few.
// A lost wake-up leaves both sides asleep; then a watchdog ends the tests, since the run can no
// longer be stopped from here (with a plain store and load of the sleep flags, two in five runs
// of this test at 3,000 lines hung under qemu-aarch64).
TEST_F(LineWriterTest, HandOversAroundTheWritersSleepAreNeverLost) {
    std::atomic<bool> finished{false};
    std::thread watchdog([&] {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!finished && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!finished) {
            std::fprintf(stderr, "the hand-overs hung: a wake-up was lost\n");
            std::_Exit(1);
        }
    });
    std::mt19937 random(7);
    for (int index = 0; index < 10000; ++index) {
        writeTextLine(1, lineText(index));
        if (index % 5 == 4) completeFileWrites();
        auto until = std::chrono::steady_clock::now() +
                     std::chrono::microseconds(std::uniform_int_distribution<int>(0, 60)(random));
        while (std::chrono::steady_clock::now() < until) {
        }
    }
    closeFile(1);
    finished = true;
    watchdog.join();
    EXPECT_EQ(lines().size(), 10000u);
}

// Processors that are crowded by turns: on two processors, two threads spin beside the run for
// 10 ms of every 130, so that the writer goes from eager to gathering and back several times
// while the lines stream, with waits for the writes among them. Every line arrives, in order,
// whole.
TEST_F(LineWriterTest, LinesSurviveTheWritersChangesOfMode) {
    hostFileCalls = realHostFileCalls;  // the real writes, in batches
    cpu_set_t allowed, two;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    CPU_ZERO(&two);
    for (int processor = 0, taken = 0; processor < CPU_SETSIZE && taken < 2; ++processor)
        if (CPU_ISSET(processor, &allowed)) {
            CPU_SET(processor, &two);
            ++taken;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);  // this thread, and those it starts
    std::atomic<bool> finished{false};
    auto crowd = [&] {
        while (!finished) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
            while (!finished && std::chrono::steady_clock::now() < until) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(120));
        }
    };
    std::thread first(crowd), second(crowd);
    const std::string filler(200, 'y');
    constexpr int lineCount = 300000;
    for (int index = 0; index < lineCount; ++index) {
        writeTextLine(1, lineText(index) + filler);
        if (index % 20000 == 19999) completeFileWrites();
        // Lines at some 300 MB/s at most, as the slower divisions make them.
        const auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(700);
        while (std::chrono::steady_clock::now() < until) {
        }
    }
    closeFile(1);
    finished = true;
    first.join();
    second.join();
    ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<std::string> written = lines();
    ASSERT_EQ(written.size(), static_cast<size_t>(lineCount));
    for (int index = 0; index < lineCount; ++index)
        ASSERT_EQ(written[index], "\"" + lineText(index) + filler + "\"") << "line " << index;
}

// The file of a whole run with its time lines taken out, and how the run ended.
struct WholeRun {
    int status = -1;
    std::string errors;
    std::vector<std::string> lines;
};

WholeRun runWhole(const testrun::RunOptions& options) {
    testrun::TempDirectory directory;
    const testrun::RunResult result = testrun::runLongdiv(directory.path, "", options);
    WholeRun run{result.exitStatus, result.standardError, {}};
    for (const std::string& line :
         testrun::fileLines(testrun::readFile(directory.file("answer.txt"))))
        run.lines.push_back(std::regex_match(line, testrun::clockLine) ? "(a time)" : line);
    return run;
}

// On one processor the run writes its own batches from the ring, with no writer thread: the
// same file as with the writer (several MiB, so many batches, and the line-wait bound among
// them), and at a file-size limit the same error and the same whole lines.
TEST(LineWriterWholeRunTest, OneProcessorWritesAsTheWriterDoes) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    if (CPU_COUNT(&allowed) < 2) GTEST_SKIP() << "one processor here: no writer to compare with";
    int first = 0;
    while (!CPU_ISSET(first, &allowed))
        ++first;
    struct Case {
        const char* top;
        const char* bottom;
        long fileSizeLimit;
        int status;
    } cases[] = {
        {"0.1", "0.3", 0, 0},
        {"1", "7", 0, 0},  // the rows, not the chunks
        {"2", "0.7", 0, 0},
        {"0.1", "0.3", 3000000 + 77, 61},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.top) + " / " + c.bottom);
        testrun::RunOptions options;
        options.arguments = {"--no-wait", "-q", c.top, c.bottom, "4000000"};
        options.environment = {"LONGDIV_CHUNKS=off"};
        options.fileSizeLimit = c.fileSizeLimit;
        const WholeRun withWriter = runWhole(options);
        options.prefix = {"taskset", "-c", std::to_string(first)};
        const WholeRun alone = runWhole(options);
        EXPECT_EQ(withWriter.status, c.status) << withWriter.errors;
        EXPECT_EQ(alone.status, c.status) << alone.errors;
        EXPECT_EQ(alone.errors, withWriter.errors);
        EXPECT_GT(alone.lines.size(), 5000u);
        EXPECT_TRUE(alone.lines == withWriter.lines) << "the files differ";
    }
}

// The sixth line fails while later ones are handed over: the error comes at a later hand-over
// or at the wait for the writes, with the code and the place of the sixth line's own write, and
// the file holds the five lines before it, whole.
TEST_F(LineWriterTest, FailedLineEndsTheRunAtItsOwnPlace) {
    failingCall = 5;
    ProgramEnd end{-1, 0, 0};
    try {
        for (int index = 0; index < 20; ++index) {
            programLocation = 100 + static_cast<uint32_t>(index);
            writeTextLine(1, lineText(index));
        }
        completeFileWrites();
    } catch (const ProgramEnd& raised) {
        end = raised;
    }
    EXPECT_EQ(end.code, 61);
    EXPECT_EQ(end.location, 105u);
    closeAllFilesAtEnd();
    std::vector<std::string> written = lines();
    ASSERT_EQ(written.size(), 5u);
    for (int index = 0; index < 5; ++index)
        EXPECT_EQ(written[index], quotedLine(index));
}

}  // namespace
