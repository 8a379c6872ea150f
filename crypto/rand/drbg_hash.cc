/* HASH-DRBG (SP 800-90A 10.1.1) over any fixed-length digest. */
#include <cstdint>
#include <cstring>

#include <corvane/proverr.h>

#include "internal/cryptlib.h"
#include "internal/drbg.h"
#include "internal/hash_core.h"

namespace corvane {

namespace {

// Keeps a secret value V and a constant C derived from it, and produces output by hashing V, V + 1
// and so on. hash_df turns seed input into a new V at instantiate and reseed, and derive_c must
// follow each time so that C matches. hash_generate leaves V unchanged while it makes output and
// then advances it with a hash, C and the request counter. The callbacks share the hash_drbg_state
// hung on the drbg, and a digest must be set first because it fixes the lengths in use.
constexpr size_t kMaxSeed = 111; /* 888 bits, for digests longer than 256 bits */
constexpr size_t kShortSeed = 55; /* 440 bits */
constexpr size_t kMaxDigest = 64;

struct hash_drbg_state {
    const hash_core *md;
    // Only the first seedlen bytes of V and C are in use, 55 or 111 depending on the digest.
    unsigned char V[kMaxSeed];
    unsigned char C[kMaxSeed];
    // Counts requests since the last seeding and is added into V, so it is part of the algorithm;
    // the frame's generate_counter is what triggers reseeds.
    uint64_t reseed_counter;
    /* Room for a hash state at its alignment, wherever the block lands. */
    unsigned char md_room[sizeof(hash_state) + alignof(hash_state) - 1];
};

hash_drbg_state *state_of(drbg *d) { return static_cast<hash_drbg_state *>(d->data); }
const hash_drbg_state *state_of(const drbg *d) { return static_cast<const hash_drbg_state *>(d->data); }

void *md_ctx(hash_drbg_state *s)
{
    auto a = reinterpret_cast<uintptr_t>(s->md_room);
    // Rounds up to the next aligned address; the alignof - 1 spare bytes in md_room make sure a
    // full hash_state still fits behind it.
    a = (a + alignof(hash_state) - 1) & ~static_cast<uintptr_t>(alignof(hash_state) - 1);
    return reinterpret_cast<void *>(a);
}

struct piece {
    const unsigned char *p;
    size_t n;
};

/* dst = dst + src mod 2^(8 * dst_len), both big-endian, src no longer. */
void add_be(unsigned char *dst, size_t dst_len, const unsigned char *src, size_t src_len)
{
    unsigned int carry = 0;
    size_t i = dst_len, j = src_len;
    while (i > 0) {
        --i;
        // At most 255 + 1 + 255 = 511, so the carry is 0 or 1. Once src is used up zeros are
        // added, and a carry out of the first byte is dropped, which gives the modulus.
        unsigned int sum = dst[i] + carry + (j > 0 ? src[--j] : 0u);
        dst[i] = static_cast<unsigned char>(sum);
        carry = sum >> 8;
        // With no source bytes and no carry left, the remaining bytes cannot change.
        if (j == 0 && carry == 0)
            break;
    }
}

/* Hash of the concatenated pieces. */
[[nodiscard]] bool hash_pieces(hash_drbg_state *s, const piece *pieces, size_t count, unsigned char *out)
{
    const hash_core *md = s->md;
    void *ctx = md_ctx(s);
    bool ok = md->init(md, ctx);
    for (size_t i = 0; ok && i < count; i++)
        ok = hash_update(md, ctx, pieces[i].p, pieces[i].n);
    ok = ok && md->final(md, ctx, out);
    // Runs after a failed step too, so the context never keeps absorbed seed bytes.
    hash_state_cleanup(md, ctx);
    return ok;
}

/* Hash_df of the concatenated pieces into seedlen bytes. */
[[nodiscard]] bool hash_df(hash_drbg_state *s, size_t seedlen, const piece *pieces, size_t count,
                           unsigned char *out)
{
    unsigned char prefix[5];
    const uint32_t bits = static_cast<uint32_t>(seedlen * 8);
    prefix[1] = static_cast<unsigned char>(bits >> 24);
    prefix[2] = static_cast<unsigned char>(bits >> 16);
    prefix[3] = static_cast<unsigned char>(bits >> 8);
    prefix[4] = static_cast<unsigned char>(bits);
    unsigned char block[kMaxDigest];
    const size_t mdlen = s->md->md_size;
    // One slot for the prefix and four for the caller, so count must not exceed 4; hash_reseed
    // uses all of them.
    piece all[5] = {{prefix, sizeof(prefix)}};
    for (size_t i = 0; i < count; i++)
        all[i + 1] = pieces[i];
    bool ok = true;
    // Each round hashes the same input under a new counter byte. For a 32-byte digest and seedlen
    // 55, round 1 gives 32 bytes and round 2 the first 23 of its block. out must not overlap the
    // pieces, because they are read again in every round.
    for (size_t off = 0, counter = 1; ok && off < seedlen; off += mdlen, counter++) {
        prefix[0] = static_cast<unsigned char>(counter);
        ok = hash_pieces(s, all, count + 1, block);
        memcpy(out + off, block, seedlen - off < mdlen ? seedlen - off : mdlen);
    }
    CRYPTO_cleanse(block, sizeof(block));
    return ok;
}

/* C = Hash_df(0x00 || V). */
[[nodiscard]] bool derive_c(hash_drbg_state *s, size_t seedlen)
{
    static const unsigned char zero = 0x00;
    const piece pieces[2] = {{&zero, 1}, {s->V, seedlen}};
    return hash_df(s, seedlen, pieces, 2, s->C);
}

void wipe_working_state(hash_drbg_state *s)
{
    CRYPTO_cleanse(s->V, sizeof(s->V));
    CRYPTO_cleanse(s->C, sizeof(s->C));
    s->reseed_counter = 0;
}

void apply_limits(drbg *d)
{
    const hash_core *md = state_of(d)->md;
    d->strength = md != nullptr ? drbg_digest_strength(md->md_size) : 0;
    // Digests up to 32 bytes use 55-byte values, longer ones 111. Either is longer than the
    // digest, as add_be requires when a hash is added to V. Without a digest the 0 makes
    // drbg_instantiate refuse.
    d->seedlen = md == nullptr ? 0 : (md->md_size <= 32 ? kShortSeed : kMaxSeed);
    d->max_request = kDrbgMaxRequest;
    // Strength is in bits: 256 asks for at least 32 bytes of entropy and 16 of nonce.
    d->min_entropylen = d->strength / 8;
    d->min_noncelen = d->strength / 16;
}

int hash_new(drbg *d)
{
    auto *s = static_cast<hash_drbg_state *>(CRVN_secure_zalloc(sizeof(hash_drbg_state)));
    if (s == nullptr) {
        ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
        return 0;
    }
    d->data = s;
    apply_limits(d);
    return 1;
}

void hash_free(drbg *d)
{
    hash_drbg_state *s = state_of(d);
    if (s == nullptr)
        return;
    CRVN_secure_clear_free(s, sizeof(*s));
    d->data = nullptr;
}

int hash_instantiate(drbg *d, const unsigned char *ent, size_t entlen, const unsigned char *nonce,
                     size_t noncelen, const unsigned char *pers, size_t perslen)
{
    hash_drbg_state *s = state_of(d);
    if (s->md == nullptr)
        return 0;
    const piece pieces[3] = {{ent, entlen}, {nonce, noncelen}, {pers, perslen}};
    // V can be the target directly, since it is not among the inputs here. derive_c reads V and so
    // has to come second.
    if (!hash_df(s, d->seedlen, pieces, 3, s->V) || !derive_c(s, d->seedlen)) {
        wipe_working_state(s);
        return 0;
    }
    s->reseed_counter = 1;
    return 1;
}

int hash_reseed(drbg *d, const unsigned char *ent, size_t entlen, const unsigned char *adin, size_t adinlen)
{
    hash_drbg_state *s = state_of(d);
    if (s->md == nullptr)
        return 0;
    static const unsigned char one = 0x01;
    // The old V is one of the inputs and is read in each round of hash_df, so the result is
    // collected here and copied over V only when complete.
    unsigned char seed[kMaxSeed];
    const piece pieces[4] = {{&one, 1}, {s->V, d->seedlen}, {ent, entlen}, {adin, adinlen}};
    bool ok = hash_df(s, d->seedlen, pieces, 4, seed);
    if (ok)
        memcpy(s->V, seed, d->seedlen);
    CRYPTO_cleanse(seed, sizeof(seed));
    if (!ok || !derive_c(s, d->seedlen))
        return 0;
    s->reseed_counter = 1;
    return 1;
}

/* Hashgen: Hash(V), Hash(V + 1), ... */
[[nodiscard]] bool hashgen(hash_drbg_state *s, size_t seedlen, unsigned char *out, size_t outlen)
{
    static const unsigned char one = 0x01;
    unsigned char data[kMaxSeed], block[kMaxDigest];
    const size_t mdlen = s->md->md_size;
    // Counting is done on a copy, because hash_generate still needs the original V for its closing
    // hash.
    memcpy(data, s->V, seedlen);
    bool ok = true;
    while (ok && outlen > 0) {
        const piece pc = {data, seedlen};
        const size_t n = outlen < mdlen ? outlen : mdlen;
        // Full blocks are written straight to out; a shorter last one goes through block so that
        // final cannot write past the end. With a 32-byte digest, 70 bytes take two direct blocks
        // and 6 bytes from the third.
        ok = hash_pieces(s, &pc, 1, n == mdlen ? out : block);
        if (n < mdlen)
            memcpy(out, block, n);
        out += n;
        outlen -= n;
        add_be(data, seedlen, &one, 1);
    }
    CRYPTO_cleanse(data, sizeof(data));
    CRYPTO_cleanse(block, sizeof(block));
    return ok;
}

int hash_generate(drbg *d, unsigned char *out, size_t outlen, const unsigned char *adin, size_t adinlen)
{
    hash_drbg_state *s = state_of(d);
    if (s->md == nullptr)
        return 0;
    const size_t seedlen = d->seedlen, mdlen = s->md->md_size;
    unsigned char w[kMaxDigest];
    bool ok = true;
    if (adin != nullptr && adinlen > 0) {
        static const unsigned char two = 0x02;
        const piece pieces[3] = {{&two, 1}, {s->V, seedlen}, {adin, adinlen}};
        ok = hash_pieces(s, pieces, 3, w);
        // Additional input changes V before any output is made, so it affects this request as well
        // as later ones.
        if (ok)
            add_be(s->V, seedlen, w, mdlen);
    }
    static const unsigned char three = 0x03;
    const piece pieces[2] = {{&three, 1}, {s->V, seedlen}};
    // The leading 0x03 keeps this hash apart from the output blocks, which hash V alone. It must
    // be taken before V is advanced below.
    ok = ok && hashgen(s, seedlen, out, outlen) && hash_pieces(s, pieces, 2, w);
    if (!ok) {
        CRYPTO_cleanse(w, sizeof(w));
        return 0;
    }
    // Together the additions give V + hash + C + reseed_counter modulo 2^(8 * seedlen), with the
    // counter as 8 big-endian bytes. The counter rises only afterwards, so the first request after
    // seeding adds 1.
    add_be(s->V, seedlen, w, mdlen);
    add_be(s->V, seedlen, s->C, seedlen);
    unsigned char counter[8];
    for (int i = 0; i < 8; i++)
        counter[i] = static_cast<unsigned char>(s->reseed_counter >> (56 - 8 * i));
    add_be(s->V, seedlen, counter, sizeof(counter));
    s->reseed_counter++;
    CRYPTO_cleanse(w, sizeof(w));
    return 1;
}

int hash_uninstantiate(drbg *d)
{
    wipe_working_state(state_of(d));
    return 1;
}

int hash_verify_zeroization(drbg *d)
{
    const hash_drbg_state *s = state_of(d);
    unsigned char acc = 0;
    // Covers the whole arrays and not just seedlen bytes, so remains of a longer seed would be
    // noticed too.
    for (unsigned char b : s->V)
        acc |= b;
    for (unsigned char b : s->C)
        acc |= b;
    return acc == 0 ? 1 : 0;
}

}  // namespace

const drbg_mechanism drbg_hash_mechanism = {
    "HASH-DRBG",
    hash_new,
    hash_free,
    hash_instantiate,
    hash_uninstantiate,
    hash_reseed,
    hash_generate,
    hash_verify_zeroization,
    PROV_R_ERROR_INSTANTIATING_DRBG,
};

int drbg_hash_set_digest(drbg *d, const hash_core *md)
{
    // The size limits protect the fixed buffers: digests must fit kMaxDigest and the hash context
    // must fit md_room. A rejected digest leaves the current state alone.
    if (md == nullptr || md->md_size == 0 || md->md_size > kMaxDigest
        || md->state_size > sizeof(hash_state)) {
        ERR_raise(ERR_LIB_PROV, ERR_R_PASSED_INVALID_ARGUMENT);
        return 0;
    }
    hash_drbg_state *s = state_of(d);
    if (d->state != kDrbgUninitialised) {
        // V and C belong to the old digest and its seedlen, so they are wiped and the generator
        // must be instantiated again, even if the same digest is set.
        wipe_working_state(s);
        d->state = kDrbgUninitialised;
    }
    s->md = md;
    apply_limits(d);
    return 1;
}

const hash_core *drbg_hash_digest(const drbg *d) { return state_of(d)->md; }

}  // namespace corvane
