/* Portable constant-time AES: four blocks at a time on eight bit planes of
 * 64 bits.  Bit 16b + 4c + r of plane j is bit j of the byte in row r,
 * column c of block b, so ShiftRows moves bits inside 16-bit lanes and
 * MixColumns rotates rows inside 4-bit groups; the S-box is a Boolean
 * circuit.  Nothing indexes memory with key or data. */
#include <cstring>

#include <corvane/crypto.h>

#include "aes_local.h"
#include "internal/aes.h"
#include "internal/sbox_ct.h"

namespace corvane {

namespace {

using planes = uint64_t[8];

// memcpy permits any alignment, and the swap puts byte 0 in the low eight bits on either byte
// order, which the plane layout depends on.
inline uint64_t load_le64(const unsigned char *p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

inline void store_le64(unsigned char *p, uint64_t v)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    std::memcpy(p, &v, 8);
}

/* n (1..4) blocks of 16 bytes into planes; missing blocks are zero. */
void load_blocks(planes q, const unsigned char *in, size_t n)
{
    // A block fills two words, so n = 3 loads words 0 to 5 and zeroes 6 and 7.
    for (size_t i = 0; i < 8; ++i)
        q[i] = i < 2 * n ? load_le64(in + 8 * i) : 0;
    bytes_to_planes(q);
}

// Converts q in place, so the planes are gone afterwards. Only 2n words are written: the results
// of the zero filler blocks are dropped and out needs no room for them.
void store_blocks(planes q, unsigned char *out, size_t n)
{
    planes_to_bytes(q);
    for (size_t i = 0; i < 2 * n; ++i)
        store_le64(out + 8 * i, q[i]);
}

/* One 16-byte round key as planes, repeated in all four blocks. */
void round_key_planes(const unsigned char k[16], uint64_t *rk)
{
    uint64_t q[8] = {load_le64(k), load_le64(k + 8), 0, 0, 0, 0, 0, 0};
    bytes_to_planes(q);
    // Only block 0 was filled, so its bits are the low 16 of each plane. The multiplication copies
    // them into the other three lanes: 0x1234 becomes 0x1234123412341234.
    for (int j = 0; j < 8; ++j)
        rk[j] = (q[j] & 0xffff) * 0x0001000100010001ULL;
}

// Turns rounds + 1 round keys of four words each into eight planes each, so key r starts at w[4r]
// and at rk[8r]. With 14 rounds that is 60 words in and 120 out.
void words_to_planes(const uint32_t *w, int rounds, uint64_t *rk)
{
    for (int r = 0; r <= rounds; ++r) {
        unsigned char k[16];
        for (int i = 0; i < 4; ++i)
            aes_word_bytes(w[4 * r + i], k + 4 * i);
        round_key_planes(k, rk + 8 * r);
    }
}

inline void add_round_key(planes q, const uint64_t *rk)
{
    for (int j = 0; j < 8; ++j)
        q[j] ^= rk[j];
}

// The S-box is a field inversion followed by an affine map. Undoing the affine map before and
// after it leaves the inversion of the unmapped input, which is the inverse S-box, so one circuit
// serves both directions. Byte 0x63 goes to 0, through the S-box back to 0x63, and ends as 0.
inline void inv_sub_bytes(planes q)
{
    affine_planes(q, kAesInvAffine);
    sbox_planes(q);
    affine_planes(q, kAesInvAffine);
}

// Copies the 16-bit mask of one block to all four.
constexpr uint64_t rep(uint64_t lane) { return lane * 0x0001000100010001ULL; }

/* Row r of column c takes column c + r. */
inline uint64_t shift_rows1(uint64_t x)
{
    // Row r owns the bits 4c + r, so moving by one column is a shift by 4 and wrapping round is a
    // shift by 12 the other way. Bit 5 (row 1, column 1) lands on bit 1, and bit 1 wraps to bit
    // 13. Masking after the shift discards bits that crossed into a neighbouring block.
    return (x & rep(0x1111)) | ((x >> 4) & rep(0x0222)) | ((x << 12) & rep(0x2000)) |
           ((x >> 8) & rep(0x0044)) | ((x << 8) & rep(0x4400)) | ((x >> 12) & rep(0x0008)) |
           ((x << 4) & rep(0x8880));
}

/* Row r of column c takes column c - r. */
inline uint64_t inv_shift_rows1(uint64_t x)
{
    // The same shifts with rows 1 and 3 exchanging directions, so bit 1 returns to bit 5. Row 2
    // moves two columns, which is its own inverse.
    return (x & rep(0x1111)) | ((x << 4) & rep(0x2220)) | ((x >> 12) & rep(0x0002)) |
           ((x << 8) & rep(0x4400)) | ((x >> 8) & rep(0x0044)) | ((x << 12) & rep(0x8000)) |
           ((x >> 4) & rep(0x0888));
}

// The eight bits of a byte sit at the same position in the eight planes, so every plane takes the
// same permutation.
inline void shift_rows(planes q)
{
    for (int j = 0; j < 8; ++j)
        q[j] = shift_rows1(q[j]);
}

inline void inv_shift_rows(planes q)
{
    for (int j = 0; j < 8; ++j)
        q[j] = inv_shift_rows1(q[j]);
}

/* Row r takes row r + 1 (mod 4) of the same column. */
inline uint64_t rot_row1(uint64_t x) { return ((x >> 1) & rep(0x7777)) | ((x << 3) & rep(0x8888)); }
inline uint64_t rot_row2(uint64_t x) { return ((x >> 2) & rep(0x3333)) | ((x << 2) & rep(0xcccc)); }

/* Multiplication by x of every byte, on planes. */
inline void xtime_planes(const uint64_t *in, uint64_t *out)
{
    // Each bit moves up one plane, and the old top bit is folded back into bits 0, 1, 3 and 4, the
    // 0x1b of the AES polynomial: 0x80 becomes 0x1b. The arrays must be distinct, since out[0] is
    // written before in[0] is read.
    out[0] = in[7];
    out[1] = in[0] ^ in[7];
    out[2] = in[1];
    out[3] = in[2] ^ in[7];
    out[4] = in[3] ^ in[7];
    out[5] = in[4];
    out[6] = in[5];
    out[7] = in[6];
}

/* out_r = 2(a_r ^ a_r+1) ^ a_r+1 ^ (a_r+2 ^ a_r+3). */
void mix_columns(planes q)
{
    // With u_r = a_r ^ a_r+1, rotating u by two rows yields a_r+2 ^ a_r+3 at no further cost. For
    // the column db 13 53 45, row 0 is 2 * c8 = 8b, then 8b ^ 13 ^ 16 = 8e.
    uint64_t u[8], u2[8];
    for (int j = 0; j < 8; ++j)
        u[j] = q[j] ^ rot_row1(q[j]);
    xtime_planes(u, u2);
    for (int j = 0; j < 8; ++j)
        q[j] = u2[j] ^ rot_row1(q[j]) ^ rot_row2(u[j]);
}

/* InvMixColumns = MixColumns after a_r ^= 4(a_r ^ a_r+2). */
void inv_mix_columns(planes q)
{
    // The first step makes a_r into 5a_r ^ 4a_r+2. MixColumns then gives a_r the factor 2 * 5 ^ 1
    // * 4 = 0x0a ^ 0x04 = 0x0e, as the inverse matrix requires.
    uint64_t u[8], u2[8], u4[8];
    for (int j = 0; j < 8; ++j)
        u[j] = q[j] ^ rot_row2(q[j]);
    xtime_planes(u, u2);
    xtime_planes(u2, u4);
    for (int j = 0; j < 8; ++j)
        q[j] ^= u4[j];
    mix_columns(q);
}

// Round key 0 goes in first, and the last round leaves out MixColumns: 10 rounds make nine full
// passes of the loop and use keys 0 to 10.
void encrypt_planes(planes q, const uint64_t *rk, int rounds)
{
    add_round_key(q, rk);
    for (int r = 1; r < rounds; ++r) {
        sbox_planes(q);
        shift_rows(q);
        mix_columns(q);
        add_round_key(q, rk + 8 * r);
    }
    sbox_planes(q);
    shift_rows(q);
    add_round_key(q, rk + 8 * rounds);
}

// Walks the encryption schedule backwards. The round key is added before InvMixColumns, which is
// why the keys can stay in their encryption form; swapping those two steps would need transformed
// keys.
void decrypt_planes(planes q, const uint64_t *rk, int rounds)
{
    add_round_key(q, rk + 8 * rounds);
    for (int r = rounds - 1; r > 0; --r) {
        inv_shift_rows(q);
        inv_sub_bytes(q);
        add_round_key(q, rk + 8 * r);
        inv_mix_columns(q);
    }
    inv_shift_rows(q);
    inv_sub_bytes(q);
    add_round_key(q, rk);
}

const aes_key_schedule *ks_of(const void *key) { return static_cast<const aes_key_schedule *>(key); }

// Fills the schedule for both directions. An unsupported key size returns -2 before ks is touched.
int set_key(const unsigned char *key, int bits, aes_key_schedule *ks)
{
    int rounds = aes_rounds_for_bits(bits);
    if (rounds == 0)
        return -2;
    // Room for the largest schedule, 4 * (14 + 1) words.
    uint32_t w[60];
    aes_expand_words(key, bits / 32, w, aes_sub_word_ct);
    words_to_planes(w, rounds, ks->rk);
    ks->rounds = rounds;
    // The words are a second copy of the whole schedule, so they are wiped before the stack frame
    // is released.
    CRYPTO_cleanse(w, sizeof w);
    return 0;
}

// Handles 1 to 4 blocks; q has no room for more. All input is in the planes before any output is
// written, so in and out may be the same buffer.
void crypt_blocks(const unsigned char *in, unsigned char *out, size_t n, const aes_key_schedule *ks, bool enc)
{
    planes q;
    load_blocks(q, in, n);
    if (enc)
        encrypt_planes(q, ks->rk, ks->rounds);
    else
        decrypt_planes(q, ks->rk, ks->rounds);
    store_blocks(q, out, n);
}

void ct64_encrypt(const unsigned char in[16], unsigned char out[16], const void *key)
{
    crypt_blocks(in, out, 1, ks_of(key), true);
}

void ct64_decrypt(const unsigned char in[16], unsigned char out[16], const void *key)
{
    crypt_blocks(in, out, 1, ks_of(key), false);
}

// Ten blocks go as 4, 4 and 2. A short batch costs as much as a full one, because the planes are
// always processed whole.
void ecb(const unsigned char *in, unsigned char *out, size_t blocks, const void *key, bool enc)
{
    while (blocks > 0) {
        size_t n = blocks < 4 ? blocks : 4;
        crypt_blocks(in, out, n, ks_of(key), enc);
        in += 16 * n;
        out += 16 * n;
        blocks -= n;
    }
}

void ecb_encrypt(const unsigned char *in, unsigned char *out, size_t blocks, const void *key)
{
    ecb(in, out, blocks, key, true);
}

void ecb_decrypt(const unsigned char *in, unsigned char *out, size_t blocks, const void *key)
{
    ecb(in, out, blocks, key, false);
}

void cbc_decrypt(const unsigned char *in, unsigned char *out, size_t blocks, const void *key,
                 unsigned char iv[16])
{
    // Slot 0 holds the ciphertext block before the batch, at first the IV, and slots 1 to 4 the
    // batch itself. Plaintext block i is therefore XORed with slot i, the ciphertext just before
    // it.
    unsigned char prev[16 * 5];
    std::memcpy(prev, iv, 16);
    while (blocks > 0) {
        size_t n = blocks < 4 ? blocks : 4;
        /* Keep the ciphertext: out may be in. */
        std::memcpy(prev + 16, in, 16 * n);
        crypt_blocks(in, out, n, ks_of(key), false);
        for (size_t i = 0; i < 16 * n; ++i)
            out[i] ^= prev[i];
        // The batch's last ciphertext block, at offset 16n, becomes the predecessor of the next
        // batch.
        std::memcpy(prev, prev + 16 * n, 16);
        in += 16 * n;
        out += 16 * n;
        blocks -= n;
    }
    // Leaves the chaining value for a following call; with no blocks the IV comes back unchanged.
    std::memcpy(iv, prev, 16);
}

// Wraps modulo 2^32 without carrying into the bytes before p: ff ff ff ff plus 1 is 00 00 00 00.
inline void add_be32(unsigned char *p, uint32_t n)
{
    uint32_t c = (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]) + n;
    p[0] = (unsigned char)(c >> 24);
    p[1] = (unsigned char)(c >> 16);
    p[2] = (unsigned char)(c >> 8);
    p[3] = (unsigned char)c;
}

// Only the last four bytes of the counter block count, and ivec is not updated, so a caller that
// continues the stream must advance it by itself.
void ctr32(const unsigned char *in, unsigned char *out, size_t blocks, const void *key,
           const unsigned char ivec[16])
{
    unsigned char ctr[16 * 4];
    uint32_t done = 0;
    while (blocks > 0) {
        size_t n = blocks < 4 ? blocks : 4;
        for (size_t i = 0; i < n; ++i) {
            // Every counter block starts from ivec again, offset by the blocks already done,
            // because the encryption below overwrites ctr with key stream.
            std::memcpy(ctr + 16 * i, ivec, 16);
            add_be32(ctr + 16 * i + 12, done + uint32_t(i));
        }
        crypt_blocks(ctr, ctr, n, ks_of(key), true);
        for (size_t i = 0; i < 16 * n; ++i)
            out[i] = in[i] ^ ctr[i];
        done += uint32_t(n);
        in += 16 * n;
        out += 16 * n;
        blocks -= n;
    }
}

void xts(const unsigned char *in, unsigned char *out, size_t blocks, const void *key, unsigned char tweak[16],
         bool enc)
{
    unsigned char buf[16 * 4], tw[16 * 4];
    while (blocks > 0) {
        size_t n = blocks < 4 ? blocks : 4;
        for (size_t i = 0; i < n; ++i) {
            // The tweak is saved before it is doubled, so block i uses the incoming tweak times
            // x^i. On return the caller's tweak has moved on by the number of blocks, ready for
            // the next call.
            std::memcpy(tw + 16 * i, tweak, 16);
            xts_double(tweak);
        }
        for (size_t i = 0; i < 16 * n; ++i)
            buf[i] = in[i] ^ tw[i];
        crypt_blocks(buf, buf, n, ks_of(key), enc);
        for (size_t i = 0; i < 16 * n; ++i)
            out[i] = buf[i] ^ tw[i];
        in += 16 * n;
        out += 16 * n;
        blocks -= n;
    }
}

void xts_encrypt(const unsigned char *in, unsigned char *out, size_t blocks, const void *key,
                 unsigned char tweak[16])
{
    xts(in, out, blocks, key, tweak, true);
}

void xts_decrypt(const unsigned char *in, unsigned char *out, size_t blocks, const void *key,
                 unsigned char tweak[16])
{
    xts(in, out, blocks, key, tweak, false);
}

/* MixColumns of a column word, to undo the decryption form of a schedule. */
uint32_t mix_column_word(uint32_t w)
{
    // Doubles four bytes at once: the first mask keeps top bits out of the neighbouring byte, and
    // each top bit selects its own 0x1b.
    auto xt = [](uint32_t x) { return ((x & 0x7f7f7f7fu) << 1) ^ (((x >> 7) & 0x01010101u) * 0x1b); };
    // n must be 1 to 3, as 0 would shift a 32-bit value by 32; the calls here use 1 and 2.
    auto rot = [](uint32_t x, int n) { return (x << (8 * n)) | (x >> (32 - 8 * n)); };
    uint32_t u = w ^ rot(w, 1);
    // The same formula as mix_columns, on one word: 0xdb135345 becomes 0x8e4da1bc.
    return xt(u) ^ rot(w, 1) ^ rot(u, 2);
}

}  // namespace

// Converts the schedule to planes on every call, so the cost of a single block includes that of
// all its round keys.
void aes_ct64_encrypt_words(const uint32_t *w, int rounds, const unsigned char *in,
                            unsigned char *out) noexcept
{
    uint64_t rk[15 * 8];
    words_to_planes(w, rounds, rk);
    planes q;
    load_blocks(q, in, 1);
    encrypt_planes(q, rk, rounds);
    store_blocks(q, out, 1);
    CRYPTO_cleanse(rk, sizeof rk);
}

void aes_ct64_decrypt_words(const uint32_t *dw, int rounds, const unsigned char *in,
                            unsigned char *out) noexcept
{
    /* Back to the encryption schedule, which the inverse cipher here uses. */
    uint32_t w[60];
    for (int r = 0; r <= rounds; ++r)
        for (int i = 0; i < 4; ++i) {
            // dw has the round keys in reverse, the inner ones passed through InvMixColumns. With
            // 10 rounds, r = 3 reads words 28 to 31 and applies MixColumns; the first and last
            // keys are copied as they are.
            uint32_t v = dw[4 * (rounds - r) + i];
            w[4 * r + i] = (r == 0 || r == rounds) ? v : mix_column_word(v);
        }
    uint64_t rk[15 * 8];
    words_to_planes(w, rounds, rk);
    planes q;
    load_blocks(q, in, 1);
    decrypt_planes(q, rk, rounds);
    store_blocks(q, out, 1);
    CRYPTO_cleanse(w, sizeof w);
    CRYPTO_cleanse(rk, sizeof rk);
}

// set_key fills both key slots because decrypt_planes runs on the encryption schedule. The null
// entry is CBC encryption, where each block needs the ciphertext before it and so cannot share a
// batch of four.
const aes_kernel aes_kernel_ct64 = {
    "ct64",      set_key, set_key,     ct64_encrypt, ct64_decrypt, ecb_encrypt,
    ecb_decrypt, nullptr, cbc_decrypt, ctr32,        xts_encrypt,  xts_decrypt,
};

}  // namespace corvane
