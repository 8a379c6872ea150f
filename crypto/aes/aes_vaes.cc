/* VAES kernels: four blocks per 512-bit register and four registers in
 * flight, over the AES-NI key schedule (each round key broadcast to the
 * four lanes).  Tails shorter than a register go to the AES-NI kernel. */
#include <immintrin.h>

/* GCC 12's own AVX-512 headers trip this warning on their placeholders. */
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

#include "internal/aes.h"

namespace corvane {

namespace {

// Encrypts and decrypts 16 blocks (256 bytes) at a time for ECB, CBC decryption and CTR, and
// forwards everything else to the AES-NI kernel. Each bulk routine widens the round keys once,
// runs full groups through crypt, then gives the remaining 1 to 15 blocks to AES-NI with the same
// key pointer. That handover works because key setup is also AES-NI's, so both kernels read one
// schedule layout. Chaining state has to be brought up to date before the handover: CBC writes
// back the IV, CTR advances a copy of the counter.
constexpr size_t kRegs = 4;
constexpr size_t kBlocks = 4 * kRegs;

// Holds up to 14 rounds plus the initial key, 15 entries in all; with 10 rounds only k[0] to k[10]
// are set and the rest stay uninitialised.
struct wide_keys {
    __m512i k[15];
    int rounds;
};

inline wide_keys broadcast_keys(const void *key)
{
    const auto *ks = static_cast<const aes_key_schedule *>(key);
    const auto *rk = reinterpret_cast<const __m128i *>(ks->rk);
    wide_keys w;
    w.rounds = ks->rounds;
    for (int r = 0; r <= w.rounds; ++r)
        w.k[r] = _mm512_broadcast_i32x4(_mm_loadu_si128(rk + r));
    return w;
}

inline __m512i load(const unsigned char *p) { return _mm512_loadu_si512(p); }
inline void store(unsigned char *p, __m512i v) { _mm512_storeu_si512(p, v); }

// For decryption the schedule must come from set_decrypt_key: the aesdec instruction applies
// InvMixColumns to the state before adding the key, so the middle round keys must already be
// transformed and stored in order of use.
template <bool Enc>
inline void crypt(__m512i *b, const wide_keys &w)
{
#pragma GCC unroll 16
    for (size_t i = 0; i < kRegs; ++i)
        b[i] = _mm512_xor_si512(b[i], w.k[0]);
    for (int r = 1; r < w.rounds; ++r)
#pragma GCC unroll 16
        for (size_t i = 0; i < kRegs; ++i)
            b[i] = Enc ? _mm512_aesenc_epi128(b[i], w.k[r]) : _mm512_aesdec_epi128(b[i], w.k[r]);
#pragma GCC unroll 16
    for (size_t i = 0; i < kRegs; ++i)
        b[i] = Enc ? _mm512_aesenclast_epi128(b[i], w.k[w.rounds])
                   : _mm512_aesdeclast_epi128(b[i], w.k[w.rounds]);
}

template <bool Enc>
void ecb(const unsigned char *in, unsigned char *out, size_t blocks, const void *key)
{
    if (blocks >= kBlocks) {
        const wide_keys w = broadcast_keys(key);
        for (; blocks >= kBlocks; blocks -= kBlocks, in += 16 * kBlocks, out += 16 * kBlocks) {
            __m512i b[kRegs];
#pragma GCC unroll 16
            // The whole group is loaded before anything is stored, so in and out may be the same
            // buffer.
            for (size_t i = 0; i < kRegs; ++i)
                b[i] = load(in + 64 * i);
            crypt<Enc>(b, w);
#pragma GCC unroll 16
            for (size_t i = 0; i < kRegs; ++i)
                store(out + 64 * i, b[i]);
        }
    }
    // With 37 blocks, two groups of 16 are done above and 5 blocks arrive here, with in and out
    // already moved past the first 32.
    if (blocks > 0)
        (Enc ? aes_kernel_aesni.ecb_encrypt : aes_kernel_aesni.ecb_decrypt)(in, out, blocks, key);
}

void cbc_decrypt(const unsigned char *in, unsigned char *out, size_t blocks, const void *key,
                 unsigned char iv[16])
{
    if (blocks >= kBlocks) {
        const wide_keys w = broadcast_keys(key);
        /* Lane 3 holds the ciphertext block before the next group. */
        __m512i prev = _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i *>(iv)));
        // The cast leaves the upper three lanes undefined; copying lane 0 to all four puts the IV
        // in lane 3, where the first alignr takes it from.
        prev = _mm512_shuffle_i64x2(prev, prev, 0);
        for (; blocks >= kBlocks; blocks -= kBlocks, in += 16 * kBlocks, out += 16 * kBlocks) {
            __m512i c[kRegs], b[kRegs];
#pragma GCC unroll 16
            // The ciphertext is kept in c because decryption overwrites b and, when working in
            // place, the stores overwrite the input.
            for (size_t i = 0; i < kRegs; ++i)
                b[i] = c[i] = load(in + 64 * i);
            crypt<false>(b, w);
            // Shifting the pair c[0]:prev right by 6 quadwords yields lane 3 of prev followed by
            // lanes 0 to 2 of c[0], so each lane is XORed with the ciphertext block just before
            // it.
            store(out, _mm512_xor_si512(b[0], _mm512_alignr_epi64(c[0], prev, 6)));
#pragma GCC unroll 16
            for (size_t i = 1; i < kRegs; ++i)
                store(out + 64 * i, _mm512_xor_si512(b[i], _mm512_alignr_epi64(c[i], c[i - 1], 6)));
            prev = c[kRegs - 1];
        }
        // The last ciphertext block becomes the IV; this must precede the tail call, which chains
        // from it.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(iv), _mm512_extracti32x4_epi32(prev, 3));
    }
    if (blocks > 0)
        aes_kernel_aesni.cbc_decrypt(in, out, blocks, key, iv);
}

void ctr32(const unsigned char *in, unsigned char *out, size_t blocks, const void *key,
           const unsigned char ivec[16])
{
    /* Counter blocks with the last word as a little-endian number, one per
     * lane, so that 32-bit additions count them. */
    const __m512i swap =
        _mm512_broadcast_i32x4(_mm_set_epi8(12, 13, 14, 15, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0));
    size_t done = 0;
    if (blocks >= kBlocks) {
        const wide_keys w = broadcast_keys(key);
        __m512i ctr = _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i *>(ivec)));
        ctr = _mm512_shuffle_epi8(ctr, swap);
        // Arguments run from the highest word down, so lanes 0 to 3 get offsets 0 to 3. Only the
        // last word of each lane changes, and it wraps from 0xffffffff to 0 without a carry into
        // the other 12 bytes.
        ctr = _mm512_add_epi32(ctr, _mm512_set_epi32(3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0));
        // A register covers four consecutive counters, so a start of 5 gives 5, 6, 7, 8 and then
        // 9, 10, 11, 12.
        const __m512i four = _mm512_set_epi32(4, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0);
        for (; blocks - done >= kBlocks; done += kBlocks) {
            __m512i b[kRegs];
#pragma GCC unroll 16
            for (size_t i = 0; i < kRegs; ++i) {
                // The same shuffle undoes itself, restoring big-endian byte order for the cipher
                // input.
                b[i] = _mm512_shuffle_epi8(ctr, swap);
                ctr = _mm512_add_epi32(ctr, four);
            }
            crypt<true>(b, w);
#pragma GCC unroll 16
            for (size_t i = 0; i < kRegs; ++i)
                store(out + 16 * done + 64 * i, _mm512_xor_si512(b[i], load(in + 16 * done + 64 * i)));
        }
    }
    if (blocks > done) {
        alignas(16) unsigned char iv2[16];
        _mm_storeu_si128(reinterpret_cast<__m128i *>(iv2),
                         _mm_loadu_si128(reinterpret_cast<const __m128i *>(ivec)));
        // ivec is const, so the tail counter is built in a copy. For 20 blocks starting at counter
        // 5, done is 16 and the last 4 blocks start at 21; the unsigned sum wraps modulo 2^32 just
        // as the vector addition does.
        uint32_t c = (uint32_t(iv2[12]) << 24 | uint32_t(iv2[13]) << 16 | uint32_t(iv2[14]) << 8 | iv2[15]) +
                     uint32_t(done);
        iv2[12] = (unsigned char)(c >> 24);
        iv2[13] = (unsigned char)(c >> 16);
        iv2[14] = (unsigned char)(c >> 8);
        iv2[15] = (unsigned char)c;
        aes_kernel_aesni.ctr32(in + 16 * done, out + 16 * done, blocks - done, key, iv2);
    }
}

void ecb_encrypt(const unsigned char *in, unsigned char *out, size_t blocks, const void *key)
{
    ecb<true>(in, out, blocks, key);
}

void ecb_decrypt(const unsigned char *in, unsigned char *out, size_t blocks, const void *key)
{
    ecb<false>(in, out, blocks, key);
}

int set_encrypt_key(const unsigned char *key, int bits, aes_key_schedule *ks)
{
    return aes_kernel_aesni.set_encrypt_key(key, bits, ks);
}

int set_decrypt_key(const unsigned char *key, int bits, aes_key_schedule *ks)
{
    return aes_kernel_aesni.set_decrypt_key(key, bits, ks);
}

/* Single blocks, serial CBC encryption and XTS are AES-NI's. */
void block_encrypt(const unsigned char in[16], unsigned char out[16], const void *key)
{
    aes_kernel_aesni.encrypt(in, out, key);
}

void block_decrypt(const unsigned char in[16], unsigned char out[16], const void *key)
{
    aes_kernel_aesni.decrypt(in, out, key);
}

// Each block's input depends on the previous ciphertext block, so a single stream cannot fill
// several lanes.
void cbc_encrypt(const unsigned char *in, unsigned char *out, size_t blocks, const void *key,
                 unsigned char iv[16])
{
    aes_kernel_aesni.cbc_encrypt(in, out, blocks, key, iv);
}

void xts_encrypt(const unsigned char *in, unsigned char *out, size_t blocks, const void *key,
                 unsigned char tweak[16])
{
    aes_kernel_aesni.xts_encrypt(in, out, blocks, key, tweak);
}

void xts_decrypt(const unsigned char *in, unsigned char *out, size_t blocks, const void *key,
                 unsigned char tweak[16])
{
    aes_kernel_aesni.xts_decrypt(in, out, blocks, key, tweak);
}

}  // namespace

// The initialisers are positional, and the encrypt and decrypt entries of a mode share a type, so
// swapping them would still compile.
const aes_kernel aes_kernel_vaes = {
    "vaes",      set_encrypt_key, set_decrypt_key, block_encrypt, block_decrypt, ecb_encrypt,
    ecb_decrypt, cbc_encrypt,     cbc_decrypt,     ctr32,         xts_encrypt,   xts_decrypt,
};

}  // namespace corvane
