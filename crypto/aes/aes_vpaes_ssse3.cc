/* Vector-permutation AES on SSSE3.  PSHUFB looks up sixteen 4-bit indices
 * at once in a register and takes the same time whatever they are, so the
 * S-box is computed from nibbles in a tower representation of GF(2^8):
 *
 *   X = i*alpha + k with i, k in GF(16), alpha^2 + a*alpha + a = 0.
 *
 * The norm of X over GF(16) is D = a*i^2 + a*i*k + k^2, X^-1 = X^16 / D,
 * and with j = i + k the inverse splits into two nibble terms that need
 * only inversions in GF(16) and additions:
 *
 *   io = 1/(1/i + a/k) + j = D/(k + a*i)
 *   jo = 1/(1/j + a/k) + i = D/(k + a*j)
 *   X^-1 = gamma/io + delta/jo
 *
 * where gamma, delta are constants fixed by alpha.  An inverse of 0 is kept
 * as the index 0x80, which PSHUFB turns into 0 and which survives the XOR
 * with a nibble, so the formulas also hold when i, j or k is 0.  The
 * output tables fold in the affine map, the MixColumns multiples and the
 * change back to the tower basis for the next round; the state between
 * rounds stays in that basis.  Every table is derived below at compile
 * time from the field arithmetic. */
#include <cstring>

#include <tmmintrin.h>

#include <corvane/crypto.h>

#include "internal/aes.h"

namespace corvane {

namespace {

namespace gf {

constexpr uint8_t mul(uint8_t a, uint8_t b)
{
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i) {
        if (b & 1)
            r ^= a;
        b >>= 1;
        a = uint8_t((a << 1) ^ ((a & 0x80) ? 0x1b : 0));
    }
    return r;
}

constexpr uint8_t pow(uint8_t a, int e)
{
    uint8_t r = 1;
    for (; e > 0; e >>= 1) {
        if (e & 1)
            r = mul(r, a);
        a = mul(a, a);
    }
    return r;
}

constexpr uint8_t inv(uint8_t a) { return pow(a, 254); }

constexpr uint8_t rotl(uint8_t x, int n) { return uint8_t((x << n) | (x >> (8 - n))); }

/* The linear part of the S-box's affine map and of its inverse. */
constexpr uint8_t affine(uint8_t z) { return z ^ rotl(z, 1) ^ rotl(z, 2) ^ rotl(z, 3) ^ rotl(z, 4); }
constexpr uint8_t inv_affine(uint8_t z) { return rotl(z, 1) ^ rotl(z, 3) ^ rotl(z, 6); }

}  // namespace gf

/* Table indices. */
// clang-format off
enum : int {
    kInLo, kInHi,          /* standard -> tower basis (encryption) */
    kInvLo, kInvHi,        /* standard -> tower basis of A^-1 (decryption) */
    kInv16, kAOver,        /* 1/x and a/x in GF(16), 0x80 for x = 0 */
    kS1Io, kS1Jo,          /* A(X^-1), tower basis */
    kS2Io, kS2Jo,          /* 2 A(X^-1), tower basis */
    kSlIo, kSlJo,          /* A(X^-1), standard basis (last round) */
    kD14Io, kD14Jo, kD11Io, kD11Jo, kD13Io, kD13Jo, kD9Io, kD9Jo, /* c X^-1, A^-1 tower basis */
    kDlIo, kDlJo,          /* X^-1, standard basis (last round) */
    kShiftRows, kInvShiftRows, kRot1, kRot2, kRot3,
    kTables
};
// clang-format on

struct tables {
    alignas(16) uint8_t t[kTables][16];
    uint8_t to_tower[256]; /* M: used for the round keys */
    uint8_t enc_const;     /* M(0x63) */
    uint8_t dec_const;     /* M(0x05) */
};

constexpr tables make_tables()
{
    tables T{};
    /* GF(16) inside GF(256): theta of order 15, nibble n = sum n_b theta^b. */
    const uint8_t theta = gf::pow(0x03, 17);
    uint8_t dec[16] = {};
    for (int n = 0; n < 16; ++n)
        for (int b = 0; b < 4; ++b)
            if ((n >> b) & 1)
                dec[n] ^= gf::pow(theta, b);
    auto enc = [&](uint8_t y) {
        for (int n = 0; n < 16; ++n)
            if (dec[n] == y)
                return uint8_t(n);
        return uint8_t(0xff);
    };
    /* a such that y^2 + a y + a has no root in GF(16), and a root alpha. */
    uint8_t a = 0, alpha = 0;
    for (int n = 1; n < 16 && a == 0; ++n) {
        bool root = false;
        for (int y = 0; y < 16; ++y)
            if ((gf::mul(dec[y], dec[y]) ^ gf::mul(dec[n], dec[y]) ^ dec[n]) == 0)
                root = true;
        if (!root)
            a = dec[n];
    }
    for (int x = 0; x < 256; ++x)
        if ((gf::mul(uint8_t(x), uint8_t(x)) ^ gf::mul(a, uint8_t(x)) ^ a) == 0) {
            alpha = uint8_t(x);
            break;
        }
    /* M: X = i alpha + k  ->  byte k | i << 4. */
    for (int i = 0; i < 16; ++i)
        for (int k = 0; k < 16; ++k)
            T.to_tower[gf::mul(dec[i], alpha) ^ dec[k]] = uint8_t(k | (i << 4));
    auto M = [&](uint8_t x) { return T.to_tower[x]; };
    /* X^16 = (k + a i) gamma + ((1 + a) k + a i) delta. */
    const uint8_t ia = gf::inv(a);
    const uint8_t a16 = gf::mul(gf::pow(alpha, 16), ia);
    const uint8_t delta = gf::mul(uint8_t(1 ^ a16), ia);
    const uint8_t gamma = a16 ^ delta;
    for (int n = 0; n < 16; ++n) {
        const uint8_t x = uint8_t(n), xh = uint8_t(n << 4);
        T.t[kInLo][n] = M(x);
        T.t[kInHi][n] = M(xh);
        T.t[kInvLo][n] = M(gf::inv_affine(x));
        T.t[kInvHi][n] = M(gf::inv_affine(xh));
        T.t[kInv16][n] = n == 0 ? 0x80 : enc(gf::inv(dec[n]));
        T.t[kAOver][n] = n == 0 ? 0x80 : enc(gf::mul(a, gf::inv(dec[n])));
        const uint8_t zi = n == 0 ? 0 : gf::mul(gamma, gf::inv(dec[n]));
        const uint8_t zj = n == 0 ? 0 : gf::mul(delta, gf::inv(dec[n]));
        T.t[kS1Io][n] = M(gf::affine(zi));
        T.t[kS1Jo][n] = M(gf::affine(zj));
        T.t[kS2Io][n] = M(gf::mul(2, gf::affine(zi)));
        T.t[kS2Jo][n] = M(gf::mul(2, gf::affine(zj)));
        T.t[kSlIo][n] = gf::affine(zi);
        T.t[kSlJo][n] = gf::affine(zj);
        const uint8_t c[4] = {14, 11, 13, 9};
        for (int m = 0; m < 4; ++m) {
            T.t[kD14Io + 2 * m][n] = M(gf::inv_affine(gf::mul(c[m], zi)));
            T.t[kD14Jo + 2 * m][n] = M(gf::inv_affine(gf::mul(c[m], zj)));
        }
        T.t[kDlIo][n] = zi;
        T.t[kDlJo][n] = zj;
        /* Byte r + 4c of the state. */
        const int r = n % 4, col = n / 4;
        T.t[kShiftRows][n] = uint8_t(r + 4 * ((col + r) % 4));
        T.t[kInvShiftRows][n] = uint8_t(r + 4 * ((col + 4 - r) % 4));
        T.t[kRot1][n] = uint8_t((r + 1) % 4 + 4 * col);
        T.t[kRot2][n] = uint8_t((r + 2) % 4 + 4 * col);
        T.t[kRot3][n] = uint8_t((r + 3) % 4 + 4 * col);
    }
    T.enc_const = M(0x63);
    T.dec_const = M(0x05);
    return T;
}

constexpr tables kT = make_tables();

inline __m128i tab(int i) { return _mm_load_si128(reinterpret_cast<const __m128i *>(kT.t[i])); }
inline __m128i look(int i, __m128i idx) { return _mm_shuffle_epi8(tab(i), idx); }

inline __m128i load(const unsigned char *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
inline void store(unsigned char *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }

/* A linear map given by its low- and high-nibble tables. */
inline __m128i transform(__m128i x, int lo)
{
    const __m128i m = _mm_set1_epi8(0x0f);
    __m128i l = _mm_and_si128(x, m), h = _mm_and_si128(_mm_srli_epi16(x, 4), m);
    return _mm_xor_si128(look(lo, l), look(lo + 1, h));
}

/* The tower-field inversion: from state bytes (k | i << 4) to io, jo. */
inline void invert(__m128i s, __m128i &io, __m128i &jo)
{
    const __m128i m = _mm_set1_epi8(0x0f);
    __m128i k = _mm_and_si128(s, m);
    __m128i i = _mm_and_si128(_mm_srli_epi16(s, 4), m);
    __m128i j = _mm_xor_si128(i, k);
    __m128i ak = look(kAOver, k);
    __m128i iak = _mm_xor_si128(look(kInv16, i), ak);
    __m128i jak = _mm_xor_si128(look(kInv16, j), ak);
    io = _mm_xor_si128(look(kInv16, iak), j);
    jo = _mm_xor_si128(look(kInv16, jak), i);
}

inline __m128i pair(int t, __m128i io, __m128i jo) { return _mm_xor_si128(look(t, io), look(t + 1, jo)); }

inline __m128i perm(int t, __m128i x) { return _mm_shuffle_epi8(x, tab(t)); }

inline __m128i round_key(const void *key, int r)
{
    const auto *ks = static_cast<const aes_key_schedule *>(key);
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(ks->rk) + r);
}

inline int rounds_of(const void *key) { return static_cast<const aes_key_schedule *>(key)->rounds; }

template <size_t N>
void encrypt_n(__m128i *b, const void *key)
{
    const int rounds = rounds_of(key);
#pragma GCC unroll 16
    for (size_t n = 0; n < N; ++n)
        b[n] = _mm_xor_si128(transform(b[n], kInLo), round_key(key, 0));
    for (int r = 1; r <= rounds; ++r) {
        const __m128i rk = round_key(key, r);
#pragma GCC unroll 16
        for (size_t n = 0; n < N; ++n) {
            __m128i io, jo;
            invert(perm(kShiftRows, b[n]), io, jo);
            if (r == rounds) {
                b[n] = _mm_xor_si128(pair(kSlIo, io, jo), rk);
                continue;
            }
            /* MixColumns: 2a_r ^ 3a_r+1 ^ a_r+2 ^ a_r+3. */
            __m128i s1 = pair(kS1Io, io, jo), s2 = pair(kS2Io, io, jo);
            __m128i t = _mm_xor_si128(s2, perm(kRot1, _mm_xor_si128(s1, s2)));
            t = _mm_xor_si128(t, perm(kRot2, _mm_xor_si128(s1, perm(kRot1, s1))));
            b[n] = _mm_xor_si128(t, rk);
        }
    }
}

template <size_t N>
void decrypt_n(__m128i *b, const void *key)
{
    const int rounds = rounds_of(key);
#pragma GCC unroll 16
    for (size_t n = 0; n < N; ++n)
        b[n] = _mm_xor_si128(transform(b[n], kInvLo), round_key(key, 0));
    for (int r = 1; r <= rounds; ++r) {
        const __m128i rk = round_key(key, r);
#pragma GCC unroll 16
        for (size_t n = 0; n < N; ++n) {
            __m128i io, jo;
            invert(perm(kInvShiftRows, b[n]), io, jo);
            if (r == rounds) {
                b[n] = _mm_xor_si128(pair(kDlIo, io, jo), rk);
                continue;
            }
            /* InvMixColumns: 14a_r ^ 11a_r+1 ^ 13a_r+2 ^ 9a_r+3. */
            __m128i t = pair(kD14Io, io, jo);
            t = _mm_xor_si128(t, perm(kRot1, pair(kD11Io, io, jo)));
            t = _mm_xor_si128(t, perm(kRot2, pair(kD13Io, io, jo)));
            t = _mm_xor_si128(t, perm(kRot3, pair(kD9Io, io, jo)));
            b[n] = _mm_xor_si128(t, rk);
        }
    }
}

void store_round_key(aes_key_schedule *ks, int r, const unsigned char *k, bool tower, uint8_t c)
{
    unsigned char *dst = reinterpret_cast<unsigned char *>(ks->rk) + 16 * r;
    for (int i = 0; i < 16; ++i)
        dst[i] = uint8_t((tower ? kT.to_tower[k[i]] : k[i]) ^ c);
}

void words_to_bytes(const uint32_t *w, unsigned char *k)
{
    for (int i = 0; i < 4; ++i) {
        k[4 * i] = (unsigned char)(w[i] >> 24);
        k[4 * i + 1] = (unsigned char)(w[i] >> 16);
        k[4 * i + 2] = (unsigned char)(w[i] >> 8);
        k[4 * i + 3] = (unsigned char)w[i];
    }
}

/* Round 0 in the tower basis; rounds 1..n-1 there too with M(0x63), the
 * S-box constant, which MixColumns passes through unchanged; the last in
 * the standard basis with 0x63. */
int set_encrypt_key(const unsigned char *key, int bits, aes_key_schedule *ks)
{
    const int rounds = aes_rounds_for_bits(bits);
    if (rounds == 0)
        return -2;
    uint32_t w[60];
    aes_expand_words(key, bits / 32, w, aes_sub_word_ct);
    for (int r = 0; r <= rounds; ++r) {
        unsigned char k[16];
        words_to_bytes(w + 4 * r, k);
        if (r == rounds)
            store_round_key(ks, r, k, false, 0x63);
        else
            store_round_key(ks, r, k, true, r == 0 ? 0 : kT.enc_const);
    }
    ks->rounds = rounds;
    CRYPTO_cleanse(w, sizeof w);
    return 0;
}

/* The equivalent inverse cipher.  The state before every InvSubBytes is
 * kept as M(A^-1(y)); the key added just before carries M(0x05), the
 * constant of A^-1(y ^ 0x63).  Round keys 1..n-1 are InvMixColumns of the
 * encryption ones, applied to words by the shared helper. */
int set_decrypt_key(const unsigned char *key, int bits, aes_key_schedule *ks)
{
    const int rounds = aes_rounds_for_bits(bits);
    if (rounds == 0)
        return -2;
    uint32_t w[60];
    aes_expand_words(key, bits / 32, w, aes_sub_word_ct);
    aes_words_to_decrypt(w, rounds);
    for (int r = 0; r <= rounds; ++r) {
        unsigned char k[16];
        words_to_bytes(w + 4 * r, k);
        if (r == rounds) {
            store_round_key(ks, r, k, false, 0);
        } else {
            for (int i = 0; i < 16; ++i)
                k[i] = gf::inv_affine(k[i]);
            store_round_key(ks, r, k, true, kT.dec_const);
        }
    }
    ks->rounds = rounds;
    CRYPTO_cleanse(w, sizeof w);
    return 0;
}

constexpr size_t kLanes = 4;

template <bool Enc>
void ecb(const unsigned char *in, unsigned char *out, size_t blocks, const void *key)
{
    for (; blocks >= kLanes; blocks -= kLanes, in += 16 * kLanes, out += 16 * kLanes) {
        __m128i b[kLanes];
#pragma GCC unroll 16
        for (size_t i = 0; i < kLanes; ++i)
            b[i] = load(in + 16 * i);
        if constexpr (Enc)
            encrypt_n<kLanes>(b, key);
        else
            decrypt_n<kLanes>(b, key);
#pragma GCC unroll 16
        for (size_t i = 0; i < kLanes; ++i)
            store(out + 16 * i, b[i]);
    }
    for (; blocks > 0; --blocks, in += 16, out += 16) {
        __m128i b = load(in);
        if constexpr (Enc)
            encrypt_n<1>(&b, key);
        else
            decrypt_n<1>(&b, key);
        store(out, b);
    }
}

void block_encrypt(const unsigned char in[16], unsigned char out[16], const void *key)
{
    ecb<true>(in, out, 1, key);
}

void block_decrypt(const unsigned char in[16], unsigned char out[16], const void *key)
{
    ecb<false>(in, out, 1, key);
}

void cbc_encrypt(const unsigned char *in, unsigned char *out, size_t blocks, const void *key,
                 unsigned char iv[16])
{
    __m128i c = load(iv);
    for (; blocks > 0; --blocks, in += 16, out += 16) {
        c = _mm_xor_si128(c, load(in));
        encrypt_n<1>(&c, key);
        store(out, c);
    }
    store(iv, c);
}

void cbc_decrypt(const unsigned char *in, unsigned char *out, size_t blocks, const void *key,
                 unsigned char iv[16])
{
    __m128i prev = load(iv);
    for (; blocks >= kLanes; blocks -= kLanes, in += 16 * kLanes, out += 16 * kLanes) {
        __m128i c[kLanes], b[kLanes];
#pragma GCC unroll 16
        for (size_t i = 0; i < kLanes; ++i)
            b[i] = c[i] = load(in + 16 * i);
        decrypt_n<kLanes>(b, key);
        store(out, _mm_xor_si128(b[0], prev));
#pragma GCC unroll 16
        for (size_t i = 1; i < kLanes; ++i)
            store(out + 16 * i, _mm_xor_si128(b[i], c[i - 1]));
        prev = c[kLanes - 1];
    }
    for (; blocks > 0; --blocks, in += 16, out += 16) {
        __m128i c = load(in), b = c;
        decrypt_n<1>(&b, key);
        store(out, _mm_xor_si128(b, prev));
        prev = c;
    }
    store(iv, prev);
}

inline __m128i ctr_swap(__m128i v)
{
    return _mm_shuffle_epi8(v, _mm_set_epi8(12, 13, 14, 15, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0));
}

void ctr32(const unsigned char *in, unsigned char *out, size_t blocks, const void *key,
           const unsigned char ivec[16])
{
    __m128i ctr = ctr_swap(load(ivec));
    const __m128i one = _mm_set_epi32(1, 0, 0, 0);
    while (blocks > 0) {
        size_t n = blocks < kLanes ? blocks : kLanes;
        __m128i b[kLanes];
#pragma GCC unroll 16
        for (size_t i = 0; i < kLanes; ++i) {
            b[i] = ctr_swap(ctr);
            ctr = _mm_add_epi32(ctr, one);
        }
        encrypt_n<kLanes>(b, key);
        for (size_t i = 0; i < n; ++i)
            store(out + 16 * i, _mm_xor_si128(b[i], load(in + 16 * i)));
        in += 16 * n;
        out += 16 * n;
        blocks -= n;
    }
}

/* t * x in GF(2^128) with the little-endian convention of XTS. */
inline __m128i xts_mul_x(__m128i t)
{
    __m128i s = _mm_srai_epi32(t, 31);
    s = _mm_shuffle_epi32(s, _MM_SHUFFLE(0, 1, 0, 3));
    s = _mm_and_si128(s, _mm_set_epi32(0, 1, 0, 0x87));
    return _mm_xor_si128(_mm_add_epi64(t, t), s);
}

template <bool Enc>
void xts(const unsigned char *in, unsigned char *out, size_t blocks, const void *key, unsigned char tweak[16])
{
    __m128i t = load(tweak);
    while (blocks > 0) {
        const size_t n = blocks < kLanes ? blocks : kLanes;
        __m128i b[kLanes], tw[kLanes];
        for (size_t i = 0; i < kLanes; ++i) {
            tw[i] = t;
            if (i < n)
                t = xts_mul_x(t);
            b[i] = _mm_xor_si128(i < n ? load(in + 16 * i) : _mm_setzero_si128(), tw[i]);
        }
        if constexpr (Enc)
            encrypt_n<kLanes>(b, key);
        else
            decrypt_n<kLanes>(b, key);
        for (size_t i = 0; i < n; ++i)
            store(out + 16 * i, _mm_xor_si128(b[i], tw[i]));
        in += 16 * n;
        out += 16 * n;
        blocks -= n;
    }
    store(tweak, t);
}

}  // namespace

const aes_kernel aes_kernel_vpaes = {
    "vpaes",    set_encrypt_key, set_decrypt_key, block_encrypt, block_decrypt, ecb<true>,
    ecb<false>, cbc_encrypt,     cbc_decrypt,     ctr32,         xts<true>,     xts<false>,
};

}  // namespace corvane
