/*
 * Self-test reports.  The context's callback pair lives in slot 12; a
 * reporting object turns each step of a known-answer test into parameters
 * for it.
 */
#include <corvane/params.h>
#include <corvane/self_test.h>

#include "internal/cryptlib.h"

// Tells an application callback how each self-test is going. An object is created with its own
// copy of a callback pair, so later changes to the context's pair do not reach it. Each test then
// runs from onbegin to onend, with an optional oncorrupt_byte between; each step updates the
// strings, rebuilds the parameter array and makes the call. The step functions return early when
// there is no callback, and report depends on that because it calls the pointer unchecked.
struct crvn_self_test_st {
    const char *phase;
    const char *type;
    // Like type, this is borrowed from the caller and must stay valid until onend has returned.
    const char *desc;
    CRVN_CALLBACK *cb;
    void *cbarg;
    // Room for phase, type and description plus the end marker.
    CRVN_PARAM params[4];
};

namespace {

struct self_test_cb {
    CRVN_CALLBACK *cb;
    void *cbarg;
};

void *self_test_cb_new(CRVN_LIB_CTX *) { return CRVN_zalloc(sizeof(self_test_cb)); }
void self_test_cb_free(void *data) { CRVN_free(data); }

const CRVN_LIB_CTX_METHOD self_test_method = {self_test_cb_new, self_test_cb_free};

self_test_cb *cb_of(CRVN_LIB_CTX *ctx)
{
    return static_cast<self_test_cb *>(crvn_lib_ctx_get_data(ctx, CRVN_LIB_CTX_SELF_TEST_CB_INDEX, &self_test_method));
}

/* The records point at the object's strings; without a callback nobody
 * reads them, so only the end marker is set. */
void rebuild(CRVN_SELF_TEST *st)
{
    int n = 0;
    if (st->cb != nullptr) {
        st->params[n++] = CRVN_PARAM_construct_utf8_string(CRVN_PROV_PARAM_SELF_TEST_PHASE,
                                                            const_cast<char *>(st->phase), 0);
        st->params[n++] = CRVN_PARAM_construct_utf8_string(CRVN_PROV_PARAM_SELF_TEST_TYPE,
                                                            const_cast<char *>(st->type), 0);
        st->params[n++] = CRVN_PARAM_construct_utf8_string(CRVN_PROV_PARAM_SELF_TEST_DESC,
                                                            const_cast<char *>(st->desc), 0);
    }
    st->params[n] = CRVN_PARAM_construct_end();
}

int report(CRVN_SELF_TEST *st, const char *phase)
{
    // The phase must be set before rebuild, which copies the pointer into its record; a later
    // change to the field would not show there.
    st->phase = phase;
    rebuild(st);
    return st->cb(st->params, st->cbarg);
}

}  // namespace

extern "C" {

void CRVN_SELF_TEST_set_callback(CRVN_LIB_CTX *libctx, CRVN_CALLBACK *cb, void *cbarg)
{
    if (self_test_cb *d = cb_of(libctx)) {
        d->cb = cb;
        d->cbarg = cbarg;
    }
}

void CRVN_SELF_TEST_get_callback(CRVN_LIB_CTX *libctx, CRVN_CALLBACK **cb, void **cbarg)
{
    self_test_cb *d = cb_of(libctx);
    // Either output may be null if the caller wants just the other half of the pair.
    if (cb != nullptr)
        *cb = d != nullptr ? d->cb : nullptr;
    if (cbarg != nullptr)
        *cbarg = d != nullptr ? d->cbarg : nullptr;
}

CRVN_SELF_TEST *CRVN_SELF_TEST_new(CRVN_CALLBACK *cb, void *cbarg)
{
    auto *st = static_cast<CRVN_SELF_TEST *>(CRVN_zalloc(sizeof(CRVN_SELF_TEST)));
    if (st == nullptr)
        return nullptr;
    st->phase = st->type = st->desc = "";
    st->cb = cb;
    st->cbarg = cbarg;
    rebuild(st);
    return st;
}

void CRVN_SELF_TEST_free(CRVN_SELF_TEST *st) { CRVN_free(st); }

void CRVN_SELF_TEST_onbegin(CRVN_SELF_TEST *st, const char *type, const char *desc)
{
    if (st == nullptr || st->cb == nullptr)
        return;
    st->type = type != nullptr ? type : "";
    st->desc = desc != nullptr ? desc : "";
    (void)report(st, CRVN_SELF_TEST_PHASE_START);
}

// The callback decides: a nonzero result leaves the data alone, while 0 asks for damage. The
// lowest bit of the first byte is then flipped, 0x41 becoming 0x40, and 1 tells the test that it
// happened.
int CRVN_SELF_TEST_oncorrupt_byte(CRVN_SELF_TEST *st, unsigned char *bytes)
{
    if (st == nullptr || st->cb == nullptr || bytes == nullptr)
        return 0;
    if (report(st, CRVN_SELF_TEST_PHASE_CORRUPT) != 0)
        return 0;
    bytes[0] ^= 1;
    return 1;
}

// Only a ret of exactly 1 reports a pass; 0 and negative values report a failure.
void CRVN_SELF_TEST_onend(CRVN_SELF_TEST *st, int ret)
{
    if (st == nullptr || st->cb == nullptr)
        return;
    (void)report(st, ret == 1 ? CRVN_SELF_TEST_PHASE_PASS : CRVN_SELF_TEST_PHASE_FAIL);
    st->phase = st->type = st->desc = CRVN_SELF_TEST_PHASE_NONE;
}

}  // extern "C"
