/* HMAC over a hash_core: the keyed inner and outer states and the message. */
#include <cstring>

#include <corvane/crypto.h>

#include "internal/hmac.h"

namespace corvane {
namespace {

void drop_states(hmac_ctx *c) noexcept
{
    if (c->keyed) {
        hash_state_cleanup(c->md, c->inner.b);
        hash_state_cleanup(c->md, c->outer.b);
    }
    if (c->live)
        hash_state_cleanup(c->md, c->work.b);
    c->keyed = c->live = false;
}

/* Hashes one block of key XOR pad into a fresh state. */
bool absorb_pad(const hash_core *md, void *st, const unsigned char *kblock, unsigned char pad) noexcept
{
    unsigned char block[kHashMaxBlock];
    for (size_t i = 0; i < md->block_size; i++)
        block[i] = (unsigned char)(kblock[i] ^ pad);
    bool ok = md->init(md, st) && md->update(md, st, block, md->block_size);
    CRYPTO_cleanse(block, sizeof(block));
    return ok;
}

}  // namespace

bool hmac_init(hmac_ctx *c, const hash_core *md, const void *key, size_t keylen) noexcept
{
    drop_states(c);
    c->md = md;
    if (md == nullptr || md->block_size > kHashMaxBlock || md->md_size > kHashMaxSize ||
        md->state_size > kHashMaxState || (key == nullptr && keylen != 0))
        return false;

    unsigned char kblock[kHashMaxBlock] = {0};
    bool ok = true;
    if (keylen > md->block_size)
        ok = hash_digest(md, kblock, key, keylen);
    else if (keylen != 0)
        std::memcpy(kblock, key, keylen);

    ok = ok && absorb_pad(md, c->inner.b, kblock, 0x36);
    if (ok) {
        c->keyed = true;  /* from here on both states are cleaned up */
        ok = absorb_pad(md, c->outer.b, kblock, 0x5c);
        if (!ok)
            hash_state_cleanup(md, c->outer.b);
    }
    CRYPTO_cleanse(kblock, sizeof(kblock));
    if (!ok) {
        if (c->keyed)
            hash_state_cleanup(md, c->inner.b);
        c->keyed = false;
        return false;
    }
    return hmac_restart(c);
}

bool hmac_restart(hmac_ctx *c) noexcept
{
    if (!c->keyed)
        return false;
    if (c->live)
        hash_state_cleanup(c->md, c->work.b);
    c->live = hash_state_copy(c->md, c->work.b, c->inner.b);
    return c->live;
}

bool hmac_update(hmac_ctx *c, const void *data, size_t len) noexcept
{
    if (!c->live)
        return false;
    return hash_update(c->md, c->work.b, data, len);
}

bool hmac_final(hmac_ctx *c, unsigned char *out, size_t outsize, size_t *outlen) noexcept
{
    if (!c->live || out == nullptr || outsize < c->md->md_size)
        return false;
    const hash_core *md = c->md;
    unsigned char ih[kHashMaxSize];
    hash_state o;
    bool ok = md->final(md, c->work.b, ih);
    hash_state_cleanup(md, c->work.b);
    c->live = false;
    if (ok && (ok = hash_state_copy(md, o.b, c->outer.b))) {
        ok = md->update(md, o.b, ih, md->md_size) && md->final(md, o.b, out);
        hash_state_cleanup(md, o.b);
    }
    CRYPTO_cleanse(ih, sizeof(ih));
    if (ok && outlen != nullptr)
        *outlen = md->md_size;
    return ok;
}

bool hmac_copy(hmac_ctx *dst, const hmac_ctx *src) noexcept
{
    drop_states(dst);
    dst->md = src->md;
    if (!src->keyed)
        return true;
    if (!hash_state_copy(src->md, dst->inner.b, src->inner.b))
        return false;
    if (!hash_state_copy(src->md, dst->outer.b, src->outer.b)) {
        hash_state_cleanup(src->md, dst->inner.b);
        return false;
    }
    dst->keyed = true;
    if (src->live) {
        if (!hash_state_copy(src->md, dst->work.b, src->work.b)) {
            drop_states(dst);
            return false;
        }
        dst->live = true;
    }
    return true;
}

void hmac_cleanup(hmac_ctx *c) noexcept
{
    drop_states(c);
    c->md = nullptr;
}

bool hmac_oneshot(const hash_core *md, const void *key, size_t keylen, const void *data, size_t len,
                  unsigned char *out, size_t outsize, size_t *outlen, const void *data2, size_t len2) noexcept
{
    hmac_ctx c{};
    bool ok = hmac_init(&c, md, key, keylen) && hmac_update(&c, data, len) && hmac_update(&c, data2, len2) &&
              hmac_final(&c, out, outsize, outlen);
    hmac_cleanup(&c);
    return ok;
}

}  // namespace corvane
