/*
 * scrypt (RFC 7914): PBKDF2-HMAC-SHA256 spreads the password over p blocks
 * of 128r bytes, each is mixed through ROMix with N blocks of memory, and
 * PBKDF2 condenses the result.  ROMix reads its table at positions derived
 * from the data; that is the algorithm's memory-hardness and cannot be
 * made data-independent.
 */
#include <cstring>

#include <corvane/crypto.h>
#include <corvane/err.h>

#include "internal/kdf_cores.h"
#include "internal/md_bytes.h"
#include "kdf_local.h"

namespace corvane {
namespace {

void salsa20_8(uint32_t b[16]) noexcept
{
    uint32_t x[16];
    std::memcpy(x, b, sizeof(x));
    for (int i = 0; i < 8; i += 2) {
#define CRVN_QR(a, b, c, d)        \
    x[b] ^= rotl32(x[a] + x[d], 7);  \
    x[c] ^= rotl32(x[b] + x[a], 9);  \
    x[d] ^= rotl32(x[c] + x[b], 13); \
    x[a] ^= rotl32(x[d] + x[c], 18)
        CRVN_QR(0, 4, 8, 12);
        CRVN_QR(5, 9, 13, 1);
        CRVN_QR(10, 14, 2, 6);
        CRVN_QR(15, 3, 7, 11);
        CRVN_QR(0, 1, 2, 3);
        CRVN_QR(5, 6, 7, 4);
        CRVN_QR(10, 11, 8, 9);
        CRVN_QR(15, 12, 13, 14);
#undef CRVN_QR
    }
    for (int i = 0; i < 16; i++)
        b[i] += x[i];
}

/* scryptBlockMix over 2r 64-byte blocks; y is scratch of the same size.
 * `out` may be `b`: the input is consumed before the output is written. */
void block_mix(const uint32_t *b, uint32_t *y, uint32_t *out, size_t r) noexcept
{
    uint32_t x[16];
    std::memcpy(x, b + (2 * r - 1) * 16, sizeof(x));
    for (size_t i = 0; i < 2 * r; i++) {
        for (int k = 0; k < 16; k++)
            x[k] ^= b[i * 16 + k];
        salsa20_8(x);
        std::memcpy(y + i * 16, x, sizeof(x));
    }
    /* Even blocks first, then the odd ones. */
    for (size_t i = 0; i < r; i++) {
        std::memcpy(out + i * 16, y + 2 * i * 16, 64);
        std::memcpy(out + (r + i) * 16, y + (2 * i + 1) * 16, 64);
    }
    CRYPTO_cleanse(x, sizeof(x));
}

/* scryptROMix on one 128r-byte block, in place; v holds N * 32r words and
 * xy 64r words. */
void ro_mix(unsigned char *block, size_t r, uint64_t n, uint32_t *v, uint32_t *xy) noexcept
{
    const size_t words = 32 * r;
    uint32_t *x = xy, *y = xy + words;
    for (size_t k = 0; k < words; k++)
        x[k] = load_le32(block + 4 * k);
    for (uint64_t i = 0; i < n; i++) {
        std::memcpy(v + i * words, x, words * 4);
        block_mix(v + i * words, y, x, r);
    }
    for (uint64_t i = 0; i < n; i++) {
        /* Integerify: the first word of the last 64-byte block, mod N. */
        const uint32_t *last = x + (2 * r - 1) * 16;
        uint64_t j = ((uint64_t)last[1] << 32 | last[0]) & (n - 1);
        for (size_t k = 0; k < words; k++)
            x[k] ^= v[j * words + k];
        block_mix(x, y, x, r);
    }
    for (size_t k = 0; k < words; k++)
        store_le32(block + 4 * k, x[k]);
}

}  // namespace

bool scrypt_n_valid(uint64_t n) noexcept { return n >= 2 && (n & (n - 1)) == 0; }

bool scrypt_memory(uint64_t n, uint64_t r, uint64_t p, uint64_t *bytes) noexcept
{
    if (!scrypt_n_valid(n) || r == 0 || p == 0)
        return false;
    /* "p <= ((2^32-1) * hLen) / MFLen" and r * p < 2^30 */
    if (r > ((uint64_t)1 << 30) / p || r * p >= ((uint64_t)1 << 30))
        return false;
    /* "N ... less than 2^(128 * r / 8)" */
    if (16 * r < 64 && n >= ((uint64_t)1 << (16 * r)))
        return false;
    const uint64_t block = 128 * r;
    if (n + 2 > UINT64_MAX / block)
        return false;
    const uint64_t b = block * p, v = block * n, xy = 2 * block;
    if (v > UINT64_MAX - b - xy)
        return false;
    *bytes = b + v + xy;
    return true;
}

core_status scrypt(const unsigned char *pass, size_t passlen, const unsigned char *salt, size_t saltlen,
                   uint64_t n, uint64_t r, uint64_t p, uint64_t maxmem, unsigned char *out, size_t outlen) noexcept
{
    uint64_t need = 0;
    if (kdf_bad_buffer(pass, passlen) || kdf_bad_buffer(salt, saltlen) || out == nullptr ||
        !scrypt_memory(n, r, p, &need))
        return core_status::invalid_argument;
    if (need > maxmem || need > SIZE_MAX)
        return core_status::memory_limit_exceeded;
    if (outlen == 0)
        return core_status::invalid_key_length;

    const size_t block = (size_t)(128 * r), blen = (size_t)(block * p);
    unsigned char *b = static_cast<unsigned char *>(CRVN_malloc(blen));
    uint32_t *v = static_cast<uint32_t *>(CRVN_malloc((size_t)(need - blen)));
    core_status st = core_status::ok;
    if (b == nullptr || v == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_MALLOC_FAILURE);
        st = core_status::malloc_failure;
    }
    const hash_core *sha256 = hash_core_sha256();
    if (st == core_status::ok)
        st = pbkdf2(sha256, pass, passlen, salt, saltlen, 1, false, b, blen);
    if (st == core_status::ok) {
        uint32_t *xy = v + (size_t)n * (block / 4);
        for (uint64_t i = 0; i < p; i++)
            ro_mix(b + i * block, (size_t)r, n, v, xy);
        st = pbkdf2(sha256, pass, passlen, b, blen, 1, false, out, outlen);
    }
    if (b != nullptr)
        CRVN_clear_free(b, blen);
    if (v != nullptr)
        CRVN_clear_free(v, (size_t)(need - blen));
    return kdf_fail(out, outlen, st);
}

}  // namespace corvane
