// SequentialFile: the open-file records, the line being gathered, and the item writers.
#include "io/SequentialFile.h"

#include <cstring>

#include "platform/host/HostFiles.h"
#include "platform/host/LineWriter.h"
#include "platform/runtime/RunTimeError.h"

namespace {

// The longest line gathered into one write. The program's longest is a digit line of 251
// values of up to 23 bytes of text each (5773) with its two quotes and CR LF: 5777.
constexpr size_t lineCapacity = lineWriterSlotBytes;  // 8192
static_assert(lineCapacity >= 5777);

// One open file and the line being gathered for it.
struct OpenFile {
    uint16_t fileNumber;
    HostFile host;
    size_t lineLength;
    char* room;       // the opening quote of a text line being made in place (textLineRoom)
    bool roomInRing;  // the room is in the writer's ring, else in line
    char line[lineCapacity];
};

// The records, oldest first; the newest is openFiles[openCount - 1]. The program opens one file,
// so a small fixed store does: a full store is the "no memory for the record" of error 7.
constexpr size_t maxOpenFiles = 16;
OpenFile openFiles[maxOpenFiles];
size_t openCount = 0;

// The file errors, by their names in platform/runtime/ErrorCodes.h.
using namespace errorCode;

constexpr std::string_view lineEnd = "\r\n";
constexpr std::string_view quote = "\"";
// The closing quote and the line end of a text line, after its text.
constexpr std::string_view textLineClosing = "\"\r\n";
static_assert(textLineOpening == quote.size() &&
              textLineFrame == textLineOpening + textLineClosing.size());

// The index of the record under the number, newest first; openCount when there is none.
size_t findFile(uint16_t fileNumber) {
    for (size_t i = openCount; i-- > 0;)
        if (openFiles[i].fileNumber == fileNumber) return i;
    return openCount;
}

// The record to write to, or error 52.
OpenFile& fileFor(uint16_t fileNumber) {
    size_t index = findFile(fileNumber);
    if (index == openCount) raiseError(fileNotOpen);
    return openFiles[index];
}

// Takes the record out of the store and gives back its host file.
HostFile removeFile(size_t index) {
    HostFile host = openFiles[index].host;
    for (size_t i = index; i + 1 < openCount; ++i)
        openFiles[i] = openFiles[i + 1];
    --openCount;
    return host;
}

// Writes what the line holds. It is taken out first: should the write fail, the file is cut
// back to the line before and nothing of this one is kept for later.
void writeGathered(OpenFile& file, bool endsLine) {
    size_t length = file.lineLength;
    file.lineLength = 0;
    if (length != 0) queueWrite(file.host, file.line, length, endsLine);
}

// Adds bytes to the line; a line that outgrows the store goes out in pieces.
void gather(OpenFile& file, std::string_view bytes) {
    if (file.lineLength + bytes.size() > lineCapacity) {
        writeGathered(file, false);
        while (bytes.size() > lineCapacity) {
            queueWrite(file.host, bytes.data(), lineCapacity, false);
            bytes.remove_prefix(lineCapacity);
        }
    }
    if (!bytes.empty()) std::memcpy(file.line + file.lineLength, bytes.data(), bytes.size());
    file.lineLength += bytes.size();
}

void gatherQuoted(OpenFile& file, std::string_view text) {
    gather(file, quote);
    gather(file, text);
    gather(file, quote);
}

void endLine(OpenFile& file) {
    gather(file, lineEnd);
    writeGathered(file, true);
}

}  // namespace

namespace {

// The number must be free and the store have room.
void checkNewRecord(uint16_t fileNumber) {
    if (findFile(fileNumber) != openCount) raiseError(fileAlreadyOpen);
    if (openCount == maxOpenFiles) raiseError(outOfMemory);
}

}  // namespace

namespace {

// The host's name for a file: each name between slashes cut to its first 255 bytes, then the
// whole cut to its first 4095, with a NUL.
void hostPath(std::string_view name, char (&path)[maxHostFileName + 1]) {
    size_t length = 0, part = 0;
    for (char c : name) {
        part = c == '/' ? 0 : part + 1;
        if (part > maxHostNamePart) continue;
        if (length == maxHostFileName) break;
        path[length++] = c;
    }
    path[length] = '\0';
}

// The record of a file just opened under the number, at the head of the store.
void addRecord(uint16_t fileNumber) {
    OpenFile& file = openFiles[openCount];
    file.fileNumber = fileNumber;
    file.lineLength = 0;
    file.room = nullptr;
    file.roomInRing = false;
    ++openCount;
}

}  // namespace

void openForOutput(std::string_view name, uint16_t fileNumber) {
    // A NUL would end the name early for the host, which would then open another file.
    if (name.empty() || name.find_first_of(std::string_view("*?\0", 3)) != name.npos)
        raiseError(badFileName);
    checkNewRecord(fileNumber);
    char path[maxHostFileName + 1];
    hostPath(name, path);
    openForWriting(openFiles[openCount].host, path);
    addRecord(fileNumber);
}

void openStandardOutputAs(uint16_t fileNumber) {
    checkNewRecord(fileNumber);
    openStandardOutput(openFiles[openCount].host);
    addRecord(fileNumber);
}

void keepEveryByte(uint16_t fileNumber) {
    fileFor(fileNumber).host.keepsEveryByte = true;
}

void writeTextItem(uint16_t fileNumber, std::string_view text) {
    gatherQuoted(fileFor(fileNumber), text);
}

void writeNumberItem(uint16_t fileNumber, std::string_view digits) {
    gather(fileFor(fileNumber), digits);
}

void writeLineEnd(uint16_t fileNumber) {
    endLine(fileFor(fileNumber));
}

void writeLineAsIs(uint16_t fileNumber) {
    writeGathered(fileFor(fileNumber), true);
}

void writeTextLine(uint16_t fileNumber, std::string_view text) {
    // A line of one hand-over is made in its room (in the writer's ring, where there is one); a
    // longer one goes out in pieces as it is gathered.
    if (text.size() + textLineFrame <= lineCapacity) {
        char* room = textLineRoom(fileNumber, text.size());
        if (!text.empty()) std::memcpy(room, text.data(), text.size());
        writeTextLineRoom(fileNumber, text.size());
        return;
    }
    OpenFile& file = fileFor(fileNumber);
    gatherQuoted(file, text);
    endLine(file);
}

char* textLineRoom(uint16_t fileNumber, size_t most) {
    OpenFile& file = fileFor(fileNumber);
    const size_t length = most + textLineFrame;
    char* room = nullptr;
    if (file.lineLength == 0) room = reserveWrite(length);
    file.roomInRing = room != nullptr;
    if (room == nullptr) {
        // In the line store, after what it holds; written from there by writeTextLineRoom.
        if (file.lineLength + length > lineCapacity) writeGathered(file, false);
        room = file.line + file.lineLength;
    }
    room[0] = '"';
    file.room = room;
    return room + 1;
}

void writeTextLineRoom(uint16_t fileNumber, size_t length) {
    OpenFile& file = fileFor(fileNumber);
    char* room = file.room;
    file.room = nullptr;
    if (file.roomInRing) {
        std::memcpy(room + 1 + length, textLineClosing.data(), textLineClosing.size());
        commitWrite(file.host, length + textLineFrame, true);
        return;
    }
    file.lineLength += quote.size() + length;
    gather(file, quote);
    endLine(file);
}

// The file is not cut where it stands before the close: after an emptying open that is its end
// and the cut would change nothing, and standard output, written from where it stood, may hold
// bytes of its own after the run's (a descriptor taken in the middle of a file).
// The lines on their way to the writer are written first: the records stay where they are
// until then.
void closeFile(uint16_t fileNumber) {
    size_t index = findFile(fileNumber);
    if (index == openCount) return;
    try {
        writeGathered(openFiles[index], true);
        completeWrites();
    } catch (const ProgramEnd&) {
        abandonWrites();
        HostFile host = removeFile(index);
        closeAtEnd(host);
        throw;
    }
    HostFile host = removeFile(index);
    if (openCount == 0) stopLineWriter();
    closeHostFile(host);
}

void completeFileWrites() {
    // A stream's line being gathered goes as far as it has come (the plain digits' one long
    // line, to a pipe or a terminal); a regular file keeps whole lines only.
    for (size_t i = 0; i < openCount; ++i)
        if (!openFiles[i].host.regular) writeGathered(openFiles[i], false);
    completeWrites();
}

void closeAllFiles() {
    while (openCount > 0)
        closeFile(openFiles[openCount - 1].fileNumber);
}

void closeAllFilesAtEnd() {
    abandonWrites();
    while (openCount > 0) {
        HostFile host = removeFile(openCount - 1);
        closeAtEnd(host);
    }
}

uint64_t writePosition(uint16_t fileNumber) {
    const size_t index = findFile(fileNumber);
    return index == openCount ? 0 : static_cast<uint64_t>(openFiles[index].host.written);
}

HostFile& hostFileOf(uint16_t fileNumber) {
    return fileFor(fileNumber).host;
}

bool canReadBack(uint16_t fileNumber) {
    const size_t index = findFile(fileNumber);
    return index != openCount && openFiles[index].host.regular;
}

int openReadBack(uint16_t fileNumber) {
    if (!canReadBack(fileNumber)) return -1;
    completeWrites();
    return openForReadingBack(openFiles[findFile(fileNumber)].host);
}

long readBack(int handle, uint64_t offset, char* out, size_t count) {
    completeWrites();
    return readBackAt(handle, offset, out, count);
}
