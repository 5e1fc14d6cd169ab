// RunTimeError: raising, holding and checking run-time errors.
#include "platform/runtime/RunTimeError.h"

// Keeps the first arithmetic fault until a raise consumes it, and turns errors, plain ends and
// interrupts into a thrown ProgramEnd.
uint32_t programLocation = 0;
uint8_t numericErrorFlag = 0;
ErrorCode pendingCode = 0;

void holdFault(ErrorCode code) {
    if (pendingCode == 0) {
        pendingCode = code;
        numericErrorFlag = code;
    }
    loadArithmeticSettings();
}

void raiseError(ErrorCode code) {
    if (pendingCode != 0) code = pendingCode;
    pendingCode = 0;
    numericErrorFlag = 0;
    loadArithmeticSettings();
    // Codes from firstWithoutLocation up report 0, whatever place programLocation still holds.
    uint32_t location = code < errorCode::firstWithoutLocation ? programLocation : 0;
    throw ProgramEnd{code, code, location};
}

void endProgram(int exitStatus) {
    throw ProgramEnd{exitStatus, 0, 0};
}

void endInterrupted() {
    // SIGINT is 2, so Ctrl-C ends with status 130.
    throw ProgramEnd{128 + interruptSignal, 0, 0};
}
