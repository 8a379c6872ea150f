/* Camellia.  Its S-box s1 is h(g(f(x ^ 0xc5))) ^ 0x6e with g the inversion
 * in GF((2^4)^2); mapped onto the AES field that is the constant-time AES
 * S-box between two affine maps, and s2, s3, s4 fold their rotations into
 * those maps.  The eight bytes of the F function go through one
 * evaluation. */
#include "internal/camellia.h"
#include "internal/sbox_ct.h"

namespace corvane {

namespace {

// kPre4 is kPre with its entries moved by one place, because rotating the input only renumbers the
// input bits; the constant stays the same.
constexpr affine8 kPre = {{0xb8, 0x03, 0xd9, 0x17, 0x0d, 0x59, 0x84, 0xee}, 0x0b};
/* s4(x) = s1(x <<< 1). */
constexpr affine8 kPre4 = {{0x03, 0xd9, 0x17, 0x0d, 0x59, 0x84, 0xee, 0xb8}, 0x0b};
// kPost2 and kPost3 are this map with every byte, the constant included, rotated: 0x86 <<< 1 =
// 0x0d and 0x86 <<< 7 = 0x43. A change to one of the three must be carried to the others.
constexpr affine8 kPost1 = {{0x1d, 0xa1, 0x48, 0x05, 0xe5, 0x4f, 0x1b, 0xca}, 0x86};
/* s2(x) = s1(x) <<< 1, s3(x) = s1(x) <<< 7. */
constexpr affine8 kPost2 = {{0x3a, 0x43, 0x90, 0x0a, 0xcb, 0x9e, 0x36, 0x95}, 0x0d};
constexpr affine8 kPost3 = {{0x8e, 0xd0, 0x24, 0x82, 0xf2, 0xa7, 0x8d, 0x65}, 0x43};

/* Bytes t1..t8 of the F input, t1 most significant, use s1 s2 s3 s4 s2 s3
 * s4 s1; lane 0 of the word is t8. */
constexpr const affine8 *kPreMaps[8] = {&kPre, &kPre4, &kPre, &kPre, &kPre4, &kPre, &kPre, &kPre};
// s2 and s3 differ from s1 after the inversion and s4 differs before it, so the s4 lanes, 1 and 4,
// pair kPre4 with kPost1. Both tables must keep the same lane order.
constexpr const affine8 *kPostMaps[8] = {&kPost1, &kPost1, &kPost3, &kPost2,
                                         &kPost1, &kPost3, &kPost2, &kPost1};
constexpr lane_affine kPreLanes = make_lane_affine(kPreMaps);
constexpr lane_affine kPostLanes = make_lane_affine(kPostMaps);

// The key schedule constants of RFC 3713, used as round keys for f in camellia_set_key.
constexpr uint64_t kSigma[6] = {0xA09E667F3BCC908BULL, 0xB67AE8584CAA73B2ULL, 0xC6EF372FE94F82BEULL,
                                0x54FF53A5F1D36F1CULL, 0x10E527FADE682D1DULL, 0xB05688C2B3E6C1FDULL};

inline uint64_t byte_of(uint64_t x, int i) { return (x >> (56 - 8 * i)) & 0xff; }

// The Camellia round function: adds the subkey, substitutes all eight bytes in one pass without
// table lookups on secret data, then mixes them with the byte-wise XORs of the P layer.
uint64_t f(uint64_t in, uint64_t ke)
{
    uint64_t x = in ^ ke;
    sub_bytes_words<1>(&x, &kPreLanes, &kPostLanes);
    uint64_t t[8];
    for (int i = 0; i < 8; ++i)
        t[i] = byte_of(x, i);
    // t[0] is the most significant byte, so t[i] here is t(i+1) in the RFC's numbering.
    uint64_t y1 = t[0] ^ t[2] ^ t[3] ^ t[5] ^ t[6] ^ t[7];
    uint64_t y2 = t[0] ^ t[1] ^ t[3] ^ t[4] ^ t[6] ^ t[7];
    uint64_t y3 = t[0] ^ t[1] ^ t[2] ^ t[4] ^ t[5] ^ t[7];
    uint64_t y4 = t[1] ^ t[2] ^ t[3] ^ t[4] ^ t[5] ^ t[6];
    uint64_t y5 = t[0] ^ t[1] ^ t[5] ^ t[6] ^ t[7];
    uint64_t y6 = t[1] ^ t[2] ^ t[4] ^ t[6] ^ t[7];
    uint64_t y7 = t[2] ^ t[3] ^ t[4] ^ t[5] ^ t[7];
    uint64_t y8 = t[0] ^ t[3] ^ t[4] ^ t[5] ^ t[6];
    return y1 << 56 | y2 << 48 | y3 << 40 | y4 << 32 | y5 << 24 | y6 << 16 | y7 << 8 | y8;
}

inline uint32_t rotl32(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// The second line uses the x2 just changed by the first. fl_inv relies on this order to undo the
// steps.
uint64_t fl(uint64_t in, uint64_t ke)
{
    uint32_t x1 = uint32_t(in >> 32), x2 = uint32_t(in), k1 = uint32_t(ke >> 32), k2 = uint32_t(ke);
    x2 ^= rotl32(x1 & k1, 1);
    x1 ^= x2 | k2;
    return uint64_t(x1) << 32 | x2;
}

uint64_t fl_inv(uint64_t in, uint64_t ke)
{
    uint32_t y1 = uint32_t(in >> 32), y2 = uint32_t(in), k1 = uint32_t(ke >> 32), k2 = uint32_t(ke);
    // Undoes fl by taking its steps backwards: y2 is still fl's final x2, so this restores x1,
    // which the next line needs to restore x2.
    y1 ^= y2 | k2;
    y2 ^= rotl32(y1 & k1, 1);
    return uint64_t(y1) << 32 | y2;
}

struct u128 {
    uint64_t hi, lo;
};

/* x <<< n for 0 <= n < 128. */
u128 rotl128(u128 x, int n)
{
    // Swapping the halves is a rotation by 64, which leaves a shift below 64 for the rest: n = 111
    // becomes a swap and then 47.
    if (n >= 64) {
        x = {x.lo, x.hi};
        n -= 64;
    }
    // With n = 0 the shifts by 64 - n would be shifts by the full word width, which C++ leaves
    // undefined.
    if (n == 0)
        return x;
    return {(x.hi << n) | (x.lo >> (64 - n)), (x.lo << n) | (x.hi >> (64 - n))};
}

inline uint64_t load_be64(const unsigned char *p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    return v;
}

inline void store_be64(unsigned char *p, uint64_t v)
{
    for (int i = 7; i >= 0; --i, v >>= 8)
        p[i] = (unsigned char)v;
}

/* A subkey: the high (0) or low (1) half of one of KL, KR, KA, KB rotated. */
struct subkey_src {
    uint8_t which; /* 0 KL, 1 KR, 2 KA, 3 KB */
    uint8_t rot;
    uint8_t half;
};

/* RFC 3713 section 2.2, in the order kw1 kw2, k1.., ke1.., kw3 kw4. */
constexpr subkey_src kSched128[26 + 4] = {
    {0, 0, 0},   {0, 0, 1},                                                     /* kw1 kw2 */
    {2, 0, 0},   {2, 0, 1},   {0, 15, 0}, {0, 15, 1}, {2, 15, 0},  {2, 15, 1},  /* k1..k6 */
    {0, 45, 0},  {0, 45, 1},  {2, 45, 0}, {0, 60, 1}, {2, 60, 0},  {2, 60, 1},  /* k7..k12 */
    {0, 94, 0},  {0, 94, 1},  {2, 94, 0}, {2, 94, 1}, {0, 111, 0}, {0, 111, 1}, /* k13..k18 */
    {2, 30, 0},  {2, 30, 1},  {0, 77, 0}, {0, 77, 1},                           /* ke1..ke4 */
    {2, 111, 0}, {2, 111, 1},                                                   /* kw3 kw4 */
};

// Used for 192-bit keys as well as 256-bit ones; the two differ only in how KR is formed.
constexpr subkey_src kSched256[34] = {
    {0, 0, 0},   {0, 0, 1},                                                     /* kw1 kw2 */
    {3, 0, 0},   {3, 0, 1},   {1, 15, 0}, {1, 15, 1}, {2, 15, 0},  {2, 15, 1},  /* k1..k6 */
    {3, 30, 0},  {3, 30, 1},  {0, 45, 0}, {0, 45, 1}, {2, 45, 0},  {2, 45, 1},  /* k7..k12 */
    {1, 60, 0},  {1, 60, 1},  {3, 60, 0}, {3, 60, 1}, {0, 77, 0},  {0, 77, 1},  /* k13..k18 */
    {1, 94, 0},  {1, 94, 1},  {2, 94, 0}, {2, 94, 1}, {0, 111, 0}, {0, 111, 1}, /* k19..k24 */
    {1, 30, 0},  {1, 30, 1},  {0, 60, 0}, {0, 60, 1}, {2, 77, 0},  {2, 77, 1},  /* ke1..ke6 */
    {3, 111, 0}, {3, 111, 1},                                                   /* kw3 kw4 */
};

// Runs the Feistel network in either direction. Decryption is the same path with the subkeys taken
// in reverse, so the key structure holds the encryption order only. The input is read in full
// before anything is written, so in and out may be the same block.
void crypt(const unsigned char in[16], unsigned char out[16], const camellia_key *k, bool enc)
{
    const int nk = 6 * k->grand_rounds, nke = 2 * (k->grand_rounds - 1);
    // For decryption the whitening keys swap as pairs, kw1 with kw3 and kw2 with kw4, while k and
    // ke run backwards. With three grand rounds, kk(0) is k[17] and ke(0) is ke[3].
    auto kw = [&](int i) { return enc ? k->kw[i] : k->kw[(i + 2) % 4]; };
    auto kk = [&](int i) { return enc ? k->k[i] : k->k[nk - 1 - i]; };
    auto ke = [&](int i) { return enc ? k->ke[i] : k->ke[nke - 1 - i]; };
    uint64_t d1 = load_be64(in) ^ kw(0), d2 = load_be64(in + 8) ^ kw(1);
    for (int g = 0; g < k->grand_rounds; ++g) {
        // The FL layer sits between grand rounds, not before the first, which is why there are 2 *
        // (grand_rounds - 1) keys for it.
        if (g > 0) {
            d1 = fl(d1, ke(2 * g - 2));
            d2 = fl_inv(d2, ke(2 * g - 1));
        }
        for (int r = 0; r < 6; r += 2) {
            d2 ^= f(d1, kk(6 * g + r));
            d1 ^= f(d2, kk(6 * g + r + 1));
        }
    }
    d2 ^= kw(2);
    d1 ^= kw(3);
    // The halves go out swapped. This undoes the last Feistel exchange and lets the same code
    // decrypt.
    store_be64(out, d2);
    store_be64(out + 8, d1);
}

}  // namespace

// Derives KA and KB from the key by running f with the sigma constants, then cuts every subkey out
// of a rotation of KL, KR, KA or KB. Returns false for a size other than 128, 192 or 256 bits,
// leaving k untouched.
bool camellia_set_key(const unsigned char *key, int bits, camellia_key *k) noexcept
{
    if (bits != 128 && bits != 192 && bits != 256)
        return false;
    u128 kl = {load_be64(key), load_be64(key + 8)}, kr = {0, 0};
    if (bits == 192) {
        kr.hi = load_be64(key + 16);
        // A 192-bit key fills half of KR; the other half is its complement.
        kr.lo = ~kr.hi;
    } else if (bits == 256) {
        kr = {load_be64(key + 16), load_be64(key + 24)};
    }
    uint64_t d1 = kl.hi ^ kr.hi, d2 = kl.lo ^ kr.lo;
    d2 ^= f(d1, kSigma[0]);
    d1 ^= f(d2, kSigma[1]);
    // KL is mixed in again between the two pairs of rounds, as the RFC requires; moving these
    // lines changes KA and so the subkeys.
    d1 ^= kl.hi;
    d2 ^= kl.lo;
    d2 ^= f(d1, kSigma[2]);
    d1 ^= f(d2, kSigma[3]);
    const u128 ka = {d1, d2};
    // KB is computed for every key size, though the 128-bit schedule takes nothing from it.
    d1 = ka.hi ^ kr.hi;
    d2 = ka.lo ^ kr.lo;
    d2 ^= f(d1, kSigma[4]);
    d1 ^= f(d2, kSigma[5]);
    const u128 kb = {d1, d2};
    const u128 src[4] = {kl, kr, ka, kb};
    const bool small = bits == 128;
    const subkey_src *sched = small ? kSched128 : kSched256;
    const int nk = small ? 18 : 24, nke = small ? 4 : 6;
    auto take = [&](const subkey_src &s) {
        u128 v = rotl128(src[s.which], s.rot);
        return s.half == 0 ? v.hi : v.lo;
    };
    int i = 0;
    // The calls share i and must follow the order of the tables: kw1 kw2, the round keys, the ke
    // keys, then kw3 kw4.
    k->kw[0] = take(sched[i++]);
    k->kw[1] = take(sched[i++]);
    for (int j = 0; j < nk; ++j)
        k->k[j] = take(sched[i++]);
    for (int j = 0; j < nke; ++j)
        k->ke[j] = take(sched[i++]);
    k->kw[2] = take(sched[i++]);
    k->kw[3] = take(sched[i++]);
    k->grand_rounds = small ? 3 : 4;
    return true;
}

void camellia_encrypt(const unsigned char in[16], unsigned char out[16], const void *key) noexcept
{
    crypt(in, out, static_cast<const camellia_key *>(key), true);
}

void camellia_decrypt(const unsigned char in[16], unsigned char out[16], const void *key) noexcept
{
    crypt(in, out, static_cast<const camellia_key *>(key), false);
}

}  // namespace corvane
