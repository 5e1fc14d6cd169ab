// RunTimeError: raising, holding and checking run-time errors.
#include "platform/runtime/RunTimeError.h"

// The location is stored before every statement that can fail, in every layer; the held fault
// only by holdFault and the checks: two records.
uint32_t programLocation = 0;
HeldFault heldFault;

void holdFault(ErrorCode code) {
    if (heldFault.code == 0) {
        heldFault.code = code;
        heldFault.flag = code;
    }
    loadArithmeticSettings();
}

void raiseError(ErrorCode code) {
    if (heldFault.code != 0) code = heldFault.code;
    heldFault = {};
    loadArithmeticSettings();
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
