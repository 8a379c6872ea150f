/* BLAKE2b (RFC 7693). */
#include "internal/blake2.h"

#include "blake2_impl.h"

namespace corvane {

using b2b = blake2_core<blake2b_traits>;

// Binds the shared core to the 64-bit variant: it lays out the 64-byte parameter block by hand,
// checks the limits and forwards update and final. Callers start from the default parameters or
// blake2b512_init, then call update any number of times and final once.
blake2b_param blake2b_default_param(size_t outlen) noexcept
{
    blake2b_param p{};
    p.digest_length = (uint8_t)outlen;
    p.fanout = 1;
    p.depth = 1;
    return p;
}

bool blake2b_init(blake2b_ctx *c, const blake2b_param &p, const void *key, size_t keylen) noexcept
{
    if (p.digest_length == 0 || p.digest_length > kBlake2bMaxDigest || keylen > kBlake2bMaxKey)
        return false;
    // Bytes not assigned below, 18 to 31, stay zero as the format's reserved area. Fixed offsets
    // and little-endian stores keep the result independent of struct padding and host byte order.
    unsigned char block[64] = {0};
    block[0] = p.digest_length;
    block[1] = (unsigned char)keylen;
    block[2] = p.fanout;
    block[3] = p.depth;
    store_le32(block + 4, p.leaf_length);
    store_le64(block + 8, p.node_offset);
    block[16] = p.node_depth;
    block[17] = p.inner_length;
    std::memcpy(block + 32, p.salt, sizeof(p.salt));
    std::memcpy(block + 48, p.personal, sizeof(p.personal));
    b2b::init(c, block, p.digest_length, key, keylen);
    return true;
}

void blake2b512_init(blake2b_ctx *c) noexcept
{
    (void)blake2b_init(c, blake2b_default_param(kBlake2bMaxDigest), nullptr, 0);
}

void blake2b_update(blake2b_ctx *c, const void *data, size_t len) noexcept
{
    b2b::update(c, static_cast<const unsigned char *>(data), len);
}

void blake2b_final(blake2b_ctx *c, unsigned char *md) noexcept { b2b::final(c, md); }

}  // namespace corvane
