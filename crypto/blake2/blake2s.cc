/* BLAKE2s (RFC 7693). */
#include "internal/blake2.h"

#include "blake2_impl.h"

namespace corvane {

using b2s = blake2_core<blake2s_traits>;

// Binds the shared core to the 32-bit variant, with a 32-byte parameter block. The order of calls
// is one init, any number of updates, then one final, which wipes the context.
blake2s_param blake2s_default_param(size_t outlen) noexcept
{
    blake2s_param p{};
    p.digest_length = (uint8_t)outlen;
    p.fanout = 1;
    p.depth = 1;
    return p;
}

bool blake2s_init(blake2s_ctx *c, const blake2s_param &p, const void *key, size_t keylen) noexcept
{
    // The node offset has only six bytes in this block, so a value of 2^48 or more is refused
    // instead of being cut.
    if (p.digest_length == 0 || p.digest_length > kBlake2sMaxDigest || keylen > kBlake2sMaxKey ||
        p.node_offset >> 48 != 0)
        return false;
    unsigned char block[32] = {0};
    block[0] = p.digest_length;
    block[1] = (unsigned char)keylen;
    block[2] = p.fanout;
    block[3] = p.depth;
    store_le32(block + 4, p.leaf_length);
    // The 48-bit offset is split into its low 32 bits and two single bytes: 0x010203040506 is
    // stored as 06 05 04 03 02 01.
    store_le32(block + 8, (uint32_t)p.node_offset);
    block[12] = (unsigned char)(p.node_offset >> 32);
    block[13] = (unsigned char)(p.node_offset >> 40);
    block[14] = p.node_depth;
    block[15] = p.inner_length;
    std::memcpy(block + 16, p.salt, sizeof(p.salt));
    std::memcpy(block + 24, p.personal, sizeof(p.personal));
    b2s::init(c, block, p.digest_length, key, keylen);
    return true;
}

void blake2s256_init(blake2s_ctx *c) noexcept
{
    (void)blake2s_init(c, blake2s_default_param(kBlake2sMaxDigest), nullptr, 0);
}

void blake2s_update(blake2s_ctx *c, const void *data, size_t len) noexcept
{
    b2s::update(c, static_cast<const unsigned char *>(data), len);
}

void blake2s_final(blake2s_ctx *c, unsigned char *md) noexcept { b2s::final(c, md); }

}  // namespace corvane
