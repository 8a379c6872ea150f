/* Arbitrary-precision integers: BIGNUM, its temporaries pool BN_CTX, Montgomery
 * and reciprocal contexts, blinding, primes and GF(2^m) polynomial arithmetic. */
#ifndef CORVANE_BN_H
#define CORVANE_BN_H

#include <stdio.h>
#include <corvane/export.h>
#include <corvane/crypto.h>
#include <corvane/types.h>

/* Declares the interface to arbitrary-precision integers and the modular, prime, random and
   binary-field arithmetic built on them. Callers create numbers, usually pass a BN_CTX for scratch
   values, and receive results through the leading pointer argument, with inputs marked const. Work
   repeated under one modulus goes through a Montgomery or reciprocal context that is set up first
   and then handed to the multiply and exponentiation calls. The four context types and BN_CTX are
   only forward-declared here, so code using this header holds them by pointer and relies on the
   matching new, create and free calls. */
CRVN_BEGIN_C

/* The word: 32 bits on 32-bit targets, 64 bits on 64-bit ones. */
#if defined(__x86_64__) || defined(_M_X64) || defined(__aarch64__) || defined(_M_ARM64)
#define BN_ULONG uint64_t
#define BN_BYTES 8
#else
#define BN_ULONG uint32_t
#define BN_BYTES 4
#endif
#define BN_BITS2 (BN_BYTES * 8)
#define BN_BITS (BN_BITS2 * 2)
#define BN_TBIT ((BN_ULONG)1 << (BN_BITS2 - 1))

typedef struct bignum_ctx BN_CTX;
/* Incomplete type: its size is unknown to includers, so it can't be declared by value, copied with
   sizeof or placed on the stack. Its layout can therefore change without touching code that sees
   only this header. */
typedef struct bn_mont_ctx_st BN_MONT_CTX;
typedef struct bn_recp_ctx_st BN_RECP_CTX;
typedef struct bn_blinding_st BN_BLINDING;
/* Must come before the prototypes below, because the callback given to BN_GENCB_set itself takes a
   BN_GENCB pointer. */
typedef struct bn_gencb_st BN_GENCB;

/* ---- flags ------------------------------------------------------------ */
#define BN_FLG_MALLOCED 0x01
/* Marks a number whose word storage must not be reallocated; BN_R_EXPAND_ON_STATIC_BIGNUM_DATA is
   the reason code for trying to grow one. These BN_FLG_ values are separate bits, so they can be
   combined with OR, as in 0x04 | 0x08 = 0x0C. */
#define BN_FLG_STATIC_DATA 0x02
/* A property of the number rather than of a call: it is put on a value with BN_set_flags and
   tested with BN_get_flags, so it has to be set on a secret before that secret is passed to
   arithmetic. */
#define BN_FLG_CONSTTIME 0x04
#define BN_FLG_SECURE 0x08

/* Blinding flags are a separate set held in an unsigned long and go through BN_BLINDING_set_flags.
   Their values overlap the BN_FLG_ ones (0x01 is also BN_FLG_MALLOCED), so the two sets must not
   be mixed. */
#define BN_BLINDING_NO_UPDATE 0x00000001
#define BN_BLINDING_NO_RECREATE 0x00000002

/* Top-bit constraints for the random calls. */
#define BN_RAND_TOP_ANY -1
/* Forces the highest requested bit to 1, so the number has exactly the requested length; with
   BN_RAND_TOP_ANY leading zeros may make it shorter. */
#define BN_RAND_TOP_ONE 0
/* Forces the two highest bits to 1, so that the product of two such n-bit numbers has a full 2n
   bits. With 4 bits the smallest value is 12, and 12 * 12 = 144 needs 8 bits, while 8 * 8 = 64
   needs only 7. The constant is 1, not 2, so passing a literal bit count would be wrong. */
#define BN_RAND_TOP_TWO 1
#define BN_RAND_BOTTOM_ANY 0
/* Forces the lowest bit to 1, as a candidate for an odd prime or an odd modulus needs. It shares
   its value with BN_RAND_TOP_TWO, so swapping the top and bottom arguments compiles without
   complaint. */
#define BN_RAND_BOTTOM_ODD 1

/* Miller-Rabin round count meaning "the default for the size". */
#define BN_prime_checks 0

/* ---- reasons ---------------------------------------------------------- */
#define BN_R_ARG2_LT_ARG3 100
/* Reason codes run without gaps from 100 to 120 and are compiled into callers as plain numbers. A
   new reason should take the next free number; inserting one in the middle would change the
   meaning of codes already built into other binaries. */
#define BN_R_BAD_RECIPROCAL 101
#define BN_R_BIGNUM_TOO_LONG 102
#define BN_R_BITS_TOO_SMALL 103
/* Montgomery reduction divides by a power of two modulo m, which is possible only when m is odd,
   so an even modulus needs a different method. */
#define BN_R_CALLED_WITH_EVEN_MODULUS 104
#define BN_R_DIV_BY_ZERO 105
#define BN_R_ENCODING_ERROR 106
#define BN_R_EXPAND_ON_STATIC_BIGNUM_DATA 107
#define BN_R_INPUT_NOT_REDUCED 108
#define BN_R_INVALID_LENGTH 109
#define BN_R_INVALID_RANGE 110
#define BN_R_INVALID_SHIFT 111
#define BN_R_NOT_A_SQUARE 112
#define BN_R_NOT_INITIALIZED 113
#define BN_R_NO_INVERSE 114
#define BN_R_NO_SOLUTION 115
#define BN_R_NO_SUITABLE_DIGEST 116
#define BN_R_PRIVATE_KEY_TOO_LARGE 117
#define BN_R_P_IS_NOT_PRIME 118
#define BN_R_TOO_MANY_ITERATIONS 119
#define BN_R_TOO_MANY_TEMPORARY_VARIABLES 120

CRVN_EXPORT int ERR_load_BN_strings(void);

/* ---- construction and access ------------------------------------------ */
CRVN_EXPORT BIGNUM *BN_new(void);
CRVN_EXPORT BIGNUM *BN_secure_new(void);
CRVN_EXPORT void BN_free(BIGNUM *a);
CRVN_EXPORT void BN_clear_free(BIGNUM *a);
CRVN_EXPORT void BN_clear(BIGNUM *a);
CRVN_EXPORT BIGNUM *BN_copy(BIGNUM *a, const BIGNUM *b);
CRVN_EXPORT BIGNUM *BN_dup(const BIGNUM *a);
CRVN_EXPORT void BN_swap(BIGNUM *a, BIGNUM *b);
/* The count nwords is in BN_ULONG words, not bytes or bits, so the same number needs twice as many
   on a 32-bit target as on a 64-bit one. */
CRVN_EXPORT void BN_consttime_swap(BN_ULONG condition, BIGNUM *a, BIGNUM *b, int nwords);
CRVN_EXPORT int BN_set_word(BIGNUM *a, BN_ULONG w);
/* The result holds a single word, so what fits depends on the target: 2^40 fits where BN_ULONG is
   64 bits and not where it is 32. */
CRVN_EXPORT BN_ULONG BN_get_word(const BIGNUM *a);
CRVN_EXPORT void BN_zero_ex(BIGNUM *a);
/* Returns a pointer to const: the value is shared, so callers must neither change nor free it. Use
   BN_dup or BN_copy to get a one that can be modified. */
CRVN_EXPORT const BIGNUM *BN_value_one(void);
CRVN_EXPORT void BN_set_negative(BIGNUM *b, int n);
CRVN_EXPORT int BN_is_negative(const BIGNUM *b);
CRVN_EXPORT int BN_is_zero(const BIGNUM *a);
CRVN_EXPORT int BN_is_one(const BIGNUM *a);
CRVN_EXPORT int BN_is_word(const BIGNUM *a, BN_ULONG w);
/* Ignores the sign, unlike BN_is_word: for a = -5 and w = 5 this one matches and BN_is_word does
   not. */
CRVN_EXPORT int BN_abs_is_word(const BIGNUM *a, BN_ULONG w);
CRVN_EXPORT int BN_is_odd(const BIGNUM *a);
CRVN_EXPORT int BN_set_bit(BIGNUM *a, int n);
CRVN_EXPORT int BN_clear_bit(BIGNUM *a, int n);
CRVN_EXPORT int BN_is_bit_set(const BIGNUM *a, int n);
/* Keeps the low n bits of a in place, which is a reduction modulo 2^n: 0xB7 masked to 4 bits
   becomes 0x7. */
CRVN_EXPORT int BN_mask_bits(BIGNUM *a, int n);
CRVN_EXPORT int BN_num_bits(const BIGNUM *a);
CRVN_EXPORT int BN_num_bits_word(BN_ULONG l);
CRVN_EXPORT int BN_cmp(const BIGNUM *a, const BIGNUM *b);
/* Compares magnitudes only. For -5 and 3, BN_cmp orders -5 first, while this call treats it as the
   larger. */
CRVN_EXPORT int BN_ucmp(const BIGNUM *a, const BIGNUM *b);
CRVN_EXPORT int BN_get_flags(const BIGNUM *b, int n);
CRVN_EXPORT void BN_set_flags(BIGNUM *b, int n);
CRVN_EXPORT void BN_with_flags(BIGNUM *dest, const BIGNUM *b, int flags);
CRVN_EXPORT int BN_security_bits(int L, int N);
CRVN_EXPORT const char *BN_options(void);
CRVN_EXPORT void BN_set_params(int mul, int high, int low, int mont);
CRVN_EXPORT int BN_get_params(int which);
/* Rounds up to whole bytes: 8 bits give 15 / 8 = 1, 9 bits give 16 / 8 = 2, and 521 bits give 528
   / 8 = 66. A length of 0 bits gives 0 bytes, so a buffer sized from this may be empty. */
#define BN_num_bytes(a) ((BN_num_bits(a) + 7) / 8)
#define BN_zero(a) BN_zero_ex(a)
/* Expands to BN_set_word and so yields its int status, which should be checked; BN_zero expands to
   a void call and has no status to test. */
#define BN_one(a) BN_set_word((a), 1)

/* ---- arithmetic ------------------------------------------------------- */
CRVN_EXPORT int BN_add(BIGNUM *r, const BIGNUM *a, const BIGNUM *b);
CRVN_EXPORT int BN_sub(BIGNUM *r, const BIGNUM *a, const BIGNUM *b);
CRVN_EXPORT int BN_uadd(BIGNUM *r, const BIGNUM *a, const BIGNUM *b);
/* Subtracts magnitudes, so it needs |a| >= |b|; BN_sub handles signs and either order. */
CRVN_EXPORT int BN_usub(BIGNUM *r, const BIGNUM *a, const BIGNUM *b);
CRVN_EXPORT int BN_mul(BIGNUM *r, const BIGNUM *a, const BIGNUM *b, BN_CTX *ctx);
CRVN_EXPORT int BN_sqr(BIGNUM *r, const BIGNUM *a, BN_CTX *ctx);
CRVN_EXPORT int BN_div(BIGNUM *dv, BIGNUM *rem, const BIGNUM *m, const BIGNUM *d, BN_CTX *ctx);
/* Division with the quotient discarded, so the remainder takes the sign of m: -7 mod 3 leaves -1.
   Use BN_nnmod where the result must lie in [0, |d|); there the same input gives 2. */
#define BN_mod(rem, m, d, ctx) BN_div(NULL, (rem), (m), (d), (ctx))
CRVN_EXPORT int BN_nnmod(BIGNUM *r, const BIGNUM *m, const BIGNUM *d, BN_CTX *ctx);
CRVN_EXPORT int BN_mod_add(BIGNUM *r, const BIGNUM *a, const BIGNUM *b, const BIGNUM *m, BN_CTX *ctx);
/* Takes no BN_CTX because it does without a division. One subtraction of m is enough only when a
   and b are already in [0, m): for m = 7, 5 + 6 = 11 becomes 4. Unreduced inputs need BN_mod_add.
   The other _quick calls carry the same precondition. */
CRVN_EXPORT int BN_mod_add_quick(BIGNUM *r, const BIGNUM *a, const BIGNUM *b, const BIGNUM *m);
CRVN_EXPORT int BN_mod_sub(BIGNUM *r, const BIGNUM *a, const BIGNUM *b, const BIGNUM *m, BN_CTX *ctx);
CRVN_EXPORT int BN_mod_sub_quick(BIGNUM *r, const BIGNUM *a, const BIGNUM *b, const BIGNUM *m);
CRVN_EXPORT int BN_mod_mul(BIGNUM *r, const BIGNUM *a, const BIGNUM *b, const BIGNUM *m, BN_CTX *ctx);
CRVN_EXPORT int BN_mod_sqr(BIGNUM *r, const BIGNUM *a, const BIGNUM *m, BN_CTX *ctx);
CRVN_EXPORT int BN_mod_lshift1(BIGNUM *r, const BIGNUM *a, const BIGNUM *m, BN_CTX *ctx);
CRVN_EXPORT int BN_mod_lshift1_quick(BIGNUM *r, const BIGNUM *a, const BIGNUM *m);
CRVN_EXPORT int BN_mod_lshift(BIGNUM *r, const BIGNUM *a, int n, const BIGNUM *m, BN_CTX *ctx);
CRVN_EXPORT int BN_mod_lshift_quick(BIGNUM *r, const BIGNUM *a, int n, const BIGNUM *m);
CRVN_EXPORT int BN_lshift(BIGNUM *r, const BIGNUM *a, int n);
CRVN_EXPORT int BN_rshift(BIGNUM *r, const BIGNUM *a, int n);
CRVN_EXPORT int BN_lshift1(BIGNUM *r, const BIGNUM *a);
CRVN_EXPORT int BN_rshift1(BIGNUM *r, const BIGNUM *a);
CRVN_EXPORT int BN_add_word(BIGNUM *a, BN_ULONG w);
CRVN_EXPORT int BN_sub_word(BIGNUM *a, BN_ULONG w);
CRVN_EXPORT int BN_mul_word(BIGNUM *a, BN_ULONG w);
/* Divides a in place and returns the remainder: a = 100 with w = 7 leaves a = 14 and returns 2.
   BN_mod_word takes a const number and gives only the remainder. */
CRVN_EXPORT BN_ULONG BN_div_word(BIGNUM *a, BN_ULONG w);
CRVN_EXPORT BN_ULONG BN_mod_word(const BIGNUM *a, BN_ULONG w);
CRVN_EXPORT int BN_exp(BIGNUM *r, const BIGNUM *a, const BIGNUM *p, BN_CTX *ctx);
CRVN_EXPORT int BN_gcd(BIGNUM *r, const BIGNUM *a, const BIGNUM *b, BN_CTX *ctx);
/* Reports failure with a NULL pointer rather than an int status. An inverse exists only when a and
   n share no factor: modulo 10, 3 has the inverse 7, but 4 has none. */
CRVN_EXPORT BIGNUM *BN_mod_inverse(BIGNUM *ret, const BIGNUM *a, const BIGNUM *n, BN_CTX *ctx);
CRVN_EXPORT int BN_kronecker(const BIGNUM *a, const BIGNUM *b, BN_CTX *ctx);
/* Signals failure with NULL as well. Not every value has a root: the squares modulo 7 are 0, 1, 2
   and 4, so 3 has none. The modulus p must be prime. */
CRVN_EXPORT BIGNUM *BN_mod_sqrt(BIGNUM *ret, const BIGNUM *a, const BIGNUM *p, BN_CTX *ctx);

/* ---- Montgomery and reciprocal ---------------------------------------- */
CRVN_EXPORT BN_MONT_CTX *BN_MONT_CTX_new(void);
CRVN_EXPORT void BN_MONT_CTX_free(BN_MONT_CTX *mont);
CRVN_EXPORT int BN_MONT_CTX_set(BN_MONT_CTX *mont, const BIGNUM *mod, BN_CTX *ctx);
/* Takes the address of a shared pointer together with its lock, so that threads can set up one
   context on first use and then share it. */
CRVN_EXPORT BN_MONT_CTX *BN_MONT_CTX_set_locked(BN_MONT_CTX **pmont, CRYPTO_RWLOCK *lock, const BIGNUM *mod,
                                                BN_CTX *ctx);
CRVN_EXPORT BN_MONT_CTX *BN_MONT_CTX_copy(BN_MONT_CTX *to, BN_MONT_CTX *from);
/* Moves a into the form a * R mod m, where R is a power of two above the modulus. The modulus
   comes from mont, so BN_MONT_CTX_set must have run first, and a value converted under one modulus
   is meaningless under another. */
CRVN_EXPORT int BN_to_montgomery(BIGNUM *r, const BIGNUM *a, BN_MONT_CTX *mont, BN_CTX *ctx);
CRVN_EXPORT int BN_from_montgomery(BIGNUM *r, const BIGNUM *a, BN_MONT_CTX *mont, BN_CTX *ctx);
/* Computes a * b / R mod m, so two converted inputs give a converted product. With m = 7 and R =
   16, 3 and 4 become 6 and 1, and 6 * 1 / 16 mod 7 = 3, which is the converted form of 12 mod 7 =
   5. BN_from_montgomery is needed to get 5 back. */
CRVN_EXPORT int BN_mod_mul_montgomery(BIGNUM *r, const BIGNUM *a, const BIGNUM *b, BN_MONT_CTX *mont,
                                      BN_CTX *ctx);

CRVN_EXPORT BN_RECP_CTX *BN_RECP_CTX_new(void);
CRVN_EXPORT void BN_RECP_CTX_free(BN_RECP_CTX *recp);
CRVN_EXPORT int BN_RECP_CTX_set(BN_RECP_CTX *recp, const BIGNUM *rdiv, BN_CTX *ctx);
/* Has no divisor argument: it uses the one stored by BN_RECP_CTX_set. The setup cost pays off only
   when many values are divided by the same number. */
CRVN_EXPORT int BN_div_recp(BIGNUM *dv, BIGNUM *rem, const BIGNUM *m, BN_RECP_CTX *recp, BN_CTX *ctx);
CRVN_EXPORT int BN_mod_mul_reciprocal(BIGNUM *r, const BIGNUM *x, const BIGNUM *y, BN_RECP_CTX *recp,
                                      BN_CTX *ctx);
CRVN_EXPORT int BN_reciprocal(BIGNUM *r, const BIGNUM *m, int len, BN_CTX *ctx);

/* ---- exponentiation ----------------------------------------------------- */
CRVN_EXPORT int BN_mod_exp(BIGNUM *r, const BIGNUM *a, const BIGNUM *p, const BIGNUM *m, BN_CTX *ctx);
/* The trailing m_ctx lets a caller reuse one prepared context over many exponentiations; it must
   belong to the same modulus m. BN_mod_exp offers no such argument. */
CRVN_EXPORT int BN_mod_exp_mont(BIGNUM *r, const BIGNUM *a, const BIGNUM *p, const BIGNUM *m, BN_CTX *ctx,
                                BN_MONT_CTX *m_ctx);
CRVN_EXPORT int BN_mod_exp_mont_consttime(BIGNUM *r, const BIGNUM *a, const BIGNUM *p, const BIGNUM *m,
                                          BN_CTX *ctx, BN_MONT_CTX *in_mont);
CRVN_EXPORT int BN_mod_exp_mont_word(BIGNUM *r, BN_ULONG a, const BIGNUM *p, const BIGNUM *m, BN_CTX *ctx,
                                     BN_MONT_CTX *m_ctx);
CRVN_EXPORT int BN_mod_exp_recp(BIGNUM *r, const BIGNUM *a, const BIGNUM *p, const BIGNUM *m, BN_CTX *ctx);
CRVN_EXPORT int BN_mod_exp_simple(BIGNUM *r, const BIGNUM *a, const BIGNUM *p, const BIGNUM *m, BN_CTX *ctx);
/* Computes a1^p1 * a2^p2 mod m in one call, which lets both powers share their squarings. For
   example, 2^3 * 3^2 = 72, which is 2 modulo 5. */
CRVN_EXPORT int BN_mod_exp2_mont(BIGNUM *r, const BIGNUM *a1, const BIGNUM *p1, const BIGNUM *a2,
                                 const BIGNUM *p2, const BIGNUM *m, BN_CTX *ctx, BN_MONT_CTX *m_ctx);

/* ---- random numbers and primes ----------------------------------------- */
CRVN_EXPORT int BN_rand(BIGNUM *rnd, int bits, int top, int bottom);
CRVN_EXPORT int BN_rand_ex(BIGNUM *rnd, int bits, int top, int bottom, unsigned int strength, BN_CTX *ctx);
CRVN_EXPORT int BN_priv_rand(BIGNUM *rnd, int bits, int top, int bottom);
CRVN_EXPORT int BN_priv_rand_ex(BIGNUM *rnd, int bits, int top, int bottom, unsigned int strength, BN_CTX *ctx);
CRVN_EXPORT int BN_pseudo_rand(BIGNUM *rnd, int bits, int top, int bottom);
CRVN_EXPORT int BN_bntest_rand(BIGNUM *rnd, int bits, int top, int bottom);
/* The upper bound is excluded and zero is a possible result, so a caller that needs a nonzero
   value must test for it and draw again. */
CRVN_EXPORT int BN_rand_range(BIGNUM *r, const BIGNUM *range);
CRVN_EXPORT int BN_rand_range_ex(BIGNUM *r, const BIGNUM *range, unsigned int strength, BN_CTX *ctx);
CRVN_EXPORT int BN_priv_rand_range(BIGNUM *r, const BIGNUM *range);
CRVN_EXPORT int BN_priv_rand_range_ex(BIGNUM *r, const BIGNUM *range, unsigned int strength, BN_CTX *ctx);
/* A nonce in [0, range) hedged with the private key and the message. */
CRVN_EXPORT int BN_generate_dsa_nonce(BIGNUM *out, const BIGNUM *range, const BIGNUM *priv,
                                      const unsigned char *message, size_t message_len, BN_CTX *ctx);
CRVN_EXPORT int BN_pseudo_rand_range(BIGNUM *r, const BIGNUM *range);

CRVN_EXPORT BN_GENCB *BN_GENCB_new(void);
CRVN_EXPORT void BN_GENCB_free(BN_GENCB *cb);
/* This callback returns int, so it can report back to the running operation; the older style taken
   by BN_GENCB_set_old returns void and can only observe. */
CRVN_EXPORT void BN_GENCB_set(BN_GENCB *gencb, int (*callback)(int, int, BN_GENCB *), void *cb_arg);
CRVN_EXPORT void BN_GENCB_set_old(BN_GENCB *gencb, void (*callback)(int, int, void *), void *cb_arg);
CRVN_EXPORT void *BN_GENCB_get_arg(BN_GENCB *cb);
CRVN_EXPORT int BN_GENCB_call(BN_GENCB *cb, int a, int b);

CRVN_EXPORT int BN_generate_prime_ex2(BIGNUM *ret, int bits, int safe, const BIGNUM *add, const BIGNUM *rem,
                                      BN_GENCB *cb, BN_CTX *ctx);
CRVN_EXPORT int BN_generate_prime_ex(BIGNUM *ret, int bits, int safe, const BIGNUM *add, const BIGNUM *rem,
                                     BN_GENCB *cb);
CRVN_EXPORT BIGNUM *BN_generate_prime(BIGNUM *ret, int bits, int safe, const BIGNUM *add, const BIGNUM *rem,
                                      void (*callback)(int, int, void *), void *cb_arg);
CRVN_EXPORT int BN_is_prime_ex(const BIGNUM *p, int nchecks, BN_CTX *ctx, BN_GENCB *cb);
CRVN_EXPORT int BN_is_prime_fasttest_ex(const BIGNUM *p, int nchecks, BN_CTX *ctx, int do_trial_division,
                                        BN_GENCB *cb);
/* The older prime tests take a bare callback and place it before ctx, while the _ex forms take a
   BN_GENCB after it. In BN_is_prime_fasttest the trial-division switch also moves to the end, so
   arguments can't be carried over by position. */
CRVN_EXPORT int BN_is_prime(const BIGNUM *p, int nchecks, void (*callback)(int, int, void *), BN_CTX *ctx,
                            void *cb_arg);
CRVN_EXPORT int BN_is_prime_fasttest(const BIGNUM *p, int nchecks, void (*callback)(int, int, void *),
                                     BN_CTX *ctx, void *cb_arg, int do_trial_division);
CRVN_EXPORT int BN_check_prime(const BIGNUM *p, BN_CTX *ctx, BN_GENCB *cb);

CRVN_EXPORT int BN_X931_generate_Xpq(BIGNUM *Xp, BIGNUM *Xq, int nbits, BN_CTX *ctx);
CRVN_EXPORT int BN_X931_derive_prime_ex(BIGNUM *p, BIGNUM *p1, BIGNUM *p2, const BIGNUM *Xp, const BIGNUM *Xp1,
                                        const BIGNUM *Xp2, const BIGNUM *e, BN_CTX *ctx, BN_GENCB *cb);
/* Here Xp1 and Xp2 are not const and are filled in, whereas BN_X931_derive_prime_ex only reads
   them. Xp is an input to both and can come from BN_X931_generate_Xpq. */
CRVN_EXPORT int BN_X931_generate_prime_ex(BIGNUM *p, BIGNUM *p1, BIGNUM *p2, BIGNUM *Xp1, BIGNUM *Xp2,
                                          const BIGNUM *Xp, const BIGNUM *e, BN_CTX *ctx, BN_GENCB *cb);

/* ---- conversions -------------------------------------------------------- */
CRVN_EXPORT BIGNUM *BN_bin2bn(const unsigned char *s, int len, BIGNUM *ret);
/* No buffer size is passed, so to must have room for at least BN_num_bytes(a) bytes. Output length
   varies with the value; BN_bn2binpad writes a fixed width of tolen instead, which fixed-size
   fields need. */
CRVN_EXPORT int BN_bn2bin(const BIGNUM *a, unsigned char *to);
CRVN_EXPORT int BN_bn2binpad(const BIGNUM *a, unsigned char *to, int tolen);
/* Reads the least significant byte first: the bytes 01 00 mean 1 here and 256 to BN_bin2bn. */
CRVN_EXPORT BIGNUM *BN_lebin2bn(const unsigned char *s, int len, BIGNUM *ret);
CRVN_EXPORT int BN_bn2lebinpad(const BIGNUM *a, unsigned char *to, int tolen);
CRVN_EXPORT BIGNUM *BN_native2bn(const unsigned char *s, int len, BIGNUM *ret);
CRVN_EXPORT int BN_bn2nativepad(const BIGNUM *a, unsigned char *to, int tolen);
CRVN_EXPORT char *BN_bn2hex(const BIGNUM *a);
CRVN_EXPORT char *BN_bn2dec(const BIGNUM *a);
/* Takes the address of the caller's pointer so that a number can be created and handed back
   through it; the caller then owns that number. */
CRVN_EXPORT int BN_hex2bn(BIGNUM **a, const char *str);
CRVN_EXPORT int BN_dec2bn(BIGNUM **a, const char *str);
CRVN_EXPORT int BN_asc2bn(BIGNUM **a, const char *str);
/* Writes a 4-byte big-endian length and then the magnitude, using the top bit of the first byte as
   the sign. A zero byte is put in front when that bit is already in use, so 128 becomes 00 00 00
   02 00 80. */
CRVN_EXPORT int BN_bn2mpi(const BIGNUM *a, unsigned char *to);
CRVN_EXPORT BIGNUM *BN_mpi2bn(const unsigned char *s, int len, BIGNUM *ret);
CRVN_EXPORT int BN_print_fp(FILE *fp, const BIGNUM *a);
CRVN_EXPORT int BN_print(BIO *bp, const BIGNUM *a);

/* ---- temporaries -------------------------------------------------------- */
CRVN_EXPORT BN_CTX *BN_CTX_new(void);
CRVN_EXPORT BN_CTX *BN_CTX_new_ex(CRVN_LIB_CTX *ctx);
CRVN_EXPORT BN_CTX *BN_CTX_secure_new(void);
CRVN_EXPORT BN_CTX *BN_CTX_secure_new_ex(CRVN_LIB_CTX *ctx);
CRVN_EXPORT void BN_CTX_free(BN_CTX *c);
CRVN_EXPORT void BN_CTX_start(BN_CTX *ctx);
/* Valid only between BN_CTX_start and the matching BN_CTX_end. The pool owns the number, so the
   caller must not free it or keep it past BN_CTX_end. Check the result for NULL, since
   BN_CTX_start returns nothing that could report a failure. */
CRVN_EXPORT BIGNUM *BN_CTX_get(BN_CTX *ctx);
CRVN_EXPORT void BN_CTX_end(BN_CTX *ctx);

/* ---- blinding ----------------------------------------------------------- */
CRVN_EXPORT BN_BLINDING *BN_BLINDING_new(const BIGNUM *A, const BIGNUM *Ai, BIGNUM *mod);
CRVN_EXPORT void BN_BLINDING_free(BN_BLINDING *b);
CRVN_EXPORT int BN_BLINDING_update(BN_BLINDING *b, BN_CTX *ctx);
CRVN_EXPORT int BN_BLINDING_convert(BIGNUM *n, BN_BLINDING *b, BN_CTX *ctx);
CRVN_EXPORT int BN_BLINDING_invert(BIGNUM *n, BN_BLINDING *b, BN_CTX *ctx);
/* Writes r, which BN_BLINDING_invert_ex then takes as const input. Keeping the two calls paired
   through r lets a caller undo its own blinding even if b has moved on in between. */
CRVN_EXPORT int BN_BLINDING_convert_ex(BIGNUM *n, BIGNUM *r, BN_BLINDING *b, BN_CTX *ctx);
CRVN_EXPORT int BN_BLINDING_invert_ex(BIGNUM *n, const BIGNUM *r, BN_BLINDING *b, BN_CTX *ctx);
CRVN_EXPORT int BN_BLINDING_is_current_thread(BN_BLINDING *b);
CRVN_EXPORT void BN_BLINDING_set_current_thread(BN_BLINDING *b);
CRVN_EXPORT int BN_BLINDING_lock(BN_BLINDING *b);
CRVN_EXPORT int BN_BLINDING_unlock(BN_BLINDING *b);
CRVN_EXPORT unsigned long BN_BLINDING_get_flags(const BN_BLINDING *b);
CRVN_EXPORT void BN_BLINDING_set_flags(BN_BLINDING *b, unsigned long flags);
/* The function pointer has the same signature as BN_mod_exp_mont, so that function can be passed
   directly, with m_ctx as its last argument. */
CRVN_EXPORT BN_BLINDING *BN_BLINDING_create_param(BN_BLINDING *b, const BIGNUM *e, BIGNUM *m, BN_CTX *ctx,
                                                  int (*bn_mod_exp)(BIGNUM *r, const BIGNUM *a, const BIGNUM *p,
                                                                    const BIGNUM *m, BN_CTX *ctx,
                                                                    BN_MONT_CTX *m_ctx),
                                                  BN_MONT_CTX *m_ctx);

/* ---- named primes ------------------------------------------------------- */
CRVN_EXPORT BIGNUM *BN_get_rfc2409_prime_768(BIGNUM *bn);
CRVN_EXPORT BIGNUM *BN_get_rfc2409_prime_1024(BIGNUM *bn);
CRVN_EXPORT BIGNUM *BN_get_rfc3526_prime_1536(BIGNUM *bn);
CRVN_EXPORT BIGNUM *BN_get_rfc3526_prime_2048(BIGNUM *bn);
CRVN_EXPORT BIGNUM *BN_get_rfc3526_prime_3072(BIGNUM *bn);
CRVN_EXPORT BIGNUM *BN_get_rfc3526_prime_4096(BIGNUM *bn);
CRVN_EXPORT BIGNUM *BN_get_rfc3526_prime_6144(BIGNUM *bn);
CRVN_EXPORT BIGNUM *BN_get_rfc3526_prime_8192(BIGNUM *bn);
/* Returns a shared constant that must not be freed, unlike the BN_get_rfc calls above, which take
   a destination and return a modifiable number. */
CRVN_EXPORT const BIGNUM *BN_get0_nist_prime_192(void);
CRVN_EXPORT const BIGNUM *BN_get0_nist_prime_224(void);
CRVN_EXPORT const BIGNUM *BN_get0_nist_prime_256(void);
CRVN_EXPORT const BIGNUM *BN_get0_nist_prime_384(void);
CRVN_EXPORT const BIGNUM *BN_get0_nist_prime_521(void);
CRVN_EXPORT int BN_nist_mod_192(BIGNUM *r, const BIGNUM *a, const BIGNUM *p, BN_CTX *ctx);
CRVN_EXPORT int BN_nist_mod_224(BIGNUM *r, const BIGNUM *a, const BIGNUM *p, BN_CTX *ctx);
CRVN_EXPORT int BN_nist_mod_256(BIGNUM *r, const BIGNUM *a, const BIGNUM *p, BN_CTX *ctx);
CRVN_EXPORT int BN_nist_mod_384(BIGNUM *r, const BIGNUM *a, const BIGNUM *p, BN_CTX *ctx);
CRVN_EXPORT int BN_nist_mod_521(BIGNUM *r, const BIGNUM *a, const BIGNUM *p, BN_CTX *ctx);
typedef int (*BN_nist_mod_fn)(BIGNUM *r, const BIGNUM *a, const BIGNUM *p, BN_CTX *ctx);
/* Picks a reduction routine by modulus. The five BN_nist_mod_ functions share the BN_nist_mod_fn
   signature for this purpose, so changing one means changing them all. */
CRVN_EXPORT BN_nist_mod_fn BN_nist_mod_func(const BIGNUM *p);

/* ---- GF(2^m) ------------------------------------------------------------ */
CRVN_EXPORT int BN_GF2m_add(BIGNUM *r, const BIGNUM *a, const BIGNUM *b);
/* Bit i of a number stands for the coefficient of x^i, and reduction XORs in shifted copies of p.
   With p = 1011 in binary, 10000 XOR 10110 gives 00110. */
CRVN_EXPORT int BN_GF2m_mod(BIGNUM *r, const BIGNUM *a, const BIGNUM *p);
CRVN_EXPORT int BN_GF2m_mod_mul(BIGNUM *r, const BIGNUM *a, const BIGNUM *b, const BIGNUM *p, BN_CTX *ctx);
CRVN_EXPORT int BN_GF2m_mod_sqr(BIGNUM *r, const BIGNUM *a, const BIGNUM *p, BN_CTX *ctx);
CRVN_EXPORT int BN_GF2m_mod_inv(BIGNUM *r, const BIGNUM *a, const BIGNUM *p, BN_CTX *ctx);
CRVN_EXPORT int BN_GF2m_mod_div(BIGNUM *r, const BIGNUM *a, const BIGNUM *b, const BIGNUM *p, BN_CTX *ctx);
CRVN_EXPORT int BN_GF2m_mod_exp(BIGNUM *r, const BIGNUM *a, const BIGNUM *b, const BIGNUM *p, BN_CTX *ctx);
CRVN_EXPORT int BN_GF2m_mod_sqrt(BIGNUM *r, const BIGNUM *a, const BIGNUM *p, BN_CTX *ctx);
/* Solves r^2 + r = a in the field. A solution need not exist, and when r is one, r + 1 is the
   other. */
CRVN_EXPORT int BN_GF2m_mod_solve_quad(BIGNUM *r, const BIGNUM *a, const BIGNUM *p, BN_CTX *ctx);
/* Here p lists the exponents of the nonzero terms, highest first, so x^3 + x + 1 starts 3, 1, 0.
   No length is passed, so the array must carry its own end marker; build it with BN_GF2m_poly2arr. */
CRVN_EXPORT int BN_GF2m_mod_arr(BIGNUM *r, const BIGNUM *a, const int p[]);
CRVN_EXPORT int BN_GF2m_mod_mul_arr(BIGNUM *r, const BIGNUM *a, const BIGNUM *b, const int p[], BN_CTX *ctx);
CRVN_EXPORT int BN_GF2m_mod_sqr_arr(BIGNUM *r, const BIGNUM *a, const int p[], BN_CTX *ctx);
CRVN_EXPORT int BN_GF2m_mod_inv_arr(BIGNUM *r, const BIGNUM *a, const int p[], BN_CTX *ctx);
CRVN_EXPORT int BN_GF2m_mod_div_arr(BIGNUM *r, const BIGNUM *a, const BIGNUM *b, const int p[], BN_CTX *ctx);
CRVN_EXPORT int BN_GF2m_mod_exp_arr(BIGNUM *r, const BIGNUM *a, const BIGNUM *b, const int p[], BN_CTX *ctx);
CRVN_EXPORT int BN_GF2m_mod_sqrt_arr(BIGNUM *r, const BIGNUM *a, const int p[], BN_CTX *ctx);
CRVN_EXPORT int BN_GF2m_mod_solve_quad_arr(BIGNUM *r, const BIGNUM *a, const int p[], BN_CTX *ctx);
CRVN_EXPORT int BN_GF2m_poly2arr(const BIGNUM *a, int p[], int max);
CRVN_EXPORT int BN_GF2m_arr2poly(const int p[], BIGNUM *a);
/* Coefficients are added modulo 2, where 1 + 1 = 0, so each element is its own negative and
   subtraction is the same XOR as addition. */
#define BN_GF2m_sub(r, a, b) BN_GF2m_add(r, a, b)
#define BN_GF2m_cmp(a, b) BN_ucmp((a), (b))

CRVN_END_C

#endif
