// StandardError: what the program says on standard error, written so that it never holds the
// run or its end.
//
// Standard error may be a terminal its user has paused (Ctrl-S) or a pipe that nobody reads; a
// plain write waits there until it is taken, so an end (SIGTERM, an error) would wait with it.
// Here a line waits a moment at most and is then dropped; the program's status never depends
// on it. In order of use:
//   showOnStandardError()   the progress line, rewritten in place: only what is taken at once
//   sayOnStandardError()    a message or the error report: waits a moment at most
//   quoteControls()         a value from outside (a name, an argument) made safe to show
#pragma once

#include <cstddef>
#include <string_view>

// Writes the bytes only if standard error takes them now; otherwise drops them.
void showOnStandardError(const char* bytes, size_t count);

// Writes the text (printf form; the caller ends it with its line end; cut to 8,191 bytes) when
// standard error takes it within 100 ms, else drops what is left. Once a text has been dropped
// so, the next ones do not wait at all until one is taken whole again: an end that has several
// lines to say waits one moment in all, not one a line.
[[gnu::format(printf, 1, 2)]] void sayOnStandardError(const char* format, ...);

// Copies the text into out (room bytes, NUL-ended, cut at a whole character) with every byte
// that a terminal could take as a control written as a backslash and three octal digits: the C0
// controls, DEL, the C1 controls as UTF-8 (U+0080 to U+009F) and every byte that is not part of
// well-formed UTF-8. "1\033]0;x\a" shows as 1\033]0;x\007. Returns the length written.
size_t quoteControls(std::string_view text, char* out, size_t room);
