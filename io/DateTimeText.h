// DateTimeText: the current date and time of day as the fixed-width texts of the results file.
//
// Each call reads the clock afresh (platform/host/HostClock.h), so a date and a time are two
// separate readings: a line can pair the day that is ending with a time just after midnight.
#pragma once

#include <cstdint>
#include <string_view>

// A date or time text: 10 or 8 ASCII bytes, not zero-terminated. Fixed size, never allocates;
// it reads as a string_view, so it can be appended to a line as it is.
struct ClockText {
    char bytes[10];
    uint8_t length;
    std::string_view view() const { return {bytes, length}; }
    operator std::string_view() const { return view(); }
};

// Today's date, MM-DD-YYYY, 10 bytes, e.g. 03-07-1996. The year is written as its four digits
// (year modulo 10000 with leading zeros), which is the clock's own year for 0 to 9999.
ClockText dateText();

// The time of day to the nearest second, HH:MM:SS, 8 bytes, on a 24-hour clock. 50 hundredths
// or more round up, carrying into minutes and hours; 24 becomes 00 and the date is not touched.
ClockText timeText();
