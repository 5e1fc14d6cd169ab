// The writer beside the run: at most 16 lines wait for it, they reach the file in order, and a
// line that fails ends the run at the place of its own write with nothing after it in the file.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "io/SequentialFile.h"
#include "platform/host/HostFiles.h"
#include "platform/host/LineWriter.h"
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
        overlappedWrites = true;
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

// With the host stuck in a write, the run hands over 16 lines (the one being written and 15
// waiting) and then waits; once the host goes on, every line arrives, in order.
TEST_F(LineWriterTest, AtMostSixteenLinesWait) {
    writesHeld = true;
    std::atomic<int> handedOver{0};
    std::thread run([&] {
        for (int index = 0; index < 40; ++index) {
            writeTextLine(1, lineText(index));
            handedOver = index + 1;
        }
    });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (handedOver < 16 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(handedOver.load(), 16);
    writesHeld = false;
    run.join();
    closeFile(1);
    std::vector<std::string> written = lines();
    ASSERT_EQ(written.size(), 40u);
    for (int index = 0; index < 40; ++index)
        EXPECT_EQ(written[index], quotedLine(index));
    EXPECT_EQ(writeCalls.load(), 40);
}

// While the writer runs, the run stays on one processor (the writer has the others); when the
// writer stops, the run has all the processors it had before.
TEST_F(LineWriterTest, TheRunGetsItsProcessorsBackWhenTheWriterStops) {
    cpu_set_t before, during, after;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    if (CPU_COUNT(&before) < 2) GTEST_SKIP() << "one processor: the threads share it";
    writeTextLine(1, lineText(0));  // starts the writer
    ASSERT_EQ(sched_getaffinity(0, sizeof during, &during), 0);
    EXPECT_EQ(CPU_COUNT(&during), 1);
    closeFile(1);  // the last file: the writer stops
    ASSERT_EQ(sched_getaffinity(0, sizeof after, &after), 0);
    EXPECT_TRUE(CPU_EQUAL(&before, &after));
    EXPECT_EQ(lines(), std::vector<std::string>{quotedLine(0)});
}

// Hand-overs just as the writer falls asleep, and waits for it just after: lines 0 to 60 us
// apart (the writer spins some 25 us before it sleeps), a wait for the writes after every few.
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
