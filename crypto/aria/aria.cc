/* ARIA.  Its S-boxes are S1 (the AES S-box), S2(x) = B x^247 ^ 0xe2 and
 * their inverses; x^247 is the inverse raised to the 8th power, a linear
 * map, so each is the constant-time AES S-box between two affine maps.  A
 * substitution layer is one evaluation over the 16 bytes. */
#include <cstring>

#include <corvane/crypto.h>

#include "internal/aria.h"
#include "internal/sbox_ct.h"

namespace corvane {

namespace {

constexpr affine8 kId = {{0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}, 0x00};
constexpr affine8 kS2Post = {{0x85, 0xbf, 0x88, 0x20, 0x3e, 0xd4, 0x84, 0xcd}, 0x88};
constexpr affine8 kX2Pre = {{0xd8, 0x38, 0x7a, 0xc1, 0x75, 0x52, 0xae, 0xe8}, 0x2c};

/* (pre, post) of SB1 = S1, SB2 = S2, SB3 = S1^-1, SB4 = S2^-1. */
constexpr const affine8 *kPre[4] = {&kId, &kId, &kAesInvAffine, &kX2Pre};
constexpr const affine8 *kPost[4] = {&kId, &kS2Post, &kAesInvAffine, &kAesInvAffine};

/* Byte i of the block uses SB(i mod 4) in the odd layer and SB(i+2 mod 4)
 * in the even one; lanes are bytes of a little-endian load. */
constexpr lane_affine lanes(const affine8 *const *maps, int offset)
{
    const affine8 *m[8] = {};
    for (int i = 0; i < 8; ++i)
        m[i] = maps[(i + offset) % 4];
    return make_lane_affine(m);
}

constexpr lane_affine kSl1Pre[2] = {lanes(kPre, 0), lanes(kPre, 0)};
constexpr lane_affine kSl1Post[2] = {lanes(kPost, 0), lanes(kPost, 0)};
constexpr lane_affine kSl2Pre[2] = {lanes(kPre, 2), lanes(kPre, 2)};
constexpr lane_affine kSl2Post[2] = {lanes(kPost, 2), lanes(kPost, 2)};

using block = unsigned char[16];

void substitute(unsigned char *x, bool odd)
{
    uint64_t w[2];
    std::memcpy(w, x, 16);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    w[0] = __builtin_bswap64(w[0]);
    w[1] = __builtin_bswap64(w[1]);
#endif
    sub_bytes_words<2>(w, odd ? kSl1Pre : kSl2Pre, odd ? kSl1Post : kSl2Post);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    w[0] = __builtin_bswap64(w[0]);
    w[1] = __builtin_bswap64(w[1]);
#endif
    std::memcpy(x, w, 16);
}

/* The diffusion layer, an involution. */
void diffuse(unsigned char *x)
{
    static constexpr uint8_t kA[16][7] = {
        {3, 4, 6, 8, 9, 13, 14},   {2, 5, 7, 8, 9, 12, 15},  {1, 4, 6, 10, 11, 12, 15},
        {0, 5, 7, 10, 11, 13, 14}, {0, 2, 5, 8, 11, 14, 15}, {1, 3, 4, 9, 10, 14, 15},
        {0, 2, 7, 9, 10, 12, 13},  {1, 3, 6, 8, 11, 12, 13}, {0, 1, 4, 7, 10, 13, 15},
        {0, 1, 5, 6, 11, 12, 14},  {2, 3, 5, 6, 8, 13, 15},  {2, 3, 4, 7, 9, 12, 14},
        {1, 2, 6, 7, 9, 11, 12},   {0, 3, 6, 7, 8, 10, 13},  {0, 3, 4, 5, 9, 11, 14},
        {1, 2, 4, 5, 8, 10, 15},
    };
    unsigned char y[16];
    for (int i = 0; i < 16; ++i) {
        unsigned char v = 0;
        for (uint8_t j : kA[i])
            v ^= x[j];
        y[i] = v;
    }
    std::memcpy(x, y, 16);
}

void xor16(unsigned char *x, const unsigned char *k)
{
    for (int i = 0; i < 16; ++i)
        x[i] ^= k[i];
}

/* Odd round FO or even round FE: x = A(SL(x ^ rk)). */
void round_fn(unsigned char *x, const unsigned char *rk, bool odd)
{
    xor16(x, rk);
    substitute(x, odd);
    diffuse(x);
}

/* out = in rotated right by n bits (as a 128-bit big-endian number). */
void rotr128(const unsigned char *in, unsigned char *out, int n)
{
    const int bytes = n / 8, bits = n % 8;
    for (int i = 0; i < 16; ++i) {
        unsigned a = in[(i - bytes + 16) % 16], b = in[(i - bytes + 15) % 16];
        out[i] = (unsigned char)(bits == 0 ? a : (a >> bits) | (b << (8 - bits)));
    }
}

constexpr unsigned char kC[3][16] = {
    {0x51, 0x7c, 0xc1, 0xb7, 0x27, 0x22, 0x0a, 0x94, 0xfe, 0x13, 0xab, 0xe8, 0xfa, 0x9a, 0x6e, 0xe0},
    {0x6d, 0xb1, 0x4a, 0xcc, 0x9e, 0x21, 0xc8, 0x20, 0xff, 0x28, 0xb1, 0xd5, 0xef, 0x5d, 0xe2, 0xb0},
    {0xdb, 0x92, 0x37, 0x1d, 0x21, 0x26, 0xe9, 0x70, 0x03, 0x24, 0x97, 0x75, 0x04, 0xe8, 0xc9, 0x0e},
};

}  // namespace

bool aria_set_encrypt_key(const unsigned char *key, int bits, aria_key *k) noexcept
{
    if (bits != 128 && bits != 192 && bits != 256)
        return false;
    const int first = (bits - 128) / 64; /* CK1 is C1, C2 or C3 */
    block w[4], kr = {0};
    std::memcpy(w[0], key, 16);
    std::memcpy(kr, key + 16, size_t(bits / 8 - 16));
    std::memcpy(w[1], w[0], 16);
    round_fn(w[1], kC[first], true);
    xor16(w[1], kr);
    std::memcpy(w[2], w[1], 16);
    round_fn(w[2], kC[(first + 1) % 3], false);
    xor16(w[2], w[0]);
    std::memcpy(w[3], w[2], 16);
    round_fn(w[3], kC[(first + 2) % 3], true);
    xor16(w[3], w[1]);
    /* ek(4g+i) = W(i) ^ (W(i+1) >>> r(g)), with W(4) = W(0) shifted first. */
    const int rot[5] = {19, 31, 128 - 61, 128 - 31, 128 - 19};
    k->rounds = bits == 128 ? 12 : bits == 192 ? 14 : 16;
    for (int n = 0; n <= k->rounds; ++n) {
        const int g = n / 4, i = n % 4;
        unsigned char t[16];
        rotr128(w[(i + 1) % 4], t, rot[g]);
        std::memcpy(k->rk[n], w[i], 16);
        xor16(k->rk[n], t);
    }
    return true;
}

bool aria_set_decrypt_key(const unsigned char *key, int bits, aria_key *k) noexcept
{
    aria_key e;
    if (!aria_set_encrypt_key(key, bits, &e))
        return false;
    const int n = e.rounds;
    k->rounds = n;
    std::memcpy(k->rk[0], e.rk[n], 16);
    for (int i = 1; i < n; ++i) {
        std::memcpy(k->rk[i], e.rk[n - i], 16);
        diffuse(k->rk[i]);
    }
    std::memcpy(k->rk[n], e.rk[0], 16);
    CRYPTO_cleanse(&e, sizeof e);
    return true;
}

void aria_crypt(const unsigned char in[16], unsigned char out[16], const void *key) noexcept
{
    const auto *k = static_cast<const aria_key *>(key);
    block x;
    std::memcpy(x, in, 16);
    for (int r = 0; r < k->rounds - 1; ++r)
        round_fn(x, k->rk[r], r % 2 == 0);
    xor16(x, k->rk[k->rounds - 1]);
    substitute(x, false);
    xor16(x, k->rk[k->rounds]);
    std::memcpy(out, x, 16);
}

}  // namespace corvane
