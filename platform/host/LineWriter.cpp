// LineWriter: the writer thread, its ring of 16 slots, and the failure it leaves for the run.
//
// One producer (the run) and one consumer (the writer). The slots from tail to head are handed
// over: the run fills slot head and publishes it by moving head, the writer writes slot tail and
// frees it by moving tail. Each side that finds nothing to do (the writer an empty ring, the run
// a full one) first spins a while on the other's counter and only then sleeps on a condition
// variable, and each wakes the other only when that one sleeps. Measured on the exact path, with
// a write of 1 to 2 microseconds: sleeping at once cost one wake-up of about 10 microseconds for
// every few lines (a third of the run went to waking threads), while the spin leaves the writer
// writing without a break. The writer takes every slot queued when it comes to them in one call
// (writePiecesOrReason), so that a run faster than one write a line is not held to that speed.
#include "platform/host/LineWriter.h"

#include <pthread.h>
#include <sched.h>
#ifdef __linux__
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/runtime/HostSignals.h"
#include "platform/runtime/RunTimeError.h"
#ifdef __EMSCRIPTEN__
#include "platform/host/BatchedWrites.h"
#endif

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
    // Apart from the flags, which a side going to sleep writes: the writer reads stopping all
    // through its spin, the run reads failure at every hand-over.
    alignas(64) std::atomic<bool> stopping = false;
    Failure failure = {};
    std::mutex lock;
    std::condition_variable writerWake, runWake;
    std::thread thread;
    bool running = false;
};
WriterState writer;

// The tail as the run last read it: the writer's tail is at least this far. The run reads the
// writer's own counter only when this one says the ring is too full, so a line's hand-over does
// not fetch the cache line the writer has just moved.
uint32_t tailSeen = 0;
// The run's own count of slots handed over: head is the run's to move, so it never reads it.
uint32_t headMade = 0;

// How long a side spins before it sleeps: some 1024 pauses, 5 to 50 microseconds by the
// processor (25 here), longer than a write takes. On the extended steps, where a line comes
// about every microsecond, the writer thus spins between the lines instead of being put to
// sleep and woken for each: a second core kept busy for a shorter run.
constexpr int spinPauses = 1024;

// The hand-over's handshake: each side stores what the other waits for and then looks at the
// other's sleep flag; a side that goes to sleep sets its flag and then looks again at what it
// waits for. One of the two must see the other's store. Where the system has process-wide
// barriers (membarrier) the two sides pay unequally: the side that hands over, once a line,
// orders its store and its look by the compiler alone, and the side that goes to sleep, at
// most once in some 25 microseconds, makes every running thread of the process pass a full
// barrier. A full barrier at each line cost some 8 % of a run on the extended steps (2 / 0.7):
// the run waits there for the line's copy into its slot to leave the core. Without process-wide
// barriers, the store is sequentially consistent and the flags are set and looked at by
// read-modify-writes (exchange, compare-exchange), not a plain store and load: qemu-aarch64 on
// x86-64 lets a load-acquire pass an earlier store-release (there a wake-up was lost and both
// sides slept), but makes every read-modify-write a locked host instruction, which no load
// passes.
bool processBarriers = false;

void registerProcessBarriers() {
#ifdef __linux__
    static const bool registered =
        syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
    processBarriers = registered;
#endif
}

// Stores value for the other side and wakes it if it sleeps. A wake-up of a side that has
// just woken is harmless.
template <typename Value>
void handOver(std::atomic<Value>& shared, Value value, std::atomic<bool>& sleeping,
              std::condition_variable& wake) {
    bool asleep;
    if (processBarriers) {
        shared.store(value, std::memory_order_release);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        asleep = sleeping.load(std::memory_order_relaxed);
    } else {
        shared.store(value);
        bool expected = false;
        asleep = !sleeping.compare_exchange_strong(expected, false);
    }
    if (!asleep) [[likely]]
        return;
    std::lock_guard<std::mutex> hold(writer.lock);
    wake.notify_one();
}

// Sets a side's sleep flag before its look again at what it waits for. Once registered, the
// process-wide barrier cannot fail.
void setSleeping(std::atomic<bool>& sleeping) {
#ifdef __linux__
    if (processBarriers) {
        sleeping.store(true, std::memory_order_relaxed);
        syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
        return;
    }
#endif
    sleeping.exchange(true);
}

// Spins a while until ready, then sleeps until it is.
template <typename Ready>
void waitFor(Ready ready, std::atomic<bool>& sleeping, std::condition_variable& wake) {
    for (int spin = 0; spin < spinPauses; ++spin) {
        if (ready()) return;
        spinPause();
    }
    std::unique_lock<std::mutex> hold(writer.lock);
    setSleeping(sleeping);
    while (!ready())
        wake.wait(hold);
    sleeping.store(false);
}

// Writes the queued slots from tail on: all of them that are for the same file, in one call
// where the host takes them, so that a writer that fell behind catches up (on ext4 one write a
// line costs some 800 ns, the bytes of a line in a longer write some 110). Each slot is still
// written as it would be alone: a failure is the failed slot's, at its own location, and nothing
// after it is written.
void writeSlots() {
    uint32_t tail = writer.tail.load(std::memory_order_relaxed);
    for (;;) {
        waitFor(
            [tail] {
                return writer.head.load(std::memory_order_acquire) != tail ||
                       writer.stopping.load();
            },
            writer.writerSleeping, writer.writerWake);
        const uint32_t head = writer.head.load(std::memory_order_acquire);
        if (head == tail) return;  // stopping, and nothing left
        HostFile& file = *writer.slots[tail % slotCount].file;
        WritePiece pieces[slotCount];
        int count = 0;
        for (uint32_t at = tail; at != head; ++at) {
            const Slot& slot = writer.slots[at % slotCount];
            if (slot.file != &file) break;
            pieces[count++] = {slot.bytes, slot.length, slot.endsLine};
        }
        // After a failure nothing more reaches the file: the run would have ended at it.
        if (writer.failure.reason.load(std::memory_order_relaxed) == 0) {
            int failed = 0;
            int reason = writePiecesOrReason(file, pieces, count, failed);
            if (reason != 0) {
                const Slot& slot = writer.slots[(tail + static_cast<uint32_t>(failed)) % slotCount];
                writer.failure.location = slot.location;
                std::strcpy(writer.failure.fileName, file.name);
                writer.failure.reason.store(reason);
            }
        }
        tail += static_cast<uint32_t>(count);
        handOver(writer.tail, tail, writer.runSleeping, writer.runWake);
    }
}

// The run and the writer each on a processor of its own, when there are two or more to use: a
// writer woken by the run is otherwise often moved onto the run's processor, and later the run
// onto the writer's, the two then taking turns on one processor (seen on a virtual machine: one
// run in three at half speed, with a thousand switches where there are ten). The run keeps the
// processor it is on; the writer has all the others. The run's own set comes back when the
// writer stops.
#ifdef __linux__
cpu_set_t runProcessors;
#endif
bool runPlaced = false;

void placeThreads([[maybe_unused]] pthread_t thread) {
#ifdef __linux__
    cpu_set_t allowed, current;
    const int processor = sched_getcpu();
    if (processor < 0 || sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    if (CPU_COUNT(&allowed) < 2 || !CPU_ISSET(processor, &allowed)) return;
    CPU_ZERO(&current);
    CPU_SET(processor, &current);
    if (sched_setaffinity(0, sizeof current, &current) != 0) return;
    runProcessors = allowed;
    runPlaced = true;
    CPU_CLR(processor, &allowed);
    pthread_setaffinity_np(thread, sizeof allowed, &allowed);
#endif
}

void releaseRunProcessor() {
#ifdef __linux__
    if (runPlaced) sched_setaffinity(0, sizeof runProcessors, &runProcessors);
#endif
    runPlaced = false;
}

void startWriter() {
    writer.head.store(0);
    writer.tail.store(0);
    tailSeen = 0;
    headMade = 0;
    registerProcessBarriers();
    writer.stopping.store(false);
    writer.failure.reason.store(0);
    // The interrupting signals are the main thread's, whose waits they end.
    sigset_t interrupts, previous;
    fillInterruptSignals(&interrupts);
    pthread_sigmask(SIG_BLOCK, &interrupts, &previous);
    writer.thread = std::thread(writeSlots);
    placeThreads(writer.thread.native_handle());
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    writer.running = true;
}

// Waits until at most `most` slots are queued.
void waitUntilQueued(uint32_t most) {
    const uint32_t head = headMade;
    if (head - tailSeen <= most) return;
    waitFor(
        [head, most] {
            return head - (tailSeen = writer.tail.load(std::memory_order_acquire)) <= most;
        },
        writer.runSleeping, writer.runWake);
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
#ifdef __EMSCRIPTEN__
        batchWrite(file, bytes, count, endsLine);  // the page: no thread, costly write calls
#else
        writeBytes(file, bytes, count, endsLine);
#endif
        return;
    }
    if (!writer.running) startWriter();
    waitUntilQueued(slotCount - 1);
    raiseFailureIfAny();
    Slot& slot = writer.slots[headMade % slotCount];  // the run's until head moves past it
    slot.file = &file;
    slot.location = programLocation;
    slot.endsLine = endsLine;
    slot.length = count;
    std::memcpy(slot.bytes, bytes, count);
    handOver(writer.head, ++headMade, writer.writerSleeping, writer.writerWake);
}

void completeWrites() {
#ifdef __EMSCRIPTEN__
    writeBatch();
#endif
    if (!writer.running) return;
    waitUntilQueued(0);
    raiseFailureIfAny();
}

void stopLineWriter() {
    if (!writer.running) return;
    handOver(writer.stopping, true, writer.writerSleeping, writer.writerWake);
    writer.thread.join();
    writer.running = false;
    releaseRunProcessor();
}

void abandonWrites() {
#ifdef __EMSCRIPTEN__
    abandonBatch();
#endif
    if (!writer.running) return;
    waitUntilQueued(0);
    stopLineWriter();
}
