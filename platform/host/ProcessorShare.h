// ProcessorShare: what the run's threads can actually get of the processors.
//
// The processors the process may use (its affinity mask and its control group's quota) say
// what two threads could get at best; what they do get shows in the kernel's count of the time
// each was ready to run but not running (another process keeps one of two busy, or the machine
// has more runnable threads than processors). A thread that works beside the run looks at both
// counts now and then, and where either waited over a tenth of the time the two only take turns
// with a processor: then one thread does better alone. In the order a caller uses them:
//   usableProcessors()   at start: the processors the process may use
//   startLooking()       a thread's first look at its own and another thread's waits
//   lookAtCrowding()     every few milliseconds: whether the processors are crowded
//   stopLooking()        the files of the looks given back
#pragma once

#include <sys/types.h>

#include <chrono>

// The processors this process may use: its affinity mask, and no more than its control
// group's quota allows, rounded down; at least 1.
int usableProcessors();

// The calling thread's id, for another thread's look at it; 0 where there is none.
pid_t currentThreadId();

// The looks at two threads' waits for a processor: the caller's and another's.
struct CrowdingLook {
    int otherStat = -1, ownStat = -1;
    std::chrono::steady_clock::time_point from;
    long long otherWaitFrom = -1, ownWaitFrom = -1;
    // The look before: its time, and the most either thread waited then.
    long long lastWindow = 0, lastWait = 0;
};

// Starts the looks from the calling thread at its own waits and otherThread's (0: its own only).
void startLooking(CrowdingLook& look, pid_t otherThread);

// False until 2 ms have passed since the last look; then whether either thread waited over a
// tenth of the time of this look and the one before (4 ms: a thread's start, or another
// program's moment, does not make the processors crowded, a busy loop beside the run does);
// false where the kernel gives no counts.
bool lookAtCrowding(CrowdingLook& look, std::chrono::steady_clock::time_point now);

// Closes the looks' files.
void stopLooking(CrowdingLook& look);
