/* HMAC over a hash_core: the keyed inner and outer states and the message. */
#include <cstdint>
#include <cstring>

#include <corvane/crypto.h>

#include "internal/hmac.h"

namespace corvane {
namespace {

// Keeps two keyed states, inner and outer, and a working copy of inner that takes the message.
// Keying fills the first two; restart copies inner into work, update feeds work, and final hashes
// its digest through a copy of outer, so one key serves many messages. The keyed and live flags
// say which states hold something to release, so they must be set before the first call that drops
// states.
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
    /* Word-wide, so that the block function's wide loads can take the
     * stores straight from the store buffer. */
    unsigned char block[kHashMaxBlock];
    // Repeats the pad in eight bytes: 0x36 gives 0x3636363636363636. With equal bytes, the XOR is
    // the same in either byte order.
    const uint64_t pad64 = 0x0101010101010101ull * pad;
    size_t i = 0;
    for (; i + 8 <= md->block_size; i += 8) {
        uint64_t w;
        std::memcpy(&w, kblock + i, 8);
        w ^= pad64;
        std::memcpy(block + i, &w, 8);
    }
    // Takes the last bytes when the block size is not a multiple of 8.
    for (; i < md->block_size; i++)
        block[i] = (unsigned char)(kblock[i] ^ pad);
    bool ok = md->init(md, st) && md->update(md, st, block, md->block_size);
    CRYPTO_cleanse(block, md->block_size);
    return ok;
}

/* The inner and outer states after the padded key block. */
bool hmac_init_states(hmac_ctx *c, const hash_core *md, const void *key, size_t keylen) noexcept
{
    drop_states(c);
    c->md = md;
    // These bounds protect the fixed buffers: a hashed key must fit in kblock, and a state in its
    // slot. On failure the old states are already gone.
    if (md == nullptr || md->block_size > kHashMaxBlock || md->md_size > kHashMaxSize ||
        md->md_size > md->block_size || md->state_size > kHashMaxState || (key == nullptr && keylen != 0))
        return false;

    unsigned char kblock[kHashMaxBlock];
    // Zero fill pads a short key. With 64-byte blocks and 32-byte digests, a 100-byte key becomes
    // 32 digest bytes and 32 zeros, while a 64-byte key is used as it is.
    std::memset(kblock, 0, md->block_size);
    bool ok = true;
    if (keylen > md->block_size)
        ok = hash_digest(md, kblock, key, keylen);
    else if (keylen != 0)
        std::memcpy(kblock, key, keylen);

    const bool inner_ok = ok && absorb_pad(md, c->inner.b, kblock, 0x36);
    const bool outer_ok = inner_ok && absorb_pad(md, c->outer.b, kblock, 0x5c);
    CRYPTO_cleanse(kblock, md->block_size);
    if (!outer_ok) {
        // A state is released if its absorb_pad was tried, even when that call failed: ok means
        // inner was tried, inner_ok that outer was.
        if (ok)
            hash_state_cleanup(md, c->inner.b);
        if (inner_ok)
            hash_state_cleanup(md, c->outer.b);
        return false;
    }
    c->keyed = true;
    return true;
}

}  // namespace

bool hmac_set_key(hmac_ctx *c, const hash_core *md, const void *key, size_t keylen) noexcept
{
    return hmac_init_states(c, md, key, keylen);
}

bool hmac_init(hmac_ctx *c, const hash_core *md, const void *key, size_t keylen) noexcept
{
    return hmac_init_states(c, md, key, keylen) && hmac_restart(c);
}

bool hmac_restart(hmac_ctx *c) noexcept
{
    if (!c->keyed)
        return false;
    /* A plain state is overwritten whole by the copy; only one with its own
     * copy or cleanup is released first. */
    if (c->live && (c->md->copy != nullptr || c->md->cleanup != nullptr))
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
    // Checked before anything is consumed, so after a too small buffer the message is still live
    // and the call can be repeated.
    if (!c->live || out == nullptr || outsize < c->md->md_size)
        return false;
    const hash_core *md = c->md;
    unsigned char ih[kHashMaxSize];
    hash_state o;
    /* A finished hash state is already wiped. */
    bool ok = md->final(md, c->work.b, ih);
    if (!ok)
        hash_state_cleanup(md, c->work.b);
    // The message is over whether or not final worked; hmac_restart is needed before more data.
    c->live = false;
    // Works on a copy because final uses up a state, and outer must remain for the next message.
    if (ok && (ok = hash_state_copy(md, o.b, c->outer.b))) {
        ok = md->update(md, o.b, ih, md->md_size) && md->final(md, o.b, out);
        if (!ok)
            hash_state_cleanup(md, o.b);
    }
    CRYPTO_cleanse(ih, md->md_size);
    if (ok && outlen != nullptr)
        *outlen = md->md_size;
    return ok;
}

bool hmac_copy(hmac_ctx *dst, const hmac_ctx *src) noexcept
{
    // Drops the old states of dst first, so dst and src must be different contexts.
    drop_states(dst);
    dst->md = src->md;
    // An unkeyed source is no error: dst ends up unkeyed with the same md.
    if (!src->keyed)
        return true;
    if (!hash_state_copy(src->md, dst->inner.b, src->inner.b))
        return false;
    if (!hash_state_copy(src->md, dst->outer.b, src->outer.b)) {
        hash_state_cleanup(src->md, dst->inner.b);
        return false;
    }
    dst->keyed = true;
    // A message in progress is copied too, and both contexts can then continue it separately.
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
    if (md == nullptr || out == nullptr || outsize < md->md_size)
        return false;
    /* One message: the keyed states are used up in place, no working copy. */
    hmac_ctx c;
    c.md = nullptr;
    // hmac_init_states drops old states first and reads these flags to do so.
    c.keyed = c.live = false;
    if (!hmac_init_states(&c, md, key, keylen))
        return false;
    unsigned char ih[kHashMaxSize];
    bool ok = hash_update(md, c.inner.b, data, len) && hash_update(md, c.inner.b, data2, len2) &&
              md->final(md, c.inner.b, ih) && md->update(md, c.outer.b, ih, md->md_size) &&
              md->final(md, c.outer.b, out);
    CRYPTO_cleanse(ih, md->md_size);
    // On success both states have been through final; on failure one or both may still hold keyed
    // data, so they are released here.
    if (!ok) {
        hmac_cleanup(&c);
        return false;
    }
    if (outlen != nullptr)
        *outlen = md->md_size;
    return true;
}

}  // namespace corvane
