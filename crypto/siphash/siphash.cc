/* SipHash-c-d: four 64-bit lanes, c rounds per message word and d rounds
 * at the end; the 128-bit form runs a second finalisation. */
#include <cstring>

#include <corvane/crypto.h>

#include "internal/md_bytes.h"
#include "internal/siphash.h"

namespace corvane {
namespace {

void sipround(siphash_ctx *c) noexcept
{
    c->v0 += c->v1;
    c->v1 = rotl64(c->v1, 13);
    c->v1 ^= c->v0;
    c->v0 = rotl64(c->v0, 32);
    c->v2 += c->v3;
    c->v3 = rotl64(c->v3, 16);
    c->v3 ^= c->v2;
    c->v0 += c->v3;
    c->v3 = rotl64(c->v3, 21);
    c->v3 ^= c->v0;
    c->v2 += c->v1;
    c->v1 = rotl64(c->v1, 17);
    c->v1 ^= c->v2;
    c->v2 = rotl64(c->v2, 32);
}

// The word goes into v3 before the rounds and into v0 after them, so both XORs must use the same m
// and stay on their own side of the loop.
void absorb_word(siphash_ctx *c, uint64_t m) noexcept
{
    c->v3 ^= m;
    for (int i = 0; i < c->crounds; i++)
        sipround(c);
    c->v0 ^= m;
}

// Folds the lanes into 64 bits but leaves them in their mixed state, so a second call carries on
// from the first instead of repeating it.
uint64_t finish(siphash_ctx *c, unsigned char marker) noexcept
{
    c->v2 ^= marker;
    for (int i = 0; i < c->drounds; i++)
        sipround(c);
    return c->v0 ^ c->v1 ^ c->v2 ^ c->v3;
}

}  // namespace

// The size alters the starting value of v1, so a change drops live: update and final then fail
// until siphash_restart or siphash_init rebuilds the lanes.
bool siphash_set_hash_size(siphash_ctx *c, size_t size) noexcept
{
    if (size != kSipHashMinSize && size != kSipHashMaxSize)
        return false;
    c->hash_size = size;
    c->live = false;
    return true;
}

// Starts a new message under the stored key, which siphash_final leaves in k0 and k1; without a
// key it fails.
bool siphash_restart(siphash_ctx *c) noexcept
{
    if (!c->keyed)
        return false;
    c->v0 = 0x736f6d6570736575ULL ^ c->k0;
    c->v1 = 0x646f72616e646f6dULL ^ c->k1;
    c->v2 = 0x6c7967656e657261ULL ^ c->k0;
    c->v3 = 0x7465646279746573ULL ^ c->k1;
    // The long form starts from a different v1, so its first half is not simply the short tag of
    // the same message.
    if (siphash_hash_size(c) == kSipHashMaxSize)
        c->v1 ^= 0xee;
    c->hash_size = siphash_hash_size(c);
    c->total = 0;
    c->nleft = 0;
    c->live = true;
    return true;
}

// A count of zero selects the default number of rounds and a negative one is refused. The hash
// size is not set here: restart uses what the context already holds.
bool siphash_init(siphash_ctx *c, const unsigned char key[kSipHashKeySize], int crounds, int drounds) noexcept
{
    if (key == nullptr || crounds < 0 || drounds < 0)
        return false;
    c->k0 = load_le64(key);
    c->k1 = load_le64(key + 8);
    c->crounds = crounds != 0 ? crounds : kSipHashCRounds;
    c->drounds = drounds != 0 ? drounds : kSipHashDRounds;
    c->keyed = true;
    return siphash_restart(c);
}

bool siphash_update(siphash_ctx *c, const void *data, size_t len) noexcept
{
    if (!c->live || (data == nullptr && len != 0))
        return false;
    const unsigned char *p = static_cast<const unsigned char *>(data);
    c->total += len;
    if (c->nleft != 0) {
        // Tops up a partial word first. With nleft 5 and len 10, take is 3, the full word is
        // absorbed, and the other 7 bytes become the new leftover.
        size_t take = 8 - c->nleft < len ? 8 - c->nleft : len;
        std::memcpy(c->leftover + c->nleft, p, take);
        c->nleft += take;
        p += take;
        len -= take;
        if (c->nleft < 8)
            return true;
        absorb_word(c, load_le64(c->leftover));
        c->nleft = 0;
    }
    for (; len >= 8; p += 8, len -= 8)
        absorb_word(c, load_le64(p));
    if (len != 0)
        std::memcpy(c->leftover, p, len);
    c->nleft = len;
    return true;
}

bool siphash_final(siphash_ctx *c, unsigned char *out, size_t outsize, size_t *outlen) noexcept
{
    if (!c->live || out == nullptr || outsize < c->hash_size)
        return false;
    // The shift keeps only the length modulo 256, in the top byte. An 11-byte message gives 0x0b
    // there and its 3 leftover bytes in bits 0 to 23; nleft is at most 7, so the two never
    // overlap.
    uint64_t b = (uint64_t)c->total << 56;
    for (size_t i = 0; i < c->nleft; i++)
        b |= (uint64_t)c->leftover[i] << (8 * i);
    absorb_word(c, b);
    const bool wide = c->hash_size == kSipHashMaxSize;
    store_le64(out, finish(c, wide ? 0xee : 0xff));
    if (wide) {
        c->v1 ^= 0xdd;
        store_le64(out + 8, finish(c, 0));
    }
    if (outlen != nullptr)
        *outlen = c->hash_size;
    c->v0 = c->v1 = c->v2 = c->v3 = 0;
    CRYPTO_cleanse(c->leftover, sizeof(c->leftover));
    c->live = false;
    return true;
}

void siphash_cleanup(siphash_ctx *c) noexcept { CRYPTO_cleanse(c, sizeof(*c)); }

}  // namespace corvane
