// HostSignals: the interrupt handlers and their wake-up pipe.
#include "platform/HostSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <initializer_list>

// Turns an interrupting signal into a recorded number and a byte in a pipe, so that both a check
// of the number and a wait on the pipe notice it. The recording also runs inside the signal
// handler, which limits it to async-signal-safe calls.
volatile sig_atomic_t interruptSignal = 0;

namespace {

int wakePipe[2] = {-1, -1};

void onInterrupt(int signalNumber) {
    requestInterrupt(signalNumber);
}

}  // namespace

void requestInterrupt(int signalNumber) {
    if (interruptSignal == 0) interruptSignal = signalNumber;
    if (wakePipe[1] >= 0) {
        char byte = 1;
        ssize_t ignored = write(wakePipe[1], &byte, 1);  // async-signal-safe; full pipe is fine
        (void)ignored;
    }
}

void installInterruptHandlers() {
    // A repeated call keeps the first pipe; without one, signals are still recorded.
    if (wakePipe[0] < 0 && pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        wakePipe[0] = wakePipe[1] = -1;
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signalNumber, &action, nullptr);
}

int interruptWakeDescriptor() {
    return wakePipe[0];
}
