/*
 * Self-test callbacks: an application watches (and, for testing, may
 * corrupt) the known-answer tests a provider runs.  Each report reaches the
 * callback as the parameters "st-phase", "st-type" and "st-desc".
 */
#ifndef CORVANE_SELF_TEST_H
#define CORVANE_SELF_TEST_H

#include <corvane/core.h>
#include <corvane/core_dispatch.h>
#include <corvane/export.h>
#include <corvane/types.h>

CRVN_BEGIN_C

#define CRVN_PROV_PARAM_SELF_TEST_PHASE "st-phase"
#define CRVN_PROV_PARAM_SELF_TEST_TYPE "st-type"
#define CRVN_PROV_PARAM_SELF_TEST_DESC "st-desc"

#define CRVN_SELF_TEST_PHASE_NONE "None"
#define CRVN_SELF_TEST_PHASE_START "Start"
#define CRVN_SELF_TEST_PHASE_CORRUPT "Corrupt"
#define CRVN_SELF_TEST_PHASE_PASS "Pass"
#define CRVN_SELF_TEST_PHASE_FAIL "Fail"

typedef struct crvn_self_test_st CRVN_SELF_TEST;

/* The context's callback; either output may be NULL.  Both are set to NULL
 * when the context's data cannot be had. */
CRVN_EXPORT void CRVN_SELF_TEST_set_callback(CRVN_LIB_CTX *libctx, CRVN_CALLBACK *cb, void *cbarg);
CRVN_EXPORT void CRVN_SELF_TEST_get_callback(CRVN_LIB_CTX *libctx, CRVN_CALLBACK **cb, void **cbarg);

/* NULL on allocation failure.  Without a callback every report is a no-op. */
CRVN_EXPORT CRVN_SELF_TEST *CRVN_SELF_TEST_new(CRVN_CALLBACK *cb, void *cbarg);
CRVN_EXPORT void CRVN_SELF_TEST_free(CRVN_SELF_TEST *st);
/* type and desc must outlive the test step; they are not copied. */
CRVN_EXPORT void CRVN_SELF_TEST_onbegin(CRVN_SELF_TEST *st, const char *type, const char *desc);
/* 1 when the callback asked for corruption: the lowest bit of bytes[0] is
 * then flipped. */
CRVN_EXPORT int CRVN_SELF_TEST_oncorrupt_byte(CRVN_SELF_TEST *st, unsigned char *bytes);
CRVN_EXPORT void CRVN_SELF_TEST_onend(CRVN_SELF_TEST *st, int ret);

CRVN_END_C

#endif
