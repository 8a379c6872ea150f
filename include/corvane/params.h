#ifndef CORVANE_PARAMS_H
#define CORVANE_PARAMS_H

#include <stddef.h>
#include <stdint.h>
#include <time.h>
#include <corvane/core.h>
#include <corvane/export.h>

CRVN_BEGIN_C

/* ---- constructors: a record over the caller's variable -------------- */
CRVN_EXPORT CRVN_PARAM CRVN_PARAM_construct_int(const char *key, int *buf);
CRVN_EXPORT CRVN_PARAM CRVN_PARAM_construct_uint(const char *key, unsigned int *buf);
CRVN_EXPORT CRVN_PARAM CRVN_PARAM_construct_long(const char *key, long *buf);
CRVN_EXPORT CRVN_PARAM CRVN_PARAM_construct_ulong(const char *key, unsigned long *buf);
CRVN_EXPORT CRVN_PARAM CRVN_PARAM_construct_int32(const char *key, int32_t *buf);
CRVN_EXPORT CRVN_PARAM CRVN_PARAM_construct_uint32(const char *key, uint32_t *buf);
CRVN_EXPORT CRVN_PARAM CRVN_PARAM_construct_int64(const char *key, int64_t *buf);
CRVN_EXPORT CRVN_PARAM CRVN_PARAM_construct_uint64(const char *key, uint64_t *buf);
CRVN_EXPORT CRVN_PARAM CRVN_PARAM_construct_size_t(const char *key, size_t *buf);
CRVN_EXPORT CRVN_PARAM CRVN_PARAM_construct_time_t(const char *key, time_t *buf);
CRVN_EXPORT CRVN_PARAM CRVN_PARAM_construct_double(const char *key, double *buf);
/* An unsigned number of bsize bytes, native byte order. */
CRVN_EXPORT CRVN_PARAM CRVN_PARAM_construct_BN(const char *key, unsigned char *buf, size_t bsize);
CRVN_EXPORT int CRVN_PARAM_get_BN(const CRVN_PARAM *p, BIGNUM **val);
CRVN_EXPORT int CRVN_PARAM_set_BN(CRVN_PARAM *p, const BIGNUM *val);
/* bsize 0 with a non-NULL buffer means strlen(buf) + 1. */
CRVN_EXPORT CRVN_PARAM CRVN_PARAM_construct_utf8_string(const char *key, char *buf, size_t bsize);
CRVN_EXPORT CRVN_PARAM CRVN_PARAM_construct_octet_string(const char *key, void *buf, size_t bsize);
CRVN_EXPORT CRVN_PARAM CRVN_PARAM_construct_utf8_ptr(const char *key, char **buf, size_t bsize);
CRVN_EXPORT CRVN_PARAM CRVN_PARAM_construct_octet_ptr(const char *key, void **buf, size_t bsize);
CRVN_EXPORT CRVN_PARAM CRVN_PARAM_construct_end(void);

/* ---- lookup and state ---------------------------------------------------- */
CRVN_EXPORT CRVN_PARAM *CRVN_PARAM_locate(CRVN_PARAM *p, const char *key);
CRVN_EXPORT const CRVN_PARAM *CRVN_PARAM_locate_const(const CRVN_PARAM *p, const char *key);
CRVN_EXPORT int CRVN_PARAM_modified(const CRVN_PARAM *p);
CRVN_EXPORT void CRVN_PARAM_set_all_unmodified(CRVN_PARAM *p);

/* ---- getters: 1 on success; on failure 0 and the output is untouched ---- */
CRVN_EXPORT int CRVN_PARAM_get_int(const CRVN_PARAM *p, int *val);
CRVN_EXPORT int CRVN_PARAM_get_uint(const CRVN_PARAM *p, unsigned int *val);
CRVN_EXPORT int CRVN_PARAM_get_long(const CRVN_PARAM *p, long *val);
CRVN_EXPORT int CRVN_PARAM_get_ulong(const CRVN_PARAM *p, unsigned long *val);
CRVN_EXPORT int CRVN_PARAM_get_int32(const CRVN_PARAM *p, int32_t *val);
CRVN_EXPORT int CRVN_PARAM_get_uint32(const CRVN_PARAM *p, uint32_t *val);
CRVN_EXPORT int CRVN_PARAM_get_int64(const CRVN_PARAM *p, int64_t *val);
CRVN_EXPORT int CRVN_PARAM_get_uint64(const CRVN_PARAM *p, uint64_t *val);
CRVN_EXPORT int CRVN_PARAM_get_size_t(const CRVN_PARAM *p, size_t *val);
CRVN_EXPORT int CRVN_PARAM_get_time_t(const CRVN_PARAM *p, time_t *val);
CRVN_EXPORT int CRVN_PARAM_get_double(const CRVN_PARAM *p, double *val);
/* Copies the text and always terminates it: with *val NULL a buffer of the
 * text's length + 1 is allocated, else max_len must cover the text and its NUL. */
CRVN_EXPORT int CRVN_PARAM_get_utf8_string(const CRVN_PARAM *p, char **val, size_t max_len);
CRVN_EXPORT int CRVN_PARAM_get_octet_string(const CRVN_PARAM *p, void **val, size_t max_len, size_t *used_len);
CRVN_EXPORT int CRVN_PARAM_get_utf8_ptr(const CRVN_PARAM *p, const char **val);
CRVN_EXPORT int CRVN_PARAM_get_octet_ptr(const CRVN_PARAM *p, const void **val, size_t *used_len);
CRVN_EXPORT int CRVN_PARAM_get_utf8_string_ptr(const CRVN_PARAM *p, const char **val);
CRVN_EXPORT int CRVN_PARAM_get_octet_string_ptr(const CRVN_PARAM *p, const void **val, size_t *used_len);

/* ---- setters: return_size reports the bytes written or needed ---------- */
CRVN_EXPORT int CRVN_PARAM_set_int(CRVN_PARAM *p, int val);
CRVN_EXPORT int CRVN_PARAM_set_uint(CRVN_PARAM *p, unsigned int val);
CRVN_EXPORT int CRVN_PARAM_set_long(CRVN_PARAM *p, long val);
CRVN_EXPORT int CRVN_PARAM_set_ulong(CRVN_PARAM *p, unsigned long val);
CRVN_EXPORT int CRVN_PARAM_set_int32(CRVN_PARAM *p, int32_t val);
CRVN_EXPORT int CRVN_PARAM_set_uint32(CRVN_PARAM *p, uint32_t val);
CRVN_EXPORT int CRVN_PARAM_set_int64(CRVN_PARAM *p, int64_t val);
CRVN_EXPORT int CRVN_PARAM_set_uint64(CRVN_PARAM *p, uint64_t val);
CRVN_EXPORT int CRVN_PARAM_set_size_t(CRVN_PARAM *p, size_t val);
CRVN_EXPORT int CRVN_PARAM_set_time_t(CRVN_PARAM *p, time_t val);
CRVN_EXPORT int CRVN_PARAM_set_double(CRVN_PARAM *p, double val);
CRVN_EXPORT int CRVN_PARAM_set_utf8_string(CRVN_PARAM *p, const char *val);
CRVN_EXPORT int CRVN_PARAM_set_octet_string(CRVN_PARAM *p, const void *val, size_t len);
CRVN_EXPORT int CRVN_PARAM_set_utf8_ptr(CRVN_PARAM *p, const char *val);
CRVN_EXPORT int CRVN_PARAM_set_octet_ptr(CRVN_PARAM *p, void *val, size_t used_len);

/* ---- text conversion ----------------------------------------------------- */
/*
 * Makes *to from the definition in paramdefs named by key (a key starting
 * with "hex" takes a hexadecimal value for the rest of the name).  The
 * buffer in to->data is allocated; the caller frees it.
 */
CRVN_EXPORT int CRVN_PARAM_allocate_from_text(CRVN_PARAM *to, const CRVN_PARAM *paramdefs, const char *key,
                                              const char *value, size_t value_n, int *found);

CRVN_END_C

#endif
