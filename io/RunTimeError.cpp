// RunTimeError: raising, holding and checking run-time errors.
#include "io/RunTimeError.h"

#include <cstdio>
#include <new>

#include "division/DivisionRun.h"
#include "graphics/GraphicsScreen.h"
#include "io/SequentialFile.h"
#include "platform/HostFiles.h"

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

void endProgram(int exitStatus) {
    throw ProgramEnd{exitStatus, 0, 0};
}

void endInterrupted() {
    throw ProgramEnd{128 + interruptSignal, 0, 0};
}

// ---- start and end of the process ----

int startUp() {
    // The host has no DOS version or memory limit to check: those checks always pass.
    detectAdapter();
    recordStartDisplay();
    installInterruptHandlers();
    loadArithmeticSettings();
    pendingCode = 0;
    ProgramEnd end{0, 0, 0};
    try {
        divisionRun();
    } catch (const ProgramEnd& raised) {
        end = raised;
    } catch (const std::bad_alloc&) {
        end = ProgramEnd{7, 7, programLocation};
    }
    closeAllFilesAtEnd();
    restoreDisplay();
    if (end.code != 0) {
        if (end.location != 0)
            std::fprintf(stderr, "Error %u at pgm-ctr: %u\n", unsigned{end.code},
                         unsigned{end.location});
        else
            std::fprintf(stderr, "Error %u\n", unsigned{end.code});
        // A refusal of the program's own has no system message to go by: it is said here.
        const HostFailure& failure = lastHostFailure;
        if (failure.code == end.code && failure.explanation != nullptr)
            std::fprintf(stderr, "longdiv: cannot %s %s: %s\n", failure.action, failure.fileName,
                         failure.explanation);
    }
    std::fflush(stderr);
    return end.exitStatus;
}
