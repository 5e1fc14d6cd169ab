// LineWriter: the writer thread, its ring of 16 slots, and the failure it leaves for the run.
//
// One producer (the run) and one consumer (the writer). The slots from tail to head are handed
// over: the run fills slot head and publishes it by moving head, the writer writes slot tail and
// frees it by moving tail. Each side that finds nothing to do (the writer an empty ring, the run
// a full one) first spins a while on the other's counter and only then sleeps on a condition
// variable, and each wakes the other only when that one sleeps. Measured on the exact path, with
// a write of 1 to 2 microseconds: sleeping at once cost one wake-up of about 10 microseconds for
// every few lines (a third of the run went to waking threads), while the spin leaves the writer
// writing without a break.
#include "platform/LineWriter.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/HostSignals.h"
#include "platform/RunTimeError.h"

bool overlappedWrites = writerThreadByDefault;

namespace {

// A hint to the core that this is a spin-wait, so a waiting side yields its core's resources.
inline void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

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
// The writer fills location and fileName and then publishes reason; it stays until the writer
// starts again (raising it twice gives the same end).
struct Failure {
    std::atomic<int> reason;  // 0 while every write went through
    uint32_t location;
    char fileName[maxHostFileName + 1];
};

// The flags writerSleeping and runSleeping are set by a side just before it sleeps, under the
// lock; the other side then wakes it.
struct WriterState {
    Slot slots[slotCount];
    // Counts of slots handed over and done; head - tail are queued. head is moved by the run
    // only, tail by the writer only; each in a cache line of its own, so that a move of one
    // does not take the other away from the side that reads it.
    alignas(64) std::atomic<uint32_t> head = 0;
    alignas(64) std::atomic<uint32_t> tail = 0;
    alignas(64) std::atomic<bool> writerSleeping = false;
    alignas(64) std::atomic<bool> runSleeping = false;
    std::atomic<bool> stopping = false;
    Failure failure = {};
    std::mutex lock;
    std::condition_variable writerWake, runWake;
    std::thread thread;
    bool running = false;
};
WriterState writer;

// How long a side spins before it sleeps: some 1024 pauses, 5 to 50 microseconds by the
// processor, longer than a write takes. On the extended steps, where a line comes every few
// microseconds, the writer thus spins between the lines: a second core kept busy for a shorter
// run (0.1 / 0.3 to 10^8 places: 2.6 s against 3.4 s with the writes made at once).
constexpr int spinPauses = 1024;

// Waits until ready() holds: spins, then sleeps on wake with the flag set. The other side
// changes what ready() reads, then looks at the flag (both sequentially consistent, so one of
// the two sees the other) and, when set, notifies under the lock.
template <typename Ready>
void waitFor(Ready ready, std::atomic<bool>& sleeping, std::condition_variable& wake) {
    for (int spin = 0; spin < spinPauses; ++spin) {
        if (ready()) return;
        spinPause();
    }
    std::unique_lock<std::mutex> hold(writer.lock);
    sleeping.store(true);
    while (!ready())
        wake.wait(hold);
    sleeping.store(false);
}

void wakeIfSleeping(std::atomic<bool>& sleeping, std::condition_variable& wake) {
    if (!sleeping.load()) return;
    std::lock_guard<std::mutex> hold(writer.lock);
    wake.notify_one();
}

void writeSlots() {
    uint32_t tail = writer.tail.load(std::memory_order_relaxed);
    for (;;) {
        waitFor([tail] { return writer.head.load() != tail || writer.stopping.load(); },
                writer.writerSleeping, writer.writerWake);
        if (writer.head.load() == tail) return;  // stopping, and nothing left
        Slot& slot = writer.slots[tail % slotCount];
        // After a failure nothing more reaches the file: the run would have ended at it.
        if (writer.failure.reason.load(std::memory_order_relaxed) == 0) {
            int reason = writeBytesOrReason(*slot.file, slot.bytes, slot.length, slot.endsLine);
            if (reason != 0) {
                writer.failure.location = slot.location;
                std::strcpy(writer.failure.fileName, slot.file->name);
                writer.failure.reason.store(reason);
            }
        }
        writer.tail.store(++tail);
        wakeIfSleeping(writer.runSleeping, writer.runWake);
    }
}

void startWriter() {
    writer.head.store(0);
    writer.tail.store(0);
    writer.stopping.store(false);
    writer.failure.reason.store(0);
    // The interrupting signals are the main thread's, whose waits they end.
    sigset_t interrupts, previous;
    fillInterruptSignals(&interrupts);
    pthread_sigmask(SIG_BLOCK, &interrupts, &previous);
    writer.thread = std::thread(writeSlots);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    writer.running = true;
}

// Waits until at most `most` slots are queued.
void waitUntilQueued(uint32_t most) {
    const uint32_t head = writer.head.load(std::memory_order_relaxed);
    waitFor([head, most] { return head - writer.tail.load() <= most; }, writer.runSleeping,
            writer.runWake);
}

// Raises what the writer left, if anything: the failed write's error at its own location.
void raiseFailureIfAny() {
    int reason = writer.failure.reason.load();
    if (reason == 0) [[likely]]
        return;
    programLocation = writer.failure.location;
    raiseWriteFailure(writer.failure.fileName, reason);
}

}  // namespace

void queueWrite(HostFile& file, const char* bytes, size_t count, bool endsLine) {
    if (!overlappedWrites) {
        writeBytes(file, bytes, count, endsLine);
        return;
    }
    if (!writer.running) startWriter();
    waitUntilQueued(slotCount - 1);
    raiseFailureIfAny();
    const uint32_t head = writer.head.load(std::memory_order_relaxed);
    Slot& slot = writer.slots[head % slotCount];  // the run's until head moves past it
    slot.file = &file;
    slot.location = programLocation;
    slot.endsLine = endsLine;
    slot.length = count;
    std::memcpy(slot.bytes, bytes, count);
    writer.head.store(head + 1);
    wakeIfSleeping(writer.writerSleeping, writer.writerWake);
}

void completeWrites() {
    if (!writer.running) return;
    waitUntilQueued(0);
    raiseFailureIfAny();
}

void stopLineWriter() {
    if (!writer.running) return;
    writer.stopping.store(true);
    wakeIfSleeping(writer.writerSleeping, writer.writerWake);
    writer.thread.join();
    writer.running = false;
}

void abandonWrites() {
    if (!writer.running) return;
    waitUntilQueued(0);
    stopLineWriter();
}
