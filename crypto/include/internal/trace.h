/* Trace services for the library's own modules. */
#ifndef CRVN_INTERNAL_TRACE_H
#define CRVN_INTERNAL_TRACE_H

#include <corvane/bio.h>
#include <corvane/trace.h>

/* One formatted line as a bracket of its own; nothing when the category is
 * not enabled. */
void crvn_trace_printf(int category, const char *format, ...) CRVN_PRINTF_FORMAT(2, 3);

/* Removes every prefix, suffix and channel (announcing each) and the lock;
 * run once at library clean-up. */
void crvn_trace_cleanup(void);

#endif
