// DateTimeText: two-digit fields from one clock reading each.
#include "io/DateTimeText.h"

#include "platform/host/HostClock.h"

namespace {

// Writes value (0 to 99) as its tens digit and its units digit.
char* putTwoDigits(char* out, unsigned value) {
    out[0] = static_cast<char>('0' + value / 10 % 10);
    out[1] = static_cast<char>('0' + value % 10);
    return out + 2;
}

}  // namespace

ClockText dateText() {
    ClockReading now = hostClock();
    ClockText text{};
    char* out = putTwoDigits(text.bytes, now.month);
    *out++ = '-';
    out = putTwoDigits(out, now.day);
    *out++ = '-';
    // For 1900 to 2099 the century and the year in it are 19 or 20 and 00 to 99, exactly the
    // four digits; any other year, which the clock cannot really report, keeps its own digits
    // instead of running past the field.
    int32_t yearInTenThousand = now.year % 10000;
    unsigned year = static_cast<unsigned>(yearInTenThousand < 0 ? yearInTenThousand + 10000
                                                                : yearInTenThousand);
    out = putTwoDigits(out, year / 100);
    out = putTwoDigits(out, year % 100);
    text.length = static_cast<uint8_t>(out - text.bytes);
    return text;
}

ClockText timeText() {
    ClockReading now = hostClock();
    unsigned hour = now.hour, minute = now.minute, second = now.second;
    if (now.hundredths >= 50) {
        // 60 or more: a leap second 60 rounds up into the next minute as well.
        if (++second >= 60) {
            second = 0;
            if (++minute == 60) {
                minute = 0;
                if (++hour == 24) hour = 0;
            }
        }
    }
    ClockText text{};
    char* out = putTwoDigits(text.bytes, hour);
    *out++ = ':';
    out = putTwoDigits(out, minute);
    *out++ = ':';
    out = putTwoDigits(out, second);
    text.length = static_cast<uint8_t>(out - text.bytes);
    return text;
}
