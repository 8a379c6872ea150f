/*
 * The MAC of a TLS CBC record without a timing or memory-access signal of
 * the record's real length.  After decryption the length of the data (and so
 * of the padding) is secret, but the buffer that holds data, MAC and padding
 * has a public size.  The inner hash is therefore run over every block the
 * longest possible message could need; the 0x80 marker, the zero fill and
 * the bit length are placed by masks, and the chaining value after the block
 * where the real message ends is picked out by a mask.
 *
 * The blocks that every well-formed record fills completely (the padding is
 * at most 256 bytes and the MAC one digest) are hashed directly.
 */
#include <cstring>

#include <corvane/crypto.h>

#include "internal/constant_time.h"
#include "internal/hmac.h"

namespace corvane {
namespace {

constexpr size_t kMaxPadding = 256;

struct record_view {
    const unsigned char *header;
    const unsigned char *data;
    size_t buf_len;

    /* Byte k of header || data, zero past the buffer; k is public. */
    unsigned char at(size_t k) const noexcept
    {
        if (k < kTlsRecordHeaderSize)
            return header[k];
        k -= kTlsRecordHeaderSize;
        return k < buf_len ? data[k] : 0;
    }
};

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
    if (!c->keyed || c->md->md == nullptr || data_len > buf_len || buf_len >= kTlsMaxRecordBuffer ||
        (data == nullptr && buf_len != 0))
        return false;
    const hash_core *h = c->md;
    const hash_core_md *m = h->md;
    const size_t B = h->block_size, L = m->length_bytes, md_size = h->md_size;
    const record_view rec{header, data, buf_len};

    /* Public bound below which every record's data reaches. */
    size_t lower = buf_len > md_size + kMaxPadding ? buf_len - md_size - kMaxPadding : 0;
    if (data_len < lower)  /* not a CBC record: mask everything instead */
        lower = 0;
    const size_t plain_blocks = (kTlsRecordHeaderSize + lower) / B;
    const size_t last_max = (kTlsRecordHeaderSize + buf_len + L) / B;

    /* Secret values, used only arithmetically from here on. */
    const size_t msg_len = kTlsRecordHeaderSize + data_len;
    const size_t last = (msg_len + L) / B;
    unsigned char length_field[16];
    put_length(length_field, (unsigned)L, m->length_big_endian, (uint64_t)(B + msg_len) * 8);

    hash_state w;
    if (!hash_state_copy(h, w.b, c->inner.b))
        return false;
    unsigned char block[kHashMaxBlock];
    for (size_t b = 0; b < plain_blocks; b++) {
        for (size_t j = 0; j < B; j++)
            block[j] = rec.at(b * B + j);
        m->compress(w.b, block, 1);
    }

    unsigned char inner[kHashMaxSize] = {0}, chain[kHashMaxSize];
    for (size_t b = plain_blocks; b <= last_max; b++) {
        const unsigned char is_last = (unsigned char)ct::eq<size_t>(b, last);
        for (size_t j = 0; j < B; j++) {
            const size_t k = b * B + j;
            const unsigned char past = (unsigned char)ct::ge<size_t>(k, msg_len);
            const unsigned char marker = (unsigned char)ct::eq<size_t>(k, msg_len);
            unsigned char v = (unsigned char)((rec.at(k) & ~past) | (0x80 & marker));
            if (j >= B - L)
                v |= length_field[j - (B - L)] & is_last;
            block[j] = v;
        }
        m->compress(w.b, block, 1);
        m->serialize(w.b, chain);
        for (size_t i = 0; i < md_size; i++)
            inner[i] |= chain[i] & is_last;
    }
    hash_state_cleanup(h, w.b);

    bool ok = hash_state_copy(h, w.b, c->outer.b);
    if (ok) {
        ok = h->update(h, w.b, inner, md_size) && h->final(h, w.b, out);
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
