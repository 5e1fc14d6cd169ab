// HostClock: the host's local date and time of day, read through a replaceable function.
//
// The date and time texts read the clock through hostClock; tests install their own reader to
// give fixed moments. Each call is a fresh reading: nothing is cached.
#pragma once

#include <cstdint>

// One reading of the local clock, in calendar terms.
struct ClockReading {
    int32_t year;        // full year, e.g. 1996
    uint8_t month;       // 1 to 12
    uint8_t day;         // 1 to 31
    uint8_t hour;        // 0 to 23
    uint8_t minute;      // 0 to 59
    uint8_t second;      // 0 to 59, 60 in a leap second
    uint8_t hundredths;  // 0 to 99, the fraction of the second cut, not rounded
};

// Reads the host's clock now, in the local time zone (TZ as the C library takes it).
ClockReading readHostClock();

// The reader in use: readHostClock unless a test has put its own here.
extern ClockReading (*hostClock)();

// Seconds on the host's monotonic clock, from an arbitrary start: for the intervals the
// displays measure (progress, pacing), never for the date and time.
double secondsNow();
