// HostSignals: Ctrl-C, SIGTERM and SIGHUP end the run cleanly, at the next safe place.
//
// The handler only records the first signal and wakes any wait for a key; the run checks the
// record in its key waits and after every digit line, and then ends the way every run ends
// (the file closed with every line written, the display given back), with status 128 + signal.
#pragma once

#include <csignal>

// Installs the handlers for SIGINT, SIGTERM and SIGHUP (without SA_RESTART).
void installInterruptHandlers();

// The first interrupting signal received, 0 while none.
extern volatile sig_atomic_t interruptSignal;

// Records an interrupt from the program itself (the window was closed): as SIGINT.
void requestInterrupt(int signalNumber);

// A file descriptor that becomes readable once an interrupt is recorded; displays add it to
// the descriptors they wait on so that a wait for a key cannot sleep through an interrupt.
int interruptWakeDescriptor();
