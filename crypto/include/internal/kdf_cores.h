/*
 * The key-derivation algorithms over the hash, MAC and block-cipher cores.
 * Each takes its inputs directly and fills `out` with exactly `outlen`
 * bytes; the provider layer keeps the parameters and maps the returned
 * status to its reasons.  Intermediate secrets are wiped on every path, and
 * on failure `out` holds no partial key (it is cleared).
 */
#ifndef CRVN_INTERNAL_KDF_CORES_H
#define CRVN_INTERNAL_KDF_CORES_H

#include <cstddef>
#include <cstdint>

#include "internal/block_core.h"
#include "internal/cmac.h"
#include "internal/core_status.h"
#include "internal/hash_core.h"
#include "internal/hmac.h"
#include "internal/kmac.h"

namespace corvane {

/* ---- a keyed MAC used as a pseudorandom function ---------------------- */

/* The MAC is keyed beforehand; each use restarts it. */
struct kdf_prf {
    void *ctx;
    size_t size;  /* output bytes of one call */
    bool (*restart)(void *ctx) noexcept;
    bool (*update)(void *ctx, const void *data, size_t len) noexcept;
    bool (*final)(void *ctx, unsigned char *out, size_t outsize) noexcept;
};
kdf_prf kdf_prf_hmac(hmac_ctx *c) noexcept;
kdf_prf kdf_prf_cmac(cmac_ctx *c) noexcept;
/* The KMAC output length is the one set on the context. */
kdf_prf kdf_prf_kmac(kmac_ctx *c) noexcept;

/* ---- HKDF (RFC 5869) --------------------------------------------------- */

enum class hkdf_mode { extract_and_expand = 0, extract_only = 1, expand_only = 2 };
inline constexpr size_t kHkdfMaxInfo = 1024;

/* PRK = HMAC(salt, key); an empty salt is HashLen zero bytes. */
[[nodiscard]] core_status hkdf_extract(const hash_core *md, const unsigned char *salt, size_t saltlen,
                                       const unsigned char *key, size_t keylen, unsigned char *prk,
                                       size_t prklen) noexcept;
/* At most 255 blocks: invalid_key_length beyond. */
[[nodiscard]] core_status hkdf_expand(const hash_core *md, const unsigned char *prk, size_t prklen,
                                      const unsigned char *info, size_t infolen, unsigned char *out,
                                      size_t outlen) noexcept;
/* Extract-only needs outlen equal to the digest size (wrong_output_buffer_size);
 * an empty output is invalid_key_length. */
[[nodiscard]] core_status hkdf(const hash_core *md, hkdf_mode mode, const unsigned char *salt, size_t saltlen,
                               const unsigned char *key, size_t keylen, const unsigned char *info, size_t infolen,
                               unsigned char *out, size_t outlen) noexcept;

/* ---- PBKDF2 (RFC 8018) ------------------------------------------------- */

inline constexpr uint64_t kPbkdf2DefaultIterations = 2048;
inline constexpr uint64_t kPbkdf2MinIterations = 1000;
inline constexpr size_t kPbkdf2MinSalt = 16;
inline constexpr size_t kPbkdf2MinKeyBits = 112;

/* With lower_bound_checks: a key below 112 bits is invalid_key_len, a salt
 * below 16 bytes invalid_salt_length, fewer than 1000 iterations
 * invalid_iteration_count; without, at least one iteration.  More than
 * 2^32 - 1 blocks is invalid_key_len. */
[[nodiscard]] core_status pbkdf2(const hash_core *md, const unsigned char *pass, size_t passlen,
                                 const unsigned char *salt, size_t saltlen, uint64_t iter, bool lower_bound_checks,
                                 unsigned char *out, size_t outlen) noexcept;

/* ---- PKCS#12 (RFC 7292 appendix B) -------------------------------------- */

inline constexpr int kPkcs12KeyId = 1, kPkcs12IvId = 2, kPkcs12MacId = 3;
/* `pass` is the password as the caller formatted it (BMPString with the two
 * trailing zero bytes for PKCS#12 files). */
[[nodiscard]] core_status pkcs12kdf(const hash_core *md, const unsigned char *pass, size_t passlen,
                                    const unsigned char *salt, size_t saltlen, int id, uint64_t iter,
                                    unsigned char *out, size_t outlen) noexcept;

/* ---- SSH (RFC 4253 section 7.2) --------------------------------------- */

/* type is 'A' to 'F' (value_error otherwise); K is the mpint encoding. */
[[nodiscard]] core_status sshkdf(const hash_core *md, const unsigned char *k, size_t klen, const unsigned char *h,
                                 size_t hlen, const unsigned char *session_id, size_t sidlen, char type,
                                 unsigned char *out, size_t outlen) noexcept;

/* ---- SP 800-56C one-step and ANSI X9.63 ------------------------------- */

inline constexpr size_t kSskdfMaxInput = (size_t)1 << 30;

/* H(counter || Z || info), counter from 1. */
[[nodiscard]] core_status sskdf_hash(const hash_core *md, const unsigned char *z, size_t zlen,
                                     const unsigned char *info, size_t infolen, unsigned char *out,
                                     size_t outlen) noexcept;
/* MAC(salt; counter || Z || info) with the PRF keyed by the salt. */
[[nodiscard]] core_status sskdf_mac(const kdf_prf &prf, const unsigned char *z, size_t zlen,
                                    const unsigned char *info, size_t infolen, unsigned char *out,
                                    size_t outlen) noexcept;
/* The MAC forms with their default salts: HMAC keyed with the salt or the
 * digest size of zeros; KMAC (bitlen 128 or 256) with customisation "KDF",
 * the salt or 164/132 zero bytes, and output maclen. */
[[nodiscard]] core_status sskdf_hmac(const hash_core *md, const unsigned char *salt, size_t saltlen,
                                     const unsigned char *z, size_t zlen, const unsigned char *info,
                                     size_t infolen, unsigned char *out, size_t outlen) noexcept;
[[nodiscard]] core_status sskdf_kmac(size_t bitlen, size_t maclen, const unsigned char *salt, size_t saltlen,
                                     const unsigned char *z, size_t zlen, const unsigned char *info,
                                     size_t infolen, unsigned char *out, size_t outlen) noexcept;
/* H(Z || counter || info). */
[[nodiscard]] core_status x963kdf(const hash_core *md, const unsigned char *z, size_t zlen,
                                  const unsigned char *info, size_t infolen, unsigned char *out,
                                  size_t outlen) noexcept;

/* ---- TLS 1.0 to 1.2 PRF ------------------------------------------------ */

inline constexpr size_t kTls1PrfMaxSeed = 1024;
/* P_hash with HMAC-md; for MD5-SHA1 the TLS 1.0/1.1 split of the secret
 * into two overlapping halves, P_MD5 XOR P_SHA1. */
[[nodiscard]] core_status tls1_prf(const hash_core *md, const unsigned char *secret, size_t secretlen,
                                   const unsigned char *seed, size_t seedlen, unsigned char *out,
                                   size_t outlen) noexcept;

/* ---- SP 800-108 -------------------------------------------------------- */

enum class kbkdf_mode { counter = 0, feedback = 1 };
struct kbkdf_params {
    kbkdf_mode mode = kbkdf_mode::counter;
    const unsigned char *label = nullptr;  /* "salt" */
    size_t labellen = 0;
    const unsigned char *context = nullptr;  /* "info" */
    size_t contextlen = 0;
    const unsigned char *iv = nullptr;  /* "seed", feedback mode only */
    size_t ivlen = 0;
    bool use_l = true;
    bool use_separator = true;
    /* 8, 16, 24 or 32; 0 leaves the counter out (feedback mode only). */
    unsigned counter_bits = 32;
};
/* K(i) = PRF([K(i-1)] || [i] || label || [00] || context || [L]); an IV of a
 * size other than the PRF's is invalid_seed_length, an empty output
 * invalid_key_length. */
[[nodiscard]] core_status kbkdf(const kdf_prf &prf, const kbkdf_params &p, unsigned char *out,
                                size_t outlen) noexcept;

/* ---- X9.42 with the ASN.1 OtherInfo (RFC 2631) ------------------------ */

struct x942_params {
    const unsigned char *cek_oid;  /* DER of the key-wrap algorithm's OBJECT IDENTIFIER */
    size_t cek_oid_len;
    const unsigned char *partyu = nullptr;
    size_t partyulen = 0;
    const unsigned char *partyv = nullptr;
    size_t partyvlen = 0;
    const unsigned char *supp_pub = nullptr;
    size_t supp_publen = 0;
    const unsigned char *supp_priv = nullptr;
    size_t supp_privlen = 0;
    bool use_keybits = true;
};
/* A key-wrap algorithm known to the KDF. */
struct x942_cek_alg {
    const char *name;
    const unsigned char *oid;
    size_t oid_len;
    size_t key_len;
};
const x942_cek_alg *x942_cek_alg_by_name(const char *name) noexcept;
[[nodiscard]] core_status x942kdf(const hash_core *md, const unsigned char *z, size_t zlen, const x942_params &p,
                                  unsigned char *out, size_t outlen) noexcept;

/* ---- scrypt (RFC 7914) -------------------------------------------------- */

inline constexpr uint64_t kScryptDefaultN = (uint64_t)1 << 20;
inline constexpr uint64_t kScryptDefaultR = 8;
inline constexpr uint64_t kScryptDefaultP = 1;
inline constexpr uint64_t kScryptDefaultMaxMem = 1025ull * 1024 * 1024;

/* True for N a power of two of at least 2. */
bool scrypt_n_valid(uint64_t n) noexcept;
/* The bytes scrypt allocates for N, r, p; false when they overflow or the
 * parameters are out of range. */
bool scrypt_memory(uint64_t n, uint64_t r, uint64_t p, uint64_t *bytes) noexcept;
/* memory_limit_exceeded above maxmem; invalid_argument for parameters
 * outside RFC 7914's ranges. */
[[nodiscard]] core_status scrypt(const unsigned char *pass, size_t passlen, const unsigned char *salt,
                                 size_t saltlen, uint64_t n, uint64_t r, uint64_t p, uint64_t maxmem,
                                 unsigned char *out, size_t outlen) noexcept;

/* ---- Kerberos (RFC 3961) ------------------------------------------------ */

inline constexpr size_t kKrb5MaxFold = 64;
/* n-fold of `in` to outlen bytes; both lengths at most kKrb5MaxFold and
 * the output not empty. */
[[nodiscard]] bool krb5_nfold(const unsigned char *in, size_t inlen, unsigned char *out, size_t outlen) noexcept;
/* DK(key, constant): the cipher's key length of output, or 24 bytes from 21
 * of random material for triple DES. */
[[nodiscard]] core_status krb5kdf(const block_core *cipher, const unsigned char *key, size_t keylen,
                                  const unsigned char *constant, size_t constlen, unsigned char *out,
                                  size_t outlen) noexcept;

}  // namespace corvane

#endif
