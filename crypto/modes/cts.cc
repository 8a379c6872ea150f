/* CBC with ciphertext stealing, the three variants of the SP 800-38A
 * addendum.  CS1 leaves the partial last block in place, CS3 always swaps
 * the last two blocks, and CS2 is CS1 for whole blocks and CS3 otherwise. */
#include <cstring>

#include "internal/modes.h"

namespace corvane {

namespace {

void cbc_blocks(const unsigned char *in, unsigned char *out, size_t blocks, const void *key,
                unsigned char iv[16], block_fn block, cbc_fn cbc, bool enc)
{
    if (blocks == 0)
        return;
    if (cbc != nullptr)
        cbc(in, out, blocks, key, iv);
    else if (enc)
        cbc_encrypt(in, out, 16 * blocks, key, iv, block, 16);
    else
        cbc_decrypt(in, out, 16 * blocks, key, iv, block, 16);
}

/* Whether the two last blocks are emitted swapped. */
bool swaps(cts_variant v, size_t rem) { return v == cts_variant::cs3 || (v == cts_variant::cs2 && rem != 0); }

}  // namespace

bool cts128_encrypt(const unsigned char *in, unsigned char *out, size_t len, const void *key,
                    unsigned char iv[16], block_fn block, cbc_fn cbc, cts_variant v) noexcept
{
    if (len < 16 || (v == cts_variant::cs3 && len == 16))
        return false;
    size_t rem = len % 16;
    if (rem == 0 && !swaps(v, rem)) {
        cbc_blocks(in, out, len / 16, key, iv, block, cbc, true);
        return true;
    }
    /* m: the length of the last (partial or whole) block. */
    size_t m = rem == 0 ? 16 : rem;
    size_t head = len - m - 16;
    cbc_blocks(in, out, head / 16, key, iv, block, cbc, true);
    in += head;
    out += head;
    unsigned char pn1[16], pn[16] = {0}, cn1[16], cn[16];
    std::memcpy(pn1, in, 16);
    std::memcpy(pn, in + 16, m);
    for (int i = 0; i < 16; ++i)
        pn1[i] ^= iv[i];
    block(pn1, cn1, key);
    /* The last block is chained on the full C(n-1) with zero padding. */
    for (int i = 0; i < 16; ++i)
        pn[i] ^= cn1[i];
    block(pn, cn, key);
    if (swaps(v, rem)) {
        std::memcpy(out, cn, 16);
        std::memcpy(out + 16, cn1, m);
    } else {
        std::memcpy(out, cn1, m);
        std::memcpy(out + m, cn, 16);
    }
    std::memcpy(iv, cn, 16);
    return true;
}

bool cts128_decrypt(const unsigned char *in, unsigned char *out, size_t len, const void *key,
                    unsigned char iv[16], block_fn block, cbc_fn cbc, cts_variant v) noexcept
{
    if (len < 16 || (v == cts_variant::cs3 && len == 16))
        return false;
    size_t rem = len % 16;
    if (rem == 0 && !swaps(v, rem)) {
        cbc_blocks(in, out, len / 16, key, iv, block, cbc, false);
        return true;
    }
    size_t m = rem == 0 ? 16 : rem;
    size_t head = len - m - 16;
    cbc_blocks(in, out, head / 16, key, iv, block, cbc, false);
    in += head;
    out += head;
    /* cn: the last full ciphertext block; cpart: the m stolen bytes of C(n-1). */
    unsigned char cn[16], cpart[16], d[16], cn1[16];
    if (swaps(v, rem)) {
        std::memcpy(cn, in, 16);
        std::memcpy(cpart, in + 16, m);
    } else {
        std::memcpy(cpart, in, m);
        std::memcpy(cn, in + m, 16);
    }
    block(cn, d, key);
    /* d = Pn (zero padded) ^ C(n-1); C(n-1)'s tail is the tail of d. */
    std::memcpy(cn1, cpart, m);
    std::memcpy(cn1 + m, d + m, 16 - m);
    unsigned char pn[16];
    for (int i = 0; i < 16; ++i)
        pn[i] = d[i] ^ cn1[i];
    unsigned char pn1[16];
    block(cn1, pn1, key);
    for (int i = 0; i < 16; ++i)
        pn1[i] ^= iv[i];
    std::memcpy(out, pn1, 16);
    std::memcpy(out + 16, pn, m);
    std::memcpy(iv, cn, 16);
    return true;
}

}  // namespace corvane
