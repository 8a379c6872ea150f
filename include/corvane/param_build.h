#ifndef CORVANE_PARAM_BUILD_H
#define CORVANE_PARAM_BUILD_H

#include <stddef.h>
#include <stdint.h>
#include <time.h>
#include <corvane/core.h>
#include <corvane/export.h>

CRVN_BEGIN_C

/*
 * Collects values and packs them into one parameter array: one normal
 * allocation holding the records and every value inline, plus at most one
 * block of secure memory for secret values.  Keys are not copied.
 */
typedef struct crvn_param_bld_st CRVN_PARAM_BLD;

CRVN_EXPORT CRVN_PARAM_BLD *CRVN_PARAM_BLD_new(void);
CRVN_EXPORT void CRVN_PARAM_BLD_free(CRVN_PARAM_BLD *bld);

CRVN_EXPORT int CRVN_PARAM_BLD_push_int(CRVN_PARAM_BLD *bld, const char *key, int val);
CRVN_EXPORT int CRVN_PARAM_BLD_push_uint(CRVN_PARAM_BLD *bld, const char *key, unsigned int val);
CRVN_EXPORT int CRVN_PARAM_BLD_push_long(CRVN_PARAM_BLD *bld, const char *key, long val);
CRVN_EXPORT int CRVN_PARAM_BLD_push_ulong(CRVN_PARAM_BLD *bld, const char *key, unsigned long val);
CRVN_EXPORT int CRVN_PARAM_BLD_push_int32(CRVN_PARAM_BLD *bld, const char *key, int32_t val);
CRVN_EXPORT int CRVN_PARAM_BLD_push_uint32(CRVN_PARAM_BLD *bld, const char *key, uint32_t val);
CRVN_EXPORT int CRVN_PARAM_BLD_push_int64(CRVN_PARAM_BLD *bld, const char *key, int64_t val);
CRVN_EXPORT int CRVN_PARAM_BLD_push_uint64(CRVN_PARAM_BLD *bld, const char *key, uint64_t val);
CRVN_EXPORT int CRVN_PARAM_BLD_push_size_t(CRVN_PARAM_BLD *bld, const char *key, size_t val);
CRVN_EXPORT int CRVN_PARAM_BLD_push_time_t(CRVN_PARAM_BLD *bld, const char *key, time_t val);
CRVN_EXPORT int CRVN_PARAM_BLD_push_double(CRVN_PARAM_BLD *bld, const char *key, double val);
/* bsize 0 means strlen(buf) + 1. */
CRVN_EXPORT int CRVN_PARAM_BLD_push_utf8_string(CRVN_PARAM_BLD *bld, const char *key, const char *buf, int bsize);
CRVN_EXPORT int CRVN_PARAM_BLD_push_utf8_ptr(CRVN_PARAM_BLD *bld, const char *key, char *buf, int bsize);
CRVN_EXPORT int CRVN_PARAM_BLD_push_octet_string(CRVN_PARAM_BLD *bld, const char *key, const void *buf, int bsize);
CRVN_EXPORT int CRVN_PARAM_BLD_push_octet_ptr(CRVN_PARAM_BLD *bld, const char *key, void *buf, int bsize);
/* Big numbers travel as unsigned little-endian magnitudes; a number with
 * the secure flag lands in the array's secure block. */
CRVN_EXPORT int CRVN_PARAM_BLD_push_BN(CRVN_PARAM_BLD *bld, const char *key, const BIGNUM *bn);
CRVN_EXPORT int CRVN_PARAM_BLD_push_BN_pad(CRVN_PARAM_BLD *bld, const char *key, const BIGNUM *bn, size_t sz);

/* Packs the pending values into a new array and empties the builder. */
CRVN_EXPORT CRVN_PARAM *CRVN_PARAM_BLD_to_param(CRVN_PARAM_BLD *bld);
/* Cleanses and frees an array made by CRVN_PARAM_BLD_to_param. */
CRVN_EXPORT void CRVN_PARAM_BLD_free_params(CRVN_PARAM *params);

CRVN_END_C

#endif
