/* DES without secret-indexed tables.  Each S-box output bit is a 64-entry
 * truth table held in two 32-bit words; the 6-bit input picks the word by a
 * mask and the bit by a shift, both constant-time on the processors this
 * library targets.  The permutations move fixed bit positions only. */
#include <cstring>

#include <corvane/crypto.h>

#include "internal/des.h"

namespace corvane {

namespace {

/* Positions count from 1 at the most significant bit, as in FIPS 46-3. */
constexpr uint8_t kIp[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                             62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                             57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                             61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

// Read backwards by make_sbox_bits, which needs to know where a given S-box bit goes; feistel
// never consults it.
constexpr uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                            2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

// Positions 8, 16, up to 64 do not appear, so the low bit of each key byte has no effect on the
// schedule.
constexpr uint8_t kPc1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
                              35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
                              46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

// The first 24 entries draw on C (positions 1 to 28) and the last 24 on D (29 to 56).
constexpr uint8_t kPc2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                              26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                              51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// The shifts add up to 28, so after the last round both halves are back where they began.
constexpr uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// Indexed by box, row and column; used only at compile time, so no lookup in it depends on a
// secret.
constexpr uint8_t kS[8][4][16] = {
    {{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
     {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
     {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
     {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
    {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
     {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
     {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
     {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
    {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
     {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
     {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
     {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
    {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
     {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
     {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
     {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
    {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
     {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
     {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
     {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
    {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
     {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
     {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
     {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
    {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
     {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
     {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
     {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
    {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
     {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
     {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
     {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}},
};

// A repeated value in a row leaves one of the 16 bits unset and stops the build. Two swapped
// values would still pass.
constexpr bool rows_are_permutations()
{
    for (const auto &s : kS)
        for (const auto &row : s) {
            unsigned seen = 0;
            for (uint8_t v : row)
                seen |= 1u << v;
            if (seen != 0xffff)
                return false;
        }
    return true;
}
static_assert(rows_are_permutations());

/* For S-box i and output bit b (0 = most significant): the truth table over
 * the 6-bit input as two words, and where P sends that bit. */
struct sbox_bit {
    // Inputs 0 to 31 are in lo and 32 to 63 in hi.
    uint32_t lo, hi;
    uint8_t shift;
};

constexpr auto make_sbox_bits()
{
    struct {
        sbox_bit b[8][4];
    } t{};
    for (int i = 0; i < 8; ++i)
        for (int b = 0; b < 4; ++b) {
            uint64_t tt = 0;
            for (int x = 0; x < 64; ++x) {
                // The outer two input bits give the row and the middle four the column: x = 27
                // (011011) gives row 1, column 13, which in the first box holds 5.
                int row = ((x >> 4) & 2) | (x & 1), col = (x >> 1) & 0xf;
                tt |= uint64_t((kS[i][row][col] >> (3 - b)) & 1) << x;
            }
            // Each number from 1 to 32 occurs once in kP, so one k matches. Bit 0 of box 0 is
            // number 1, found at k = 8, and its shift is 23.
            int pos = 0;
            for (int k = 0; k < 32; ++k)
                if (kP[k] == 4 * i + b + 1)
                    pos = k;
            t.b[i][b] = {uint32_t(tt), uint32_t(tt >> 32), uint8_t(31 - pos)};
        }
    return t;
}

constexpr auto kSboxBits = make_sbox_bits();

/* out bit k (from the top of an n_out-bit value) = in bit table[k] (from the
 * top of an n_in-bit value). */
inline uint64_t permute(uint64_t in, const uint8_t *table, int n_in, int n_out)
{
    // The shifts depend on the table alone, never on the data. Position 58 of a 64-bit input is
    // reached by a shift of 6.
    uint64_t out = 0;
    for (int k = 0; k < n_out; ++k)
        out = (out << 1) | ((in >> (n_in - table[k])) & 1);
    return out;
}

// Inverts kIp: its first entry is 58, so entry 57 (from 0) of the result is 1.
constexpr auto make_fp()
{
    struct {
        uint8_t t[64];
    } fp{};
    for (int k = 0; k < 64; ++k)
        fp.t[kIp[k] - 1] = uint8_t(k + 1);
    return fp;
}
constexpr auto kFp = make_fp();

// The mask keeps n = 0 defined, where a plain shift by 32 would not be.
inline uint32_t rotl32(uint32_t x, int n) { return (x << n) | (x >> ((32 - n) & 31)); }

uint32_t feistel(uint32_t r, const uint8_t k[8])
{
    uint32_t out = 0;
    for (int i = 0; i < 8; ++i) {
        /* The expansion's group i is bits 4i .. 4i+5 of R (counting from 0
         * at bit 32, wrapping). */
        uint32_t x = ((rotl32(r, (4 * i + 31) % 32) >> 26) & 0x3f) ^ k[i];
        // Spreads the top input bit into a mask that selects hi or lo without a branch: x = 35
        // gives all ones and bit 3 of hi, x = 27 gives zero and bit 27 of lo.
        uint32_t m = 0u - (x >> 5);
        uint32_t sh = x & 31;
        for (int b = 0; b < 4; ++b) {
            const sbox_bit &sb = kSboxBits.b[i][b];
            uint32_t w = sb.lo ^ ((sb.lo ^ sb.hi) & m);
            out |= ((w >> sh) & 1) << sb.shift;
        }
    }
    // P is already applied, because every bit was placed by its own shift.
    return out;
}

// The first byte becomes the most significant, which matches the tables' counting from the top.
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

}  // namespace

void des_set_key(const unsigned char key[8], des_key_schedule *ks) noexcept
{
    uint64_t cd = permute(load_be64(key), kPc1, 64, 56);
    uint32_t c = uint32_t(cd >> 28), d = uint32_t(cd & 0xfffffff);
    for (int r = 0; r < 16; ++r) {
        int s = kShifts[r];
        // Rotates within 28 bits; the mask drops what the left shift pushes above them.
        c = ((c << s) | (c >> (28 - s))) & 0xfffffff;
        d = ((d << s) | (d >> (28 - s))) & 0xfffffff;
        uint64_t k = permute((uint64_t(c) << 28) | d, kPc2, 56, 48);
        // Splits the 48 bits into eight six-bit groups, the first from the top (shift 42) and the
        // last from the bottom (shift 0), one for each S-box.
        for (int i = 0; i < 8; ++i)
            ks->k[r][i] = uint8_t((k >> (42 - 6 * i)) & 0x3f);
    }
}

// Decryption is the same network with the round keys in reverse order. The input is fully loaded
// before anything is stored, so in and out may be the same buffer.
void des_crypt_block(const unsigned char in[8], unsigned char out[8], const des_key_schedule *ks,
                     bool enc) noexcept
{
    uint64_t x = permute(load_be64(in), kIp, 64, 64);
    uint32_t l = uint32_t(x >> 32), r = uint32_t(x);
    for (int i = 0; i < 16; ++i) {
        uint32_t t = l ^ feistel(r, ks->k[enc ? i : 15 - i]);
        l = r;
        r = t;
    }
    // The halves go in swapped, r on top, which undoes the exchange made by the last round.
    store_be64(out, permute((uint64_t(r) << 32) | l, kFp.t, 64, 64));
}

// Any length but 16 or 24 is refused with k left untouched.
bool des_ede_set_key(const unsigned char *key, size_t keylen, des_ede_key *k) noexcept
{
    if (keylen != 16 && keylen != 24)
        return false;
    des_set_key(key, &k->ks[0]);
    des_set_key(key + 8, &k->ks[1]);
    // A 16-byte key uses its first half again as the third key.
    des_set_key(keylen == 24 ? key + 16 : key, &k->ks[2]);
    return true;
}

// Encrypt, decrypt, encrypt: with three equal keys the first two steps cancel out and the result
// is single DES. key must point to a des_ede_key filled by des_ede_set_key.
void des_ede_encrypt(const unsigned char in[8], unsigned char out[8], const void *key) noexcept
{
    const auto *k = static_cast<const des_ede_key *>(key);
    unsigned char t[8];
    des_crypt_block(in, t, &k->ks[0], true);
    des_crypt_block(t, t, &k->ks[1], false);
    des_crypt_block(t, out, &k->ks[2], true);
}

// Undoes des_ede_encrypt by taking the keys from last to first and inverting each step.
void des_ede_decrypt(const unsigned char in[8], unsigned char out[8], const void *key) noexcept
{
    const auto *k = static_cast<const des_ede_key *>(key);
    unsigned char t[8];
    des_crypt_block(in, t, &k->ks[2], false);
    des_crypt_block(t, t, &k->ks[1], true);
    des_crypt_block(t, out, &k->ks[0], false);
}

// Keeps the upper seven bits of each byte and sets the lowest so that the count of ones is odd:
// 0x00 becomes 0x01, while 0xFE stays as it is.
void des_set_odd_parity(unsigned char *key, size_t len) noexcept
{
    for (size_t i = 0; i < len; ++i) {
        unsigned v = key[i] >> 1, ones = 0;
        for (int b = 0; b < 7; ++b)
            ones += (v >> b) & 1;
        key[i] = (unsigned char)((key[i] & 0xfe) | ((ones & 1) ^ 1));
    }
}

}  // namespace corvane
