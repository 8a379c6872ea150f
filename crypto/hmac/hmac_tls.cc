/*
 * The MAC of a TLS CBC record without a timing or memory-access signal of
 * the record's real length.  After decryption the length of the data (and so
 * of the padding) is secret, but the buffer that holds data, MAC and padding
 * has a public size.  The inner hash is therefore run over every block the
 * longest possible message could need: the buffer is read whole, bytes past
 * the real end are masked off, the 0x80 marker and the bit length are put in
 * place by masks, and the chaining value after the block where the real
 * message ends is picked out by a mask.  Nothing branches on, or indexes
 * memory by, the real length.
 */
#include <cstring>

#include <corvane/crypto.h>

#include "internal/constant_time.h"
#include "internal/hmac.h"
#include "internal/md_bytes.h"

namespace corvane {
namespace {

/* Block b of header || data, zero past the buffer; b is public. */
void fill_block(unsigned char *blk, size_t B, size_t b, const unsigned char *header, const unsigned char *data,
                size_t buf_len) noexcept
{
    const size_t k0 = b * B;
    size_t j = 0;
    for (; j < B && k0 + j < kTlsRecordHeaderSize; j++)
        blk[j] = header[k0 + j];
    const size_t off = k0 + j - kTlsRecordHeaderSize; /* data offset of blk[j] */
    const size_t avail = off < buf_len ? buf_len - off : 0;
    const size_t n = B - j < avail ? B - j : avail;
    if (n != 0)
        std::memcpy(blk + j, data + off, n);
    std::memset(blk + j + n, 0, B - j - n);
}

/* Keeps the bytes of the 8-byte word at message offset k0 that lie before
 * msg_len, and puts the 0x80 marker at msg_len when it falls inside. */
uint64_t mask_word(uint64_t w, size_t k0, size_t msg_len) noexcept
{
    const uint64_t before = ct::mask_cast<uint64_t>(ct::lt<size_t>(msg_len, k0));
    const size_t diff = msg_len - k0;
    const size_t n = ct::select<size_t>(ct::lt<size_t>(diff, 8), diff, 8) & ~(size_t)before;
    const uint64_t full = ct::mask_cast<uint64_t>(ct::eq<size_t>(n, 8));
    const unsigned shift = (unsigned)(8 * (n & 7));
    const uint64_t keep = full | (((uint64_t)1 << shift) - 1);
    const uint64_t marker = ((uint64_t)0x80 << shift) & ~full & ~before;
    return (w & keep & ~before) | marker;
}

void put_length(unsigned char *field, unsigned nbytes, bool big_endian, uint64_t bits) noexcept
{
    std::memset(field, 0, nbytes);
    for (unsigned i = 0; i < 8; i++) {
        unsigned char b = (unsigned char)(bits >> (8 * i));
        if (big_endian)
            field[nbytes - 1 - i] = b;
        else
            field[i] = b;
    }
}

}  // namespace

bool hmac_tls_record_mac(const hmac_ctx *c, const unsigned char header[kTlsRecordHeaderSize],
                         const unsigned char *data, size_t data_len, size_t buf_len, unsigned char *out,
                         size_t *outlen) noexcept
{
    if (!c->keyed || c->md->md == nullptr || c->md->block_size % 8 != 0 || buf_len >= kTlsMaxRecordBuffer ||
        (data == nullptr && buf_len != 0) || header == nullptr)
        return false;
    const hash_core *h = c->md;
    const hash_core_md *m = h->md;
    const size_t B = h->block_size, L = m->length_bytes, md_size = h->md_size;
    /* Public: the last block the longest message needs. */
    const size_t last_max = (kTlsRecordHeaderSize + buf_len + L) / B;

    /* Secret from here on, used only arithmetically.  A length above the
     * buffer is clamped (and the MAC then fails to verify) rather than
     * refused, which would be a branch on it. */
    data_len = ct::select<size_t>(ct::gt<size_t>(data_len, buf_len), buf_len, data_len);
    const size_t msg_len = kTlsRecordHeaderSize + data_len;
    const size_t last = (msg_len + L) / B;
    unsigned char length_field[16];
    put_length(length_field, (unsigned)L, m->length_big_endian, (uint64_t)(B + msg_len) * 8);

    hash_state w;
    if (!hash_state_copy(h, w.b, c->inner.b))
        return false;
    unsigned char block[kHashMaxBlock], inner[kHashMaxSize] = {0}, chain[kHashMaxSize] = {0};
    for (size_t b = 0; b <= last_max; b++) {
        fill_block(block, B, b, header, data, buf_len);
        for (size_t j = 0; j < B; j += 8)
            store_le64(block + j, mask_word(load_le64(block + j), b * B + j, msg_len));
        const unsigned char is_last = (unsigned char)ct::eq<size_t>(b, last);
        for (size_t j = B - L; j < B; j++)
            block[j] |= length_field[j - (B - L)] & is_last;
        m->compress(w.b, block, 1);
        m->serialize(w.b, chain);
        const uint64_t pick = ct::mask_cast<uint64_t>((unsigned)is_last);
        for (size_t i = 0; i < md_size; i += 8) {
            uint64_t x, y;
            std::memcpy(&x, inner + i, 8);
            std::memcpy(&y, chain + i, 8);
            x |= y & pick;
            std::memcpy(inner + i, &x, 8);
        }
    }
    hash_state_cleanup(h, w.b);

    bool ok = hash_state_copy(h, w.b, c->outer.b);
    if (ok) {
        ok = h->update(h, w.b, inner, md_size) && h->final(h, w.b, out);
        if (!ok)
            hash_state_cleanup(h, w.b);
    }
    CRYPTO_cleanse(block, sizeof(block));
    CRYPTO_cleanse(chain, sizeof(chain));
    CRYPTO_cleanse(inner, sizeof(inner));
    CRYPTO_cleanse(length_field, sizeof(length_field));
    if (ok && outlen != nullptr)
        *outlen = md_size;
    return ok;
}

}  // namespace corvane
