// BatchedWrites: one buffer of lines for one file, the line ends and their program locations.
#include "platform/host/BatchedWrites.h"

#include <cstdint>
#include <cstring>

#include "platform/runtime/RunTimeError.h"

namespace {

// 256 KiB: some 500 digit lines a write. Larger batches gain nothing measurable.
constexpr size_t batchBytes = 256 * 1024;
constexpr int batchPieces = 1024;

struct Piece {
    uint32_t end;       // its end in the batch's bytes
    uint32_t location;  // the program location it was handed over at
    bool endsLine;
};

struct Batch {
    HostFile* file = nullptr;
    size_t length = 0;
    int pieceCount = 0;
    Piece pieces[batchPieces];
    char bytes[batchBytes];
};
Batch batch;

// The pieces one by one, as each would have been written when it was handed over.
void writePieceByPiece(HostFile& file, const Piece* pieces, int count, const char* bytes) {
    const uint32_t location = programLocation;
    uint32_t start = 0;
    for (int i = 0; i < count; ++i) {
        programLocation = pieces[i].location;
        writeBytes(file, bytes + start, pieces[i].end - start, pieces[i].endsLine);
        start = pieces[i].end;
    }
    programLocation = location;
}

}  // namespace

void writeBatch() {
    if (batch.pieceCount == 0) return;
    HostFile& file = *batch.file;
    const int count = batch.pieceCount;
    // Taken out first: should a write raise, nothing of it is written again at the end.
    batch.pieceCount = 0;
    batch.length = 0;
    const Piece& last = batch.pieces[count - 1];
    // The end of the last whole line in the batch, as the file's whole length once it is stored.
    off_t wholeEnd = -1;
    for (int i = count; i-- > 0;) {
        if (batch.pieces[i].endsLine) {
            wholeEnd = file.written + batch.pieces[i].end;
            break;
        }
    }
    if (count > 1 && writeBytesOrReason(file, batch.bytes, last.end, last.endsLine) == 0)
        [[likely]] {
        if (wholeEnd >= 0) file.wholeLength = wholeEnd;
        return;
    }
    // One piece, or a batch that failed and has been cut back to the whole lines before it.
    writePieceByPiece(file, batch.pieces, count, batch.bytes);
}

void batchWrite(HostFile& file, const char* bytes, size_t count, bool endsLine) {
    if (!file.regular) {
        writeBatch();
        writeBytes(file, bytes, count, endsLine);
        return;
    }
    if (batch.pieceCount > 0 && (batch.file != &file || batch.pieceCount == batchPieces ||
                                 batch.length + count > batchBytes))
        writeBatch();
    if (count > batchBytes) {
        writeBytes(file, bytes, count, endsLine);
        return;
    }
    batch.file = &file;
    std::memcpy(batch.bytes + batch.length, bytes, count);
    batch.length += count;
    batch.pieces[batch.pieceCount++] = {static_cast<uint32_t>(batch.length), programLocation,
                                        endsLine};
}

void abandonBatch() {
    try {
        writeBatch();
    } catch (const ProgramEnd&) {
        // The end is already under way; the lines before the failed one are in the file.
    }
}
