/* CMAC: CBC-MAC with the last block masked by a subkey derived from E(K, 0). */
#include <cstring>

#include <corvane/crypto.h>

#include "internal/cmac.h"
#include "internal/md_bytes.h"

namespace corvane {
namespace {

/* Doubling in GF(2^b): shift left by one and fold the carry back in with
 * the field's constant, without a branch on the secret top bit. */
void dbl(unsigned char *out, const unsigned char *in, size_t bs) noexcept
{
    const uint64_t rb = bs == 16 ? 0x87 : 0x1b;
    if (bs == 16) {
        uint64_t hi = load_be64(in), lo = load_be64(in + 8);
        const uint64_t carry = 0 - (hi >> 63);
        store_be64(out, hi << 1 | lo >> 63);
        store_be64(out + 8, (lo << 1) ^ (rb & carry));
    } else {
        uint64_t v = load_be64(in);
        const uint64_t carry = 0 - (v >> 63);
        store_be64(out, (v << 1) ^ (rb & carry));
    }
}

void xor_block(unsigned char *x, const unsigned char *y, size_t bs) noexcept
{
    for (size_t i = 0; i < bs; i++)
        x[i] ^= y[i];
}

}  // namespace

bool cmac_init(cmac_ctx *c, const block_core *cipher, const unsigned char *key, size_t keylen) noexcept
{
    if (c->keyed)
        cmac_cleanup(c);
    c->keyed = c->live = false;
    c->cipher = nullptr;
    if (cipher == nullptr || (cipher->block_size != 8 && cipher->block_size != 16) ||
        cipher->schedule_size > kBlockMaxSchedule || key == nullptr)
        return false;
    c->cipher = cipher;  /* so that cleanup wipes what set_key wrote */
    if (!cipher->set_key(cipher, c->ks.b, key, keylen)) {
        cmac_cleanup(c);
        return false;
    }
    const size_t bs = cipher->block_size;
    unsigned char l[kBlockMaxSize] = {0};
    cipher->encrypt(c->ks.b, l, l);
    dbl(c->k1, l, bs);
    dbl(c->k2, c->k1, bs);
    CRYPTO_cleanse(l, sizeof(l));
    c->keyed = true;
    return cmac_restart(c);
}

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
        if (c->nlast == bs) {
            xor_block(c->x, c->last, bs);
            c->cipher->encrypt(c->ks.b, c->x, c->x);
            c->nlast = 0;
        }
        size_t take = bs - c->nlast < len ? bs - c->nlast : len;
        if (c->nlast == 0 && len > bs) {
            /* Whole blocks straight from the input, keeping one back. */
            size_t n = (len - 1) / bs;
            if (c->cipher->cbc_mac != nullptr) {
                c->cipher->cbc_mac(c->ks.b, p, n, c->x);
            } else {
                for (size_t i = 0; i < n; i++) {
                    xor_block(c->x, p + i * bs, bs);
                    c->cipher->encrypt(c->ks.b, c->x, c->x);
                }
            }
            p += n * bs;
            len -= n * bs;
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
    if (!c->live || out == nullptr || outsize < c->cipher->block_size)
        return false;
    const size_t bs = c->cipher->block_size;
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
    c->live = false;
    if (outlen != nullptr)
        *outlen = bs;
    return true;
}

void cmac_copy(cmac_ctx *dst, const cmac_ctx *src) noexcept
{
    if (dst == src)
        return;
    cmac_cleanup(dst);
    const size_t used = src->cipher != nullptr ? src->cipher->schedule_size : 0;
    std::memcpy(dst->ks.b, src->ks.b, used);
    std::memcpy(dst->k1, src->k1, sizeof(dst->k1));
    std::memcpy(dst->k2, src->k2, sizeof(dst->k2));
    std::memcpy(dst->x, src->x, sizeof(dst->x));
    std::memcpy(dst->last, src->last, sizeof(dst->last));
    dst->cipher = src->cipher;
    dst->nlast = src->nlast;
    dst->keyed = src->keyed;
    dst->live = src->live;
}

void cmac_cleanup(cmac_ctx *c) noexcept
{
    /* Only the part of the schedule a cipher used can hold key material. */
    size_t used = c->cipher != nullptr ? c->cipher->schedule_size : sizeof(c->ks);
    CRYPTO_cleanse(c->ks.b, used);
    CRYPTO_cleanse(c->k1, sizeof(c->k1));
    CRYPTO_cleanse(c->k2, sizeof(c->k2));
    CRYPTO_cleanse(c->x, sizeof(c->x));
    CRYPTO_cleanse(c->last, sizeof(c->last));
    c->cipher = nullptr;
    c->nlast = 0;
    c->keyed = c->live = false;
}

bool cmac_oneshot(const block_core *cipher, const unsigned char *key, size_t keylen, const void *data, size_t len,
                  unsigned char *out, size_t outsize, size_t *outlen) noexcept
{
    cmac_ctx c;
    c.cipher = nullptr;
    c.keyed = c.live = false;
    bool ok = cmac_init(&c, cipher, key, keylen) && cmac_update(&c, data, len) &&
              cmac_final(&c, out, outsize, outlen);
    cmac_cleanup(&c);
    return ok;
}

}  // namespace corvane
