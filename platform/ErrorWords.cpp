// ErrorWords: the failure notes and the meanings of the codes.
#include "platform/ErrorWords.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Prints one line on standard error for an error code: the sentence last noted for that code, else
// the general meaning from a table, else the bare number. The two functions share a single note,
// so a failure has to be noted before its words are written, and a later note replaces an earlier
// one.
uint8_t notedCode = 0;  // 0: no note
char noted[500];

struct CodeMeaning {
    uint8_t code;
    const char* words;
};

// What each code means where no service said more.
constexpr CodeMeaning meanings[] = {
    {5, "an operation that cannot be carried out (illegal function call)"},
    {6,
     "overflow: a number too large for where it goes (such as a typed 1E400, or a "
     "remainder whose tenfold passes 1.8E308)"},
    {7, "out of memory"},
    {11, "division by zero"},
    {14, "out of string space"},
    {51, "the system refused a file handle (internal error)"},
    {52, "the results file is not open (internal error)"},
    {53, "file not found"},
    {55, "the results file is already open (internal error)"},
    {61, "the disk is full"},
    {64, "a bad file name"},
    {67, "too many files are open"},
    {68, "the device is not available"},
    {70, "the disk or file is write-protected"},
    {71, "the disk is not ready"},
    {72, "an input/output error of the disk"},
    {75, "access denied"},
    {76, "path not found"},
};

}  // namespace

void noteFailure(uint8_t code, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // Words beyond 499 characters are cut off, and the text still ends in a null.
    std::vsnprintf(noted, sizeof noted, format, arguments);
    va_end(arguments);
    notedCode = code;
}

void writeErrorWords(uint8_t code) {
    // A note left for a different code is passed over: after a note for 53, code 61 gets the
    // table's words.
    if (code == notedCode) {
        std::fprintf(stderr, "longdiv: %s\n", noted);
        return;
    }
    for (const CodeMeaning& meaning : meanings) {
        if (meaning.code == code) {
            std::fprintf(stderr, "longdiv: %s\n", meaning.words);
            return;
        }
    }
    std::fprintf(stderr, "longdiv: run-time error %u\n", unsigned{code});
}
