// SequentialFile: the open-file records and the item writers.
#include "io/SequentialFile.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "platform/HostFiles.h"
#include "platform/RunTimeError.h"

namespace {

// One open file.
struct OpenFile {
    uint16_t fileNumber;
    int handle;
    char name[256];  // as opened, for the words of a failure
};

// The records, oldest first; the newest is openFiles[openCount - 1]. The program opens one file,
// so a small fixed store does: a full store is the "no memory for the record" of error 7.
constexpr size_t maxOpenFiles = 16;
OpenFile openFiles[maxOpenFiles];
size_t openCount = 0;

constexpr size_t maxNameLength = 255;

// The longest line gathered into one write: a digit line of 251 digits, each a blank and the
// digit (502 bytes), + 2 quotes + CR LF = 506.
constexpr size_t maxGatheredText = 506;

// The file errors, by their names in platform/ErrorCodes.h.
using namespace errorCode;

// The index of the record under the number, newest first; openCount when there is none.
size_t findFile(uint16_t fileNumber) {
    for (size_t i = openCount; i-- > 0;)
        if (openFiles[i].fileNumber == fileNumber) return i;
    return openCount;
}

// The handle to write to, or error 52.
int handleFor(uint16_t fileNumber) {
    size_t index = findFile(fileNumber);
    if (index == openCount) raiseError(fileNotOpen);
    hostFileName = openFiles[index].name;
    return openFiles[index].handle;
}

// Takes the record out of the store and gives back its handle.
int removeFile(size_t index) {
    int handle = openFiles[index].handle;
    for (size_t i = index; i + 1 < openCount; ++i)
        openFiles[i] = openFiles[i + 1];
    --openCount;
    return handle;
}

// Closes a handle whose record is already gone; the host's errno, or 0 when it closed. An
// interrupted close has still released the handle on Linux and must not be repeated.
int closeHandle(int handle) {
    if (hostFileCalls.close(handle) == 0 || errno == EINTR) return 0;
    return errno;
}

// Closes the file of a record and takes the record out; a failure raises its code.
void closeRecord(size_t index) {
    char name[sizeof openFiles[index].name];  // the record is gone when the close fails
    std::memcpy(name, openFiles[index].name, sizeof name);
    hostFileName = name;
    if (int err = closeHandle(removeFile(index))) raiseHostFailure("close", err);
    hostFileName = nullptr;
}

int openRetrying(const char* path, int flags, mode_t mode) {
    int handle;
    do
        handle = hostFileCalls.open(path, flags, mode);
    while (handle < 0 && errno == EINTR);
    return handle;
}

// Cuts the file to nothing and leaves its position at the start; the host's errno, or 0.
int emptyFile(int handle) {
    if (hostFileCalls.lseek(handle, 0, SEEK_SET) < 0) return errno;
    while (hostFileCalls.ftruncate(handle, 0) < 0)
        if (errno != EINTR) return errno;
    return 0;
}

// Copies the bytes to out and returns the end; an empty view may have no data at all.
char* putBytes(char* out, std::string_view bytes) {
    if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
    return out + bytes.size();
}

// Writes quote, text, quote and then after (a line end, or nothing), gathered into one write
// when it fits; a longer text goes in three writes, which give the same bytes.
void writeQuoted(int handle, std::string_view text, std::string_view after) {
    char line[maxGatheredText];
    char* out = line;
    *out++ = '"';
    if (1 + text.size() + 1 + after.size() > sizeof line) {
        writeAllBytes(handle, line, 1);
        writeAllBytes(handle, text.data(), text.size());
        out = line;
    } else {
        out = putBytes(out, text);
    }
    *out++ = '"';
    out = putBytes(out, after);
    writeAllBytes(handle, line, static_cast<size_t>(out - line));
}

constexpr std::string_view lineEnd = "\r\n";

}  // namespace

void openForOutput(std::string_view name, uint16_t fileNumber) {
    name = name.substr(0, maxNameLength);
    // A NUL would end the name early for the host, which would then open another file.
    if (name.empty() || name.find_first_of(std::string_view("*?\0", 3)) != name.npos)
        raiseError(badFileName);
    if (findFile(fileNumber) != openCount) raiseError(fileAlreadyOpen);
    if (openCount == maxOpenFiles) raiseError(outOfMemory);

    char path[maxNameLength + 1];
    std::memcpy(path, name.data(), name.size());
    path[name.size()] = '\0';
    hostFileName = path;

    // Open the existing file write-only; create it only when there is none.
    FailedCall call = FailedCall::other;
    int handle = openRetrying(path, O_WRONLY | O_CLOEXEC, 0);
    if (handle < 0 && errno == ENOENT) {
        call = FailedCall::create;
        handle = openRetrying(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    }
    if (handle < 0) raiseHostFailure(call == FailedCall::create ? "create" : "open", errno, call);

    if (int err = emptyFile(handle)) {
        closeHandle(handle);
        raiseHostFailure("empty", err);
    }
    OpenFile& opened = openFiles[openCount++];
    opened.fileNumber = fileNumber;
    opened.handle = handle;
    std::memcpy(opened.name, path, name.size() + 1);
    hostFileName = opened.name;
}

void writeTextItem(uint16_t fileNumber, std::string_view text) {
    writeQuoted(handleFor(fileNumber), text, {});
}

void writeNumberItem(uint16_t fileNumber, std::string_view digits) {
    writeAllBytes(handleFor(fileNumber), digits.data(), digits.size());
}

void writeLineEnd(uint16_t fileNumber) {
    writeAllBytes(handleFor(fileNumber), lineEnd.data(), lineEnd.size());
}

void writeTextLine(uint16_t fileNumber, std::string_view text) {
    writeQuoted(handleFor(fileNumber), text, lineEnd);
}

// The file was written sequentially from an emptied start, so its position is its end: cutting
// it there before the close would change nothing, and is left out.
void closeFile(uint16_t fileNumber) {
    size_t index = findFile(fileNumber);
    if (index == openCount) return;
    closeRecord(index);
}

void closeAllFiles() {
    while (openCount > 0)
        closeRecord(openCount - 1);
}

void closeAllFilesAtEnd() {
    while (openCount > 0)
        closeHandle(removeFile(openCount - 1));
}
