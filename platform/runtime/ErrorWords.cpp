// ErrorWords: the failure notes and the meanings of the codes.
#include "platform/runtime/ErrorWords.h"

#include <cstdarg>
#include <cstdio>

#include "platform/runtime/StandardError.h"

namespace {

// The last failure note: what a service said about the code it raises.
struct FailureNote {
    ErrorCode code = 0;  // 0: no note
    char words[500];
};
FailureNote note;

struct CodeMeaning {
    ErrorCode code;
    const char* words;
};

// What each code means where no service said more.
constexpr CodeMeaning meanings[] = {
    {errorCode::illegalFunctionCall,
     "an operation that cannot be carried out (illegal function call)"},
    {errorCode::overflow,
     "overflow: a number too large for where it goes (such as a typed 1E400, or a remainder "
     "whose tenfold passes 1.8E308)"},
    {errorCode::outOfMemory, "out of memory"},
    {errorCode::divisionByZero, "division by zero"},
    {errorCode::badFileHandle, "the system refused a file handle (internal error)"},
    {errorCode::fileNotOpen, "the results file is not open (internal error)"},
    {errorCode::fileNotFound, "file not found"},
    {errorCode::fileAlreadyOpen, "the results file is already open (internal error)"},
    {errorCode::diskFull, "the disk is full"},
    {errorCode::badFileName, "a bad file name"},
    {errorCode::tooManyFiles, "too many files are open"},
    {errorCode::deviceUnavailable, "the device is not available"},
    {errorCode::writeProtected, "the disk or file is write-protected"},
    {errorCode::diskNotReady, "the disk is not ready"},
    {errorCode::deviceFault, "an input/output error of the disk"},
    {errorCode::accessDenied, "access denied"},
    {errorCode::pathNotFound, "path not found"},
};

}  // namespace

void noteFailure(ErrorCode code, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // The note names files and values from outside: their control bytes are shown quoted.
    char words[sizeof note.words];
    std::vsnprintf(words, sizeof words, format, arguments);
    va_end(arguments);
    quoteControls(words, note.words, sizeof note.words);
    note.code = code;
}

void resetFailureNote() {
    note = {};
}

void writeErrorWords(ErrorCode code) {
    if (code == note.code) {
        sayOnStandardError("longdiv: %s\n", note.words);
        return;
    }
    for (const CodeMeaning& meaning : meanings) {
        if (meaning.code == code) {
            sayOnStandardError("longdiv: %s\n", meaning.words);
            return;
        }
    }
    sayOnStandardError("longdiv: run-time error %u\n", unsigned{code});
}
