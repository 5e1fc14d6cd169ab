// RunTimeError: the program's one failure channel, its held arithmetic faults, and its ends.
//
// Every failure calls raiseError, which never returns: it unwinds to startUp (app/StartUp.h) as
// a ProgramEnd, and startUp closes the file, gives the display back, writes the report and
// exits. The codes are named in platform/runtime/ErrorCodes.h. Arithmetic faults are not raised
// where they happen: they are held (first one wins) and raised by the main sequence's next
// statement check.
#pragma once

#include <cstdint>

#include "platform/runtime/ErrorCodes.h"
#include "platform/runtime/FloatUnit.h"
#include "platform/runtime/HostSignals.h"

// How the run ends; thrown by raiseError and endProgram, caught only by startUp.
struct ProgramEnd {
    int exitStatus;     // the process's exit status
    ErrorCode code;     // the run-time error, 0 for an end without one
    uint32_t location;  // program location of the error, 0 when none was determined
};

// Where the main sequence stands: each place that can fail sets it before it acts, so that an
// error raised inside a service reports the place of the call. 0 means no place.
extern uint32_t programLocation;

// The held arithmetic fault: its code (0 when none), and a flag set together with it, which the
// point mapping reads and clears.
struct HeldFault {
    ErrorCode code = 0;
    uint8_t flag = 0;
};
extern HeldFault heldFault;

// Holds an arithmetic fault: the first code is kept (and the flag set), later ones are dropped;
// the unit is reset to the arithmetic settings either way.
void holdFault(ErrorCode code);

// Holds the fault, if any, that the last operation of the given kind raised (takeFaultFlags).
inline void holdFloatFaults(FloatOperation operation) {
    if (uint16_t flags = takeFaultFlags()) holdFault(classifyFault(flags, operation));
}

// Ends the run with a run-time error at programLocation. A held code wins over the code given.
[[noreturn]] void raiseError(ErrorCode code);

// The statement check: raises the held code, if any, at the given program location.
inline void checkPending(uint32_t location) {
    if (heldFault.code != 0) [[unlikely]] {
        programLocation = location;
        raiseError(heldFault.code);
    }
}

// Adds to a 16-bit counter of the main sequence; an overflow raises error 6 at once.
inline int16_t addSmall(int16_t value, int16_t step) {
    int16_t sum;
    if (__builtin_add_overflow(value, step, &sum)) [[unlikely]]
        raiseError(errorCode::overflow);
    return sum;
}

// Ends the run without an error, with the given exit status (0 normally, 1 for a refused divisor).
[[noreturn]] void endProgram(int exitStatus = 0);

// Ends the run with status 128 + signal when an interrupt (Ctrl-C, SIGTERM, SIGHUP, the window
// closed) was recorded; the run calls it in its key waits and after every digit line.
[[noreturn]] void endInterrupted();
inline void checkInterrupted() {
    if (interruptSignal != 0) [[unlikely]]
        endInterrupted();
}
