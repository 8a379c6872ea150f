/* Internal services of the hash table. */
#ifndef CRVN_INTERNAL_LHASH_H
#define CRVN_INTERNAL_LHASH_H

#include <corvane/lhash.h>

/* CORVANE_LH_strhash over the ASCII-lower-cased string (the name map's hash). */
unsigned long crvn_lh_strcasehash(const char *c);

/*
 * The statistics texts, line by line, to any sink: `out` receives each
 * formatted line and returns 0 to stop.  The standard-stream printers and
 * the channel printers share these.  Each returns 1 when every line was
 * accepted.
 */
typedef int (*crvn_lh_sink_fn)(void *sink, const char *line);
int crvn_lh_stats_to(const CORVANE_LHASH *lh, crvn_lh_sink_fn out, void *sink);
int crvn_lh_node_stats_to(const CORVANE_LHASH *lh, crvn_lh_sink_fn out, void *sink);
int crvn_lh_node_usage_stats_to(const CORVANE_LHASH *lh, crvn_lh_sink_fn out, void *sink);

#endif
