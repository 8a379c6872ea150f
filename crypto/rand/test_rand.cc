/* TEST-RAND: replays given bytes as entropy and nonce. */
#include <cstring>

#include <corvane/params.h>
#include <corvane/proverr.h>

#include "internal/cryptlib.h"
#include "internal/test_rand.h"

namespace corvane {

namespace {

/* Replaces *buf with a copy of the record's octets. */
bool take_octets(const CRVN_PARAM *p, unsigned char **buf, size_t *len)
{
    // A null destination with a zero size limit asks the getter for a buffer of its own, which
    // then belongs to the object.
    void *copy = nullptr;
    size_t n = 0;
    if (CRVN_PARAM_get_octet_string(p, &copy, 0, &n) == 0) {
        // Failure on a record that has the right type and holds data is put down to memory; any
        // other record is a bad argument.
        ERR_raise(ERR_LIB_PROV, p->data_type == CRVN_PARAM_TYPE_OCTET_STRING && p->data != nullptr
                                    ? ERR_R_MALLOC_FAILURE
                                    : ERR_R_PASSED_INVALID_ARGUMENT);
        return false;
    }
    // The old buffer goes only once the new copy is in hand, so a failed read leaves *buf and *len
    // as they were.
    CRVN_clear_free(*buf, *len);
    *buf = static_cast<unsigned char *>(copy);
    *len = n;
    return true;
}

int p_enable_locking(void *ctx) { return test_rand_enable_locking(static_cast<test_rand *>(ctx)); }
int p_lock(void *ctx) { return test_rand_lock(static_cast<test_rand *>(ctx)); }
void p_unlock(void *ctx) { test_rand_unlock(static_cast<test_rand *>(ctx)); }
int p_get_ctx_params(void *ctx, CRVN_PARAM params[])
{
    return test_rand_get_ctx_params(static_cast<test_rand *>(ctx), params);
}
int p_generate(void *ctx, unsigned char *out, size_t outlen, unsigned int strength, int pr,
               const unsigned char *adin, size_t adinlen)
{
    return test_rand_generate(static_cast<test_rand *>(ctx), out, outlen, strength, pr, adin, adinlen);
}
size_t p_nonce(void *ctx, unsigned char *out, unsigned int strength, size_t min_len, size_t max_len)
{
    return test_rand_nonce(static_cast<test_rand *>(ctx), out, strength, min_len, max_len);
}

}  // namespace

// The object starts with strength 0, so a nonzero strength request is refused until set_ctx_params
// raises it. A parent is refused because the output comes from the supplied bytes.
test_rand *test_rand_new(void *parent)
{
    if (parent != nullptr) {
        ERR_raise(ERR_LIB_PROV, ERR_R_PASSED_INVALID_ARGUMENT);
        return nullptr;
    }
    auto *t = static_cast<test_rand *>(CRVN_zalloc(sizeof(test_rand)));
    if (t == nullptr) {
        ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    t->max_request = kDrbgMaxLength;
    return t;
}

void test_rand_free(test_rand *t)
{
    if (t == nullptr)
        return;
    // Both buffers were allocated for this object by take_octets, and they are wiped as they are
    // released.
    CRVN_clear_free(t->entropy, t->entropy_len);
    CRVN_clear_free(t->nonce, t->nonce_len);
    CRYPTO_THREAD_lock_free(t->lock);
    CRVN_free(t);
}

int test_rand_instantiate(test_rand *t, unsigned int strength, int, const unsigned char *, size_t)
{
    if (strength > t->strength) {
        ERR_raise(ERR_LIB_PROV, PROV_R_INSUFFICIENT_DRBG_STRENGTH);
        return 0;
    }
    t->state = kDrbgReady;
    return 1;
}

int test_rand_uninstantiate(test_rand *t)
{
    // Rewinding makes the next instantiation replay the same entropy from its first byte.
    t->entropy_pos = 0;
    t->state = kDrbgUninitialised;
    return 1;
}

int test_rand_generate(test_rand *t, unsigned char *out, size_t outlen, unsigned int strength, int,
                       const unsigned char *, size_t)
{
    if (strength > t->strength) {
        ERR_raise(ERR_LIB_PROV, PROV_R_INSUFFICIENT_DRBG_STRENGTH);
        return 0;
    }
    // The subtraction cannot wrap: n is capped at what is left, so entropy_pos never passes
    // entropy_len here. With 48 bytes stored and 40 used, left is 8.
    size_t left = t->entropy_len - t->entropy_pos;
    size_t n = outlen < left ? outlen : left;
    // Before any entropy is set the pointer is null and left is 0, so the copy is skipped.
    if (n > 0)
        memcpy(out, t->entropy + t->entropy_pos, n);
    t->entropy_pos += n;
    return 1;
}

int test_rand_reseed(test_rand *, int, const unsigned char *, size_t, const unsigned char *, size_t)
{
    return 1;
}

size_t test_rand_nonce(test_rand *t, unsigned char *out, unsigned int strength, size_t, size_t)
{
    if (t->nonce == nullptr || strength > t->strength)
        return 0;
    // A null out turns the call into a query for the nonce's length. The nonce is not used up, so
    // repeated calls return the same bytes.
    if (out != nullptr)
        memcpy(out, t->nonce, t->nonce_len);
    return t->nonce_len;
}

// Repeated calls keep the first lock. Call this before threads share the object, since the
// creation itself is not guarded.
int test_rand_enable_locking(test_rand *t)
{
    if (t->lock == nullptr) {
        t->lock = CRYPTO_THREAD_lock_new();
        if (t->lock == nullptr) {
            ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_CREATE_LOCK);
            return 0;
        }
    }
    return 1;
}

// Without enable_locking there is no lock and locking simply succeeds, so callers need not know
// which mode is in use.
int test_rand_lock(test_rand *t) { return t->lock == nullptr ? 1 : CRYPTO_THREAD_write_lock(t->lock); }

void test_rand_unlock(test_rand *t)
{
    if (t->lock != nullptr)
        CRYPTO_THREAD_unlock(t->lock);
}

// Keys that are not asked for are skipped. The first failed write ends the call, with earlier
// answers already stored.
int test_rand_get_ctx_params(test_rand *t, CRVN_PARAM params[])
{
    CRVN_PARAM *p = CRVN_PARAM_locate(params, "state");
    if (p != nullptr && CRVN_PARAM_set_int(p, t->state) == 0)
        return 0;
    p = CRVN_PARAM_locate(params, "strength");
    if (p != nullptr && CRVN_PARAM_set_uint(p, t->strength) == 0)
        return 0;
    p = CRVN_PARAM_locate(params, "max_request");
    if (p != nullptr && CRVN_PARAM_set_size_t(p, t->max_request) == 0)
        return 0;
    return 1;
}

// Settings take effect one by one in the order below and are not rolled back: if the nonce cannot
// be read, a new strength and new entropy from the same call stay in place.
int test_rand_set_ctx_params(test_rand *t, const CRVN_PARAM params[])
{
    if (params == nullptr)
        return 1;
    const CRVN_PARAM *p = CRVN_PARAM_locate_const(params, "strength");
    if (p != nullptr && CRVN_PARAM_get_uint(p, &t->strength) == 0) {
        ERR_raise(ERR_LIB_PROV, ERR_R_PASSED_INVALID_ARGUMENT);
        return 0;
    }
    p = CRVN_PARAM_locate_const(params, "test_entropy");
    if (p != nullptr) {
        if (!take_octets(p, &t->entropy, &t->entropy_len))
            return 0;
        // The old offset belongs to the old buffer. After 40 bytes read, a 16-byte replacement
        // would otherwise make the remaining length 16 - 40, which wraps to a huge size_t.
        t->entropy_pos = 0;
    }
    p = CRVN_PARAM_locate_const(params, "test_nonce");
    if (p != nullptr && !take_octets(p, &t->nonce, &t->nonce_len))
        return 0;
    p = CRVN_PARAM_locate_const(params, "max_request");
    if (p != nullptr && CRVN_PARAM_get_size_t(p, &t->max_request) == 0) {
        ERR_raise(ERR_LIB_PROV, ERR_R_PASSED_INVALID_ARGUMENT);
        return 0;
    }
    return 1;
}

const drbg_parent_fns test_rand_parent_fns = {
    p_enable_locking, p_lock, p_unlock, p_get_ctx_params, p_generate, p_nonce,
};

}  // namespace corvane
