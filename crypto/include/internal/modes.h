/* Block-cipher modes over a block function.  The key is opaque to the mode;
 * the block function and the optional multi-block kernels are those of the
 * key schedule's family.  Lengths are in bytes unless said otherwise. */
#ifndef CRVN_INTERNAL_MODES_H
#define CRVN_INTERNAL_MODES_H

#include <cstddef>
#include <cstdint>

#include <corvane/modes.h>

namespace corvane {

/* One block of `bs` bytes (8 or 16) through the key. */
using block_fn = block128_f;
/* Whole blocks of ECB in one direction. */
using ecb_fn = void (*)(const unsigned char *in, unsigned char *out, size_t blocks, const void *key);
/* Whole blocks of CBC in one direction; iv is the running chaining value. */
using cbc_fn = void (*)(const unsigned char *in, unsigned char *out, size_t blocks, const void *key,
                        unsigned char iv[16]);
/* Whole blocks of XTS with the encrypted tweak; tweak is advanced past them. */
using xts_fn = void (*)(const unsigned char *in, unsigned char *out, size_t blocks, const void *key,
                        unsigned char tweak[16]);

/* ECB: whole blocks only; a shorter tail is not touched. */
void ecb_encrypt(const unsigned char *in, unsigned char *out, size_t len, const void *key, block_fn block,
                 size_t bs) noexcept;

/* CBC over whole blocks (a tail shorter than a block is not touched); iv is
 * updated for the next call.  in may equal out. */
void cbc_encrypt(const unsigned char *in, unsigned char *out, size_t len, const void *key, unsigned char *iv,
                 block_fn block, size_t bs) noexcept;
void cbc_decrypt(const unsigned char *in, unsigned char *out, size_t len, const void *key, unsigned char *iv,
                 block_fn block, size_t bs) noexcept;

/* Ciphertext stealing over CBC (SP 800-38A addendum).  len must be at least
 * 16 (more than 16 for CS3); returns false otherwise.  block is the
 * direction of the call; cbc, when given, is the matching whole-block
 * kernel. */
enum class cts_variant { cs1 = 0, cs2 = 1, cs3 = 2 };
[[nodiscard]] bool cts128_encrypt(const unsigned char *in, unsigned char *out, size_t len, const void *key,
                                  unsigned char iv[16], block_fn block, cbc_fn cbc, cts_variant v) noexcept;
[[nodiscard]] bool cts128_decrypt(const unsigned char *in, unsigned char *out, size_t len, const void *key,
                                  unsigned char iv[16], block_fn block, cbc_fn cbc, cts_variant v) noexcept;

/* OFB and full-block CFB: *num is the position in the current key-stream
 * block and carries across calls; both always use the encrypt direction. */
void ofb_encrypt(const unsigned char *in, unsigned char *out, size_t len, const void *key, unsigned char *iv,
                 unsigned int *num, block_fn block, size_t bs) noexcept;
void cfb_encrypt(const unsigned char *in, unsigned char *out, size_t len, const void *key, unsigned char *iv,
                 unsigned int *num, bool enc, block_fn block, size_t bs) noexcept;
/* CFB with 8-bit segments. */
void cfb8_encrypt(const unsigned char *in, unsigned char *out, size_t len, const void *key, unsigned char *iv,
                  bool enc, block_fn block, size_t bs) noexcept;
/* CFB with 1-bit segments: `bits` bits, most significant bit of each byte
 * first. */
void cfb1_encrypt(const unsigned char *in, unsigned char *out, size_t bits, const void *key,
                  unsigned char *iv, bool enc, block_fn block, size_t bs) noexcept;

/* CTR with the whole 16-byte counter block incremented as one big-endian
 * number. */
void ctr128_encrypt(const unsigned char *in, unsigned char *out, size_t len, const void *key,
                    unsigned char ivec[16], unsigned char ecount_buf[16], unsigned int *num,
                    block_fn block) noexcept;

/* XTS (IEEE 1619) over one data unit of at least 16 bytes with ciphertext
 * stealing.  key1 encrypts or decrypts the data (block1 in the direction of
 * the call), key2 encrypts the tweak iv.  kernel, when given, does whole
 * blocks with key1.  Returns false for a unit shorter than 16 bytes. */
[[nodiscard]] bool xts128_encrypt(const unsigned char *in, unsigned char *out, size_t len, const void *key1,
                                  const void *key2, const unsigned char iv[16], block_fn block1,
                                  block_fn block2, xts_fn kernel, bool enc) noexcept;
/* Multiplies a tweak by the primitive element (little-endian GF(2^128)). */
void xts_double(unsigned char t[16]) noexcept;

/* Key wrap (RFC 3394).  iv is 8 bytes or NULL for A6A6A6A6A6A6A6A6.  wrap
 * needs inlen a multiple of 8 and at least 16 (zero result otherwise) and
 * writes inlen + 8 bytes; unwrap needs inlen a multiple of 8 and at least
 * 24, writes inlen - 8 bytes and returns 0 (with out cleansed) when the
 * integrity check fails. */
[[nodiscard]] size_t wrap128(const void *key, const unsigned char *iv, unsigned char *out,
                             const unsigned char *in, size_t inlen, block_fn block) noexcept;
[[nodiscard]] size_t unwrap128(const void *key, const unsigned char *iv, unsigned char *out,
                               const unsigned char *in, size_t inlen, block_fn block) noexcept;
/* Key wrap with padding (RFC 5649).  iv is 4 bytes or NULL for A65959A6.
 * wrap takes 1 to 2^32 - 1 bytes and writes the input rounded up to 8, plus
 * 8; unwrap needs inlen a multiple of 8 and at least 16, writes at most
 * inlen - 8 bytes (out must hold that much) and returns the unpadded length,
 * or 0 when the check fails. */
[[nodiscard]] size_t wrap128_pad(const void *key, const unsigned char *iv, unsigned char *out,
                                 const unsigned char *in, size_t inlen, block_fn block) noexcept;
[[nodiscard]] size_t unwrap128_pad(const void *key, const unsigned char *iv, unsigned char *out,
                                   const unsigned char *in, size_t inlen, block_fn block) noexcept;

}  // namespace corvane

#endif
