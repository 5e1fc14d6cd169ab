// DigitChunks: the chunks' threads, their turns and the run's account of what they wrote.
#include "division/DigitChunks.h"

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "division/RunLocations.h"
#include "platform/displays/Display.h"
#include "platform/host/HostFiles.h"
#include "platform/host/ProcessorShare.h"
#include "platform/runtime/HostSignals.h"
#include "platform/runtime/RunSettings.h"
#include "platform/runtime/RunTimeError.h"

namespace {

constexpr uint64_t lineBytes = DigitLineLayout::lineBytes(1);
constexpr uint64_t linePlaces = DigitLineLayout::linePlaces;
// Two threads keep the writes back to back: a chunk is made in about half the time its write
// takes, so a third would only wait for its turn.
constexpr int mostWorkers = 2;

// A thread's own chunk: its lines, a piece for each line (whole lines on a failure), and their
// plain digits where they are asked for.
struct Chunk {
    char* bytes;
    WritePiece* pieces;
    char* plainDigits;
};

struct ChunkRun {
    HostFile* file;
    HostFile* plainDigits;  // or null
    // The digits' source: the long division's remainder at the first line's first place and
    // its divisor, or where periodText is not null the text of a period (and 250 places more)
    // whose first place is the first line's.
    uint64_t firstRemainder;
    uint64_t divisor;
    const char* periodText;
    uint64_t period;
    uint64_t lines;  // in all
    uint64_t chunks;
    int workers;
    // The next chunk to be taken, by whichever thread comes first: the indexes are taken in
    // order, so the turns go in order too.
    std::atomic<uint64_t> nextChunk;
    // The chunk whose write comes next, by the low bits of its index: no more than two chunks
    // are ever under way, so they never meet.
    std::atomic<uint32_t> turn;
    // No more chunks: a write failed, or an interrupt came.
    std::atomic<bool> stop;
    // Left by the thread whose turn it is, read after the threads have ended: the lines
    // written whole, and the failed write's reason (writeBytesOrReason's, 0 while none failed)
    // and file.
    uint64_t linesWritten;
    int lastDigit;  // of the last line, once it is written
    int failure;
    const HostFile* failedFile;
    Chunk chunk[mostWorkers];
};

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) &&
              std::atomic<uint32_t>::is_always_lock_free);

// Sleeps while the turn is still seen, at most a millisecond, so that the interrupt flag is
// looked at again soon; a wake-up from the thread that moves the turn ends it at once.
void sleepWhileTurnIs(std::atomic<uint32_t>& turn, uint32_t seen) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    struct timespec most = {0, 1000000};
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&turn), FUTEX_WAIT_PRIVATE, seen, &most, nullptr,
            0);
#else
    (void)turn;
    (void)seen;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
#endif
}

void wakeTurnWaiters(std::atomic<uint32_t>& turn) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&turn), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr,
            nullptr, 0);
#else
    (void)turn;
#endif
}

bool stopped(const ChunkRun& run) {
    return run.stop.load(std::memory_order_acquire) || interruptSignal.load() != 0;
}

// Waits for the chunk's turn to write; false when the chunks stop first.
bool awaitTurn(ChunkRun& run, uint32_t index) {
    for (;;) {
        const uint32_t now = run.turn.load(std::memory_order_acquire);
        if (now == index) return true;
        if (stopped(run)) return false;
        sleepWhileTurnIs(run.turn, now);
    }
}

// The chunk's lines: each a quote, 250 digits' text, a quote and CR LF, from the remainder at
// its first place, or from the period's text.
void makeChunk(const ChunkRun& run, Chunk& chunk, uint64_t index, uint64_t lines) {
    constexpr size_t textBytes = DigitLineLayout::placeBytes * linePlaces;
    const uint64_t places = index * digitChunkLines * linePlaces;
    ExactDigits digits;
    if (run.periodText == nullptr)
        startExactDigitsFrom(digits, exactRemainderAfter(run.firstRemainder, run.divisor, places),
                             run.divisor);
    uint64_t inPeriod = places % (run.periodText != nullptr ? run.period : 1);
    char* line = chunk.bytes;
    for (uint64_t i = 0; i < lines; ++i, line += lineBytes) {
        line[0] = '"';
        if (run.periodText == nullptr) {
            takeExactDigitText(digits, line + 1, static_cast<int>(linePlaces));
        } else {
            std::memcpy(line + 1, run.periodText + DigitLineLayout::placeBytes * inPeriod,
                        textBytes);
            inPeriod = (inPeriod + linePlaces) % run.period;
        }
        std::memcpy(line + 1 + textBytes, "\"\r\n", 3);
    }
    if (run.plainDigits == nullptr) return;
    // The digits of each line's " d" pairs, without the blanks.
    char* plain = chunk.plainDigits;
    for (uint64_t i = 0; i < lines; ++i, plain += linePlaces) {
        const char* text = chunk.bytes + i * lineBytes + 1;
        for (uint64_t place = 0; place < linePlaces; ++place)
            plain[place] = text[DigitLineLayout::placeBytes * place + 1];
    }
}

// Writes the chunk's lines, then the plain digits of those stored whole; gives the reason of a
// failure (0: none), with its file, and the lines stored whole. The plain digits' failure is
// the one given where both fail: their lines' digits would have gone before the failed line.
int writeChunk(ChunkRun& run, Chunk& chunk, uint64_t lines, uint64_t& stored) {
    HostFile& file = *run.file;
    run.failedFile = &file;
    int reason = 0;
    if (file.regular) {
        // A line at a time as far as the host is concerned: one write, cut back to whole lines.
        int failedPiece = 0;
        reason = writePiecesOrReason(file, chunk.pieces, static_cast<int>(lines), failedPiece);
        stored = reason != 0 ? static_cast<uint64_t>(failedPiece) : lines;
    } else {
        // A stream takes what it takes, as one write of its lines would.
        const off_t before = file.written;
        reason = writeBytesOrReason(file, chunk.bytes, lines * lineBytes, true);
        stored = reason != 0 ? static_cast<uint64_t>(file.written - before) / lineBytes : lines;
    }
    if (run.plainDigits == nullptr || stored == 0) return reason;
    // One plain text: what it stores stays, whatever fails after it.
    if (int plainReason =
            writeBytesOrReason(*run.plainDigits, chunk.plainDigits, stored * linePlaces, false)) {
        run.failedFile = run.plainDigits;
        return plainReason;
    }
    return reason;
}

// One thread's chunks: the next one not taken, made and then written at its turn, until none is
// left. The run's own thread (worker 0) ticks the progress after each of its writes. (Where one
// of two processors is kept busy by another program, the two threads still do as well as the
// run's thread alone: a helper that rested while the processors were crowded gained nothing.)
void runChunks(ChunkRun& run, int worker, double digitsBefore, double digitsAsked) {
    Chunk& chunk = run.chunk[worker];
    for (;;) {
        if (stopped(run)) break;
        const uint64_t index = run.nextChunk.fetch_add(1, std::memory_order_relaxed);
        if (index >= run.chunks) break;
        const uint64_t lines = std::min(digitChunkLines, run.lines - index * digitChunkLines);
        makeChunk(run, chunk, index, lines);
        if (!awaitTurn(run, static_cast<uint32_t>(index))) break;
        uint64_t stored = 0;
        const int reason = writeChunk(run, chunk, lines, stored);
        const uint64_t written = index * digitChunkLines + stored;
        run.linesWritten = written;
        if (reason != 0) {
            run.failure = reason;
            run.stop.store(true, std::memory_order_release);
            wakeTurnWaiters(run.turn);
            break;
        }
        if (index + 1 == run.chunks)
            run.lastDigit = chunk.bytes[(lines - 1) * lineBytes + lineBytes - 4] - '0';
        run.turn.store(static_cast<uint32_t>(index + 1), std::memory_order_release);
        wakeTurnWaiters(run.turn);
        if (worker == 0)
            tickDisplay(digitsBefore + static_cast<double>(written * linePlaces), digitsAsked);
    }
}

bool allocateChunk(Chunk& chunk, bool plainDigits) {
    chunk.bytes = static_cast<char*>(std::malloc(digitChunkLines * lineBytes));
    chunk.pieces = static_cast<WritePiece*>(std::malloc(digitChunkLines * sizeof(WritePiece)));
    if (plainDigits)
        chunk.plainDigits = static_cast<char*>(std::malloc(digitChunkLines * linePlaces));
    if (chunk.bytes == nullptr || chunk.pieces == nullptr ||
        (plainDigits && chunk.plainDigits == nullptr))
        return false;
    for (uint64_t i = 0; i < digitChunkLines; ++i)
        chunk.pieces[i] = {chunk.bytes + i * lineBytes, lineBytes, true};
    return true;
}

void freeChunk(Chunk& chunk) {
    std::free(chunk.bytes);
    std::free(chunk.pieces);
    std::free(chunk.plainDigits);
    chunk = {};
}

// The lines of either source (run's source set), and the run left as writeDigitChunks says.
int writeChunks(ChunkRun& run, uint64_t lines, double digitsBefore, double digitsAsked) {
    const ApartFiles files = digitLinesFiles();
    run.file = files.lines;
    run.plainDigits = files.plainDigits;
    run.lines = lines;
    run.chunks = (lines + digitChunkLines - 1) / digitChunkLines;
    run.turn.store(0);
    run.nextChunk.store(0);
    run.stop.store(false);
    run.linesWritten = 0;
    run.lastDigit = -1;
    run.failure = 0;
    run.failedFile = nullptr;
    run.workers = 0;
    const int wanted = usableProcessors() >= 2 && run.chunks > 1 ? mostWorkers : 1;
    while (run.workers < wanted &&
           allocateChunk(run.chunk[run.workers], run.plainDigits != nullptr))
        ++run.workers;
    if (run.workers < wanted) freeChunk(run.chunk[run.workers]);  // the one half had
    if (run.workers == 0) return -1;

    std::thread helper;
    if (run.workers == 2 && !startThreadBesideRun(helper, [&run, digitsBefore, digitsAsked] {
            runChunks(run, 1, digitsBefore, digitsAsked);
        })) {
        freeChunk(run.chunk[1]);
        run.workers = 1;
    }
    runChunks(run, 0, digitsBefore, digitsAsked);
    if (helper.joinable()) helper.join();

    for (int i = 0; i < run.workers; ++i)
        freeChunk(run.chunk[i]);

    countDigitLinesWritten(run.linesWritten);
    if (run.failure != 0) {
        programLocation = atDigitLine;
        raiseWriteFailure(run.failedFile->name, run.failure);
    }
    // The chunks stop short only for an interrupt, whose flag stays set.
    if (run.linesWritten < lines) endInterrupted();
    return run.lastDigit;
}

// The records of the chunks and their atomics, off the stack.
ChunkRun chunkRun;

}  // namespace

bool digitChunksApply() {
    return runSettings.digitChunksAllowed && keyWaitsEndAtOnce() && digitLinesGoApart();
}

int writeDigitChunks(ExactDigits& digits, uint64_t lines, double digitsBefore, double digitsAsked) {
    ChunkRun& run = chunkRun;
    run.firstRemainder = exactRemainderNow(digits);
    run.divisor = digits.divisor;
    run.periodText = nullptr;
    const int last = writeChunks(run, lines, digitsBefore, digitsAsked);
    if (last >= 0)
        startExactDigitsFrom(
            digits, exactRemainderAfter(run.firstRemainder, run.divisor, lines * linePlaces),
            run.divisor);
    return last;
}

int writePeriodChunks(const char* periodText, uint64_t period, uint64_t lines, double digitsBefore,
                      double digitsAsked) {
    ChunkRun& run = chunkRun;
    run.periodText = periodText;
    run.period = period;
    return writeChunks(run, lines, digitsBefore, digitsAsked);
}
