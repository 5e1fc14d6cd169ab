// HostSignals: every signal that would end the process ends the run cleanly, at the next safe
// place.
//
// The handler only records the first signal and wakes any wait; the run checks the record in
// its key waits, its waits for a file and after every digit line, and then ends the way every
// run ends (the file closed with every whole line written, the display given back), with
// status 128 + signal. SIGPIPE and SIGXFSZ are ignored instead: the write that meets a closed
// pipe or the file-size limit fails with its own code (EPIPE, EFBIG), so a broken standard error
// cannot change the exit status and a file-size limit is a full disk (61).
#pragma once

#include <atomic>
#include <csignal>
#include <functional>
#include <thread>

// Installs the handlers (without SA_RESTART, so that a blocking call returns to be checked) for
// SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGVTALRM,
// SIGPROF, SIGIO, SIGPWR and the real-time signals, and ignores SIGPIPE and SIGXFSZ. A signal
// that was ignored when the program started (nohup, a background job) stays ignored.
void installInterruptHandlers();

// The first interrupting signal received, 0 while none. Atomic (and lock-free, so a handler may
// set it): the results file's writer thread reads it too.
extern std::atomic<int> interruptSignal;

// Records an interrupt from the program itself (the window was closed): as SIGINT.
void requestInterrupt(int signalNumber);

// A file descriptor that becomes readable once an interrupt is recorded; every wait adds it to
// the descriptors it waits on so that it cannot sleep through an interrupt.
int interruptWakeDescriptor();

// The timeout for a poll that also waits on interruptWakeDescriptor: the one asked for while the
// wake-up pipe is there; without it (no descriptor was free at start) at most 10 ms, so that the
// waiter comes back in time to look at interruptSignal.
int interruptibleTimeout(int milliseconds);

// The signals the handlers take: a thread of the program's own blocks them, so that they reach
// the main thread, whose waits they end.
void fillInterruptSignals(sigset_t* signals);

// Starts a thread of the program's own beside the run (the writer, a chunk maker) running body,
// with the interrupting signals blocked in it; false where the host refuses a thread (a process
// limit, no memory for it) or the tests ask for that refusal (runSettings.refuseWriterThread).
bool startThreadBesideRun(std::thread& thread, std::function<void()> body);
