/*
 * The Kerberos derive-key function DK (RFC 3961 section 5.1): the constant
 * is n-folded to the cipher's block size and encrypted repeatedly, each
 * output the next input, until the key's random material is complete; for
 * triple DES, 21 random bytes become three keys with parity bits.
 */
#include <cstring>

#include <corvane/crypto.h>

#include "internal/kdf_cores.h"
#include "kdf_local.h"

namespace corvane {
namespace {

constexpr size_t kDes3RandomBytes = 21;

/* The weak and semi-weak DES keys (with odd parity). */
constexpr unsigned char kWeakDesKeys[][8] = {
    {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01}, {0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE},
    {0x1F, 0x1F, 0x1F, 0x1F, 0x0E, 0x0E, 0x0E, 0x0E}, {0xE0, 0xE0, 0xE0, 0xE0, 0xF1, 0xF1, 0xF1, 0xF1},
    {0x01, 0xFE, 0x01, 0xFE, 0x01, 0xFE, 0x01, 0xFE}, {0xFE, 0x01, 0xFE, 0x01, 0xFE, 0x01, 0xFE, 0x01},
    {0x1F, 0xE0, 0x1F, 0xE0, 0x0E, 0xF1, 0x0E, 0xF1}, {0xE0, 0x1F, 0xE0, 0x1F, 0xF1, 0x0E, 0xF1, 0x0E},
    {0x01, 0xE0, 0x01, 0xE0, 0x01, 0xF1, 0x01, 0xF1}, {0xE0, 0x01, 0xE0, 0x01, 0xF1, 0x01, 0xF1, 0x01},
    {0x1F, 0xFE, 0x1F, 0xFE, 0x0E, 0xFE, 0x0E, 0xFE}, {0xFE, 0x1F, 0xFE, 0x1F, 0xFE, 0x0E, 0xFE, 0x0E},
    {0x01, 0x1F, 0x01, 0x1F, 0x01, 0x0E, 0x01, 0x0E}, {0x1F, 0x01, 0x1F, 0x01, 0x0E, 0x01, 0x0E, 0x01},
    {0xE0, 0xFE, 0xE0, 0xFE, 0xF1, 0xFE, 0xF1, 0xFE}, {0xFE, 0xE0, 0xFE, 0xE0, 0xFE, 0xF1, 0xFE, 0xF1},
};

unsigned char with_odd_parity(unsigned char b) noexcept
{
    unsigned ones = 0;
    for (int i = 1; i < 8; i++)
        ones += (b >> i) & 1;
    return (unsigned char)((b & 0xfe) | ((ones & 1) ^ 1));
}

/* RFC 3961 section 6.3.1: the low bits of the seven random bytes make the
 * eighth byte, then every byte gets its parity bit. */
bool des_random_to_key(const unsigned char in[7], unsigned char out[8]) noexcept
{
    out[7] = 0;
    for (int i = 0; i < 7; i++) {
        out[i] = with_odd_parity(in[i]);
        out[7] |= (unsigned char)((in[i] & 1) << (i + 1));
    }
    out[7] = with_odd_parity(out[7]);
    for (const auto &weak : kWeakDesKeys)
        if (std::memcmp(out, weak, 8) == 0)
            return false;
    return true;
}

}  // namespace

core_status krb5kdf(const block_core *cipher, const unsigned char *key, size_t keylen,
                    const unsigned char *constant, size_t constlen, unsigned char *out, size_t outlen) noexcept
{
    if (cipher == nullptr || key == nullptr || kdf_bad_buffer(constant, constlen) || out == nullptr ||
        cipher->block_size > kBlockMaxSize)
        return core_status::invalid_argument;
    if (keylen != cipher->key_len)
        return core_status::invalid_key_length;
    if (outlen != cipher->key_len)
        return core_status::wrong_output_buffer_size;
    if (constlen > cipher->block_size)
        return core_status::invalid_constant_length;

    const bool des3 = cipher == block_core_des_ede3();
    const size_t bs = cipher->block_size, randlen = des3 ? kDes3RandomBytes : outlen;
    unsigned char blk[kBlockMaxSize], rnd[kBlockMaxSize * 4];
    if (randlen > sizeof(rnd) - bs || !krb5_nfold(constant, constlen, blk, bs))
        return core_status::invalid_argument;
    block_schedule ks;
    if (!cipher->set_key(cipher, ks.b, key, keylen)) {
        CRYPTO_cleanse(&ks, sizeof(ks));
        return core_status::invalid_key_length;
    }
    for (size_t done = 0; done < randlen; done += bs) {
        cipher->encrypt(ks.b, blk, blk);
        std::memcpy(rnd + done, blk, bs);
    }
    core_status st = core_status::ok;
    if (des3) {
        for (size_t i = 0; i < 3 && st == core_status::ok; i++)
            if (!des_random_to_key(rnd + 7 * i, out + 8 * i))
                st = core_status::failed_to_generate_key;
    } else {
        std::memcpy(out, rnd, outlen);
    }
    CRYPTO_cleanse(&ks, sizeof(ks));
    CRYPTO_cleanse(blk, sizeof(blk));
    CRYPTO_cleanse(rnd, sizeof(rnd));
    return kdf_fail(out, outlen, st);
}

}  // namespace corvane
