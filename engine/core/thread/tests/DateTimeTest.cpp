#include "engine/core/thread/DateTime.h"

#include "testing/ScopedEnv.h"

#include <ctime>
#include <gtest/gtest.h>

namespace {

qel::DateTime MakeDate(uint16_t year, uint8_t month, uint8_t day, uint8_t hour = 0, uint8_t minute = 0,
                       uint8_t second = 0, uint16_t milliseconds = 0) {
    qel::DateTime date;
    date.year = year;
    date.month = month;
    date.day = day;
    date.hour = hour;
    date.minute = minute;
    date.second = second;
    date.milliseconds = milliseconds;
    return date;
}

TEST(DateTimeTest, FileTimeCountsHundredNanosecondsSince1601) {
    struct Case {
        qel::DateTime date;
        uint64_t fileTime;
    };
    for (Case c : {Case{MakeDate(1601, 1, 1), 0}, Case{MakeDate(1970, 1, 1), 116444736000000000ull},
                   Case{MakeDate(2000, 1, 1), 125911584000000000ull},
                   Case{MakeDate(2020, 2, 29, 23, 59, 59, 999), 132274943999990000ull}}) {
        SCOPED_TRACE(c.date.year);
        EXPECT_TRUE(c.date.UpdateFileTime());
        EXPECT_EQ(c.date.fileTime, c.fileTime);
    }
    for (qel::DateTime bad : {MakeDate(2019, 2, 29), MakeDate(2018, 13, 1), MakeDate(1600, 12, 31),
                              MakeDate(2018, 3, 5, 24), MakeDate(2018, 4, 31)}) {
        bad.fileTime = 42;
        EXPECT_FALSE(bad.UpdateFileTime());
        EXPECT_EQ(bad.fileTime, 0u);
    }
}

TEST(DateTimeTest, SetToNowReadsLocalTime) {
    const time_t before = time(nullptr);
    qel::DateTime now;
    now.SetToNow();
    tm local{};
    localtime_r(&before, &local);
    EXPECT_EQ(now.year, local.tm_year + 1900);
    EXPECT_EQ(now.month, local.tm_mon + 1);
    EXPECT_LT(now.milliseconds, 1000);
    EXPECT_LE(now.dayOfWeek, 6);
    qel::DateTime copy = now;
    EXPECT_TRUE(copy.UpdateFileTime());
    EXPECT_EQ(copy.fileTime, now.fileTime);
    EXPECT_NE(now.fileTime, 0u);
}

TEST(DateTimeTest, ShortDateUsesTheLocaleOrFallsBack) {
    const qel::DateTime date = MakeDate(2018, 3, 5);
    char buffer[32];
    {
        ash::testing::ScopedEnv locale("LC_ALL", "C");
        EXPECT_EQ(qel::DateTime::FormatShortDate(buffer, sizeof(buffer), date), 8);
        EXPECT_STREQ(buffer, "03/05/18");
    }
    {
        // A locale that cannot be made: the fixed form.
        ash::testing::ScopedEnv locale("LC_ALL", "xx_NOWHERE.UTF-8");
        EXPECT_EQ(qel::DateTime::FormatShortDate(buffer, sizeof(buffer), date), 10);
        EXPECT_STREQ(buffer, "2018/03/05");
        char small[12];
        EXPECT_EQ(qel::DateTime::FormatShortDate(small, sizeof(small), date), 10);
        char tooSmall[8];
        EXPECT_EQ(qel::DateTime::FormatShortDate(tooSmall, sizeof(tooSmall), date), 0);
        EXPECT_STREQ(tooSmall, "");
    }
}

} // namespace
