// HostSignals: the interrupt handlers and their wake-up pipe, and the threads beside the run.
#include "platform/runtime/HostSignals.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <system_error>
#include <utility>

#include "platform/runtime/RunSettings.h"

// The signal handler reaches these two alone (a lock-free flag and a pipe's end), so they stand
// apart from any record.
std::atomic<int> interruptSignal = 0;
static_assert(std::atomic<int>::is_always_lock_free);

namespace {

int wakePipe[2] = {-1, -1};

// The signals whose default action ends the process without a crash. The crashes (SIGSEGV,
// SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS) are not among them: the run cannot go on to
// a safe place after one, and the displays give the screen back from their own handlers.
constexpr int endingSignals[] = {SIGHUP,    SIGINT,  SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM, SIGTERM,
                                 SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR};

void onInterrupt(int signalNumber) {
    int saved = errno;  // the interrupted code may be about to read errno
    requestInterrupt(signalNumber);
    errno = saved;
}

// The signal's disposition now, without changing it.
bool ignoredAtStart(int signalNumber) {
    struct sigaction current;
    return sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

void requestInterrupt(int signalNumber) {
    int none = 0;
    interruptSignal.compare_exchange_strong(none, signalNumber);
    if (wakePipe[1] >= 0) {
        char byte = 1;
        ssize_t ignored = write(wakePipe[1], &byte, 1);  // async-signal-safe; full pipe is fine
        (void)ignored;
    }
}

void fillInterruptSignals(sigset_t* signals) {
    sigemptyset(signals);
    for (int signalNumber : endingSignals)
        sigaddset(signals, signalNumber);
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber)
        sigaddset(signals, signalNumber);
}

void installInterruptHandlers() {
    // Without a pipe (no descriptor free) the waits poll instead: interruptibleTimeout.
    if (wakePipe[0] < 0 && pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        wakePipe[0] = wakePipe[1] = -1;

    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    sigaction(SIGXFSZ, &ignore, nullptr);

    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigset_t signals;
    fillInterruptSignals(&signals);
    for (int signalNumber = 1; signalNumber <= SIGRTMAX; ++signalNumber)
        if (sigismember(&signals, signalNumber) == 1 && !ignoredAtStart(signalNumber))
            sigaction(signalNumber, &action, nullptr);
}

int interruptWakeDescriptor() {
    return wakePipe[0];
}

int interruptibleTimeout(int milliseconds) {
    constexpr int pollWithoutPipe = 10;
    if (wakePipe[0] >= 0) return milliseconds;
    return milliseconds < 0 || milliseconds > pollWithoutPipe ? pollWithoutPipe : milliseconds;
}

bool startThreadBesideRun(std::thread& thread, std::function<void()> body) {
    sigset_t interrupts, previous;
    fillInterruptSignals(&interrupts);
    pthread_sigmask(SIG_BLOCK, &interrupts, &previous);
    bool started = true;
    try {
        if (runSettings.refuseWriterThread)
            throw std::system_error(EAGAIN, std::generic_category());
        thread = std::thread(std::move(body));
    } catch (const std::exception&) {  // a process limit, or no memory for it
        started = false;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return started;
}
