// ProcessorShare: the processors the process may use, and the threads' waits for one.
#include "platform/host/ProcessorShare.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto crowdingLook = std::chrono::milliseconds(2);
constexpr double crowdedShare = 0.1;

// The thread's schedstat file, kept open and read again from its start at every look (a
// microsecond); -1 where the kernel does not have one. thread 0 is the caller.
int openReadyWait(pid_t thread) {
#ifdef __linux__
    char path[64];
    if (thread == 0)
        std::snprintf(path, sizeof path, "/proc/thread-self/schedstat");
    else
        std::snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", static_cast<int>(thread));
    return open(path, O_RDONLY | O_CLOEXEC);
#else
    (void)thread;
    return -1;
#endif
}

// The nanoseconds the thread has waited for a processor while ready to run, or -1 where the
// kernel does not say: the second of the file's numbers.
long long readyWaitOf(int handle) {
#ifdef __linux__
    if (handle < 0) return -1;
    char text[96];
    const ssize_t got = pread(handle, text, sizeof text - 1, 0);
    if (got <= 0) return -1;
    text[got] = '\0';
    char* end = nullptr;
    std::strtoull(text, &end, 10);
    if (end == text || *end != ' ') return -1;
    const char* waiting = end;
    const unsigned long long wait = std::strtoull(waiting, &end, 10);
    return end == waiting ? -1 : static_cast<long long>(wait);
#else
    (void)handle;
    return -1;
#endif
}

}  // namespace

// The quota is cgroup v2's cpu.max, or v1's cpu.cfs_quota_us over cpu.cfs_period_us.
int usableProcessors() {
#ifdef __linux__
    cpu_set_t allowed;
    int count = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
    char line[512];
    FILE* groups = std::fopen("/proc/self/cgroup", "re");
    if (groups == nullptr) return count;
    while (std::fgets(line, sizeof line, groups) != nullptr) {
        line[std::strcspn(line, "\n")] = '\0';
        char* controllers = std::strchr(line, ':');
        char* path = controllers ? std::strchr(controllers + 1, ':') : nullptr;
        if (path == nullptr) continue;
        *path++ = '\0';
        ++controllers;
        const bool unified = *controllers == '\0';
        const bool cpuV1 = !unified && (std::strcmp(controllers, "cpu") == 0 ||
                                        std::strcmp(controllers, "cpu,cpuacct") == 0);
        if (!unified && !cpuV1) continue;
        // The group and each one above it: the tightest quota counts.
        for (;;) {
            char name[700];
            long quota = -1, period = 0;
            if (unified) {
                std::snprintf(name, sizeof name, "/sys/fs/cgroup%s/cpu.max", path);
                if (FILE* file = std::fopen(name, "re")) {
                    if (std::fscanf(file, "%ld %ld", &quota, &period) != 2) quota = -1;
                    std::fclose(file);
                }
            } else {
                std::snprintf(name, sizeof name, "/sys/fs/cgroup/%s%s/cpu.cfs_quota_us",
                              controllers, path);
                if (FILE* file = std::fopen(name, "re")) {
                    if (std::fscanf(file, "%ld", &quota) != 1) quota = -1;
                    std::fclose(file);
                }
                std::snprintf(name, sizeof name, "/sys/fs/cgroup/%s%s/cpu.cfs_period_us",
                              controllers, path);
                if (FILE* file = std::fopen(name, "re")) {
                    if (std::fscanf(file, "%ld", &period) != 1) period = 0;
                    std::fclose(file);
                }
            }
            if (quota > 0 && period > 0)
                count = std::min<long>(count, std::max(1L, quota / period));
            char* slash = std::strrchr(path, '/');
            if (slash == nullptr || slash[1] == '\0') break;
            if (slash == path)
                slash[1] = '\0';
            else
                *slash = '\0';
        }
    }
    std::fclose(groups);
    return count;
#else
    return 1;
#endif
}

pid_t currentThreadId() {
#if defined(SYS_gettid)
    return static_cast<pid_t>(syscall(SYS_gettid));
#else
    return 0;
#endif
}

void startLooking(CrowdingLook& look, pid_t otherThread) {
    look.otherStat = otherThread != 0 ? openReadyWait(otherThread) : -1;
    look.ownStat = openReadyWait(0);
    look.from = Clock::now();
    look.otherWaitFrom = readyWaitOf(look.otherStat);
    look.ownWaitFrom = readyWaitOf(look.ownStat);
}

// False until crowdingLook has passed since the last look; then what this look and the one
// before showed (not crowded where the kernel gives no counts), and a new window starts.
bool lookAtCrowding(CrowdingLook& look, Clock::time_point now) {
    if (now - look.from < crowdingLook) return false;
    const long long otherWait = readyWaitOf(look.otherStat);
    const long long ownWait = readyWaitOf(look.ownStat);
    auto waited = [](long long wait, long long from) {
        return wait >= 0 && from >= 0 ? wait - from : 0;
    };
    const long long wait =
        std::max(waited(otherWait, look.otherWaitFrom), waited(ownWait, look.ownWaitFrom));
    const long long window =
        std::chrono::duration_cast<std::chrono::nanoseconds>(now - look.from).count();
    const bool crowded = static_cast<double>(wait + look.lastWait) >
                         crowdedShare * static_cast<double>(window + look.lastWindow);
    look.from = now;
    look.otherWaitFrom = otherWait;
    look.ownWaitFrom = ownWait;
    const bool first = look.lastWindow == 0;  // it only starts the pair
    look.lastWindow = window;
    look.lastWait = wait;
    return crowded && !first;
}

void stopLooking(CrowdingLook& look) {
#ifdef __linux__
    if (look.otherStat >= 0) close(look.otherStat);
    if (look.ownStat >= 0) close(look.ownStat);
#endif
    look.otherStat = look.ownStat = -1;
}
