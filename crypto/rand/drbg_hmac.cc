/* HMAC-DRBG (SP 800-90A 10.1.2) over HMAC with any fixed-length digest. */
#include <cstring>

#include <corvane/proverr.h>

#include "internal/cryptlib.h"
#include "internal/drbg.h"

namespace corvane {

namespace {

constexpr size_t kMaxDigest = 64;

struct hmac_state {
    const drbg_mac *mac;
    unsigned char K[kMaxDigest];
    unsigned char V[kMaxDigest];
    void *mac_ctx; /* mac->ctx_size bytes of secure memory */
};

hmac_state *state_of(drbg *d) { return static_cast<hmac_state *>(d->data); }
const hmac_state *state_of(const drbg *d) { return static_cast<const hmac_state *>(d->data); }

struct piece {
    const unsigned char *p;
    size_t n;
};

/* out = HMAC(key, V || [marker] || pieces); key NULL reuses the last key. */
[[nodiscard]] bool mac_of(hmac_state *s, const unsigned char *key, const unsigned char *marker,
                          const piece *pieces, size_t count, unsigned char *out)
{
    const drbg_mac *m = s->mac;
    if (m->init(s->mac_ctx, key, key == nullptr ? 0 : m->size) == 0)
        return false;
    m->update(s->mac_ctx, s->V, m->size);
    if (marker != nullptr)
        m->update(s->mac_ctx, marker, 1);
    for (size_t i = 0; i < count; i++)
        if (pieces[i].n > 0)
            m->update(s->mac_ctx, pieces[i].p, pieces[i].n);
    return m->final(s->mac_ctx, out) != 0;
}

/* HMAC_DRBG_Update over the concatenated pieces. */
[[nodiscard]] bool update(hmac_state *s, const piece *pieces, size_t count)
{
    static const unsigned char markers[2] = {0x00, 0x01};
    size_t total = 0;
    for (size_t i = 0; i < count; i++)
        total += pieces[i].n;
    for (int round = 0; round < 2; round++) {
        if (round == 1 && total == 0)
            break;
        if (!mac_of(s, s->K, &markers[round], pieces, count, s->K) || !mac_of(s, s->K, nullptr, nullptr, 0, s->V))
            return false;
    }
    return true;
}

void wipe_working_state(hmac_state *s)
{
    CRYPTO_cleanse(s->K, sizeof(s->K));
    CRYPTO_cleanse(s->V, sizeof(s->V));
    if (s->mac_ctx != nullptr)
        CRYPTO_cleanse(s->mac_ctx, s->mac->ctx_size);
}

void apply_limits(drbg *d)
{
    const drbg_mac *mac = state_of(d)->mac;
    d->strength = mac != nullptr ? drbg_digest_strength(mac->size) : 0;
    d->seedlen = mac != nullptr ? mac->size : 0;
    d->max_request = kDrbgMaxRequest;
    d->min_entropylen = d->strength / 8;
    d->min_noncelen = d->strength / 16;
}

int hmac_new(drbg *d)
{
    auto *s = static_cast<hmac_state *>(CRVN_secure_zalloc(sizeof(hmac_state)));
    if (s == nullptr) {
        ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
        return 0;
    }
    d->data = s;
    apply_limits(d);
    return 1;
}

void hmac_free(drbg *d)
{
    hmac_state *s = state_of(d);
    if (s == nullptr)
        return;
    if (s->mac_ctx != nullptr)
        CRVN_secure_clear_free(s->mac_ctx, s->mac->ctx_size);
    CRVN_secure_clear_free(s, sizeof(*s));
    d->data = nullptr;
}

int hmac_instantiate(drbg *d, const unsigned char *ent, size_t entlen, const unsigned char *nonce,
                     size_t noncelen, const unsigned char *pers, size_t perslen)
{
    hmac_state *s = state_of(d);
    if (s->mac == nullptr)
        return 0;
    memset(s->K, 0x00, s->mac->size);
    memset(s->V, 0x01, s->mac->size);
    const piece pieces[3] = {{ent, entlen}, {nonce, noncelen}, {pers, perslen}};
    if (update(s, pieces, 3))
        return 1;
    wipe_working_state(s);
    return 0;
}

int hmac_reseed(drbg *d, const unsigned char *ent, size_t entlen, const unsigned char *adin, size_t adinlen)
{
    hmac_state *s = state_of(d);
    if (s->mac == nullptr)
        return 0;
    const piece pieces[2] = {{ent, entlen}, {adin, adinlen}};
    return update(s, pieces, 2) ? 1 : 0;
}

int hmac_generate(drbg *d, unsigned char *out, size_t outlen, const unsigned char *adin, size_t adinlen)
{
    hmac_state *s = state_of(d);
    if (s->mac == nullptr)
        return 0;
    const piece pc = {adin, adin == nullptr ? 0 : adinlen};
    if (pc.n > 0 && !update(s, &pc, 1))
        return 0;
    const size_t mdlen = s->mac->size;
    /* V = HMAC(K, V) under one key: the first call keys, the rest restart. */
    const unsigned char *key = s->K;
    while (outlen > 0) {
        if (!mac_of(s, key, nullptr, nullptr, 0, s->V))
            return 0;
        key = nullptr;
        size_t n = outlen < mdlen ? outlen : mdlen;
        memcpy(out, s->V, n);
        out += n;
        outlen -= n;
    }
    return update(s, &pc, 1) ? 1 : 0;
}

int hmac_uninstantiate(drbg *d)
{
    wipe_working_state(state_of(d));
    return 1;
}

int hmac_verify_zeroization(drbg *d)
{
    const hmac_state *s = state_of(d);
    unsigned char acc = 0;
    for (unsigned char b : s->K)
        acc |= b;
    for (unsigned char b : s->V)
        acc |= b;
    return acc == 0 ? 1 : 0;
}

}  // namespace

const drbg_mechanism drbg_hmac_mechanism = {
    "HMAC-DRBG",   hmac_new,      hmac_free, hmac_instantiate, hmac_uninstantiate, hmac_reseed,
    hmac_generate, hmac_verify_zeroization, PROV_R_ERROR_INSTANTIATING_DRBG,
};

int drbg_hmac_set_mac(drbg *d, const drbg_mac *mac)
{
    if (mac == nullptr || mac->init == nullptr || mac->update == nullptr || mac->final == nullptr
        || mac->size == 0 || mac->size > kMaxDigest || mac->ctx_size == 0) {
        ERR_raise(ERR_LIB_PROV, ERR_R_PASSED_INVALID_ARGUMENT);
        return 0;
    }
    if (mac->xof_digest) {
        ERR_raise(ERR_LIB_PROV, PROV_R_XOF_DIGESTS_NOT_ALLOWED);
        return 0;
    }
    void *ctx = CRVN_secure_zalloc(mac->ctx_size);
    if (ctx == nullptr) {
        ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
        return 0;
    }
    hmac_state *s = state_of(d);
    if (d->state != kDrbgUninitialised) {
        wipe_working_state(s);
        d->state = kDrbgUninitialised;
    }
    if (s->mac_ctx != nullptr)
        CRVN_secure_clear_free(s->mac_ctx, s->mac->ctx_size);
    s->mac = mac;
    s->mac_ctx = ctx;
    apply_limits(d);
    return 1;
}

const drbg_mac *drbg_hmac_mac(const drbg *d) { return state_of(d)->mac; }

}  // namespace corvane
