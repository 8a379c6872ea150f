/*
 * Tracing: debugging text grouped into numbered categories, sent to a
 * channel or to an application callback.  Writers bracket their output:
 *
 *     BIO *out = CRVN_trace_begin(CRVN_TRACE_CATEGORY_CONF);
 *     if (out != NULL)
 *         BIO_printf(out, "...");
 *     CRVN_trace_end(CRVN_TRACE_CATEGORY_CONF, out);
 *
 * A category without a channel of its own writes to "ALL"'s.  Output of one
 * bracket is never interleaved with another thread's.
 */
#ifndef CORVANE_TRACE_H
#define CORVANE_TRACE_H

#include <stddef.h>
#include <corvane/export.h>
#include <corvane/types.h>

CRVN_BEGIN_C

#define CRVN_TRACE_CATEGORY_ALL 0
#define CRVN_TRACE_CATEGORY_TRACE 1
#define CRVN_TRACE_CATEGORY_INIT 2
#define CRVN_TRACE_CATEGORY_TLS 3
#define CRVN_TRACE_CATEGORY_TLS_CIPHER 4
#define CRVN_TRACE_CATEGORY_CONF 5
#define CRVN_TRACE_CATEGORY_ENGINE_TABLE 6
#define CRVN_TRACE_CATEGORY_ENGINE_REF_COUNT 7
#define CRVN_TRACE_CATEGORY_PKCS5V2 8
#define CRVN_TRACE_CATEGORY_PKCS12_KEYGEN 9
#define CRVN_TRACE_CATEGORY_PKCS12_DECRYPT 10
#define CRVN_TRACE_CATEGORY_X509V3_POLICY 11
#define CRVN_TRACE_CATEGORY_BN_CTX 12
#define CRVN_TRACE_CATEGORY_STORE 14
#define CRVN_TRACE_CATEGORY_DECODER 15
#define CRVN_TRACE_CATEGORY_ENCODER 16
#define CRVN_TRACE_CATEGORY_NUM 17

/* cmd values a trace callback receives. */
#define CRVN_TRACE_CTRL_BEGIN 0
#define CRVN_TRACE_CTRL_WRITE 1
#define CRVN_TRACE_CTRL_END 2

/* Receives count bytes of text (cmd WRITE), or "" and 0 at the start and
 * end of a bracket; returns the number of bytes taken, 0 for failure. */
typedef size_t (*CRVN_trace_cb)(const char *buffer, size_t count, int category, int cmd, void *data);

/* -1 for an unknown name (names compare without regard to case). */
CRVN_EXPORT int CRVN_trace_get_category_num(const char *name);
/* NULL for an unknown number. */
CRVN_EXPORT const char *CRVN_trace_get_category_name(int num);

/* Each returns 1 on success and 0 for a bad category or a failed copy.
 * The category owns the channel from now on; NULL detaches and frees the
 * old one.  A setter waits for a bracket that is being written. */
CRVN_EXPORT int CRVN_trace_set_channel(int category, BIO *channel);
CRVN_EXPORT int CRVN_trace_set_callback(int category, CRVN_trace_cb callback, void *data);
CRVN_EXPORT int CRVN_trace_set_prefix(int category, const char *prefix);
CRVN_EXPORT int CRVN_trace_set_suffix(int category, const char *suffix);

CRVN_EXPORT int CRVN_trace_enabled(int category);
CRVN_EXPORT BIO *CRVN_trace_begin(int category);
CRVN_EXPORT void CRVN_trace_end(int category, BIO *channel);

CRVN_END_C

#endif
