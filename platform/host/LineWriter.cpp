// LineWriter: the writer thread, its ring of bytes and of line records, and the failure it leaves
// for the run.
//
// One producer (the run) and one consumer (the writer). The run makes each hand-over's bytes in
// the byte ring at its head and publishes a record of them (file, place, length, program
// location) by moving the record head; the writer writes the records from the tail on and frees
// them, and their bytes, by moving the tails. The byte ring is mapped twice, one copy right after
// the other, so that the bytes of a hand-over, and of a whole batch, are one run of memory even
// where they pass the ring's end; where that mapping cannot be made, a plain buffer with room for
// one hand-over beyond its end does, and a batch that passes the end is written in two pieces.
//
// The two sides meet a few thousand times a second, not once a line. How the writer takes its
// batches (eager or gathering, below) is chosen at its start from the processors the process may
// use and changed when its spins stop paying (the two sides share a processor); where the
// processors are crowded there is no writer, and the run writes its own batches from the ring
// (writing alone, below). It never pins a thread to a processor. A side that waits spins only where
// the other side is running on a processor of its own and will answer within microseconds, and
// briefly; else it sleeps, and the other wakes it only when that pays: an idle writer at the next
// line, a waiting run after each batch. (The earlier writer spun on both sides for every line and
// took turns with the run on one processor: a run with one usable processor went at a third of its
// speed.)
#include "platform/host/LineWriter.h"

#include <sched.h>
#ifdef __linux__
#include <fcntl.h>
#include <linux/membarrier.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

#include "platform/host/ProcessorShare.h"
#include "platform/runtime/HostSignals.h"
#include "platform/runtime/RunSettings.h"
#include "platform/runtime/RunTimeError.h"
#ifdef __EMSCRIPTEN__
#include "platform/host/BatchedWrites.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;

// The most bytes that wait in the program, and so the most of one write: writes of 1 MiB reach
// the page cache's own speed (64 KiB writes 1000 M digits/s, 1 MiB 1700-1800), and 1 MiB still
// stays in the processor's cache between the run that makes the lines and the writer (a ring
// of 1 MiB with 256 KiB batches made whole numbers some 1.25 times as fast as 256 KiB with 64).
constexpr size_t ringBytes = size_t{1} << 20;
// Records for the shortest lines too (a digit line is 504 bytes: 520 of them fill the ring).
constexpr uint32_t recordCount = 4096;
// A gathering writer that finds this much queued after a write writes it at once ...
constexpr uint64_t wakeBytes = uint64_t{128} << 10;
// ... and else takes what is queued this long after it took its last batch.
constexpr auto gatherTime = std::chrono::microseconds(500);
// The run's spin while an eager writer writes what it waits for: some 2048 pauses, 50 to 100
// microseconds, about the time of one batch.
constexpr int runSpinPauses = 2048;
// An eager writer's spin for the next line once it has written everything: some 4096 pauses,
// 50 to 100 microseconds, longer than a key wait that a key answers at once and the page's
// clearing after it.
constexpr int writerSpinPauses = 4096;

// A hint to the core that this is a spin-wait, so a waiting side yields its core's resources.
inline void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// How long a sleeping side sleeps at most before it looks again for itself. A wake-up is never
// lost by the handshake below; this only bounds what one would cost.
constexpr auto longestSleep = std::chrono::milliseconds(50);

// How the writer takes its batches. Eager, it writes whatever is queued as soon as it can, so
// that little waits at a key wait (a page of 250 KB every quarter of a millisecond, each waiting
// for its lines to be written): for a run with a processor of its own for the writer. Gathering,
// it takes what queued every half millisecond: where the two share one processor, so that they
// do not take turns with it for every line. Eager from the start when two processors or more
// are usable (the affinity mask and the control group's quota), and gathering for a while
// whenever its spins stop paying (many in a row that no line answers) or the processors turn
// out not to be free (below): writerEager.
constexpr int unansweredSpinsToGather = 16;
constexpr auto gatherStretch = std::chrono::milliseconds(100);
// What the two threads actually get of the processors: the kernel counts the time each was
// ready to run but not running (another process keeps one of two busy, or the machine has more
// runnable threads than processors). The writer looks at both counts every 2 ms from its start,
// in either mode, and calls the processors crowded when either thread waited over a tenth of
// the time of the last two looks (platform/host/ProcessorShare.h). Crowded, it gathers and asks
// the run to write alone (aloneAdvised, below), and ends once the run has taken that. With two
// processors of which one was busy, eager writing lost a third of the speed while it lasted,
// and a run of 10^8 places of 1 / 7 (a tenth of a second) had spent a fifth of its time eager
// when the look came only every 20 ms.

// An eager writer's batches, at most: a wait for the writes (at every page that is seen) then
// waits for some 150 microseconds of writing at most.
constexpr uint64_t eagerBatchBytes = uint64_t{256} << 10;

// One hand-over: its bytes at ring + start % ringBytes, one run of memory.
struct Record {
    HostFile* file;
    uint64_t start;
    uint32_t length;
    uint32_t location;  // the program location the bytes were handed over at
    bool endsLine;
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

// How the writer sleeps, in writerSleeping.
enum : int { awake = 0, idle = 1, gathering = 2 };

struct WriterState {
    char* ring = nullptr;  // ringBytes, mapped twice or followed by lineWriterSlotBytes of room
    bool ringTried = false;
    Record records[recordCount];
    WritePiece pieces[recordCount];  // the writer's, for one batch
    // Counts of records handed over and done, and of the bytes done; head is moved by the run
    // only, the tails by the writer only; each in a cache line of its own.
    alignas(64) std::atomic<uint32_t> head = 0;
    alignas(64) std::atomic<uint32_t> tail = 0;
    std::atomic<uint64_t> bytesDone = 0;
    alignas(64) std::atomic<int> writerSleeping = awake;
    alignas(64) std::atomic<int> runSleeping = 0;
    alignas(64) std::atomic<bool> stopping = false;
    std::atomic<bool> flushing = false;  // the run waits for every write: no gathering
    Failure failure = {};
    std::mutex lock;
    std::condition_variable writerWake, runWake;
    std::thread thread;
    bool running = false;  // the ring is in use: a writer thread, or the run writing alone
    // Set at the writer's start and read by both sides: the ring's mapping, the handshake's
    // kind (below), and how the writer takes its batches (changed by the writer alone).
    alignas(64) bool ringMappedTwice = false;
    bool processBarriers = false;
    bool barriersAsked = false;    // the registration is asked for once a process
    int usableProcessorCount = 0;  // counted at the first start
    std::atomic<bool> writerEager = false;
    // Set by the writer when the processors are crowded, taken (and cleared) by the run.
    std::atomic<bool> aloneAdvised = false;
    pid_t runThread = 0;  // the thread that started the writer, the run's; 0 unknown
    // The run's own counts: records and bytes handed over (the heads are the run's to move, so it
    // never reads them back), and the tails as it last read them, which the writer's are at least.
    alignas(64) uint32_t headMade = 0;
    uint64_t bytesMade = 0;
    uint32_t tailSeen = 0;
    uint64_t bytesDoneSeen = 0;
    // Writing alone (below): no writer thread, the run writes its own batches from the ring.
    // For good with one usable processor, else until aloneUntil, when a writer starts again.
    bool writingAlone = false;
    Clock::time_point aloneUntil{};
    Clock::duration stretch{};          // the last stretch alone
    Clock::time_point threadStarted{};  // when the last writer thread started
    Clock::time_point firstWaiting{};   // when the run saw the oldest line waiting; {} none
};
WriterState writer;

// The byte ring, made at the first start and kept. Twice mapped where the host can: the same
// pages at ring and ring + ringBytes.
bool mapRingTwice() {
#if defined(__linux__) && defined(MFD_CLOEXEC)
    const int memory = memfd_create("longdiv-lines", MFD_CLOEXEC);
    if (memory < 0) return false;
    void* area = MAP_FAILED;
    if (ftruncate(memory, static_cast<off_t>(ringBytes)) == 0)
        area = mmap(nullptr, 2 * ringBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    bool mapped = area != MAP_FAILED;
    for (int copy = 0; mapped && copy < 2; ++copy) {
        char* at = static_cast<char*>(area) + copy * ringBytes;
        mapped =
            mmap(at, ringBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, memory, 0) == at;
    }
    close(memory);
    if (!mapped) {
        if (area != MAP_FAILED) munmap(area, 2 * ringBytes);
        return false;
    }
    writer.ring = static_cast<char*>(area);
    return true;
#else
    return false;
#endif
}

bool prepareRing() {
    if (!writer.ringTried) {
        writer.ringTried = true;
        writer.ringMappedTwice = mapRingTwice();
        if (!writer.ringMappedTwice)
            writer.ring = new (std::nothrow) char[ringBytes + lineWriterSlotBytes];
    }
    return writer.ring != nullptr;
}

// The hand-over's handshake: each side stores what the other waits for and then looks at the
// other's sleep flag; a side that goes to sleep sets its flag and then looks again at what it
// waits for. One of the two must see the other's store. Where the system has process-wide
// barriers (membarrier) the two sides pay unequally: the side that hands over orders its store
// and its look by the compiler alone, and the side that goes to sleep, a few thousand times a
// second at most, makes every running thread of the process pass a full barrier. Without them,
// the store is sequentially consistent and the flags are looked at by read-modify-writes, not a
// plain load: qemu-aarch64 on x86-64 lets a load-acquire pass an earlier store-release (there a
// wake-up was lost and both sides slept), but makes every read-modify-write a locked host
// instruction, which no load passes.
void registerProcessBarriers() {
#ifdef __linux__
    if (writer.barriersAsked) return;
    writer.barriersAsked = true;
    writer.processBarriers =
        syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
#endif
}

// Stores value for the other side and gives back that side's sleep flag as it is after it.
template <typename Value>
int publish(std::atomic<Value>& shared, Value value, std::atomic<int>& sleeping) {
    if (writer.processBarriers) {
        shared.store(value, std::memory_order_release);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        return sleeping.load(std::memory_order_relaxed);
    }
    shared.store(value);
    return sleeping.fetch_or(0);
}

// Sets a side's sleep flag before its look again at what it waits for. Once registered, the
// process-wide barrier cannot fail.
void setSleeping(std::atomic<int>& sleeping, int value) {
#ifdef __linux__
    if (writer.processBarriers) {
        sleeping.store(value, std::memory_order_relaxed);
        syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
        return;
    }
#endif
    sleeping.exchange(value);
}

void wake(std::condition_variable& sleeper) {
    std::lock_guard<std::mutex> hold(writer.lock);
    sleeper.notify_one();
}

// ---- the writer's side ----

// The bytes queued from record tail up to record head (head != tail).
uint64_t queuedBytes(uint32_t tail, uint32_t head) {
    const Record& last = writer.records[(head - 1) % recordCount];
    return last.start + last.length - writer.records[tail % recordCount].start;
}

// Waits until there is a batch to write from tail on, or the writer is to stop; gives back the
// record head then. Eager, any line is a batch. Gathering, what queued since the last batch
// (taken) is written half a millisecond after it, or at once when 128 KiB have queued by the
// writer's look or the run waits for the writer.
uint32_t waitForBatch(uint32_t tail, Clock::time_point taken, bool& spinAnswered) {
    const Clock::time_point due = taken + gatherTime;
    auto ready = [&](uint32_t head) {
        if (writer.stopping.load()) return true;
        if (head == tail) return false;
        return writer.writerEager.load(std::memory_order_relaxed) || writer.flushing.load() ||
               writer.runSleeping.load() != 0 || queuedBytes(tail, head) >= wakeBytes ||
               Clock::now() >= due;
    };
    uint32_t head = writer.head.load(std::memory_order_acquire);
    spinAnswered = true;
    if (ready(head)) return head;
    // An eager writer that has written everything spins briefly for the next line, which a run
    // that went on after a wait for the writes hands over within a microsecond or two.
    if (writer.writerEager.load(std::memory_order_relaxed)) {
        for (int spin = 0; spin < writerSpinPauses; ++spin) {
            spinPause();
            head = writer.head.load(std::memory_order_acquire);
            if (ready(head)) return head;
        }
        spinAnswered = false;
    }
    std::unique_lock<std::mutex> hold(writer.lock);
    for (;;) {
        const bool some = head != tail;
        setSleeping(writer.writerSleeping, some ? int{gathering} : int{idle});
        head = writer.head.load(std::memory_order_acquire);
        if (ready(head)) break;
        if (some == (head != tail)) {
            if (some)
                writer.writerWake.wait_until(hold, due);
            else
                writer.writerWake.wait_for(hold, longestSleep);
            head = writer.head.load(std::memory_order_acquire);
        }
        // else the first line came while the flag was set: gather from here.
        writer.writerSleeping.store(awake);
        if (ready(head)) return head;
    }
    writer.writerSleeping.store(awake);
    return head;
}

// Writes one batch of the records from tail on, before head: all of them that are for the same
// file, up to limit bytes, in one call where the host takes them, into pieces. After a failure
// nothing more reaches the file (the run would have ended at it); the first failure is left in
// writer.failure. Gives the number of records the batch took.
uint32_t writeRecordBatch(uint32_t tail, uint32_t head, uint64_t limit, WritePiece* pieces) {
    const Record& first = writer.records[tail % recordCount];
    HostFile& file = *first.file;
    // Twice mapped, a batch of at most ringBytes is one run of memory from its first byte.
    char* const batch = writer.ring + first.start % ringBytes;
    int count = 0;
    uint64_t bytes = 0;
    for (uint32_t at = tail; at != head; ++at) {
        const Record& record = writer.records[at % recordCount];
        if (record.file != &file || (count > 0 && bytes + record.length > limit)) break;
        char* place = writer.ringMappedTwice ? batch + (record.start - first.start)
                                             : writer.ring + record.start % ringBytes;
        pieces[count++] = {place, record.length, record.endsLine};
        bytes += record.length;
    }
    if (writer.failure.reason.load(std::memory_order_relaxed) == 0) {
        int failed = 0;
        int reason = writePiecesOrReason(file, pieces, count, failed);
        if (reason != 0) {
            const Record& record =
                writer.records[(tail + static_cast<uint32_t>(failed)) % recordCount];
            writer.failure.location = record.location;
            std::strcpy(writer.failure.fileName, file.name);
            writer.failure.reason.store(reason);
        }
    }
    return static_cast<uint32_t>(count);
}

// Writes the queued records from tail on, as batches come: all of them that are for the same
// file, up to the ring's size, in one call where the host takes them. Each record is still written
// as it would be alone: a failure is the failed record's, at its own location, and nothing after it
// is written.
void writeRecords() {
    uint32_t tail = writer.tail.load(std::memory_order_relaxed);
    Clock::time_point taken = Clock::now() - gatherTime;
    Clock::time_point eagerAgain{};
    int unansweredSpins = 0;
    const bool eagerAtStart = writer.writerEager.load();
    CrowdingLook look;
    if (eagerAtStart) startLooking(look, writer.runThread);
    for (;;) {
        bool spinAnswered = true;
        const uint32_t head = waitForBatch(tail, taken, spinAnswered);
        if (head == tail) {  // stopping, and nothing left
            stopLooking(look);
            return;
        }
        taken = Clock::now();
        const uint64_t batchLimit =
            writer.writerEager.load(std::memory_order_relaxed) ? eagerBatchBytes : ringBytes;
        const uint32_t count = writeRecordBatch(tail, head, batchLimit, writer.pieces);
        const Record& last = writer.records[(tail + count - 1) % recordCount];
        writer.bytesDone.store(last.start + last.length, std::memory_order_release);
        tail += count;
        if (publish(writer.tail, tail, writer.runSleeping)) wake(writer.runWake);
        if (eagerAtStart) {
            // Spins that no line answers, one after the other, while lines still come: the run
            // is not running beside the writer (they share a processor), or makes lines too
            // slowly for a spin to pay. Then gathering for a while.
            unansweredSpins = spinAnswered ? 0 : unansweredSpins + 1;
            const bool crowded = lookAtCrowding(look, taken) == Crowding::crowded;
            if (crowded) writer.aloneAdvised.store(true, std::memory_order_relaxed);
            const bool eager = writer.writerEager.load(std::memory_order_relaxed);
            if (eager && (unansweredSpins >= unansweredSpinsToGather || crowded)) {
                writer.writerEager.store(false, std::memory_order_relaxed);
                eagerAgain = taken + gatherStretch;
            } else if (!eager && !crowded && taken >= eagerAgain) {
                writer.writerEager.store(true, std::memory_order_relaxed);
                unansweredSpins = 0;
            }
        }
    }
}

// ---- the run's side ----

// Where the processors are crowded (one usable processor, or the waits for one show it) a
// thread beside the run only takes turns with it, and the ring's lines cross from core to core:
// there the run writes its own batches of up to 1 MiB from the ring, alone, with no thread
// (on one processor 1.03 to 1.08 times as fast as a gathering writer, and as fast again on two
// of which one is busy). A line waits at most aloneLineWait, looked at every aloneClockEvery
// hand-overs (some microseconds of the run at most), besides the waits for the writes. After
// aloneStretch a writer starts again, to see whether the processors are free now; where they
// are still crowded (its first 50 ms), the next stretch is twice as long, up to 3.2 s, as each
// such look costs the run some milliseconds.
constexpr auto aloneStretch = std::chrono::milliseconds(200);
constexpr auto longestAloneStretch = std::chrono::milliseconds(3200);
constexpr auto stillCrowded = std::chrono::milliseconds(50);
constexpr auto aloneLineWait = std::chrono::milliseconds(1);
constexpr uint32_t aloneClockEvery = 8;

// The ring empty and every count at 0, for a new writer thread or the run writing alone.
void resetRing() {
    writer.head.store(0);
    writer.tail.store(0);
    writer.bytesDone.store(0);
    writer.headMade = writer.tailSeen = 0;
    writer.bytesMade = writer.bytesDoneSeen = 0;
    writer.firstWaiting = {};
}

// Starts the writer thread on an empty ring; false when the host refuses the thread.
bool startThread() {
    resetRing();
    writer.writerEager.store(true);
    writer.aloneAdvised.store(false);
    writer.runThread = currentThreadId();  // 0 where there are no threads: no writer runs
    writer.stopping.store(false);
    writer.flushing.store(false);
    const bool started = startThreadBesideRun(writer.thread, writeRecords);
    writer.writingAlone = !started;
    writer.threadStarted = Clock::now();
    return started;
}

// Starts the writer; false, and every line written at once from here on, when the thread or its
// ring cannot be had. With one usable processor the run writes alone from the start.
bool startWriter() {
    if (!prepareRing() || runSettings.refuseWriterThread) {
        runSettings.overlappedWrites = false;
        return false;
    }
    registerProcessBarriers();
    if (writer.usableProcessorCount == 0) writer.usableProcessorCount = usableProcessors();
    writer.failure.reason.store(0);
    writer.stretch = aloneStretch / 2;  // doubled when the first look finds them crowded
    if (writer.usableProcessorCount >= 2 && startThread()) {
        writer.running = true;
        return true;
    }
    if (writer.usableProcessorCount >= 2) {  // the thread refused: lines at once, as ever
        runSettings.overlappedWrites = false;
        return false;
    }
    resetRing();
    writer.writingAlone = true;
    writer.running = true;
    return true;
}

// Ends the writer thread once nothing is queued.
void joinThread() {
    writer.stopping.store(true);
    wake(writer.writerWake);
    writer.thread.join();
}

// Waits until ready, woken by the writer after each batch.
template <typename Ready>
void waitForWriter(Ready ready) {
    if (ready()) return;
    // A writer that is writing on a processor of its own answers within microseconds: a brief
    // spin then, else sleep.
    if (writer.writerEager.load(std::memory_order_relaxed)) {
        for (int spin = 0; spin < runSpinPauses; ++spin) {
            if (writer.writerSleeping.load(std::memory_order_relaxed) != awake) break;
            spinPause();
            if (ready()) return;
        }
    }
    std::unique_lock<std::mutex> hold(writer.lock);
    setSleeping(writer.runSleeping, 1);
    while (!ready()) {
        // A gathering writer writes at once for a run that waits for it.
        if (writer.writerSleeping.load() != awake) writer.writerWake.notify_one();
        writer.runWake.wait_for(hold, longestSleep);
    }
    writer.runSleeping.store(0);
}

// Waits until the writer thread has written everything handed over.
void waitForEveryWrite() {
    if (writer.tailSeen == writer.headMade) return;
    writer.flushing.store(true);
    waitForWriter([] {
        writer.tailSeen = writer.tail.load(std::memory_order_acquire);
        return writer.tailSeen == writer.headMade;
    });
    writer.bytesDoneSeen = writer.bytesDone.load(std::memory_order_acquire);
    writer.flushing.store(false);
}

// Writing alone: writes every line queued, in batches of up to 1 MiB. Once aloneStretch is over
// (mayHandOver, with no failure left to raise), a writer thread takes the lines from here on.
void writeAlone(bool mayHandOver) {
    while (writer.tailSeen != writer.headMade) {
        const uint32_t count =
            writeRecordBatch(writer.tailSeen, writer.headMade, ringBytes, writer.pieces);
        const Record& last = writer.records[(writer.tailSeen + count - 1) % recordCount];
        writer.bytesDoneSeen = last.start + last.length;
        writer.tailSeen += count;
    }
    writer.firstWaiting = {};
    if (mayHandOver && writer.usableProcessorCount >= 2 &&
        writer.failure.reason.load(std::memory_order_relaxed) == 0 &&
        Clock::now() >= writer.aloneUntil && !startThread())
        writer.aloneUntil = Clock::now() + 5 * aloneStretch;  // no thread now: later
}

// The writer found the processors crowded: once it has written what is queued, it ends, and the
// run writes alone.
void takeAloneAdvice() {
    waitForEveryWrite();
    joinThread();
    writer.aloneAdvised.store(false, std::memory_order_relaxed);  // the thread's last word
    writer.writingAlone = true;
    const Clock::time_point now = Clock::now();
    writer.stretch = now - writer.threadStarted < stillCrowded
                         ? std::min<Clock::duration>(2 * writer.stretch, longestAloneStretch)
                         : Clock::duration{aloneStretch};
    writer.aloneUntil = now + writer.stretch;
}

// Writing alone, every aloneClockEvery hand-overs: the lines go once the oldest has waited
// aloneLineWait.
void writeAloneWhenDue() {
    const Clock::time_point now = Clock::now();
    if (writer.firstWaiting == Clock::time_point{})
        writer.firstWaiting = now;
    else if (now - writer.firstWaiting >= aloneLineWait)
        writeAlone(true);
}

// Waits until the ring has room for most more bytes and one more record.
void waitForRoom(size_t most) {
    if (writer.headMade - writer.tailSeen < recordCount &&
        writer.bytesMade + most - writer.bytesDoneSeen <= ringBytes) [[likely]]
        return;
    if (writer.writingAlone) {
        writeAlone(true);
        return;
    }
    waitForWriter([most] {
        writer.tailSeen = writer.tail.load(std::memory_order_acquire);
        writer.bytesDoneSeen = writer.bytesDone.load(std::memory_order_acquire);
        return writer.headMade - writer.tailSeen < recordCount &&
               writer.bytesMade + most - writer.bytesDoneSeen <= ringBytes;
    });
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

char* reserveWrite(size_t most) {
    if (!runSettings.overlappedWrites) return nullptr;
    if (!writer.running && !startWriter()) return nullptr;
    raiseFailureIfAny();
    if (writer.aloneAdvised.load(std::memory_order_relaxed)) [[unlikely]]
        takeAloneAdvice();
    waitForRoom(most);
    raiseFailureIfAny();  // from the run's own batch, writing alone
    return writer.ring + writer.bytesMade % ringBytes;
}

void commitWrite(HostFile& file, size_t count, bool endsLine) {
    // In a plain buffer, bytes past the ring's end stay in the room beyond it, where the writer
    // reads them; the ring's start is the next hand-over's.
    Record& record =
        writer.records[writer.headMade % recordCount];  // the run's until head passes it
    record = {&file, writer.bytesMade, static_cast<uint32_t>(count), programLocation, endsLine};
    writer.bytesMade += count;
    ++writer.headMade;
    if (writer.writingAlone) {
        if (writer.headMade % aloneClockEvery == 0) writeAloneWhenDue();
        return;
    }
    // A gathering writer wakes by itself; only one asleep with nothing queued is woken.
    if (publish(writer.head, writer.headMade, writer.writerSleeping) == idle) [[unlikely]] {
        // Woken once: the lines after this one see it awake.
        int expected = idle;
        if (writer.writerSleeping.compare_exchange_strong(expected, awake)) wake(writer.writerWake);
    }
}

void queueWrite(HostFile& file, const char* bytes, size_t count, bool endsLine) {
    char* room = reserveWrite(count);
    if (room == nullptr) {
#ifdef __EMSCRIPTEN__
        batchWrite(file, bytes, count, endsLine);  // the page: no thread, costly write calls
#else
        writeBytes(file, bytes, count, endsLine);
#endif
        return;
    }
    std::memcpy(room, bytes, count);
    commitWrite(file, count, endsLine);
}

void completeWrites() {
#ifdef __EMSCRIPTEN__
    writeBatch();
#endif
    if (!writer.running) return;
    if (writer.writingAlone)
        writeAlone(false);
    else
        waitForEveryWrite();
    raiseFailureIfAny();
}

void stopLineWriter() {
    if (!writer.running) return;
    if (!writer.writingAlone) joinThread();
    writer.writingAlone = false;
    writer.running = false;
}

void abandonWrites() {
#ifdef __EMSCRIPTEN__
    abandonBatch();
#endif
    if (!writer.running) return;
    try {
        completeWrites();
    } catch (const ProgramEnd&) {
    }
    stopLineWriter();
}
