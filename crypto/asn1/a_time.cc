/* UTCTime and GeneralizedTime: syntax checks, conversion to and from UTC
 * calendar times, comparison.  Dates are counted in days from 1970-01-01 of
 * the proleptic Gregorian calendar, so no platform time routine is needed. */
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "internal/asn1.h"

namespace {

// Converts between ASN.1 time text, second counts and a broken-down UTC calendar time, and builds
// the public time functions on that. Text enters through parse_time, which checks it and folds the
// zone offset into UTC; second counts enter through from_seconds. Both fill a civil, which goes on
// to store as text, to to_tm as a struct tm, or to to_seconds for comparing and subtracting. Where
// a NULL time is taken as now, the system clock is read through the same from_seconds path.
constexpr int64_t secs_per_day = 86400;

struct civil {
    int year, month, day, hour, minute, second; /* month 1-12 */
};

bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must already be 1 to 12, because it indexes the table unchecked; parse_time tests the month
// before it asks for the day limit.
int days_in_month(int y, int m)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : days[m - 1];
}

/* Days from 1970-01-01 to y-m-d (negative before). */
int64_t days_from_civil(int64_t y, int m, int d)
{
    // Years run from 1 March here, so January and February count with the year before and a leap
    // day falls at the very end of its year.
    y -= m <= 2;
    // Rounds down for negative years as well: y = -1 gives (-1 - 399) / 400 = -1, where plain
    // division would give 0.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    // March is month 0, and (153 * month + 2) / 5 is the number of days before that month: for
    // April, 155 / 5 = 31.
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years hold 146097 days, and 719468 is the count from 0000-03-01 to 1970-01-01. Check:
    // 1970-01-01 has era 4 and doe 135080, and 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

void civil_from_days(int64_t z, civil &c)
{
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing by 365. The last day of an era, 146096, becomes
    // 146096 - 100 + 4 - 1 = 145999 and so year 399; without this it would come out as 400.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    c.day = (int)(doy - (153 * mp + 2) / 5 + 1);
    c.month = (int)(mp < 10 ? mp + 3 : mp - 9);
    c.year = (int)(yoe + era * 400 + (c.month <= 2));
}

int64_t to_seconds(const civil &c)
{
    return days_from_civil(c.year, c.month, c.day) * secs_per_day + c.hour * 3600 + c.minute * 60 + c.second;
}

bool from_seconds(int64_t t, civil &c)
{
    int64_t days = t / secs_per_day, rem = t % secs_per_day;
    // Division truncates toward zero, so times before 1970 leave a negative remainder. t = -1
    // gives day 0 and -1 s, corrected to day -1 and 86399 s, which is 1969-12-31 23:59:59.
    if (rem < 0) {
        rem += secs_per_day;
        days--;
    }
    civil_from_days(days, c);
    c.hour = (int)(rem / 3600);
    c.minute = (int)(rem / 60 % 60);
    c.second = (int)(rem % 60);
    // The year must fit the four digits that a GeneralizedTime has for it.
    return c.year >= 0 && c.year <= 9999;
}

/* Reads n decimal digits; -1 if any is missing. */
int digits(const unsigned char *&p, const unsigned char *end, int n)
{
    int v = 0;
    for (int i = 0; i < n; i++, p++) {
        // p stays on the offending byte, so a later call after a failure still cannot run past
        // end.
        if (p >= end || *p < '0' || *p > '9')
            return -1;
        v = v * 10 + (*p - '0');
    }
    return v;
}

bool in_range(int v, int lo, int hi) { return v >= lo && v <= hi; }

/* UTCTime YYMMDDhhmm[ss](Z|+hhmm|-hhmm), GeneralizedTime
 * YYYYMMDDhh[mm[ss[.f...]]](Z|+hhmm|-hhmm); the result is UTC. */
bool parse_time(const ASN1_TIME *d, civil &out)
{
    if (d == nullptr || d->data == nullptr)
        return false;
    bool gen;
    if (d->type == V_ASN1_UTCTIME)
        gen = false;
    else if (d->type == V_ASN1_GENERALIZEDTIME)
        gen = true;
    else
        return false;
    const unsigned char *p = d->data, *end = d->data + d->length;
    civil c{};
    if (gen) {
        c.year = digits(p, end, 4);
    } else {
        int yy = digits(p, end, 2);
        // The two-digit year pivots at 50: 49 is 2049 and 50 is 1950. The -1 of a failed read is
        // kept so that the range test below refuses it.
        c.year = yy < 0 ? -1 : (yy < 50 ? 2000 + yy : 1900 + yy);
    }
    c.month = digits(p, end, 2);
    c.day = digits(p, end, 2);
    c.hour = digits(p, end, 2);
    // The tests run in this order because days_in_month needs a valid year and month. A field that
    // could not be read is -1 and fails its range test too.
    if (c.year < 0 || !in_range(c.month, 1, 12) || c.day < 1 || c.day > days_in_month(c.year, c.month)
        || !in_range(c.hour, 0, 23))
        return false;
    bool optional_minutes = gen;
    // Minutes may be left out in a GeneralizedTime alone, seconds in both types; a digit at this
    // point means that the part is present.
    if (p < end && *p >= '0' && *p <= '9') {
        c.minute = digits(p, end, 2);
        if (!in_range(c.minute, 0, 59))
            return false;
        if (p < end && *p >= '0' && *p <= '9') {
            c.second = digits(p, end, 2);
            // A leap second written as 60 is refused.
            if (!in_range(c.second, 0, 59))
                return false;
            // The fraction needs at least one digit and is then dropped: 20240101120000.75Z is
            // read as 12:00:00.
            if (gen && p < end && (*p == '.' || *p == ',')) {
                p++;
                const unsigned char *f = p;
                while (p < end && *p >= '0' && *p <= '9')
                    p++;
                if (p == f)
                    return false;
            }
        }
    } else if (!optional_minutes) {
        return false;
    }
    if (p >= end)
        return false;
    int64_t offset = 0;
    if (*p == 'Z') {
        p++;
    } else if (*p == '+' || *p == '-') {
        int sign = *p++ == '+' ? 1 : -1;
        // Initialised left to right, so the hours are read before the minutes.
        int oh = digits(p, end, 2), om = digits(p, end, 2);
        if (!in_range(oh, 0, 23) || !in_range(om, 0, 59))
            return false;
        offset = sign * (oh * 3600 + om * 60);
    } else {
        return false;
    }
    if (p != end)
        return false;
    // A positive offset means local time is ahead of UTC, so it is subtracted: 0100 with +0200
    // becomes 2300 of the previous day. Going through seconds carries the change across day, month
    // and year.
    return from_seconds(to_seconds(c) - offset, out);
}

void to_tm(const civil &c, std::tm *tm)
{
    // Clearing first also leaves tm_isdst at 0, which is right for UTC.
    std::memset(tm, 0, sizeof(*tm));
    tm->tm_year = c.year - 1900;
    tm->tm_mon = c.month - 1;
    tm->tm_mday = c.day;
    tm->tm_hour = c.hour;
    tm->tm_min = c.minute;
    tm->tm_sec = c.second;
    int64_t days = days_from_civil(c.year, c.month, c.day);
    // days % 7 lies between -6 and 6, and adding 11 keeps it positive. Day 0 gives 11 % 7 = 4,
    // Thursday; day -1 gives 10 % 7 = 3, Wednesday.
    tm->tm_wday = (int)(((days % 7) + 11) % 7); /* 1970-01-01 was a Thursday */
    tm->tm_yday = (int)(days - days_from_civil(c.year, 1, 1));
}

bool now(civil &c) { return from_seconds((int64_t)std::time(nullptr), c); }

/* The time a value stands for, NULL meaning now. */
bool time_or_now(const ASN1_TIME *t, civil &c)
{
    if (t == nullptr)
        return now(c);
    if (!parse_time(t, c)) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_INVALID_TIME_FORMAT);
        return false;
    }
    return true;
}

// The window matches the pivot in parse_time, so a year written with two digits reads back as the
// same year.
bool utc_representable(const civil &c) { return c.year >= 1950 && c.year <= 2049; }

/* Stores c in s (allocated when NULL) as the given type, with seconds and Z. */
ASN1_TIME *store(ASN1_TIME *s, const civil &c, int type)
{
    char buf[20];
    if (type == V_ASN1_UTCTIME)
        std::snprintf(buf, sizeof(buf), "%02d%02d%02d%02d%02d%02dZ", c.year % 100, c.month, c.day, c.hour,
                      c.minute, c.second);
    else
        std::snprintf(buf, sizeof(buf), "%04d%02d%02d%02d%02d%02dZ", c.year, c.month, c.day, c.hour, c.minute,
                      c.second);
    ASN1_TIME *ret = s != nullptr ? s : ASN1_STRING_type_new(type);
    if (ret == nullptr)
        return nullptr;
    if (!ASN1_STRING_set(ret, buf, -1)) {
        // A string passed in by the caller stays the caller's; just the one allocated here is
        // released.
        if (s == nullptr)
            ASN1_STRING_free(ret);
        return nullptr;
    }
    // Set after the copy has succeeded, so a failed store does not relabel the caller's string.
    ret->type = type;
    return ret;
}

// Shared by the _adj functions. A force_type of 0 picks UTCTime for 1950 to 2049 and
// GeneralizedTime otherwise; a forced UTCTime outside those years is an error, since its two
// digits would name another century.
ASN1_TIME *adjust(ASN1_TIME *s, time_t t, int offset_day, long offset_sec, int force_type)
{
    civil c;
    int64_t when = (int64_t)t + (int64_t)offset_day * secs_per_day + offset_sec;
    if (!from_seconds(when, c) || (force_type == V_ASN1_UTCTIME && !utc_representable(c))) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_INVALID_TIME_FORMAT);
        return nullptr;
    }
    int type = force_type != 0 ? force_type : (utc_representable(c) ? V_ASN1_UTCTIME : V_ASN1_GENERALIZEDTIME);
    return store(s, c, type);
}

/* Checks str as a time of the given type and stores it unchanged. */
int set_string_as(ASN1_TIME *s, const char *str, int type)
{
    if (str == nullptr)
        return 0;
    // A temporary string that borrows str. parse_time reads through it without writing, which is
    // why the const can be cast away.
    ASN1_STRING probe = {(int)std::strlen(str), type,
                         reinterpret_cast<unsigned char *>(const_cast<char *>(str)), 0};
    civil c;
    if (!parse_time(&probe, c))
        return 0;
    // With no target the call is a pure syntax check.
    if (s == nullptr)
        return 1;
    if (!ASN1_STRING_set(s, str, probe.length))
        return 0;
    s->type = type;
    return 1;
}

// Yields to minus from in seconds, with NULL on either side standing for now.
int difference(int64_t *out, const ASN1_TIME *from, const ASN1_TIME *to)
{
    civil a, b;
    if (!time_or_now(from, a) || !time_or_now(to, b))
        return 0;
    *out = to_seconds(b) - to_seconds(a);
    return 1;
}

int sign(int64_t v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

}  // namespace

namespace corvane {

// A NULL d fails here, unlike in ASN1_TIME_to_tm, where it means the current time.
int asn1_time_to_tm(std::tm *tm, const ASN1_TIME *d)
{
    civil c;
    if (!parse_time(d, c))
        return 0;
    if (tm != nullptr)
        to_tm(c, tm);
    return 1;
}

}  // namespace corvane

int ASN1_UTCTIME_check(const ASN1_UTCTIME *a)
{
    civil c;
    return a != nullptr && a->type == V_ASN1_UTCTIME && parse_time(a, c);
}

int ASN1_GENERALIZEDTIME_check(const ASN1_GENERALIZEDTIME *a)
{
    civil c;
    return a != nullptr && a->type == V_ASN1_GENERALIZEDTIME && parse_time(a, c);
}

int ASN1_TIME_check(const ASN1_TIME *t)
{
    civil c;
    return t != nullptr && parse_time(t, c);
}

ASN1_UTCTIME *ASN1_UTCTIME_adj(ASN1_UTCTIME *s, time_t t, int offset_day, long offset_sec)
{
    return adjust(s, t, offset_day, offset_sec, V_ASN1_UTCTIME);
}

ASN1_UTCTIME *ASN1_UTCTIME_set(ASN1_UTCTIME *s, time_t t) { return ASN1_UTCTIME_adj(s, t, 0, 0); }

ASN1_GENERALIZEDTIME *ASN1_GENERALIZEDTIME_adj(ASN1_GENERALIZEDTIME *s, time_t t, int offset_day, long offset_sec)
{
    return adjust(s, t, offset_day, offset_sec, V_ASN1_GENERALIZEDTIME);
}

ASN1_GENERALIZEDTIME *ASN1_GENERALIZEDTIME_set(ASN1_GENERALIZEDTIME *s, time_t t)
{
    return ASN1_GENERALIZEDTIME_adj(s, t, 0, 0);
}

ASN1_TIME *ASN1_TIME_adj(ASN1_TIME *s, time_t t, int offset_day, long offset_sec)
{
    return adjust(s, t, offset_day, offset_sec, 0);
}

ASN1_TIME *ASN1_TIME_set(ASN1_TIME *s, time_t t) { return ASN1_TIME_adj(s, t, 0, 0); }

int ASN1_UTCTIME_set_string(ASN1_UTCTIME *s, const char *str) { return set_string_as(s, str, V_ASN1_UTCTIME); }

int ASN1_GENERALIZEDTIME_set_string(ASN1_GENERALIZEDTIME *s, const char *str)
{
    return set_string_as(s, str, V_ASN1_GENERALIZEDTIME);
}

int ASN1_TIME_set_string(ASN1_TIME *s, const char *str)
{
    // UTCTime is tried first and wins when both readings are valid: 1012010100Z is taken as
    // 2010-12-01 01:00, not as hour 00 of 1012-01-01.
    return set_string_as(s, str, V_ASN1_UTCTIME) || set_string_as(s, str, V_ASN1_GENERALIZEDTIME);
}

int ASN1_TIME_set_string_X509(ASN1_TIME *s, const char *str)
{
    if (str == nullptr)
        return 0;
    civil c;
    ASN1_STRING probe = {(int)std::strlen(str), V_ASN1_UTCTIME,
                         reinterpret_cast<unsigned char *>(const_cast<char *>(str)), 0};
    if (!parse_time(&probe, c)) {
        probe.type = V_ASN1_GENERALIZEDTIME;
        if (!parse_time(&probe, c))
            return 0;
    }
    if (s == nullptr)
        return 1;
    // Stores the parsed time, not the text, so offsets become Z, missing seconds become 00, and
    // the type follows the year.
    return store(s, c, utc_representable(c) ? V_ASN1_UTCTIME : V_ASN1_GENERALIZEDTIME) != nullptr;
}

// Rewrites s in place in the form that ASN1_TIME_set_string_X509 stores. NULL is an error here,
// not the current time.
int ASN1_TIME_normalize(ASN1_TIME *s)
{
    civil c;
    if (s == nullptr || !parse_time(s, c)) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_INVALID_TIME_FORMAT);
        return 0;
    }
    return store(s, c, utc_representable(c) ? V_ASN1_UTCTIME : V_ASN1_GENERALIZEDTIME) != nullptr;
}

int ASN1_TIME_to_tm(const ASN1_TIME *s, struct tm *tm)
{
    civil c;
    if (!time_or_now(s, c))
        return 0;
    if (tm != nullptr)
        to_tm(c, tm);
    return 1;
}

ASN1_GENERALIZEDTIME *ASN1_TIME_to_generalizedtime(const ASN1_TIME *t, ASN1_GENERALIZEDTIME **out)
{
    civil c;
    if (!time_or_now(t, c))
        return nullptr;
    // Reuses *out when there is one and allocates otherwise; on failure *out is not reassigned.
    ASN1_GENERALIZEDTIME *ret = store(out != nullptr ? *out : nullptr, c, V_ASN1_GENERALIZEDTIME);
    if (ret != nullptr && out != nullptr)
        *out = ret;
    return ret;
}

int ASN1_TIME_diff(int *pday, int *psec, const ASN1_TIME *from, const ASN1_TIME *to)
{
    int64_t d;
    if (!difference(&d, from, to))
        return 0;
    // Both results carry the same sign, as division and remainder truncate alike: -90000 s is -1
    // day and -3600 s.
    int64_t days = d / secs_per_day, secs = d % secs_per_day;
    if (days > INT_MAX || days < INT_MIN)
        return 0;
    if (pday != nullptr)
        *pday = (int)days;
    if (psec != nullptr)
        *psec = (int)secs;
    return 1;
}

int ASN1_TIME_compare(const ASN1_TIME *a, const ASN1_TIME *b)
{
    int64_t d;
    // The arguments are swapped so that d is a minus b, giving -1 when a is earlier. -2 is kept
    // for errors, apart from the three ordering results.
    if (!difference(&d, b, a))
        return -2;
    return sign(d);
}

int ASN1_TIME_cmp_time_t(const ASN1_TIME *s, time_t t)
{
    civil c;
    if (!time_or_now(s, c))
        return -2;
    return sign(to_seconds(c) - (int64_t)t);
}

int ASN1_UTCTIME_cmp_time_t(const ASN1_UTCTIME *s, time_t t)
{
    // NULL is refused before the shared comparison, which would take it as now.
    if (s == nullptr || s->type != V_ASN1_UTCTIME)
        return -2;
    return ASN1_TIME_cmp_time_t(s, t);
}
