/*
 * Authenticated-encryption mode cores over a block function: GCM (NIST SP
 * 800-38D), CCM (SP 800-38C, RFC 3610), OCB (RFC 7253), SIV (RFC 5297) and
 * the ChaCha20-Poly1305 construction (RFC 8439).  The key schedule is opaque
 * to a core; the caller passes its family's block function and, where the
 * family has them, multi-block kernels, and keeps the schedule alive for the
 * life of the core's context.
 *
 * Every check of a tag compares in constant time.  The streaming decrypt
 * calls (GCM, OCB, ChaCha20-Poly1305) cannot take back what they wrote
 * before the tag is known, so their callers wipe it when the check fails;
 * the whole-message modes (CCM, SIV) wipe their output themselves.
 */
#ifndef CRVN_INTERNAL_AEAD_H
#define CRVN_INTERNAL_AEAD_H

#include <cstddef>
#include <cstdint>

#include "internal/chacha.h"
#include "internal/cmac.h"
#include "internal/ghash.h"
#include "internal/modes.h"
#include "internal/poly1305.h"

namespace corvane {

/* ---- GCM --------------------------------------------------------------- */

/* Limits per key and IV: additional data in total, and data. */
/* (The bit length of the additional data must fit the 64-bit length block.) */
constexpr uint64_t GCM_MAX_AAD_BYTES = (uint64_t(1) << 61) - 1;
constexpr uint64_t GCM_MAX_DATA_BYTES = (uint64_t(1) << 36) - 32;

/* A fused kernel that runs the counter mode and GHASH over whole blocks
 * together.  It processes a prefix of in (a multiple of 16 bytes, possibly
 * none), advances the low 32 bits of ctr and folds the ciphertext into xi;
 * it returns the bytes processed.  It may only be given a GHASH key set up
 * with a carry-less-multiply kernel. */
using gcm_bulk_fn = size_t (*)(const uint8_t *in, uint8_t *out, size_t len, const void *key, uint8_t ctr[16],
                               uint8_t xi[16], const ghash_key *gk) noexcept;

/* What a cipher family gives GCM.  block is required; the others may be
 * NULL. */
struct gcm_kernels {
    block_fn block;
    ctr128_f ctr32;
    gcm_bulk_fn encrypt_bulk;
    gcm_bulk_fn decrypt_bulk;
};

struct aes_kernel;
/* The kernels GCM uses over an AES key schedule made by the AES kernel k:
 * its block and counter functions, and the fused kernels that suit both k
 * and the GHASH kernel the capability vector selects. */
gcm_kernels gcm_kernels_for_aes(const aes_kernel *k) noexcept;

#ifdef CRVN_GHASH_CLMUL
/* Fused kernels over the AES-NI key schedule: eight blocks per step with
 * AES-NI and PCLMULQDQ, sixteen with VAES and VPCLMULQDQ. */
size_t gcm_aesni_encrypt(const uint8_t *in, uint8_t *out, size_t len, const void *key, uint8_t ctr[16],
                         uint8_t xi[16], const ghash_key *gk) noexcept;
size_t gcm_aesni_decrypt(const uint8_t *in, uint8_t *out, size_t len, const void *key, uint8_t ctr[16],
                         uint8_t xi[16], const ghash_key *gk) noexcept;
size_t gcm_vaes_encrypt(const uint8_t *in, uint8_t *out, size_t len, const void *key, uint8_t ctr[16],
                        uint8_t xi[16], const ghash_key *gk) noexcept;
size_t gcm_vaes_decrypt(const uint8_t *in, uint8_t *out, size_t len, const void *key, uint8_t ctr[16],
                        uint8_t xi[16], const ghash_key *gk) noexcept;
/* Whether the processor has VAES on 512-bit registers usable here. */
bool cpu_has_vaes512() noexcept;
#endif

struct gcm128_ctx {
    ghash_key gk;
    uint8_t y[16];   /* counter block */
    uint8_t ek0[16]; /* the encrypted first counter block, masks the tag */
    uint8_t eki[16]; /* key stream of the current partial block */
    uint8_t xi[16];  /* GHASH accumulator */
    uint64_t aad_len, data_len;
    unsigned int ares, mres; /* bytes of a partial AAD or data block in xi */
    gcm_kernels k;
    const void *key;
};

/* Sets the key schedule and derives H.  The kernels are copied. */
void gcm_init(gcm128_ctx *ctx, const void *key, const gcm_kernels &k) noexcept;
/* Any IV of 1 byte or more; 12 bytes takes the direct form.  Clears the
 * lengths and the hash state. */
[[nodiscard]] bool gcm_setiv(gcm128_ctx *ctx, const uint8_t *iv, size_t len) noexcept;
/* Additional data, before any data; false after data or past the limit. */
[[nodiscard]] bool gcm_aad(gcm128_ctx *ctx, const uint8_t *aad, size_t len) noexcept;
/* false past the data limit (nothing is processed then). */
[[nodiscard]] bool gcm_encrypt(gcm128_ctx *ctx, const uint8_t *in, uint8_t *out, size_t len) noexcept;
[[nodiscard]] bool gcm_decrypt(gcm128_ctx *ctx, const uint8_t *in, uint8_t *out, size_t len) noexcept;
/* The 16-byte tag of what was processed. */
void gcm_tag(gcm128_ctx *ctx, uint8_t tag[16]) noexcept;
/* Compares the first len (1..16) bytes of the tag with the expected value. */
[[nodiscard]] bool gcm_check_tag(gcm128_ctx *ctx, const uint8_t *expected, size_t len) noexcept;
void gcm_cleanse(gcm128_ctx *ctx) noexcept;

/* ---- CCM --------------------------------------------------------------- */

/* A fused kernel that runs the CBC-MAC and the counter mode over whole
 * blocks together: it processes a prefix of in (a multiple of 16 bytes, at
 * most up to where the low 32 bits of ctr wrap), advancing those 32 bits
 * and the MAC state, and returns the bytes processed. */
using ccm_bulk_fn = size_t (*)(const uint8_t *in, uint8_t *out, size_t len, const void *key, uint8_t ctr[16],
                               uint8_t cmac[16]) noexcept;

/* What a cipher family gives CCM; block is required, the others may be NULL. */
struct ccm_kernels {
    block_fn block;
    ctr128_f ctr32;
    ccm_bulk_fn encrypt_bulk;
    ccm_bulk_fn decrypt_bulk;
};

/* The kernels CCM uses over a schedule made by the AES kernel k. */
ccm_kernels ccm_kernels_for_aes(const aes_kernel *k) noexcept;

#if defined(__i386__) || defined(__x86_64__)
size_t ccm_aesni_encrypt(const uint8_t *in, uint8_t *out, size_t len, const void *key, uint8_t ctr[16],
                         uint8_t cmac[16]) noexcept;
size_t ccm_aesni_decrypt(const uint8_t *in, uint8_t *out, size_t len, const void *key, uint8_t ctr[16],
                         uint8_t cmac[16]) noexcept;
#endif

struct ccm128_ctx {
    uint8_t nonce[16]; /* B0: flags, nonce, message length */
    uint8_t cmac[16];  /* CBC-MAC state */
    unsigned int M, L; /* tag bytes, length-field bytes */
    uint64_t blocks;   /* block-cipher calls made under the key */
    bool aad_done;
    ccm_kernels k;
    const void *key;
};

/* M is the tag length (4, 6, ..., 16), L the length-field size (2..8). */
[[nodiscard]] bool ccm_init(ccm128_ctx *ctx, unsigned int M, unsigned int L, const void *key,
                            const ccm_kernels &k) noexcept;
/* A nonce of 15 - L bytes and the length the message will have; false when
 * either does not fit. */
[[nodiscard]] bool ccm_setiv(ccm128_ctx *ctx, const uint8_t *nonce, size_t nlen, uint64_t mlen) noexcept;
/* The whole additional data, once, before the message. */
void ccm_aad(ccm128_ctx *ctx, const uint8_t *aad, size_t alen) noexcept;
/* The whole message in one call; len must be the length given to
 * ccm_setiv.  false otherwise or when the key's use limit is reached. */
[[nodiscard]] bool ccm_encrypt(ccm128_ctx *ctx, const uint8_t *in, uint8_t *out, size_t len) noexcept;
[[nodiscard]] bool ccm_decrypt(ccm128_ctx *ctx, const uint8_t *in, uint8_t *out, size_t len) noexcept;
/* Writes the M-byte tag; returns M. */
size_t ccm_tag(ccm128_ctx *ctx, uint8_t *tag) noexcept;
/* After ccm_decrypt: compares the M-byte tag and wipes out[0..len) when it
 * does not match. */
[[nodiscard]] bool ccm_check_tag(ccm128_ctx *ctx, const uint8_t *expected, uint8_t *out, size_t len) noexcept;
void ccm_cleanse(ccm128_ctx *ctx) noexcept;

/* ---- OCB --------------------------------------------------------------- */

constexpr size_t OCB_MAX_L = 64;

struct ocb_kernels {
    block_fn encrypt, decrypt;
    ecb_fn ecb_encrypt, ecb_decrypt; /* optional */
};

struct ocb128_ctx {
    uint8_t l_star[16], l_dollar[16];
    uint8_t l[OCB_MAX_L][16]; /* L_i = double^i(L_$ doubled) */
    unsigned int l_count;     /* entries of l computed */
    uint8_t offset[16], checksum[16];
    uint8_t aad_offset[16], aad_sum[16];
    uint64_t blocks, aad_blocks;
    size_t taglen;
    bool data_final, aad_final; /* a partial block ended the stream */
    ocb_kernels k;
    const void *enc_key, *dec_key;
};

/* enc_key and dec_key are the two schedules of one key; dec_key may be NULL
 * for a context that only encrypts. */
void ocb_init(ocb128_ctx *ctx, const void *enc_key, const void *dec_key, const ocb_kernels &k) noexcept;
/* A nonce of 1..15 bytes; taglen 1..16 is part of the nonce formatting. */
[[nodiscard]] bool ocb_setiv(ocb128_ctx *ctx, const uint8_t *nonce, size_t nlen, size_t taglen) noexcept;
/* Additional data and data, each in pieces that are whole blocks but for
 * the last; a call after a partial block fails. */
[[nodiscard]] bool ocb_aad(ocb128_ctx *ctx, const uint8_t *aad, size_t len) noexcept;
[[nodiscard]] bool ocb_encrypt(ocb128_ctx *ctx, const uint8_t *in, uint8_t *out, size_t len) noexcept;
[[nodiscard]] bool ocb_decrypt(ocb128_ctx *ctx, const uint8_t *in, uint8_t *out, size_t len) noexcept;
/* Writes taglen bytes (set by ocb_setiv); returns taglen. */
size_t ocb_tag(ocb128_ctx *ctx, uint8_t *tag) noexcept;
[[nodiscard]] bool ocb_check_tag(ocb128_ctx *ctx, const uint8_t *expected, size_t len) noexcept;
void ocb_cleanse(ocb128_ctx *ctx) noexcept;

/* ---- SIV ----------------------------------------------------------------- */

/* Associated-data strings S2V takes before the message. */
constexpr unsigned int SIV_MAX_AAD = 126;

struct siv128_ctx {
    cmac_ctx mac;     /* keyed with the first key half */
    uint8_t d[16];    /* the S2V accumulator */
    unsigned int aad_count;
    block_fn ctr_block;
    ctr128_f ctr32;
    const void *ctr_key; /* the schedule of the second key half */
};

/* S2V runs CMAC over mac_cipher keyed with mac_key (the first key half,
 * which must suit mac_cipher, else false); the counter mode runs block and
 * ctr32 over ctr_key, the schedule of the second half. */
[[nodiscard]] bool siv_init(siv128_ctx *ctx, const block_core *mac_cipher, const uint8_t *mac_key, size_t keylen,
                            const void *ctr_key, block_fn block, ctr128_f ctr32) noexcept;
/* Starts a new message (forgets the associated data given so far). */
void siv_reset(siv128_ctx *ctx) noexcept;
/* One associated-data string; false past SIV_MAX_AAD. */
[[nodiscard]] bool siv_aad(siv128_ctx *ctx, const uint8_t *aad, size_t len) noexcept;
/* Encrypts the whole message and writes the 16-byte synthetic IV (the tag). */
void siv_encrypt(siv128_ctx *ctx, const uint8_t *in, uint8_t *out, size_t len, uint8_t v[16]) noexcept;
/* Decrypts with the synthetic IV v and checks it; out is wiped on failure. */
[[nodiscard]] bool siv_decrypt(siv128_ctx *ctx, const uint8_t *in, uint8_t *out, size_t len,
                               const uint8_t v[16]) noexcept;
void siv_cleanse(siv128_ctx *ctx) noexcept;

/* ---- ChaCha20-Poly1305 ---------------------------------------------------- */

/* Data per nonce: 2^32 - 1 blocks of 64 bytes (block 0 keys Poly1305). */
constexpr uint64_t CHACHA20_POLY1305_MAX_DATA = (uint64_t(1) << 38) - 64;

struct chacha20_poly1305_ctx {
    uint32_t key[8];
    uint32_t counter[4];
    uint8_t ks[64]; /* key stream of the current partial block */
    unsigned int ks_used;
    poly1305_ctx poly;
    uint64_t aad_len, data_len;
    bool aad_done;
    chacha20_fn chacha;
};

/* chacha is the ChaCha20 kernel to use; NULL takes the one the capability
 * vector selects. */
void chacha20_poly1305_init(chacha20_poly1305_ctx *ctx, const uint8_t key[32], chacha20_fn chacha) noexcept;
/* A 12-byte nonce; keys Poly1305 from block 0 and clears the lengths. */
void chacha20_poly1305_setiv(chacha20_poly1305_ctx *ctx, const uint8_t nonce[12]) noexcept;
/* Additional data, before any data; false after data. */
[[nodiscard]] bool chacha20_poly1305_aad(chacha20_poly1305_ctx *ctx, const uint8_t *aad, size_t len) noexcept;
[[nodiscard]] bool chacha20_poly1305_encrypt(chacha20_poly1305_ctx *ctx, const uint8_t *in, uint8_t *out,
                                             size_t len) noexcept;
[[nodiscard]] bool chacha20_poly1305_decrypt(chacha20_poly1305_ctx *ctx, const uint8_t *in, uint8_t *out,
                                             size_t len) noexcept;
void chacha20_poly1305_tag(chacha20_poly1305_ctx *ctx, uint8_t tag[16]) noexcept;
[[nodiscard]] bool chacha20_poly1305_check_tag(chacha20_poly1305_ctx *ctx, const uint8_t *expected,
                                               size_t len) noexcept;
void chacha20_poly1305_cleanse(chacha20_poly1305_ctx *ctx) noexcept;

/* ---- shared --------------------------------------------------------------- */

/* Counter mode over whole blocks from ctr, which is advanced past them: the
 * counter is bytes [first, 16) of ctr as one big-endian number (CCM's
 * length field, or all of SIV's block).  ctr32 is used where given, its
 * 32-bit wrap carried into the bytes above. */
void aead_ctr_blocks(const uint8_t *in, uint8_t *out, size_t blocks, const void *key, block_fn block,
                     ctr128_f ctr32, uint8_t ctr[16], unsigned int first) noexcept;

/* Constant-time comparison of a computed tag with an expected one of
 * 1..max bytes; false for other lengths. */
[[nodiscard]] bool aead_tag_equal(const uint8_t *computed, const uint8_t *expected, size_t len,
                                  size_t max) noexcept;

}  // namespace corvane

#endif
