/* FIPS 197 key expansion into round-key words and the exported key setup. */
#include <cstring>

#include <corvane/aes.h>

#include "internal/aes.h"
#include "internal/sbox_ct.h"

namespace corvane {

namespace {

inline uint32_t load_be32(const unsigned char *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline uint32_t rotl8(uint32_t w) { return (w << 8) | (w >> 24); }

/* Multiplication by x in GF(2^8) of each byte of a word, without branches. */
inline uint32_t xtime4(uint32_t w)
{
    uint32_t hi = w & 0x80808080u;
    return ((w & 0x7f7f7f7fu) << 1) ^ ((hi >> 7) * 0x1b);
}

/* InvMixColumns of one column held as a word (row 0 most significant):
 * 14a ^ 11b ^ 13c ^ 9d for each row, by doubling. */
uint32_t inv_mix_column(uint32_t w)
{
    uint32_t w2 = xtime4(w), w4 = xtime4(w2), w8 = xtime4(w4);
    uint32_t w9 = w8 ^ w, w11 = w9 ^ w2, w13 = w9 ^ w4, w14 = w8 ^ w4 ^ w2;
    auto rot = [](uint32_t x, int n) { return n == 0 ? x : (x << (8 * n)) | (x >> (32 - 8 * n)); };
    /* Row r takes 14 of itself, 11 of row r+1, 13 of row r+2 and 9 of row r+3. */
    return w14 ^ rot(w11, 1) ^ rot(w13, 2) ^ rot(w9, 3);
}

}  // namespace

int aes_rounds_for_bits(int bits) noexcept
{
    switch (bits) {
    case 128:
        return 10;
    case 192:
        return 12;
    case 256:
        return 14;
    default:
        return 0;
    }
}

uint32_t aes_sub_word_ct(uint32_t w) noexcept
{
    uint64_t x = w;
    sub_bytes_words<1>(&x, nullptr, nullptr);
    return uint32_t(x);
}

void aes_expand_words(const unsigned char *key, int nk, uint32_t *w, aes_sub_word_fn sub_word) noexcept
{
    const int total = 4 * (nk + 7);
    uint32_t rcon = 0x01;
    for (int i = 0; i < nk; ++i)
        w[i] = load_be32(key + 4 * i);
    for (int i = nk; i < total; ++i) {
        uint32_t t = w[i - 1];
        if (i % nk == 0) {
            t = sub_word(rotl8(t)) ^ (rcon << 24);
            rcon = (rcon << 1) ^ ((rcon >> 7) * 0x11b);
        } else if (nk > 6 && i % nk == 4) {
            t = sub_word(t);
        }
        w[i] = w[i - nk] ^ t;
    }
}

void aes_words_to_decrypt(uint32_t *w, int rounds) noexcept
{
    for (int i = 0, j = 4 * rounds; i < j; i += 4, j -= 4)
        for (int k = 0; k < 4; ++k) {
            uint32_t t = w[i + k];
            w[i + k] = w[j + k];
            w[j + k] = t;
        }
    for (int i = 4; i < 4 * rounds; ++i)
        w[i] = inv_mix_column(w[i]);
}

}  // namespace corvane

using namespace corvane;

extern "C" int AES_set_encrypt_key(const unsigned char *user_key, const int bits, AES_KEY *key)
{
    if (user_key == nullptr || key == nullptr)
        return -1;
    int rounds = aes_rounds_for_bits(bits);
    if (rounds == 0)
        return -2;
    aes_expand_words(user_key, bits / 32, key->rd_key, aes_sub_word_ct);
    key->rounds = rounds;
    return 0;
}

extern "C" int AES_set_decrypt_key(const unsigned char *user_key, const int bits, AES_KEY *key)
{
    int ret = AES_set_encrypt_key(user_key, bits, key);
    if (ret == 0)
        aes_words_to_decrypt(key->rd_key, key->rounds);
    return ret;
}
