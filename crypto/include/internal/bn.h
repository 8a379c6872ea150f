/* Internal view of the big-number family: record layouts, the word kernels
 * and the fixed-top helpers the public-key families build on. */
#ifndef CRVN_INTERNAL_BN_H
#define CRVN_INTERNAL_BN_H

#include <array>
#include <cstddef>
#include <cstdint>

#include <corvane/bn.h>

#if BN_BYTES == 8
typedef unsigned __int128 BN_ULLONG;
#else
typedef uint64_t BN_ULLONG;
#endif
#define BN_MASK2 (~(BN_ULONG)0)

struct bignum_st {
    BN_ULONG *d; /* magnitude, least significant word first */
    int top;     /* words in use */
    int dmax;    /* words allocated */
    int neg;
    int flags;
};

struct bn_mont_ctx_st {
    int ri;      /* bits of R: word count of N times the word size */
    BIGNUM RR;   /* R^2 mod N */
    BIGNUM N;
    BIGNUM Ni;   /* spare */
    BN_ULONG n0[2]; /* -N^-1 mod 2^64 (one word holds it all on 64-bit targets) */
    int flags;
};

struct bn_recp_ctx_st {
    BIGNUM N;
    BIGNUM Nr;
    int num_bits;
    int shift;
    int flags;
};

struct bn_gencb_st {
    unsigned int ver;
    void *arg;
    union {
        void (*cb_1)(int, int, void *);
        int (*cb_2)(int, int, BN_GENCB *);
    } cb;
};

namespace corvane {

/* Sizes the algorithm choices are made at, in bits so that both word sizes
 * switch algorithms at the same operand sizes. */
constexpr int bn_words_for_bits(int bits) { return bits / BN_BITS2; }
constexpr int BN_COMBA_BIG = bn_words_for_bits(256);   /* the "8-word" product and square */
constexpr int BN_COMBA_SMALL = bn_words_for_bits(128); /* the "4-word" product and square */
constexpr int BN_KARATSUBA_MIN = bn_words_for_bits(512);
constexpr int BN_MONT_KERNEL_MIN = bn_words_for_bits(128);
/* Above this the word array may not grow: 2^29 bits. */
constexpr int BN_MAX_WORDS = bn_words_for_bits(1 << 29);

/* ---- records ------------------------------------------------------------ */
void bn_init(BIGNUM *a) noexcept;
[[nodiscard]] BIGNUM *bn_expand2(BIGNUM *a, int words) noexcept;
[[nodiscard]] inline BIGNUM *bn_wexpand(BIGNUM *a, int words) noexcept
{
    return words <= a->dmax ? a : bn_expand2(a, words);
}
[[nodiscard]] BIGNUM *bn_expand(BIGNUM *a, int bits) noexcept;
void bn_correct_top(BIGNUM *a) noexcept;
/* Normalises without a value-dependent branch (reads every word up to dmax). */
void bn_correct_top_consttime(BIGNUM *a) noexcept;
int bn_num_bits_consttime(const BIGNUM *a) noexcept;
/* Copies exactly `words` words of a into r (zero-padded), keeping fixed top. */
[[nodiscard]] int bn_copy_words(BN_ULONG *out, const BIGNUM *in, int size) noexcept;
[[nodiscard]] int bn_set_words(BIGNUM *a, const BN_ULONG *words, int num_words) noexcept;
void bn_set_static_words(BIGNUM *a, const BN_ULONG *words, int size) noexcept;
inline bool bn_is_consttime(const BIGNUM *a) { return (a->flags & BN_FLG_CONSTTIME) != 0; }
/* Fixed-top value: top may hold leading zero words. */
int bn_is_zero_consttime(const BIGNUM *a) noexcept;

/* ---- word kernels --------------------------------------------------------- */
BN_ULONG bn_mul_add_words(BN_ULONG *rp, const BN_ULONG *ap, int num, BN_ULONG w) noexcept;
BN_ULONG bn_mul_words(BN_ULONG *rp, const BN_ULONG *ap, int num, BN_ULONG w) noexcept;
void bn_sqr_words(BN_ULONG *rp, const BN_ULONG *ap, int num) noexcept;
BN_ULONG bn_div_words(BN_ULONG h, BN_ULONG l, BN_ULONG d) noexcept;
BN_ULONG bn_add_words(BN_ULONG *rp, const BN_ULONG *ap, const BN_ULONG *bp, int num) noexcept;
BN_ULONG bn_sub_words(BN_ULONG *rp, const BN_ULONG *ap, const BN_ULONG *bp, int num) noexcept;
void bn_mul_comba_big(BN_ULONG *r, const BN_ULONG *a, const BN_ULONG *b) noexcept;
void bn_mul_comba_small(BN_ULONG *r, const BN_ULONG *a, const BN_ULONG *b) noexcept;
void bn_sqr_comba_big(BN_ULONG *r, const BN_ULONG *a) noexcept;
void bn_sqr_comba_small(BN_ULONG *r, const BN_ULONG *a) noexcept;
/* rp = ap*bp/R mod np over num words; returns 0 when it declines the size. */
int bn_mul_mont(BN_ULONG *rp, const BN_ULONG *ap, const BN_ULONG *bp, const BN_ULONG *np, const BN_ULONG *n0,
                int num) noexcept;
/* Whether the ADX/BMI2 kernels are in use (capability vector word 2). */
bool bn_use_adx() noexcept;

#if BN_BYTES == 8
/* ADX/BMI2 kernels (bn_mul_adx.cc); only called when bn_use_adx(). */
BN_ULONG bn_mul_add_words_adx(BN_ULONG *rp, const BN_ULONG *ap, int num, BN_ULONG w) noexcept;
#endif

int bn_cmp_words(const BN_ULONG *a, const BN_ULONG *b, int n) noexcept;
void bn_mul_normal(BN_ULONG *r, const BN_ULONG *a, int na, const BN_ULONG *b, int nb) noexcept;
/* r holds 2*n words and may not overlap a. */
void bn_sqr_normal(BN_ULONG *r, const BN_ULONG *a, int n) noexcept;
/* Karatsuba product of a (na words) and b (nb words), |na - nb| <= 1; t holds
 * bn_karatsuba_scratch(max(na, nb)) words. */
void bn_mul_karatsuba(BN_ULONG *r, const BN_ULONG *a, int na, const BN_ULONG *b, int nb, BN_ULONG *t) noexcept;
int bn_karatsuba_scratch(int n) noexcept;
/* Squaring of a power-of-two word count n >= BN_KARATSUBA_MIN; t as above. */
void bn_sqr_recursive(BN_ULONG *r, const BN_ULONG *a, int n, BN_ULONG *t) noexcept;
/* Reduction of a 2*num-word value t by the Montgomery method into r (num words). */
void bn_from_mont_words(BN_ULONG *r, BN_ULONG *t, const BN_ULONG *np, BN_ULONG n0, int num) noexcept;

/* ---- fixed-top arithmetic used by the public-key families ----------------- */
[[nodiscard]] int bn_mul_fixed_top(BIGNUM *r, const BIGNUM *a, const BIGNUM *b, BN_CTX *ctx) noexcept;
[[nodiscard]] int bn_sqr_fixed_top(BIGNUM *r, const BIGNUM *a, BN_CTX *ctx) noexcept;
[[nodiscard]] int bn_div_fixed_top(BIGNUM *dv, BIGNUM *rem, const BIGNUM *m, const BIGNUM *d,
                                   BN_CTX *ctx) noexcept;
[[nodiscard]] int bn_mod_mul_montgomery_fixed_top(BIGNUM *r, const BIGNUM *a, const BIGNUM *b,
                                                  BN_MONT_CTX *mont, BN_CTX *ctx) noexcept;
[[nodiscard]] int bn_to_mont_fixed_top(BIGNUM *r, const BIGNUM *a, BN_MONT_CTX *mont, BN_CTX *ctx) noexcept;
[[nodiscard]] int bn_from_mont_fixed_top(BIGNUM *r, const BIGNUM *a, BN_MONT_CTX *mont, BN_CTX *ctx) noexcept;
[[nodiscard]] int bn_mod_add_fixed_top(BIGNUM *r, const BIGNUM *a, const BIGNUM *b, const BIGNUM *m) noexcept;
[[nodiscard]] int bn_mod_sub_fixed_top(BIGNUM *r, const BIGNUM *a, const BIGNUM *b, const BIGNUM *m) noexcept;
/* The constant-time exponentiation, result left with top = top(m). */
[[nodiscard]] int bn_mod_exp_mont_consttime_fixed_top(BIGNUM *rr, const BIGNUM *a, const BIGNUM *p,
                                                      const BIGNUM *m, BN_CTX *ctx, BN_MONT_CTX *in_mont) noexcept;
/* Window width of the non-constant-time exponentiations for a b-bit exponent. */
int bn_window_bits_for_exponent_size(int b) noexcept;
[[nodiscard]] int bn_mod_inverse_consttime(BIGNUM *r, const BIGNUM *a, const BIGNUM *n, BN_CTX *ctx) noexcept;
[[nodiscard]] int bn_lshift_fixed_top(BIGNUM *r, const BIGNUM *a, int n) noexcept;
[[nodiscard]] int bn_rshift_fixed_top(BIGNUM *r, const BIGNUM *a, int n) noexcept;

/* ---- contexts --------------------------------------------------------------- */
CRVN_LIB_CTX *bn_get_libctx(BN_CTX *ctx) noexcept;

/* ---- primes ----------------------------------------------------------------- */
constexpr int BN_NUM_SMALL_PRIMES = 2048;
extern const std::array<uint16_t, BN_NUM_SMALL_PRIMES> bn_small_primes;
/* Trial-division prime count for a b-bit candidate. */
int bn_trial_division_count(int bits) noexcept;
int bn_default_mr_rounds(int bits) noexcept;

enum class bn_primality { probably_prime, composite_with_factor, composite_not_power_of_prime, composite };
/* Miller-Rabin per FIPS 186-4 C.3.1 (enhanced: C.3.2); returns 0 on error, -1 when
 * the callback aborts, else 1 with *status set. */
int bn_miller_rabin_is_prime(const BIGNUM *w, int iterations, BN_CTX *ctx, BN_GENCB *cb, int enhanced,
                             bn_primality *status) noexcept;

/* ---- random numbers ----------------------------------------------------------- */
enum class bn_rand_kind { normal, priv, testing };
[[nodiscard]] int bn_rand_kind_bits(bn_rand_kind kind, BIGNUM *rnd, int bits, int top, int bottom,
                                    unsigned int strength, BN_CTX *ctx) noexcept;
[[nodiscard]] int bn_rand_kind_range(bn_rand_kind kind, BIGNUM *r, const BIGNUM *range, unsigned int strength,
                                     BN_CTX *ctx) noexcept;

}  // namespace corvane

/* Where the random calls get their bytes: `priv` selects the private generator.
 * The default source is the library context's generators (RAND_bytes_ex and
 * RAND_priv_bytes_ex); tests replace it with fixed bytes. */
typedef int (*crvn_bn_rand_fn)(CRVN_LIB_CTX *libctx, int priv, unsigned char *buf, size_t len,
                               unsigned int strength);
void crvn_bn_set_rand_source(crvn_bn_rand_fn fn);
crvn_bn_rand_fn crvn_bn_get_rand_source(void);

/* The RFC 7919 group prime of 2048, 3072, 4096, 6144 or 8192 bits, into bn
 * (or a new number when bn is NULL); NULL for any other size. */
BIGNUM *crvn_bn_get_ffdhe_prime(int bits, BIGNUM *bn);


#endif
