/* HMAC-DRBG (SP 800-90A 10.1.2) over HMAC with any fixed-length digest. */
#include <cstdint>
#include <cstring>

#include <corvane/proverr.h>

#include "internal/cryptlib.h"
#include "internal/drbg.h"
#include "internal/hmac.h"

namespace corvane {

namespace {

// Runs a DRBG whose working state is a key K and a chaining value V, both as long as the digest's
// output. The digest comes first: instantiate, reseed and generate return 0 until
// drbg_hmac_set_digest has stored one. Seed material and additional input enter through update,
// which recomputes K and then V; generate chains V through HMAC for its output and ends with one
// more update. The DRBG frame reaches these functions through the mechanism table.
constexpr size_t kMaxDigest = 64;

struct hmac_state {
    const hash_core *md;
    unsigned char K[kMaxDigest];
    unsigned char V[kMaxDigest];
    /* Room for the keyed HMAC state at its alignment. */
    unsigned char mac_room[sizeof(hmac_ctx) + alignof(hmac_ctx) - 1];
};

hmac_state *state_of(drbg *d) { return static_cast<hmac_state *>(d->data); }
const hmac_state *state_of(const drbg *d) { return static_cast<const hmac_state *>(d->data); }

// Rounds the address up to the next aligned one: with an alignment of 16, 0x1009 becomes (0x1009 +
// 15) & ~15 = 0x1010. The alignof - 1 spare bytes in mac_room keep the result inside the array.
hmac_ctx *mac_ctx(hmac_state *s)
{
    auto a = reinterpret_cast<uintptr_t>(s->mac_room);
    a = (a + alignof(hmac_ctx) - 1) & ~static_cast<uintptr_t>(alignof(hmac_ctx) - 1);
    return reinterpret_cast<hmac_ctx *>(a);
}

struct piece {
    const unsigned char *p;
    size_t n;
};

/* out = HMAC(key, V || [marker] || pieces); key NULL reuses the last key. */
[[nodiscard]] bool mac_of(hmac_state *s, const unsigned char *key, const unsigned char *marker,
                          const piece *pieces, size_t count, unsigned char *out)
{
    hmac_ctx *c = mac_ctx(s);
    const size_t mdlen = s->md->md_size;
    bool ok = key != nullptr ? hmac_init(c, s->md, key, mdlen) : hmac_restart(c);
    ok = ok && hmac_update(c, s->V, mdlen);
    if (marker != nullptr)
        ok = ok && hmac_update(c, marker, 1);
    for (size_t i = 0; ok && i < count; i++)
        ok = hmac_update(c, pieces[i].p, pieces[i].n);
    size_t outlen = 0;
    // update passes s->K or s->V as out, which works because nothing is written to out before this
    // last step.
    return ok && hmac_final(c, out, mdlen, &outlen);
}

/* HMAC_DRBG_Update over the concatenated pieces. */
[[nodiscard]] bool update(hmac_state *s, const piece *pieces, size_t count)
{
    static const unsigned char markers[2] = {0x00, 0x01};
    size_t total = 0;
    for (size_t i = 0; i < count; i++)
        total += pieces[i].n;
    for (int round = 0; round < 2; round++) {
        // With no input at all only the 0x00 round runs; otherwise the 0x01 round mixes the same
        // pieces in a second time.
        if (round == 1 && total == 0)
            break;
        // K must be replaced before V, as the second call keys HMAC with the new K.
        if (!mac_of(s, s->K, &markers[round], pieces, count, s->K)
            || !mac_of(s, s->K, nullptr, nullptr, 0, s->V))
            return false;
    }
    return true;
}

void wipe_working_state(hmac_state *s)
{
    CRYPTO_cleanse(s->K, sizeof(s->K));
    CRYPTO_cleanse(s->V, sizeof(s->V));
    hmac_cleanup(mac_ctx(s));
}

void apply_limits(drbg *d)
{
    const hash_core *md = state_of(d)->md;
    d->strength = md != nullptr ? drbg_digest_strength(md->md_size) : 0;
    d->seedlen = md != nullptr ? md->md_size : 0;
    d->max_request = kDrbgMaxRequest;
    // Bytes from bits: a strength of 256 asks for at least 32 bytes of entropy and 16 of nonce.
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
    hmac_cleanup(mac_ctx(s));
    CRVN_secure_clear_free(s, sizeof(*s));
    d->data = nullptr;
}

int hmac_instantiate(drbg *d, const unsigned char *ent, size_t entlen, const unsigned char *nonce,
                     size_t noncelen, const unsigned char *pers, size_t perslen)
{
    hmac_state *s = state_of(d);
    if (s->md == nullptr)
        return 0;
    memset(s->K, 0x00, s->md->md_size);
    memset(s->V, 0x01, s->md->md_size);
    const piece pieces[3] = {{ent, entlen}, {nonce, noncelen}, {pers, perslen}};
    if (update(s, pieces, 3))
        return 1;
    // A failed update may leave K and V half changed, so they are wiped rather than kept.
    wipe_working_state(s);
    return 0;
}

int hmac_reseed(drbg *d, const unsigned char *ent, size_t entlen, const unsigned char *adin, size_t adinlen)
{
    hmac_state *s = state_of(d);
    if (s->md == nullptr)
        return 0;
    const piece pieces[2] = {{ent, entlen}, {adin, adinlen}};
    return update(s, pieces, 2) ? 1 : 0;
}

int hmac_generate(drbg *d, unsigned char *out, size_t outlen, const unsigned char *adin, size_t adinlen)
{
    hmac_state *s = state_of(d);
    if (s->md == nullptr)
        return 0;
    // A null adin counts as empty whatever adinlen says, so both updates below see a length of 0.
    const piece pc = {adin, adin == nullptr ? 0 : adinlen};
    if (pc.n > 0 && !update(s, &pc, 1))
        return 0;
    const size_t mdlen = s->md->md_size;
    /* V = HMAC(K, V) under one key: the first call keys, the rest restart. */
    const unsigned char *key = s->K;
    // For 80 bytes from a 32-byte digest V is computed three times, giving 32, 32 and 16 bytes;
    // the rest of the last block is dropped.
    while (outlen > 0) {
        if (!mac_of(s, key, nullptr, nullptr, 0, s->V))
            return 0;
        key = nullptr;
        size_t n = outlen < mdlen ? outlen : mdlen;
        memcpy(out, s->V, n);
        out += n;
        outlen -= n;
    }
    // Replaces K and V after the output, so that the state left behind does not reveal the bytes
    // just returned.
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
    // ORs the bytes of both full arrays, beyond md_size too, so one nonzero byte in either makes
    // the result 0.
    unsigned char acc = 0;
    for (unsigned char b : s->K)
        acc |= b;
    for (unsigned char b : s->V)
        acc |= b;
    return acc == 0 ? 1 : 0;
}

}  // namespace

const drbg_mechanism drbg_hmac_mechanism = {
    "HMAC-DRBG",
    hmac_new,
    hmac_free,
    hmac_instantiate,
    hmac_uninstantiate,
    hmac_reseed,
    hmac_generate,
    hmac_verify_zeroization,
    PROV_R_ERROR_INSTANTIATING_DRBG,
};

int drbg_hmac_set_digest(drbg *d, const hash_core *md)
{
    if (md == nullptr || md->md_size == 0 || md->md_size > kMaxDigest || md->block_size > kHashMaxBlock
        || md->state_size > kHashMaxState) {
        ERR_raise(ERR_LIB_PROV, ERR_R_PASSED_INVALID_ARGUMENT);
        return 0;
    }
    hmac_state *s = state_of(d);
    // K and V made under the old digest are no use to the new one, so the generator goes back to
    // uninitialised and has to be instantiated again.
    if (d->state != kDrbgUninitialised) {
        wipe_working_state(s);
        d->state = kDrbgUninitialised;
    }
    s->md = md;
    apply_limits(d);
    return 1;
}

const hash_core *drbg_hmac_digest(const drbg *d) { return state_of(d)->md; }

}  // namespace corvane
