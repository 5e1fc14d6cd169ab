// HostClock: the local clock from clock_gettime and localtime_r.
#include "platform/host/HostClock.h"

#include <time.h>

ClockReading (*hostClock)() = readHostClock;

ClockReading readHostClock() {
    // localtime_r need not look at TZ itself; tzset once makes it do so.
    static const bool zoneSet = (tzset(), true);
    (void)zoneSet;

    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    // Fails only for a clock beyond the years an int holds; the reading is then the epoch's
    // start, 1 January 1970, 00:00:00.
    if (localtime_r(&now.tv_sec, &local) == nullptr) {
        local = tm{};
        local.tm_year = 70;
        local.tm_mday = 1;
        now.tv_nsec = 0;
    }
    return {
        local.tm_year + 1900,
        static_cast<uint8_t>(local.tm_mon + 1),
        static_cast<uint8_t>(local.tm_mday),
        static_cast<uint8_t>(local.tm_hour),
        static_cast<uint8_t>(local.tm_min),
        static_cast<uint8_t>(local.tm_sec),
        static_cast<uint8_t>(now.tv_nsec / 10'000'000),  // 10^7 ns = one hundredth
    };
}

double secondsNow() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}
