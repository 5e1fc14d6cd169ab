// The date and time texts: the field layout, the century, the rounding to the second, and the
// two separate clock readings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "io/DateTimeText.h"
#include "platform/host/HostClock.h"

namespace {

// The readings the fake clock gives, one per call; the last repeats.
ClockReading readings[2];
int readingCount = 0;
int readingsTaken = 0;

ClockReading fakeClock() {
    int index = readingsTaken < readingCount ? readingsTaken : readingCount - 1;
    ++readingsTaken;
    return readings[index];
}

class DateTimeTextTest : public ::testing::Test {
protected:
    void SetUp() override { hostClock = fakeClock; }
    void TearDown() override { hostClock = readHostClock; }

    static void setClock(ClockReading first) { setClock(first, first); }
    static void setClock(ClockReading first, ClockReading second) {
        readings[0] = first;
        readings[1] = second;
        readingCount = 2;
        readingsTaken = 0;
    }
};

// The date, then the time, in this order, as a results-file line puts them.
std::string stampLine() {
    std::string line(dateText());
    line += ' ';
    line += timeText();
    return line;
}

ClockReading dateOnly(int32_t year, uint8_t month, uint8_t day) {
    return {year, month, day, 12, 0, 0, 0};
}

ClockReading timeOnly(uint8_t hour, uint8_t minute, uint8_t second, uint8_t hundredths) {
    return {1996, 3, 7, hour, minute, second, hundredths};
}

// The century boundary, the leap day, the clock's first date, leading zeros; beyond the years
// the old clock could hold the year keeps its own four digits.
TEST_F(DateTimeTextTest, DatesAcrossCenturies) {
    struct Case {
        ClockReading reading;
        const char* text;
    } cases[] = {
        {dateOnly(1999, 12, 31), "12-31-1999"}, {dateOnly(2000, 1, 1), "01-01-2000"},
        {dateOnly(2096, 2, 29), "02-29-2096"},  {dateOnly(1980, 1, 1), "01-01-1980"},
        {dateOnly(1996, 3, 7), "03-07-1996"},   {dateOnly(2099, 12, 31), "12-31-2099"},
        {dateOnly(1900, 1, 1), "01-01-1900"},   {dateOnly(2150, 6, 15), "06-15-2150"},
        {dateOnly(1850, 6, 15), "06-15-1850"},  {dateOnly(2024, 10, 9), "10-09-2024"},
    };
    for (const Case& c : cases) {
        setClock(c.reading);
        EXPECT_EQ(dateText().view(), c.text) << c.text;
    }
}

// 49 hundredths stay, 50 round up, and the carry runs through seconds, minutes and hours.
TEST_F(DateTimeTextTest, TimesRoundToTheNearestSecond) {
    struct Case {
        ClockReading reading;
        const char* text;
    } cases[] = {
        {timeOnly(9, 5, 7, 49), "09:05:07"},    {timeOnly(9, 5, 7, 50), "09:05:08"},
        {timeOnly(9, 59, 59, 99), "10:00:00"},  {timeOnly(23, 59, 59, 50), "00:00:00"},
        {timeOnly(23, 59, 59, 49), "23:59:59"}, {timeOnly(0, 0, 0, 0), "00:00:00"},
        {timeOnly(14, 5, 9, 0), "14:05:09"},    {timeOnly(12, 34, 59, 50), "12:35:00"},
        {timeOnly(23, 59, 60, 10), "23:59:60"}, {timeOnly(23, 59, 60, 50), "00:00:00"},
    };
    for (const Case& c : cases) {
        setClock(c.reading);
        EXPECT_EQ(timeText().view(), c.text) << c.text;
    }
}

// The date is one reading and the time another: rounding up to midnight never moves the date,
// and midnight passing between the two readings pairs the old date with the new time.
TEST_F(DateTimeTextTest, DateAndTimeAreSeparateReadings) {
    setClock({1999, 12, 31, 23, 59, 59, 50});
    EXPECT_EQ(stampLine(), "12-31-1999 00:00:00");
    EXPECT_EQ(readingsTaken, 2);

    setClock({1999, 12, 31, 23, 59, 59, 99}, {2000, 1, 1, 0, 0, 0, 20});
    EXPECT_EQ(stampLine(), "12-31-1999 00:00:00");
    EXPECT_EQ(readingsTaken, 2);
}

// The real clock gives the fixed layout with every field in range.
TEST(HostClockTest, RealClockGivesTheLayout) {
    ClockReading now = readHostClock();
    EXPECT_GE(now.year, 2000);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
    EXPECT_GE(now.day, 1);
    EXPECT_LE(now.day, 31);
    EXPECT_LE(now.hour, 23);
    EXPECT_LE(now.minute, 59);
    EXPECT_LE(now.hundredths, 99);

    std::string date(dateText().view()), time(timeText().view());
    ASSERT_EQ(date.size(), 10u);
    ASSERT_EQ(time.size(), 8u);
    for (size_t i : {0, 1, 3, 4, 6, 7, 8, 9})
        EXPECT_TRUE(date[i] >= '0' && date[i] <= '9') << date;
    EXPECT_EQ(date[2], '-');
    EXPECT_EQ(date[5], '-');
    EXPECT_EQ(time[2], ':');
    EXPECT_EQ(time[5], ':');
}

}  // namespace
