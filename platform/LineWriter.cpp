// LineWriter: the writer thread, its ring of 16 slots, and the failure it leaves for the run.
//
// One producer (the run) and one consumer (the writer). The slots between tail and head are
// handed over; the producer fills slot head outside the lock and publishes it by moving head,
// the writer writes slot tail outside the lock and frees it by moving tail. The lock guards only
// the two counters and the waiting flags, so each side wakes the other only when it sleeps: the
// run, waiting for room, is woken once half the slots are free (a wake-up for every line would
// cost about as much as the write it waits for).
#include "platform/LineWriter.h"

#include <pthread.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/HostSignals.h"
#include "platform/RunTimeError.h"

bool overlappedWrites = true;

namespace {

constexpr uint32_t slotCount = 16;

struct Slot {
    HostFile* file;
    uint32_t location;  // the program location the write was handed over at
    bool endsLine;
    size_t length;
    char bytes[lineWriterSlotBytes];
};

// What the writer left for the run: the first write that failed (its reason, as
// writeBytesOrReason gives it, and where it was handed over); everything after it is dropped.
struct Failure {
    int reason;  // 0 while every write went through
    uint32_t location;
    char fileName[maxHostFileName + 1];
};

struct WriterState {
    Slot slots[slotCount];
    uint32_t head = 0, tail = 0;  // counts of slots handed over and done; head - tail queued
    bool running = false, stopping = false;
    bool writerWaiting = false, runWaiting = false;
    Failure failure = {};
    std::mutex lock;
    std::condition_variable writerWake, runWake;
    std::thread thread;
};
WriterState writer;

// The run waits for room until this many slots are queued at most, and for the end of the
// queue at 0.
constexpr uint32_t roomAgain = slotCount / 2;

void writeSlots() {
    std::unique_lock<std::mutex> hold(writer.lock);
    for (;;) {
        while (writer.head == writer.tail && !writer.stopping) {
            writer.writerWaiting = true;
            writer.writerWake.wait(hold);
        }
        writer.writerWaiting = false;
        if (writer.head == writer.tail) return;  // stopping, and nothing left
        Slot& slot = writer.slots[writer.tail % slotCount];
        bool failed = writer.failure.reason != 0;
        hold.unlock();
        // After a failure nothing more reaches the file: the run would have ended at it.
        int reason =
            failed ? 0 : writeBytesOrReason(*slot.file, slot.bytes, slot.length, slot.endsLine);
        hold.lock();
        if (reason != 0) {
            writer.failure.reason = reason;
            writer.failure.location = slot.location;
            std::strcpy(writer.failure.fileName, slot.file->name);
        }
        ++writer.tail;
        uint32_t queued = writer.head - writer.tail;
        if (writer.runWaiting && (queued <= roomAgain || queued == 0)) writer.runWake.notify_one();
    }
}

void startWriter() {
    writer.head = writer.tail = 0;
    writer.stopping = false;
    writer.failure = {};
    // The interrupting signals are the main thread's, whose waits they end.
    sigset_t interrupts, previous;
    fillInterruptSignals(&interrupts);
    pthread_sigmask(SIG_BLOCK, &interrupts, &previous);
    writer.thread = std::thread(writeSlots);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    writer.running = true;
}

// Raises what the writer left: the failed write's error at its own location.
[[noreturn]] void raiseFailure(const Failure& failure) {
    programLocation = failure.location;
    raiseWriteFailure(failure.fileName, failure.reason);
}

// Waits, holding the lock, until at most `most` slots are queued; gives back the failure.
Failure waitUntilQueued(std::unique_lock<std::mutex>& hold, uint32_t most) {
    while (writer.head - writer.tail > most) {
        writer.runWaiting = true;
        writer.runWake.wait(hold);
    }
    writer.runWaiting = false;
    return writer.failure;
}

}  // namespace

void queueWrite(HostFile& file, const char* bytes, size_t count, bool endsLine) {
    if (!overlappedWrites) {
        writeBytes(file, bytes, count, endsLine);
        return;
    }
    if (!writer.running) startWriter();
    Failure failure;
    uint32_t head;
    {
        std::unique_lock<std::mutex> hold(writer.lock);
        failure = writer.head - writer.tail < slotCount ? writer.failure
                                                        : waitUntilQueued(hold, roomAgain);
        head = writer.head;
    }
    if (failure.reason != 0) [[unlikely]]
        raiseFailure(failure);
    // Slot head is the run's until head moves past it.
    Slot& slot = writer.slots[head % slotCount];
    slot.file = &file;
    slot.location = programLocation;
    slot.endsLine = endsLine;
    slot.length = count;
    std::memcpy(slot.bytes, bytes, count);
    std::lock_guard<std::mutex> hold(writer.lock);
    ++writer.head;
    if (writer.writerWaiting) writer.writerWake.notify_one();
}

void completeWrites() {
    if (!writer.running) return;
    Failure failure;
    {
        std::unique_lock<std::mutex> hold(writer.lock);
        failure = waitUntilQueued(hold, 0);
        writer.failure = {};  // raised once: the run ends with it
    }
    if (failure.reason != 0) [[unlikely]]
        raiseFailure(failure);
}

void stopLineWriter() {
    if (!writer.running) return;
    {
        std::lock_guard<std::mutex> hold(writer.lock);
        writer.stopping = true;
        writer.writerWake.notify_one();
    }
    writer.thread.join();
    writer.running = false;
}

void abandonWrites() {
    if (!writer.running) return;
    {
        std::unique_lock<std::mutex> hold(writer.lock);
        waitUntilQueued(hold, 0);
        writer.failure = {};
    }
    stopLineWriter();
}
