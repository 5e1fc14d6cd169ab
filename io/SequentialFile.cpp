// SequentialFile: the open-file records, the line being gathered, and the item writers.
#include "io/SequentialFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

void openForOutput(std::string_view name, uint16_t fileNumber) {
    name = name.substr(0, maxHostFileName);
    // A NUL would end the name early for the host, which would then open another file.
    if (name.empty() || name.find_first_of(std::string_view("*?\0", 3)) != name.npos)
        raiseError(badFileName);
    checkNewRecord(fileNumber);

    char path[maxHostFileName + 1];
    std::memcpy(path, name.data(), name.size());
    path[name.size()] = '\0';
    OpenFile& file = openFiles[openCount];
    openForWriting(file.host, path);
    file.fileNumber = fileNumber;
    file.lineLength = 0;
    file.room = nullptr;
    ++openCount;
}

void openStandardOutputAs(uint16_t fileNumber) {
    checkNewRecord(fileNumber);
    OpenFile& file = openFiles[openCount];
    openStandardOutput(file.host);
    file.fileNumber = fileNumber;
    file.lineLength = 0;
    ++openCount;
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
    OpenFile& file = fileFor(fileNumber);
    // A line alone is made straight in the writer's ring, where there is one.
    const size_t length = text.size() + textLineFrame;
    if (file.lineLength == 0 && length <= lineCapacity) {
        if (char* room = reserveWrite(file.host, length)) {
            room[0] = '"';
            std::memcpy(room + 1, text.data(), text.size());
            std::memcpy(room + 1 + text.size(), textLineClosing.data(), textLineClosing.size());
            commitWrite(file.host, length, true);
            return;
        }
    }
    gatherQuoted(file, text);
    endLine(file);
}

char* textLineRoom(uint16_t fileNumber, size_t most) {
    OpenFile& file = fileFor(fileNumber);
    const size_t length = most + textLineFrame;
    char* room = nullptr;
    if (file.lineLength == 0) room = reserveWrite(file.host, length);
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

// The file was written sequentially from an emptied start, so its position is its end: cutting
// it there before the close would change nothing, and is left out.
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

bool canReadBack(uint16_t fileNumber) {
    const size_t index = findFile(fileNumber);
    return index != openCount && openFiles[index].host.regular;
}

int openReadBack(uint16_t fileNumber) {
    if (!canReadBack(fileNumber)) return -1;
    completeWrites();
    const size_t index = findFile(fileNumber);
#if defined(__EMSCRIPTEN__)
    // The page's files are in its own memory, where no one else renames one: the name still
    // stands for the file (and the check below would see another), and the page's file system
    // has no descriptors' links to open.
    const int handle = ::open(openFiles[index].host.name, O_RDONLY | O_CLOEXEC);
#else
    // The file itself, through its open descriptor, not its name: the name may stand for
    // another file by now.
    char path[40];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", openFiles[index].host.handle);
    const int handle = ::open(path, O_RDONLY | O_CLOEXEC);
#endif
    if (handle < 0) return -1;
    struct stat written, read;
    // The file ends where this program's writes end, so no one else appends to it (standard
    // output appended to a file that held something, whose writes land after that).
    if (fstat(openFiles[index].host.handle, &written) != 0 || fstat(handle, &read) != 0 ||
        written.st_dev != read.st_dev || written.st_ino != read.st_ino ||
        read.st_size != openFiles[index].host.written) {
        ::close(handle);
        return -1;
    }
    return handle;
}

long readBack(int handle, uint64_t offset, char* out, size_t count) {
    completeWrites();
    for (;;) {
        const ssize_t got = ::pread(handle, out, count, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR) return static_cast<long>(got);
    }
}

void closeReadBack(int handle) {
    if (handle >= 0) ::close(handle);
}
