/*
 * Tests the conversion of a time value to a calendar date, the shifting of a date by days and
 * seconds, and the difference between two dates. Each test walks a table of cases written with
 * ordinary years and months, which are converted to struct tm before the call and compared field
 * by field afterwards. The tables concentrate on leap days, day and year boundaries, negative
 * offsets and the limits of the supported range.
 */
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>

#include <gtest/gtest.h>

#include <corvane/calendar.h>

namespace {

struct Date {
    int year, month, day, hour, min, sec; /* month 1-12 */
};

struct tm to_tm(const Date &d)
{
    struct tm t;
    // Gives the fields that a Date does not cover a definite value.
    std::memset(&t, 0, sizeof(t));
    // struct tm counts years from 1900 and months from 0, so 2000-02-29 becomes 100, 1, 29.
    t.tm_year = d.year - 1900;
    t.tm_mon = d.month - 1;
    t.tm_mday = d.day;
    t.tm_hour = d.hour;
    t.tm_min = d.min;
    t.tm_sec = d.sec;
    return t;
}

::testing::AssertionResult same_date(const struct tm &t, const Date &d)
{
    // Weekday and day of the year are left out; the tests check them separately where they matter.
    if (t.tm_year == d.year - 1900 && t.tm_mon == d.month - 1 && t.tm_mday == d.day && t.tm_hour == d.hour
        && t.tm_min == d.min && t.tm_sec == d.sec)
        return ::testing::AssertionSuccess();
    // Prints the date in calendar form, undoing the two offsets, so it can be compared with the
    // table.
    return ::testing::AssertionFailure() << t.tm_year + 1900 << "-" << t.tm_mon + 1 << "-" << t.tm_mday << " "
                                         << t.tm_hour << ":" << t.tm_min << ":" << t.tm_sec;
}

/* Where time_t is 32-bit (the default of the MinGW msvcrt headers) instants
 * past 2038 cannot be passed at all. */
bool fits_time_t(int64_t t)
{
    // With a 32-bit time_t, 2147483648 is one too large and its row is skipped; a cast would
    // change its value.
    return sizeof(time_t) >= 8 || (t >= INT32_MIN && t <= INT32_MAX);
}

struct GmtimeCase {
    int64_t t;
    Date date;
    // Both count from 0, with Sunday as weekday 0. 2000-02-29 has yday 59: 31 days of January plus
    // 28 of February come before it.
    int wday, yday;
};

TEST(Calendar, GmtimeKnownInstants)
{
    const GmtimeCase cases[] = {
        {0, {1970, 1, 1, 0, 0, 0}, 4, 0},
        {-1, {1969, 12, 31, 23, 59, 59}, 3, 364},
        {946684800, {2000, 1, 1, 0, 0, 0}, 6, 0},
        {951782400, {2000, 2, 29, 0, 0, 0}, 2, 59},
        {2147483648LL, {2038, 1, 19, 3, 14, 8}, 2, 18}, /* past the 32-bit limit */
        {253402300799LL, {9999, 12, 31, 23, 59, 59}, 5, 364},
        {-2208988800LL, {1900, 1, 1, 0, 0, 0}, 1, 0},
    };
    for (const GmtimeCase &c : cases) {
        if (!fits_time_t(c.t))
            continue;
        time_t t = static_cast<time_t>(c.t);
        struct tm out;
        // Success is reported by returning the caller's own buffer. The check is fatal because out
        // has no defined contents otherwise.
        ASSERT_EQ(CORVANE_gmtime(&t, &out), &out) << c.t;
        EXPECT_TRUE(same_date(out, c.date)) << c.t;
        EXPECT_EQ(out.tm_wday, c.wday) << c.t;
        EXPECT_EQ(out.tm_yday, c.yday) << c.t;
    }
}

TEST(Calendar, GmtimeOutOfRange)
{
    struct tm out;
    EXPECT_EQ(CORVANE_gmtime(nullptr, &out), nullptr);
    if (sizeof(time_t) < 8)
        GTEST_SKIP() << "a 32-bit time_t holds only representable years";
    time_t t = static_cast<time_t>(INT64_MAX); /* the year does not fit an int */
    EXPECT_EQ(CORVANE_gmtime(&t, &out), nullptr);
    t = static_cast<time_t>(INT64_MIN);
    EXPECT_EQ(CORVANE_gmtime(&t, &out), nullptr);
}

struct AdjCase {
    Date from;
    // Both offsets are applied together and may have opposite signs: 2 days and -3 * 86400 seconds
    // move June 15 to June 14, while 1 day and -86399 seconds add one second.
    int offset_day;
    long offset_sec;
    bool ok;
    // Unused when ok is false, hence the empty braces in those rows.
    Date to;
};

TEST(Calendar, GmtimeAdj)
{
    const AdjCase cases[] = {
        {{1999, 12, 31, 23, 59, 59}, 0, 1, true, {2000, 1, 1, 0, 0, 0}},
        {{2000, 3, 1, 0, 0, 0}, -1, 0, true, {2000, 2, 29, 0, 0, 0}},
        {{1900, 3, 1, 0, 0, 0}, -1, 0, true, {1900, 2, 28, 0, 0, 0}}, /* 1900 is no leap year */
        {{2000, 1, 1, 0, 0, 0}, 0, -1, true, {1999, 12, 31, 23, 59, 59}},
        {{2021, 6, 15, 12, 0, 0}, 0, 3 * 86400L + 5, true, {2021, 6, 18, 12, 0, 5}},
        {{2021, 6, 15, 12, 0, 0}, 2, -3 * 86400L, true, {2021, 6, 14, 12, 0, 0}},
        {{2021, 6, 15, 0, 0, 0}, 1, -86399, true, {2021, 6, 15, 0, 0, 1}},
        {{2021, 1, 1, 0, 0, 0}, 365, 0, true, {2022, 1, 1, 0, 0, 0}},
        {{9999, 12, 31, 23, 59, 59}, 0, 0, true, {9999, 12, 31, 23, 59, 59}},
        {{9999, 12, 31, 23, 59, 59}, 0, 1, false, {}}, /* past 9999 */
        {{9999, 12, 31, 0, 0, 0}, 1, 0, false, {}},
        {{1900, 1, 1, 0, 0, 0}, 0, -1, false, {}},    /* before 1900 */
        {{2000, 1, 1, 0, 0, 0}, INT_MAX, 0, false, {}},
        {{2000, 1, 1, 0, 0, 0}, INT_MIN, 0, false, {}}, /* before day 0 */
        {{1950, 1, 1, 0, 0, 0}, 0, LONG_MIN, false, {}}, /* 68 years back with a 32-bit long */
    };
    for (const AdjCase &c : cases) {
        struct tm t = to_tm(c.from);
        // 77 is no valid weekday, so any recalculation of the field would show.
        t.tm_wday = 77; /* fields other than the six stay untouched */
        const struct tm before = t;
        EXPECT_EQ(CORVANE_gmtime_adj(&t, c.offset_day, c.offset_sec), c.ok ? 1 : 0)
            << c.from.year << " " << c.offset_day << " " << c.offset_sec;
        // On failure the whole structure must equal the copy taken before the call, so no partly
        // adjusted date is left behind.
        if (c.ok)
            EXPECT_TRUE(same_date(t, c.to));
        else
            EXPECT_EQ(std::memcmp(&t, &before, sizeof(t)), 0);
        EXPECT_EQ(t.tm_wday, 77);
    }
}

struct DiffCase {
    Date from, to;
    // Both results carry the same sign. From January 1, 12:00 to January 2, 06:00 is 18 hours,
    // giving 0 days and 64800 seconds rather than 1 day and a negative rest; swapping the dates
    // negates both.
    int days, secs;
};

TEST(Calendar, GmtimeDiff)
{
    const DiffCase cases[] = {
        {{2020, 1, 1, 12, 0, 0}, {2020, 1, 2, 6, 0, 0}, 0, 64800},
        {{2020, 1, 2, 6, 0, 0}, {2020, 1, 1, 12, 0, 0}, 0, -64800},
        {{2020, 1, 1, 6, 0, 0}, {2020, 1, 3, 12, 0, 0}, 2, 21600},
        {{2020, 1, 3, 12, 0, 0}, {2020, 1, 1, 6, 0, 0}, -2, -21600},
        {{2020, 2, 28, 0, 0, 0}, {2020, 3, 1, 0, 0, 0}, 2, 0},
        {{2019, 2, 28, 0, 0, 0}, {2019, 3, 1, 0, 0, 0}, 1, 0},
        {{2000, 5, 5, 5, 5, 5}, {2000, 5, 5, 5, 5, 5}, 0, 0},
        {{1970, 1, 1, 0, 0, 0}, {9999, 12, 31, 23, 59, 59}, 2932896, 86399},
        {{1800, 1, 1, 0, 0, 0}, {1800, 1, 2, 0, 0, 0}, 1, 0}, /* no year limit here */
    };
    for (const DiffCase &c : cases) {
        struct tm from = to_tm(c.from), to = to_tm(c.to);
        // Start values that no row expects, so a result of 0 must really have been written.
        int days = 99, secs = 99;
        ASSERT_EQ(CORVANE_gmtime_diff(&days, &secs, &from, &to), 1);
        EXPECT_EQ(days, c.days) << c.from.year << "-" << c.to.year;
        EXPECT_EQ(secs, c.secs) << c.from.year << "-" << c.to.year;
    }
    struct tm a = to_tm({2020, 1, 1, 0, 0, 0}), b = to_tm({2020, 1, 2, 0, 0, 0});
    // Either result may be left out, but both dates are required, as the next call shows.
    EXPECT_EQ(CORVANE_gmtime_diff(nullptr, nullptr, &a, &b), 1);
    EXPECT_EQ(CORVANE_gmtime_diff(nullptr, nullptr, nullptr, &b), 0);
    /* A date before day number 0 cannot be placed. */
    struct tm ancient = to_tm({-5000, 1, 1, 0, 0, 0});
    EXPECT_EQ(CORVANE_gmtime_diff(nullptr, nullptr, &ancient, &b), 0);
}

}  // namespace
