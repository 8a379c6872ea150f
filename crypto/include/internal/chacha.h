/* ChaCha20 (RFC 8439).  The state is the key as eight little-endian words
 * and a counter block of four: the 32-bit block counter and the nonce. */
#ifndef CRVN_INTERNAL_CHACHA_H
#define CRVN_INTERNAL_CHACHA_H

#include <cstddef>
#include <cstdint>

namespace corvane {

/* XORs len bytes of key stream into in -> out, starting at block ctr[0];
 * the counter word advances modulo 2^32 and the rest of ctr is kept. */
using chacha20_fn = void (*)(unsigned char *out, const unsigned char *in, size_t len, const uint32_t key[8],
                             const uint32_t ctr[4]);

struct chacha20_kernel {
    const char *name;
    chacha20_fn ctr32;
};

extern const chacha20_kernel chacha20_kernel_portable;
extern const chacha20_kernel chacha20_kernel_avx2;
extern const chacha20_kernel chacha20_kernel_avx512;

/* The kernel the capability vector selects, read at the call. */
const chacha20_kernel *chacha20_select_kernel() noexcept;

/* One 64-byte key-stream block. */
void chacha20_block(unsigned char out[64], const uint32_t key[8], const uint32_t ctr[4]) noexcept;

/* A running stream: a 32-byte key and a 16-byte IV (block counter, then the
 * 12-byte nonce, little-endian words).  The part of a block already used is
 * kept, so calls may split the data anywhere; when the block counter wraps
 * it carries into the next word, as the 64-bit counter of the original
 * ChaCha does. */
struct chacha20_stream {
    uint32_t key[8];
    uint32_t ctr[4];
    unsigned char buf[64];
    unsigned int used; /* bytes of buf already consumed; 64 when empty */
    const chacha20_kernel *kernel;
};

void chacha20_stream_init(chacha20_stream *s, const unsigned char key[32],
                          const unsigned char iv[16]) noexcept;
void chacha20_stream_xor(chacha20_stream *s, unsigned char *out, const unsigned char *in,
                         size_t len) noexcept;
/* Clears the key and stream state. */
void chacha20_stream_cleanse(chacha20_stream *s) noexcept;

}  // namespace corvane

#endif
