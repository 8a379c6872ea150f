/* CMAC: CBC-MAC with the last block masked by a subkey derived from E(K, 0). */
#include <cstring>

#include <corvane/crypto.h>

#include "internal/cmac.h"

namespace corvane {
namespace {

/* Doubling in GF(2^b): shift left by one and fold the carry back in with
 * the field's constant, without a branch on the secret top bit. */
void dbl(unsigned char *out, const unsigned char *in, size_t bs) noexcept
{
    // The reduction constant depends on the block size: 0x87 for 16 bytes, 0x1b for 8.
    const unsigned char rb = bs == 16 ? 0x87 : 0x1b;
    // Becomes 0xff when the top bit is set and 0 otherwise, so it can mask rb below.
    unsigned char carry = (unsigned char)(0 - (in[0] >> 7));
    for (size_t i = 0; i + 1 < bs; i++)
        out[i] = (unsigned char)(in[i] << 1 | in[i + 1] >> 7);
    out[bs - 1] = (unsigned char)((in[bs - 1] << 1) ^ (rb & carry));
}

void xor_block(unsigned char *x, const unsigned char *y, size_t bs) noexcept
{
    for (size_t i = 0; i < bs; i++)
        x[i] ^= y[i];
}

}  // namespace

bool cmac_init(cmac_ctx *c, const block_core *cipher, const unsigned char *key, size_t keylen) noexcept
{
    // The old key and message state are wiped first, so a failed init cannot leave the previous
    // key usable.
    cmac_cleanup(c);
    if (cipher == nullptr || (cipher->block_size != 8 && cipher->block_size != 16) ||
        cipher->schedule_size > kBlockMaxSchedule || key == nullptr ||
        !cipher->set_key(cipher, c->ks.b, key, keylen)) {
        cmac_cleanup(c);
        return false;
    }
    c->cipher = cipher;
    const size_t bs = cipher->block_size;
    // Encrypting the zero block gives L; k1 is L doubled and k2 is k1 doubled, so the two calls
    // must stay in this order.
    unsigned char l[kBlockMaxSize] = {0};
    cipher->encrypt(c->ks.b, l, l);
    dbl(c->k1, l, bs);
    dbl(c->k2, c->k1, bs);
    CRYPTO_cleanse(l, sizeof(l));
    c->keyed = true;
    return cmac_restart(c);
}

// Starts a new message under the same key, dropping any unfinished one. The schedule and subkeys
// are kept, so this is also the way to reuse a context after cmac_final.
bool cmac_restart(cmac_ctx *c) noexcept
{
    if (!c->keyed)
        return false;
    std::memset(c->x, 0, sizeof(c->x));
    std::memset(c->last, 0, sizeof(c->last));
    c->nlast = 0;
    c->live = true;
    return true;
}

bool cmac_update(cmac_ctx *c, const void *data, size_t len) noexcept
{
    if (!c->live || (data == nullptr && len != 0))
        return false;
    const size_t bs = c->cipher->block_size;
    const unsigned char *p = static_cast<const unsigned char *>(data);
    /* The last block is held back until more input shows it is not last. */
    while (len > 0) {
        // The held block is full and more input has arrived, so it was not the last one and can be
        // chained in.
        if (c->nlast == bs) {
            xor_block(c->x, c->last, bs);
            c->cipher->encrypt(c->ks.b, c->x, c->x);
            c->nlast = 0;
        }
        size_t take = bs - c->nlast < len ? bs - c->nlast : len;
        // With 16-byte blocks, 40 bytes are absorbed as two blocks and 8 bytes are buffered, but
        // of 32 bytes only the first block is absorbed and the second is held. The continue makes
        // take be computed again from the reduced len.
        if (c->nlast == 0 && len > bs) {
            /* Whole blocks straight from the input, keeping one back. */
            while (len > bs) {
                xor_block(c->x, p, bs);
                c->cipher->encrypt(c->ks.b, c->x, c->x);
                p += bs;
                len -= bs;
            }
            continue;
        }
        std::memcpy(c->last + c->nlast, p, take);
        c->nlast += take;
        p += take;
        len -= take;
    }
    return true;
}

bool cmac_final(cmac_ctx *c, unsigned char *out, size_t outsize, size_t *outlen) noexcept
{
    // A buffer that is too small fails before anything changes, so the caller can try again with a
    // larger one.
    if (!c->live || out == nullptr || outsize < c->cipher->block_size)
        return false;
    const size_t bs = c->cipher->block_size;
    // A complete last block is masked with k1. A partial one gets 0x80, zeros and k2, and so does
    // the empty message, where nlast is 0.
    if (c->nlast == bs) {
        xor_block(c->last, c->k1, bs);
    } else {
        c->last[c->nlast] = 0x80;
        std::memset(c->last + c->nlast + 1, 0, bs - c->nlast - 1);
        xor_block(c->last, c->k2, bs);
    }
    xor_block(c->x, c->last, bs);
    c->cipher->encrypt(c->ks.b, c->x, out);
    CRYPTO_cleanse(c->x, sizeof(c->x));
    CRYPTO_cleanse(c->last, sizeof(c->last));
    // Further updates or a second final now fail until cmac_restart.
    c->live = false;
    if (outlen != nullptr)
        *outlen = bs;
    return true;
}

void cmac_copy(cmac_ctx *dst, const cmac_ctx *src) noexcept
{
    // Copying a context onto itself would hand memcpy overlapping buffers.
    if (dst != src)
        std::memcpy(dst, src, sizeof(*dst));
}

void cmac_cleanup(cmac_ctx *c) noexcept
{
    CRYPTO_cleanse(c, sizeof(*c));
}

bool cmac_oneshot(const block_core *cipher, const unsigned char *key, size_t keylen, const void *data, size_t len,
                  unsigned char *out, size_t outsize, size_t *outlen) noexcept
{
    cmac_ctx c{};
    bool ok = cmac_init(&c, cipher, key, keylen) && cmac_update(&c, data, len) &&
              cmac_final(&c, out, outsize, outlen);
    // Runs on failure too, so no key material stays on the stack.
    cmac_cleanup(&c);
    return ok;
}

}  // namespace corvane
