/*
 * The packet writer.  Levels form a chain from the innermost open
 * sub-packet to the root; each remembers where its length prefix sits and
 * where its content began, and closing a level writes the length.  In
 * backwards mode bytes are placed in front of what was written before, and
 * a level without prefix gets a DER length in front of its content.
 */
#include <cstring>

#include <corvane/buffer.h>
#include <corvane/err.h>

#include "internal/packet.h"

namespace {

constexpr size_t kDefaultBufSize = 256;

/* The largest total a root prefix of lenbytes bytes can describe, itself included. */
size_t maxmaxsize(size_t lenbytes)
{
    // Without a root prefix there is nothing to limit the total, and prefixes of four bytes or
    // more are treated as unlimited too. This also keeps the shift below small.
    if (lenbytes == 0 || lenbytes >= 4)
        return SIZE_MAX;
    // One prefix byte gives 255 + 1 = 256, and two give 65535 + 2 = 65537.
    return (static_cast<size_t>(1) << (lenbytes * 8)) - 1 + lenbytes;
}

// Testing len first avoids shifting a 64-bit value by 64 or more, which is undefined. With len 1,
// 255 fits because 255 >> 8 is 0, while 256 leaves 1 and does not.
bool value_fits(uint64_t value, size_t len) { return len >= sizeof(value) || (value >> (8 * len)) == 0; }

/* Writes value big-endian into len bytes; false when it does not fit. */
bool put_value(unsigned char *data, uint64_t value, size_t len)
{
    if (!value_fits(value, len))
        return false;
    // Fills from the last byte backwards, taking the low byte each time: 0x0102 in three bytes
    // becomes 00 01 02.
    for (size_t i = len; i > 0; i--) {
        data[i - 1] = static_cast<unsigned char>(value);
        value >>= 8;
    }
    return true;
}

// Asks the growable buffer for its address on every call, since growing may move it. Returns NULL
// in counting mode, which callers take as a sign to count without writing.
unsigned char *buffer_base(const WPACKET *pkt)
{
    if (pkt->grow_meth != nullptr)
        return pkt->grow_meth->data(pkt->grow_buf);
    return pkt->staticbuf;
}

// Clears the mode, buffers and counters, so each init function sets only what differs from zero.
// It frees nothing: levels still open on pkt must first be released with WPACKET_cleanup.
void reset(WPACKET *pkt)
{
    std::memset(pkt, 0, sizeof(*pkt));
}

int wpacket_intern_init_len(WPACKET *pkt, size_t lenbytes)
{
    pkt->curr = 0;
    pkt->written = 0;
    // The root level must exist before the prefix is allocated, because WPACKET_reserve_bytes
    // asserts that a level is open.
    pkt->subs = static_cast<WPACKET_LEVEL *>(CRVN_zalloc(sizeof(WPACKET_LEVEL)));
    if (pkt->subs == nullptr) {
        ERR_raise(ERR_LIB_SSL, ERR_R_MALLOC_FAILURE);
        return 0;
    }
    if (lenbytes == 0)
        return 1;
    pkt->subs->prefix_offset = 0;
    pkt->subs->prefix_len = lenbytes;
    pkt->subs->content_start = lenbytes;
    if (!WPACKET_allocate_bytes(pkt, lenbytes, nullptr)) {
        CRVN_free(pkt->subs);
        pkt->subs = nullptr;
        return 0;
    }
    return 1;
}

/* Places a DER length of len in front of the content just written. */
bool put_der_length(WPACKET *pkt, size_t len)
{
    // Counts the bytes len needs, at least one. Writing runs backwards, so the length bytes go in
    // first and the leading count byte last. A len of 5 gives 05, 200 gives 81 C8, and 300 gives
    // 82 01 2C.
    size_t k = 1;
    for (size_t t = len >> 8; t != 0; t >>= 8)
        k++;
    unsigned char *p;
    if (!WPACKET_allocate_bytes(pkt, k, &p))
        return false;
    if (p != nullptr)
        put_value(p, len, k);
    // Lengths below 128 use the short form, a single byte with no count byte in front.
    if (len < 0x80)
        return true;
    if (!WPACKET_allocate_bytes(pkt, 1, &p))
        return false;
    if (p != nullptr)
        *p = static_cast<unsigned char>(0x80 | k);
    return true;
}

/* Writes a level's length; with doclose also pops and frees it. */
int intern_close(WPACKET *pkt, WPACKET_LEVEL *sub, bool doclose)
{
    // Content only: content_start already lies past the level's own prefix, but the prefixes and
    // lengths of nested levels count as content.
    const size_t packlen = pkt->written - sub->content_start;
    const bool dropped = packlen == 0 && (sub->flags & WPACKET_FLAG_DROP_IF_EMPTY) != 0;

    if (packlen == 0 && (sub->flags & WPACKET_FLAG_NONEMPTY) != 0)
        return 0;
    if (dropped) {
        // Dropping a level means removing it, which filling in lengths without closing cannot do,
        // so that request fails.
        if (!doclose)
            return 0;
        /* Take the prefix back when nothing has been written after it. */
        if (pkt->curr - sub->prefix_len == sub->prefix_offset) {
            pkt->written -= sub->prefix_len;
            pkt->curr -= sub->prefix_len;
        }
        // A prefix length of zero steers the code below past writing a length for the dropped
        // level.
        sub->prefix_offset = 0;
        sub->prefix_len = 0;
    }

    if (sub->prefix_len > 0) {
        /* Checked in counting mode too, so that counting predicts the real run. */
        if (!value_fits(packlen, sub->prefix_len))
            return 0;
        unsigned char *base = buffer_base(pkt);
        // The prefix bytes were set aside when the level was opened, so this fills them in place
        // and moves no content.
        if (base != nullptr)
            put_value(base + sub->prefix_offset, packlen, sub->prefix_len);
    } else if (pkt->endfirst && sub->parent != nullptr && doclose && !dropped) {
        if (!put_der_length(pkt, packlen))
            return 0;
    }

    // Reached only on success. A level that fails to close stays on the chain, where
    // WPACKET_cleanup can still free it.
    if (doclose) {
        pkt->subs = sub->parent;
        CRVN_free(sub);
    }
    return 1;
}

}  // namespace

extern "C" {

int WPACKET_init_growable(WPACKET *pkt, void *buf, const WPACKET_GROW_METHOD *meth, size_t lenbytes)
{
    CRVN_PACKET_ASSERT(buf != nullptr && meth != nullptr);
    reset(pkt);
    pkt->grow_buf = buf;
    pkt->grow_meth = meth;
    pkt->maxsize = maxmaxsize(lenbytes);
    return wpacket_intern_init_len(pkt, lenbytes);
}

int WPACKET_init_static_len(WPACKET *pkt, unsigned char *buf, size_t len, size_t lenbytes)
{
    CRVN_PACKET_ASSERT(buf != nullptr && len > 0);
    reset(pkt);
    pkt->staticbuf = buf;
    pkt->staticlen = len;
    const size_t max = maxmaxsize(lenbytes);
    // The smaller bound wins: a 1000-byte buffer with a one-byte root prefix is limited to 256
    // bytes in total.
    pkt->maxsize = len < max ? len : max;
    return wpacket_intern_init_len(pkt, lenbytes);
}

// Here lenbytes only sets the upper limit. The root level gets no prefix, so the count does not
// include one.
int WPACKET_init_counting(WPACKET *pkt, size_t lenbytes)
{
    reset(pkt);
    pkt->maxsize = maxmaxsize(lenbytes);
    return wpacket_intern_init_len(pkt, 0);
}

int WPACKET_init_backwards(WPACKET *pkt, unsigned char *buf, size_t len)
{
    CRVN_PACKET_ASSERT(buf != nullptr && len > 0);
    reset(pkt);
    pkt->staticbuf = buf;
    pkt->staticlen = len;
    pkt->maxsize = len;
    pkt->endfirst = 1;
    return wpacket_intern_init_len(pkt, 0);
}

int WPACKET_init_counting_backwards(WPACKET *pkt)
{
    reset(pkt);
    pkt->maxsize = SIZE_MAX;
    pkt->endfirst = 1;
    return wpacket_intern_init_len(pkt, 0);
}

int WPACKET_set_flags(WPACKET *pkt, unsigned int flags)
{
    CRVN_PACKET_ASSERT(pkt->subs != nullptr);
    pkt->subs->flags = flags;
    return 1;
}

// Closes the innermost sub-packet only. The root is refused and must be closed with
// WPACKET_finish.
int WPACKET_close(WPACKET *pkt)
{
    if (pkt->subs == nullptr || pkt->subs->parent == nullptr)
        return 0;
    return intern_close(pkt, pkt->subs, true);
}

// Writes the current length of every open level, from the innermost to the root, and leaves them
// all open, so writing can go on and the lengths be filled again. In backwards mode no lengths are
// written here.
int WPACKET_fill_lengths(WPACKET *pkt)
{
    if (pkt->subs == nullptr)
        return 0;
    for (WPACKET_LEVEL *sub = pkt->subs; sub != nullptr; sub = sub->parent)
        if (!intern_close(pkt, sub, false))
            return 0;
    return 1;
}

// Succeeds only when every sub-packet has been closed. It frees the root level, after which the
// writer needs a new init before further writes.
int WPACKET_finish(WPACKET *pkt)
{
    if (pkt->subs == nullptr || pkt->subs->parent != nullptr)
        return 0;
    return intern_close(pkt, pkt->subs, true);
}

// Frees the levels of a writer being abandoned, without writing lengths or touching the buffer.
// After a successful WPACKET_finish the chain is empty and this does nothing.
void WPACKET_cleanup(WPACKET *pkt)
{
    while (pkt->subs != nullptr) {
        WPACKET_LEVEL *parent = pkt->subs->parent;
        CRVN_free(pkt->subs);
        pkt->subs = parent;
    }
}

int WPACKET_start_sub_packet_len__(WPACKET *pkt, size_t lenbytes)
{
    if (pkt->subs == nullptr)
        return 0;
    /* Length prefixes are a forward-mode feature; backwards levels get DER lengths. */
    if (lenbytes > 0 && pkt->endfirst)
        return 0;
    auto *sub = static_cast<WPACKET_LEVEL *>(CRVN_zalloc(sizeof(WPACKET_LEVEL)));
    if (sub == nullptr) {
        ERR_raise(ERR_LIB_SSL, ERR_R_MALLOC_FAILURE);
        return 0;
    }
    sub->parent = pkt->subs;
    // Counts the prefix about to be allocated, so an untouched level has length zero. With 10
    // bytes written and a two-byte prefix, the prefix sits at 10 and the content starts at 12.
    sub->content_start = pkt->written + lenbytes;
    sub->prefix_len = lenbytes;
    if (lenbytes > 0) {
        sub->prefix_offset = pkt->written;
        pkt->subs = sub;
        if (!WPACKET_allocate_bytes(pkt, lenbytes, nullptr)) {
            /* Leave the writer as it was rather than with a level it cannot close. */
            pkt->subs = sub->parent;
            CRVN_free(sub);
            return 0;
        }
        return 1;
    }
    pkt->subs = sub;
    return 1;
}

int WPACKET_start_sub_packet(WPACKET *pkt) { return WPACKET_start_sub_packet_len__(pkt, 0); }

// Makes room for len bytes and returns where they would go, without counting them as written. A
// later growth can move the buffer, so the pointer is good only until then.
int WPACKET_reserve_bytes(WPACKET *pkt, size_t len, unsigned char **allocbytes)
{
    CRVN_PACKET_ASSERT(pkt->subs != nullptr && len != 0);
    // written never exceeds maxsize, so this subtraction cannot wrap, whereas adding len to
    // written could.
    if (pkt->maxsize - pkt->written < len)
        return 0;
    if (pkt->grow_meth != nullptr) {
        const size_t have = pkt->grow_meth->length(pkt->grow_buf);
        if (have - pkt->written < len) {
            // Doubling the larger of the two sizes covers both the old content and the new bytes.
            // With 256 bytes held, 250 written and 10 wanted, the buffer grows to 512.
            const size_t r = len > have ? len : have;
            size_t newlen = r > SIZE_MAX / 2 ? SIZE_MAX : 2 * r;
            if (newlen < kDefaultBufSize)
                newlen = kDefaultBufSize;
            if (!pkt->grow_meth->grow(pkt->grow_buf, newlen))
                return 0;
        }
    }
    if (allocbytes != nullptr) {
        *allocbytes = WPACKET_get_curr(pkt);
        // Backwards, the current position is the first byte already written, so the new bytes
        // begin len before it.
        if (pkt->endfirst && *allocbytes != nullptr)
            *allocbytes -= len;
    }
    return 1;
}

int WPACKET_allocate_bytes(WPACKET *pkt, size_t len, unsigned char **allocbytes)
{
    // The pointer has to be worked out before the counters move, or it would point past the new
    // bytes.
    if (!WPACKET_reserve_bytes(pkt, len, allocbytes))
        return 0;
    pkt->written += len;
    pkt->curr += len;
    return 1;
}

int WPACKET_put_bytes__(WPACKET *pkt, uint64_t val, size_t size)
{
    CRVN_PACKET_ASSERT(size <= 4);
    /* A value that does not fit is refused before anything is allocated. */
    if (!value_fits(val, size))
        return 0;
    unsigned char *data;
    if (!WPACKET_allocate_bytes(pkt, size, &data))
        return 0;
    if (data != nullptr)
        put_value(data, val, size);
    return 1;
}

int WPACKET_memcpy(WPACKET *pkt, const void *src, size_t len)
{
    if (len == 0)
        return 1;
    unsigned char *dest;
    if (!WPACKET_allocate_bytes(pkt, len, &dest))
        return 0;
    if (dest != nullptr)
        std::memcpy(dest, src, len);
    return 1;
}

int WPACKET_memset(WPACKET *pkt, int ch, size_t len)
{
    if (len == 0)
        return 1;
    unsigned char *dest;
    if (!WPACKET_allocate_bytes(pkt, len, &dest))
        return 0;
    if (dest != nullptr)
        std::memset(dest, ch, len);
    return 1;
}

int WPACKET_sub_memcpy__(WPACKET *pkt, const void *src, size_t len, size_t lenbytes)
{
    // Stops at the first failure. If the copy or the close fails, the new level is still open and
    // is left for WPACKET_cleanup.
    return WPACKET_start_sub_packet_len__(pkt, lenbytes) && WPACKET_memcpy(pkt, src, len) && WPACKET_close(pkt);
}

int WPACKET_sub_allocate_bytes__(WPACKET *pkt, size_t len, unsigned char **allocbytes, size_t lenbytes)
{
    if (!WPACKET_start_sub_packet_len__(pkt, lenbytes))
        return 0;
    if (len == 0) {
        /* An empty vector: nothing to allocate, only its prefix to write. */
        if (allocbytes != nullptr)
            *allocbytes = WPACKET_get_curr(pkt);
    } else if (!WPACKET_allocate_bytes(pkt, len, allocbytes)) {
        return 0;
    }
    // Closing forwards only fills in the prefix already set aside, so the buffer does not grow and
    // the returned pointer still leads to the content.
    return WPACKET_close(pkt);
}

int WPACKET_sub_reserve_bytes__(WPACKET *pkt, size_t len, unsigned char **allocbytes, size_t lenbytes)
{
    if (lenbytes > 0 && pkt->endfirst)
        return 0;
    if (len > SIZE_MAX - lenbytes)
        return 0;
    if (!WPACKET_reserve_bytes(pkt, lenbytes + len, allocbytes))
        return 0;
    // Skips the room kept for the prefix. A following WPACKET_sub_allocate_bytes__ with the same
    // lenbytes and no more than len bytes then puts its content at this very address.
    if (allocbytes != nullptr && *allocbytes != nullptr)
        *allocbytes += lenbytes;
    return 1;
}

int WPACKET_set_limit(WPACKET *pkt, size_t maxsize)
{
    if (pkt->subs == nullptr)
        return 0;
    const WPACKET_LEVEL *root = pkt->subs;
    while (root->parent != nullptr)
        root = root->parent;
    // The limit may not exceed what the root prefix can describe, nor fall below what is already
    // written, which would make the subtraction in WPACKET_reserve_bytes wrap.
    if (maxsize > maxmaxsize(root->prefix_len) || maxsize < pkt->written)
        return 0;
    /* A fixed buffer bounds every limit: writes past its end would corrupt memory. */
    if (pkt->staticbuf != nullptr && maxsize > pkt->staticlen)
        return 0;
    pkt->maxsize = maxsize;
    return 1;
}

int WPACKET_get_total_written(const WPACKET *pkt, size_t *written)
{
    if (written == nullptr)
        return 0;
    *written = pkt->written;
    return 1;
}

int WPACKET_get_length(const WPACKET *pkt, size_t *len)
{
    CRVN_PACKET_ASSERT(pkt->subs != nullptr);
    if (len == nullptr)
        return 0;
    *len = pkt->written - pkt->subs->content_start;
    return 1;
}

unsigned char *WPACKET_get_curr(WPACKET *pkt)
{
    unsigned char *base = buffer_base(pkt);
    if (base == nullptr)
        return nullptr;
    /* Backwards, positions count from the end of the buffer. */
    if (pkt->endfirst)
        return base + pkt->staticlen - pkt->curr;
    return base + pkt->curr;
}

int WPACKET_has_no_buffer(const WPACKET *pkt) { return pkt->grow_buf == nullptr && pkt->staticbuf == nullptr; }

}  // extern "C"

/* Growable mode over a BUF_MEM, the buffer most callers use. */
namespace {

unsigned char *buf_mem_data(void *buf) { return reinterpret_cast<unsigned char *>(static_cast<BUF_MEM *>(buf)->data); }
size_t buf_mem_length(const void *buf) { return static_cast<const BUF_MEM *>(buf)->length; }
// Reduces the result to success or failure, taking 0 as failure.
int buf_mem_grow(void *buf, size_t len) { return BUF_MEM_grow(static_cast<BUF_MEM *>(buf), len) != 0; }

const WPACKET_GROW_METHOD buf_mem_method = {buf_mem_data, buf_mem_length, buf_mem_grow};

}  // namespace

extern "C" int WPACKET_init_with_prefix(WPACKET *pkt, BUF_MEM *buf, size_t lenbytes)
{
    return WPACKET_init_growable(pkt, buf, &buf_mem_method, lenbytes);
}

// Writing starts at offset 0 of the buffer, whatever length it already has.
extern "C" int WPACKET_init(WPACKET *pkt, BUF_MEM *buf) { return WPACKET_init_with_prefix(pkt, buf, 0); }
