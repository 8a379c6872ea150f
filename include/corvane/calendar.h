/* Calendar arithmetic on broken-down UTC times. */
#ifndef CORVANE_CALENDAR_H
#define CORVANE_CALENDAR_H

#include <time.h>
#include <corvane/export.h>

CRVN_BEGIN_C

/* The library is built with a 64-bit time_t; 32-bit mingw callers must
 * define __MINGW_USE_VC2005_COMPAT to match it. */
#if defined(_WIN32) && !defined(_WIN64) && defined(__MINGW32__) && !defined(__MINGW_USE_VC2005_COMPAT)
#error "define __MINGW_USE_VC2005_COMPAT for a 64-bit time_t"
#endif

/* UTC broken-down time of *t (seconds since 1970, 64-bit where time_t is);
 * result on success, NULL when the year does not fit. */
CRVN_EXPORT struct tm *CORVANE_gmtime(const time_t *timer, struct tm *result);

/*
 * Moves *tm by offset_day days plus offset_sec seconds.  Only the year,
 * month, day, hour, minute and second fields are read or written.  Fails
 * (0) and leaves *tm unchanged when the result lies outside the years
 * 1900 to 9999.
 */
CRVN_EXPORT int CORVANE_gmtime_adj(struct tm *tm, int offset_day, long offset_sec);

/* The time from `from` to `to` as days and seconds of the same sign. */
CRVN_EXPORT int CORVANE_gmtime_diff(int *pday, int *psec, const struct tm *from, const struct tm *to);

CRVN_END_C

#endif
