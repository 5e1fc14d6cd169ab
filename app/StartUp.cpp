// StartUp: the start of the process, the run, and the one place where every run ends.
#include "app/StartUp.h"

#include <unistd.h>

#include <csignal>
#include <new>
#include <string>

#include "division/DivisionRun.h"
#include "division/ResultsFile.h"
#include "graphics/GraphicsScreen.h"
#include "io/SequentialFile.h"
#include "platform/runtime/ErrorWords.h"
#include "platform/runtime/FloatUnit.h"
#include "platform/runtime/HostSignals.h"
#include "platform/runtime/RunSettings.h"
#include "platform/runtime/RunTimeError.h"
#include "platform/runtime/StandardError.h"

int startUp() {
    // The host has no DOS version or memory limit to check: those checks always pass.
    detectAdapter();
    recordStartDisplay();
    installInterruptHandlers();
    loadArithmeticSettings();
    heldFault.code = 0;
    ProgramEnd end{0, 0, 0};
    try {
        divisionRun();
    } catch (const ProgramEnd& raised) {
        end = raised;
    } catch (const std::bad_alloc&) {
        end = ProgramEnd{errorCode::outOfMemory, errorCode::outOfMemory, programLocation};
    }
    // The lines still on their way to the file go first. One that fails would have ended the run
    // at its own write, before whatever ended it here: its error is then the run's end.
    try {
        completeFileWrites();
    } catch (const ProgramEnd& raised) {
        end = raised;
    }
    closeAllFilesAtEnd();
    restoreDisplay();
    if (end.code != 0) {
        if (end.location != 0)
            sayOnStandardError("Error %u at pgm-ctr: %u\n", unsigned{end.code},
                               unsigned{end.location});
        else
            sayOnStandardError("Error %u\n", unsigned{end.code});
        writeErrorWords(end.code);
    }
    if (end.code == 0 && runSettings.closingLineWanted && isatty(STDERR_FILENO)) {
        if (end.exitStatus == 0) {
            sayOnStandardError("longdiv: %s%s\n", resultsSummary().c_str(),
                               repetendSummary().c_str());
        } else if (end.exitStatus > 128 && end.exitStatus != 128 + SIGPIPE) {
            // Interrupted: how far it got, and what the file holds. A reader gone (SIGPIPE's
            // status) ends quietly, as a pipeline expects.
            const std::string stopped = stoppedSummary();
            if (!stopped.empty()) sayOnStandardError("longdiv: %s\n", stopped.c_str());
        }
    }
#if defined(__EMSCRIPTEN__)
    // The page's worker hands this on with the run's end, for the page to show.
    if (end.exitStatus == 0 && end.code == 0) {
        const std::string repetend = repetendSummary();
        if (!repetend.empty()) sayOnStandardError("longdiv: %s\n", repetend.c_str() + 2);
    }
#endif
    return end.exitStatus;
}
