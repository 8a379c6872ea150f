/* SM4.  The S-box is A o inv o A' in the field of x^8+x^7+x^6+x^5+x^4+x^2+1;
 * mapped onto the AES field it is the constant-time AES S-box between the
 * two affine maps below. */
#include "internal/sbox_ct.h"
#include "internal/sm4.h"

namespace corvane {

namespace {

constexpr affine8 kPre = {{0x8c, 0x30, 0x85, 0x9f, 0xdc, 0x2e, 0xc5, 0x08}, 0x3e};
constexpr affine8 kPost = {{0xb8, 0xca, 0x3e, 0x67, 0xe0, 0x50, 0x9d, 0xc0}, 0x6c};
constexpr lane_affine kPreLanes = make_lane_affine(kPre);
constexpr lane_affine kPostLanes = make_lane_affine(kPost);

constexpr uint32_t kFk[4] = {0xa3b1bac6, 0x56aa3350, 0x677d9197, 0xb27022dc};

inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// The four bytes travel in the low half of a 64-bit word; the upper half goes in as zero and the
// narrowing return discards it.
inline uint32_t tau(uint32_t x)
{
    uint64_t w = x;
    sub_bytes_words<1>(&w, &kPreLanes, &kPostLanes);
    return uint32_t(w);
}

inline uint32_t load_be32(const unsigned char *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline void store_be32(unsigned char *p, uint32_t v)
{
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}

// Encryption and decryption share this routine and differ only in the order of the round keys. The
// whole block is loaded before anything is stored, so in and out may be the same buffer.
void crypt(const unsigned char in[16], unsigned char out[16], const sm4_key *k, bool enc)
{
    uint32_t x[4];
    for (int i = 0; i < 4; ++i)
        x[i] = load_be32(in + 4 * i);
    for (int r = 0; r < 32; ++r) {
        // Decryption starts with rk[31] and ends with rk[0].
        uint32_t b = tau(x[1] ^ x[2] ^ x[3] ^ k->rk[enc ? r : 31 - r]);
        uint32_t t = x[0] ^ b ^ rotl(b, 2) ^ rotl(b, 10) ^ rotl(b, 18) ^ rotl(b, 24);
        x[0] = x[1];
        x[1] = x[2];
        x[2] = x[3];
        x[3] = t;
    }
    // The words leave in reverse order, which is what lets the same rounds undo themselves once
    // the keys are reversed.
    for (int i = 0; i < 4; ++i)
        store_be32(out + 4 * i, x[3 - i]);
}

}  // namespace

// Fills rk in encryption order, for both directions. Each round key also enters the four-word
// window k, so it depends on the four words before it.
void sm4_set_key(const unsigned char key[16], sm4_key *ks) noexcept
{
    uint32_t k[4];
    for (int i = 0; i < 4; ++i)
        k[i] = load_be32(key + 4 * i) ^ kFk[i];
    for (int r = 0; r < 32; ++r) {
        /* CK: byte j of word r is (4r + j) * 7 mod 256. */
        uint32_t ck = 0;
        // For r = 1 the bytes are 28, 35, 42 and 49, giving ck = 0x1c232a31.
        for (int j = 0; j < 4; ++j)
            ck = (ck << 8) | ((4 * r + j) * 7 & 0xff);
        uint32_t b = tau(k[1] ^ k[2] ^ k[3] ^ ck);
        // The key schedule uses rotations 13 and 23 where the data rounds use 2, 10, 18 and 24;
        // the two must not be merged.
        uint32_t t = k[0] ^ b ^ rotl(b, 13) ^ rotl(b, 23);
        ks->rk[r] = t;
        k[0] = k[1];
        k[1] = k[2];
        k[2] = k[3];
        k[3] = t;
    }
}

void sm4_encrypt(const unsigned char in[16], unsigned char out[16], const void *key) noexcept
{
    crypt(in, out, static_cast<const sm4_key *>(key), true);
}

void sm4_decrypt(const unsigned char in[16], unsigned char out[16], const void *key) noexcept
{
    crypt(in, out, static_cast<const sm4_key *>(key), false);
}

}  // namespace corvane
