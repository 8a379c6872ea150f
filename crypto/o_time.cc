#include <climits>
#include <cstdint>
#include <cstring>

#include <corvane/calendar.h>

/*
 * Dates and Julian day numbers by the Fliegel and Van Flandern formulas.
 * All intermediate values are 64-bit, so out-of-range input yields a
 * failure rather than a wrapped result; divisions truncate toward zero as
 * the formulas expect.
 */

namespace {

constexpr int64_t secs_per_day = 86400;
/* Day number of 1970-01-01. */
constexpr int64_t unix_epoch_jd = 2440588;

struct date {
    int64_t year, month, day; /* month 1-12 */
};

int64_t date_to_julian(int64_t y, int64_t m, int64_t d)
{
    return (1461 * (y + 4800 + (m - 14) / 12)) / 4 + (367 * (m - 2 - 12 * ((m - 14) / 12))) / 12
           - (3 * ((y + 4900 + (m - 14) / 12) / 100)) / 4 + d - 32075;
}

date julian_to_date(int64_t jd)
{
    int64_t L = jd + 68569;
    const int64_t N = (4 * L) / 146097;
    L = L - (146097 * N + 3) / 4;
    const int64_t I = (4000 * (L + 1)) / 1461001;
    L = L - (1461 * I) / 4 + 31;
    const int64_t K = (80 * L) / 2447;
    const int64_t d = L - (2447 * K) / 80;
    L = K / 11;
    const int64_t m = K + 2 - 12 * L;
    const int64_t y = 100 * (N - 49) + I + L;
    return {y, m, d};
}

/* tm's fields are ints; anything further out than this cannot be a date. */
constexpr int64_t max_year_magnitude = int64_t{1} << 40;

/*
 * The day number and second of day of *tm moved by the offsets.  False when
 * the day number would be negative or the fields are beyond any date.
 */
bool julian_adj(const struct tm *tm, int64_t offset_day, int64_t offset_sec, int64_t *pday, int64_t *psec)
{
    int64_t days = offset_sec / secs_per_day;
    int64_t secs = offset_sec - days * secs_per_day;
    days += offset_day;
    secs += int64_t{tm->tm_hour} * 3600 + int64_t{tm->tm_min} * 60 + tm->tm_sec;
    /* Normalised fields need at most one step; floor division keeps
     * anything else consistent too. */
    int64_t carry = secs / secs_per_day - (secs % secs_per_day < 0 ? 1 : 0);
    days += carry;
    secs -= carry * secs_per_day;

    const int64_t year = int64_t{tm->tm_year} + 1900;
    if (year > max_year_magnitude || year < -max_year_magnitude)
        return false;
    const int64_t jd = date_to_julian(year, int64_t{tm->tm_mon} + 1, tm->tm_mday) + days;
    if (jd < 0)
        return false;
    *pday = jd;
    *psec = secs;
    return true;
}

}  // namespace

extern "C" {

struct tm *CORVANE_gmtime(const time_t *timer, struct tm *result)
{
    if (timer == nullptr || result == nullptr)
        return nullptr;
    const int64_t t = static_cast<int64_t>(*timer);
    int64_t days = t / secs_per_day;
    int64_t secs = t % secs_per_day;
    if (secs < 0) {
        secs += secs_per_day;
        days--;
    }
    const int64_t jd = days + unix_epoch_jd;
    if (jd < 0)
        return nullptr;
    const date dt = julian_to_date(jd);
    if (dt.year - 1900 > INT_MAX || dt.year - 1900 < INT_MIN)
        return nullptr;

    std::memset(result, 0, sizeof(*result));
    result->tm_year = static_cast<int>(dt.year - 1900);
    result->tm_mon = static_cast<int>(dt.month - 1);
    result->tm_mday = static_cast<int>(dt.day);
    result->tm_hour = static_cast<int>(secs / 3600);
    result->tm_min = static_cast<int>(secs / 60 % 60);
    result->tm_sec = static_cast<int>(secs % 60);
    /* Day number 0 was a Monday. */
    result->tm_wday = static_cast<int>((jd + 1) % 7);
    result->tm_yday = static_cast<int>(jd - date_to_julian(dt.year, 1, 1));
    result->tm_isdst = 0;
    return result;
}

int CORVANE_gmtime_adj(struct tm *tm, int offset_day, long offset_sec)
{
    if (tm == nullptr)
        return 0;
    int64_t jd, secs;
    if (!julian_adj(tm, offset_day, offset_sec, &jd, &secs))
        return 0;
    const date dt = julian_to_date(jd);
    if (dt.year < 1900 || dt.year > 9999)
        return 0;
    tm->tm_year = static_cast<int>(dt.year - 1900);
    tm->tm_mon = static_cast<int>(dt.month - 1);
    tm->tm_mday = static_cast<int>(dt.day);
    tm->tm_hour = static_cast<int>(secs / 3600);
    tm->tm_min = static_cast<int>(secs / 60 % 60);
    tm->tm_sec = static_cast<int>(secs % 60);
    return 1;
}

int CORVANE_gmtime_diff(int *pday, int *psec, const struct tm *from, const struct tm *to)
{
    if (from == nullptr || to == nullptr)
        return 0;
    int64_t from_jd, from_sec, to_jd, to_sec;
    if (!julian_adj(from, 0, 0, &from_jd, &from_sec) || !julian_adj(to, 0, 0, &to_jd, &to_sec))
        return 0;
    int64_t diff_day = to_jd - from_jd;
    int64_t diff_sec = to_sec - from_sec;
    if (diff_day > 0 && diff_sec < 0) {
        diff_day--;
        diff_sec += secs_per_day;
    }
    if (diff_day < 0 && diff_sec > 0) {
        diff_day++;
        diff_sec -= secs_per_day;
    }
    if (diff_day > INT_MAX || diff_day < INT_MIN)
        return 0;
    if (pday != nullptr)
        *pday = static_cast<int>(diff_day);
    if (psec != nullptr)
        *psec = static_cast<int>(diff_sec);
    return 1;
}

}  // extern "C"
