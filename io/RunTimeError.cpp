// RunTimeError: raising, holding and checking run-time errors.
#include "io/RunTimeError.h"

#include <cstdio>
#include <new>


uint32_t programLocation = 0;
uint8_t numericErrorFlag = 0;
ErrorCode pendingCode = 0;

// Codes from 241 on name no place in the program.
constexpr ErrorCode firstCodeWithoutLocation = 241;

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
    uint32_t location = code < firstCodeWithoutLocation ? programLocation : 0;
    throw ProgramEnd{code, code, location};
}

void endProgram(int exitStatus) { throw ProgramEnd{exitStatus, 0, 0}; }

void endInterrupted() { throw ProgramEnd{128 + interruptSignal, 0, 0}; }

