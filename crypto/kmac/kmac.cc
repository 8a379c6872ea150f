/*
 * KMAC: cSHAKE with the function name "KMAC", the key absorbed as a padded
 * block, and the output length (0 for the XOF form) appended last.
 */
#include <cstring>

#include <corvane/crypto.h>

#include "internal/kmac.h"

namespace corvane {
namespace {

/* encode_string(S) = left_encode(bit length of S) || S. */
size_t encode_string(unsigned char *out, const unsigned char *s, size_t len) noexcept
{
    // The length prefix counts bits, so "KMAC" is preceded by 01 20. An empty string becomes 01
    // 00, and the copy is skipped so that s may be null.
    size_t n = sp800_185_left_encode(out, (uint64_t)len * 8);
    if (len != 0)
        std::memcpy(out + n, s, len);
    return n + len;
}

/* bytepad(X, w) = left_encode(w) || X || zeros up to a multiple of w. */
size_t bytepad(unsigned char *out, const unsigned char *x, size_t xlen, size_t w) noexcept
{
    size_t n = sp800_185_left_encode(out, w);
    std::memcpy(out + n, x, xlen);
    n += xlen;
    // Rounds up to the next multiple and adds nothing if n is one already. With w = 168, a 35-byte
    // x follows the two bytes 01 A8, making 37, and is padded to 168.
    size_t padded = (n + w - 1) / w * w;
    std::memset(out + n, 0, padded - n);
    return padded;
}

}  // namespace

// The context is reset even when bitlen is refused. The default output is twice the strength, 32
// or 64 bytes, and the customization starts as an encoded empty string, so kmac_init works without
// kmac_set_custom. A key has no default and must be set before kmac_init.
bool kmac_new(kmac_ctx *c, size_t bitlen) noexcept
{
    *c = kmac_ctx{};
    if (bitlen != 128 && bitlen != 256)
        return false;
    c->bitlen = bitlen;
    c->out_len = 2 * bitlen / 8;
    c->custom_len = encode_string(c->custom, nullptr, 0);
    return true;
}

void kmac_cleanup(kmac_ctx *c) noexcept { CRYPTO_cleanse(c, sizeof(*c)); }

core_status kmac_set_key(kmac_ctx *c, const unsigned char *key, size_t keylen) noexcept
{
    if (keylen < kKmacMinKey || keylen > kKmacMaxKey)
        return core_status::invalid_key_length;
    if (key == nullptr)
        return core_status::invalid_argument;
    // The three extra bytes hold the length prefix for keys of up to 65535 bits. The context keeps
    // only the padded block, so this temporary copy of the key is wiped.
    unsigned char enc[kKmacMaxKey + 3];
    size_t n = encode_string(enc, key, keylen);
    c->key_block_len = bytepad(c->key_block, enc, n, kmac_rate(c));
    CRYPTO_cleanse(enc, sizeof(enc));
    c->key_set = true;
    return core_status::ok;
}

core_status kmac_set_custom(kmac_ctx *c, const unsigned char *custom, size_t len) noexcept
{
    if (len > kKmacMaxCustom)
        return core_status::invalid_custom_length;
    if (custom == nullptr && len != 0)
        return core_status::invalid_argument;
    // Only kmac_init reads this encoding, so a change made during a running MAC takes effect at
    // the next kmac_init.
    c->custom_len = encode_string(c->custom, custom, len);
    return core_status::ok;
}

core_status kmac_set_size(kmac_ctx *c, size_t out_len) noexcept
{
    // kmac_final encodes the size in bits, and the multiplication by 8 must not wrap in 64 bits.
    if ((uint64_t)out_len > UINT64_MAX / 8)
        return core_status::invalid_size;
    c->out_len = out_len;
    return core_status::ok;
}

core_status kmac_init(kmac_ctx *c) noexcept
{
    if (!c->key_set)
        return core_status::no_key_set;
    static const unsigned char kName[] = {'K', 'M', 'A', 'C'};
    unsigned char prefix[8 + kKmacMaxCustomEncoding];
    size_t n = encode_string(prefix, kName, sizeof(kName));
    std::memcpy(prefix + n, c->custom, c->custom_len);
    n += c->custom_len;
    unsigned char block[kKeccakMaxRate * 2];
    size_t blen = bytepad(block, prefix, n, kmac_rate(c));
    // The context becomes live only if both the name block and the key block were absorbed; until
    // then update and final refuse to run. The key block is read but not changed.
    c->live = keccak_kmac_init(&c->st, c->bitlen) && keccak_update(&c->st, block, blen) &&
              keccak_update(&c->st, c->key_block, c->key_block_len);
    return c->live ? core_status::ok : core_status::digest_failure;
}

bool kmac_update(kmac_ctx *c, const void *data, size_t len) noexcept
{
    if (!c->live || (data == nullptr && len != 0))
        return false;
    return len == 0 || keccak_update(&c->st, data, len);
}

bool kmac_final(kmac_ctx *c, unsigned char *out, size_t outsize, size_t *outlen) noexcept
{
    if (!c->live || outsize < c->out_len || (out == nullptr && c->out_len != 0))
        return false;
    unsigned char enc[9];
    // A 32-byte output appends 01 00 02. The XOF form appends 00 01 instead, yet still produces
    // out_len bytes.
    size_t n = sp800_185_right_encode(enc, c->xof ? 0 : (uint64_t)c->out_len * 8);
    // Cleared before the last steps, so even a failed final ends this MAC, and further input needs
    // kmac_init first.
    c->live = false;
    if (!keccak_update(&c->st, enc, n) || !keccak_final(&c->st, out, c->out_len))
        return false;
    if (outlen != nullptr)
        *outlen = c->out_len;
    return true;
}

}  // namespace corvane
