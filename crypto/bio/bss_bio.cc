/*
 * The channel pair: two channels joined in memory.  Each side owns a ring
 * buffer that it writes and its peer reads, so a pair stands in for a
 * network connection with bounded buffers, partial transfers and retries.
 */
#include <cstring>

#include "internal/bio.h"
#include "internal/cryptlib.h"

namespace {

// Joins two BIOs so that bytes written on one are later read from the other. A write appends to
// the ring in the writer's own pair_side; a read follows the peer pointer and drains the opposite
// ring. readable and writable find the next contiguous run and set the retry state, and both the
// copying calls and the n* calls, which hand out pointers into the ring, build on them. Buffer
// sizes are chosen before joining, because make_pair allocates the rings and sets init, which
// transfers test before touching peer. Nothing here takes a lock although both ends touch the same
// rings.
constexpr size_t default_size = 17 * 1024;

// Data starts at offset and wraps: with size 10, offset 8 and len 5 it fills slots 8, 9, 0, 1 and
// 2. Keeping len rather than an end position tells a full ring from an empty one.
struct pair_side {
    BIO *peer;      /* null when not joined */
    bool closed;    /* this side will write no more */
    size_t len;     /* bytes waiting in buf */
    size_t offset;  /* where they start */
    // Never zero, since ring positions are taken modulo size. It may be set while buf is still
    // null.
    size_t size;
    char *buf;      /* written by this side, read by the peer */
    // Set by the reader but stored with the writer, so the writing side can ask how much is
    // wanted.
    size_t request; /* how much the peer last tried to read from an empty buffer */
};

pair_side *side(BIO *b) { return static_cast<pair_side *>(b->ptr); }

// Leaves buf null and does not set init; both wait for make_pair, so the size can still change
// without an allocation.
int pair_new(BIO *b)
{
    auto *s = static_cast<pair_side *>(CRVN_zalloc(sizeof(pair_side)));
    if (s == nullptr)
        return 0;
    s->size = default_size;
    b->ptr = s;
    return 1;
}

// Drops unread data in both directions but keeps both buffers, so either side can be joined again.
// On an unjoined side it does nothing.
void destroy_pair(BIO *b)
{
    pair_side *s = side(b);
    if (s == nullptr || s->peer == nullptr)
        return;
    BIO *peer = s->peer;
    pair_side *ps = side(peer);
    ps->peer = nullptr;
    peer->init = 0;
    ps->len = 0;
    ps->offset = 0;
    s->peer = nullptr;
    b->init = 0;
    s->len = 0;
    s->offset = 0;
}

int pair_free(BIO *b)
{
    pair_side *s = side(b);
    if (s == nullptr)
        return 0;
    // Must come before the frees, or the peer would keep a pointer to a side that is gone.
    destroy_pair(b);
    CRVN_free(s->buf);
    CRVN_free(s);
    b->ptr = nullptr;
    return 1;
}

/* The readable run of the peer's buffer, without consuming it: > 0 with
 * *where set, 0 at the end of input, -1 to retry. */
long readable(BIO *b, char **where, size_t want)
{
    BIO_clear_retry_flags(b);
    // make_pair sets init together with peer and destroy_pair clears both, so this test guards the
    // dereference below.
    if (!b->init)
        return 0;
    pair_side *ps = side(side(b)->peer);
    ps->request = 0;
    // Waiting bytes are looked at before closed, so data written ahead of a shutdown is still
    // delivered.
    if (ps->len == 0) {
        if (ps->closed)
            return 0;
        BIO_set_retry_read(b);
        // One fill of the ring cannot exceed its size: a 20000 byte read against the default 17408
        // records 17408.
        ps->request = want < ps->size ? want : ps->size;
        return -1;
    }
    // A run stops at the physical end of the buffer. With size 10, offset 8 and len 5 it is 2
    // bytes; the other 3 come from the next call.
    size_t n = ps->len;
    if (ps->offset + n > ps->size)
        n = ps->size - ps->offset;
    if (where != nullptr)
        *where = ps->buf + ps->offset;
    return static_cast<long>(n);
}

// n must not exceed len, or the subtraction wraps. An emptied ring goes back to offset 0, which
// gives the next write one unbroken run.
void consume(pair_side *ps, size_t n)
{
    ps->len -= n;
    ps->offset = ps->len == 0 ? 0 : (ps->offset + n) % ps->size;
}

int pair_read(BIO *b, char *out, size_t outl, size_t *readbytes)
{
    if (out == nullptr || outl == 0) {
        BIO_clear_retry_flags(b);
        return 0;
    }
    size_t total = 0;
    // Wrapped data takes more than one pass, as each pass copies a single contiguous run.
    while (total < outl) {
        char *p = nullptr;
        long n = readable(b, &p, outl - total);
        if (n <= 0) {
            // A later pass that finds the ring empty has set the retry flag, but bytes were
            // already delivered, so the flag is cleared and the short read counts as success.
            if (total > 0) {
                BIO_clear_retry_flags(b);
                break;
            }
            return static_cast<int>(n);
        }
        size_t k = static_cast<size_t>(n) < outl - total ? static_cast<size_t>(n) : outl - total;
        memcpy(out + total, p, k);
        consume(side(side(b)->peer), k);
        total += k;
    }
    *readbytes = total;
    return 1;
}

/* The writable run of this side's buffer: > 0 with *where set, -1 to retry
 * or when this side was shut down. */
long writable(BIO *b, char **where)
{
    BIO_clear_retry_flags(b);
    if (!b->init)
        return 0;
    pair_side *s = side(b);
    // The retry flags stay clear here, which separates this permanent -1 from the one for a full
    // ring.
    if (s->closed) {
        ERR_raise(ERR_LIB_BIO, BIO_R_BROKEN_PIPE);
        return -1;
    }
    if (s->len == s->size) {
        BIO_set_retry_write(b);
        return -1;
    }
    // Free space begins just past the data. With size 10, offset 2 and len 3, start is 5 and the 7
    // free bytes are cut to the 5 before the end; slots 0 and 1 follow in the next run.
    size_t start = (s->offset + s->len) % s->size;
    size_t n = s->size - s->len;
    if (start + n > s->size)
        n = s->size - start;
    if (where != nullptr)
        *where = s->buf + start;
    return static_cast<long>(n);
}

int pair_write(BIO *b, const char *in, size_t inl, size_t *written)
{
    if (in == nullptr || inl == 0) {
        BIO_clear_retry_flags(b);
        return 0;
    }
    size_t total = 0;
    while (total < inl) {
        char *p = nullptr;
        long n = writable(b, &p);
        if (n <= 0) {
            if (total > 0) {
                BIO_clear_retry_flags(b);
                break;
            }
            return static_cast<int>(n);
        }
        size_t k = static_cast<size_t>(n) < inl - total ? static_cast<size_t>(n) : inl - total;
        memcpy(p, in + total, k);
        // Advancing len is what moves the start of the next writable run past these bytes.
        side(b)->len += k;
        total += k;
    }
    // The reader's recorded request is dropped once data has arrived; a write that moved nothing
    // returned earlier and leaves it in place.
    side(b)->request = 0;
    *written = total;
    return 1;
}

// Returns the byte count instead of 1, and the count is short when the ring fills up.
int pair_puts(BIO *b, const char *str)
{
    size_t written = 0;
    int ret = pair_write(b, str, strlen(str), &written);
    return ret > 0 ? corvane::clamp_int(written) : ret;
}

long make_pair(BIO *b1, BIO *b2)
{
    // Equal methods ensure that both ptr fields hold a pair_side before they are cast.
    if (b2 == nullptr || b1 == b2 || b1->method != b2->method) {
        ERR_raise(ERR_LIB_BIO, BIO_R_INVALID_ARGUMENT);
        return 0;
    }
    pair_side *s1 = side(b1), *s2 = side(b2);
    if (s1->peer != nullptr || s2->peer != nullptr) {
        ERR_raise(ERR_LIB_BIO, BIO_R_IN_USE);
        return 0;
    }
    // Buffers are secured before any link is made, so a failed allocation leaves both sides
    // unjoined. A buffer already obtained stays with its side for a later join or pair_free.
    for (pair_side *s : {s1, s2}) {
        if (s->buf == nullptr) {
            s->buf = static_cast<char *>(CRVN_malloc(s->size));
            if (s->buf == nullptr) {
                ERR_raise(ERR_LIB_BIO, ERR_R_MALLOC_FAILURE);
                return 0;
            }
        }
        s->len = 0;
        s->offset = 0;
        s->closed = false;
        s->request = 0;
    }
    s1->peer = b2;
    s2->peer = b1;
    b1->init = 1;
    b2->init = 1;
    return 1;
}

// Consumes the run at once while the caller still reads through the pointer, so the bytes must be
// used before the peer writes again. A negative num takes the whole run.
long nread(BIO *b, char **buf, long num)
{
    long n = readable(b, buf, num > 0 ? static_cast<size_t>(num) : 0);
    if (n <= 0)
        return n;
    if (num >= 0 && n > num)
        n = num;
    consume(side(side(b)->peer), static_cast<size_t>(n));
    return n;
}

// Counts the bytes as written before the caller has filled them, so they must be filled in before
// the peer reads.
long nwrite(BIO *b, char **buf, long num)
{
    long n = writable(b, buf);
    if (n <= 0)
        return n;
    if (num >= 0 && n > num)
        n = num;
    side(b)->len += static_cast<size_t>(n);
    return n;
}

long pair_ctrl(BIO *b, int cmd, long num, void *ptr)
{
    pair_side *s = side(b);
    switch (cmd) {
    case BIO_C_SET_WRITE_BUF_SIZE:
        if (s->peer != nullptr) {
            ERR_raise(ERR_LIB_BIO, BIO_R_IN_USE);
            return 0;
        }
        if (num <= 0) {
            ERR_raise(ERR_LIB_BIO, BIO_R_INVALID_ARGUMENT);
            return 0;
        }
        // A new size only discards the old buffer; the next make_pair allocates the replacement.
        if (s->size != static_cast<size_t>(num)) {
            CRVN_free(s->buf);
            s->buf = nullptr;
            s->size = static_cast<size_t>(num);
        }
        return 1;
    case BIO_C_GET_WRITE_BUF_SIZE:
        return static_cast<long>(s->size);
    case BIO_C_MAKE_BIO_PAIR:
        return make_pair(b, static_cast<BIO *>(ptr));
    case BIO_C_DESTROY_BIO_PAIR:
        destroy_pair(b);
        return 1;
    case BIO_C_GET_WRITE_GUARANTEE:
        // Counts all free space, which may be split in two by the wrap, so a single BIO_nwrite can
        // offer less.
        return s->peer == nullptr || s->closed ? 0 : static_cast<long>(s->size - s->len);
    case BIO_C_GET_READ_REQUEST:
        return static_cast<long>(s->request);
    case BIO_C_RESET_READ_REQUEST:
        s->request = 0;
        return 1;
    case BIO_C_SHUTDOWN_WR:
        // Stops only this side's writes; it can still read what the peer sends.
        s->closed = true;
        return 1;
    case BIO_C_NREAD0:
        return readable(b, static_cast<char **>(ptr), 0);
    case BIO_C_NREAD:
        return nread(b, static_cast<char **>(ptr), num);
    case BIO_C_NWRITE0:
        return writable(b, static_cast<char **>(ptr));
    case BIO_C_NWRITE:
        return nwrite(b, static_cast<char **>(ptr), num);
    // Throws away what this side wrote and the peer has not read; incoming data is untouched.
    case BIO_CTRL_RESET:
        if (s->buf != nullptr) {
            s->len = 0;
            s->offset = 0;
        }
        return 1;
    case BIO_CTRL_GET_CLOSE:
        return b->shutdown;
    case BIO_CTRL_SET_CLOSE:
        b->shutdown = static_cast<int>(num);
        return 1;
    // Pending input sits in the peer's ring, pending output in this side's own.
    case BIO_CTRL_PENDING:
        return s->peer != nullptr ? static_cast<long>(side(s->peer)->len) : 0;
    case BIO_CTRL_WPENDING:
        return s->buf != nullptr ? static_cast<long>(s->len) : 0;
    case BIO_CTRL_DUP:
    case BIO_CTRL_FLUSH:
        return 1;
    case BIO_CTRL_EOF:
        if (s->peer == nullptr)
            return 1;
        return side(s->peer)->len == 0 && side(s->peer)->closed;
    default:
        return 0;
    }
}

const BIO_METHOD pair_method = {
    BIO_TYPE_BIO, "BIO pair", pair_write, nullptr, pair_read, nullptr, pair_puts, nullptr,
    pair_ctrl,    pair_new,   pair_free,  nullptr,
};

/* The n* calls need a joined channel of this type. */
bool pair_ready(BIO *bio)
{
    if (bio == nullptr) {
        ERR_raise(ERR_LIB_BIO, ERR_R_PASSED_NULL_PARAMETER);
        return false;
    }
    if (!bio->init) {
        ERR_raise(ERR_LIB_BIO, BIO_R_UNINITIALIZED);
        return false;
    }
    return true;
}

// Caps large run lengths at the int maximum and passes 0 and negative results through.
int clamp_result(long r) { return r > 0x7fffffffL ? 0x7fffffff : static_cast<int>(r); }

}  // namespace

const BIO_METHOD *BIO_s_bio(void) { return &pair_method; }

// A size of 0 keeps the default. Sizes are applied before the join because pair_ctrl refuses them
// afterwards, and on failure both outputs become null.
int BIO_new_bio_pair(BIO **bio1_p, size_t writebuf1, BIO **bio2_p, size_t writebuf2)
{
    if (bio1_p == nullptr || bio2_p == nullptr) {
        ERR_raise(ERR_LIB_BIO, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    BIO *bio1 = BIO_new(BIO_s_bio());
    BIO *bio2 = bio1 != nullptr ? BIO_new(BIO_s_bio()) : nullptr;
    bool ok = bio2 != nullptr;
    if (ok && writebuf1 != 0)
        ok = BIO_set_write_buf_size(bio1, static_cast<long>(writebuf1)) == 1;
    if (ok && writebuf2 != 0)
        ok = BIO_set_write_buf_size(bio2, static_cast<long>(writebuf2)) == 1;
    if (ok)
        ok = BIO_make_bio_pair(bio1, bio2) == 1;
    if (!ok) {
        BIO_free(bio1);
        BIO_free(bio2);
        bio1 = bio2 = nullptr;
    }
    *bio1_p = bio1;
    *bio2_p = bio2;
    return ok ? 1 : 0;
}

size_t BIO_ctrl_get_write_guarantee(BIO *bio)
{
    long r = BIO_ctrl(bio, BIO_C_GET_WRITE_GUARANTEE, 0, nullptr);
    return r > 0 ? static_cast<size_t>(r) : 0;
}

size_t BIO_ctrl_get_read_request(BIO *bio)
{
    long r = BIO_ctrl(bio, BIO_C_GET_READ_REQUEST, 0, nullptr);
    return r > 0 ? static_cast<size_t>(r) : 0;
}

int BIO_ctrl_reset_read_request(BIO *bio) { return BIO_ctrl(bio, BIO_C_RESET_READ_REQUEST, 0, nullptr) != 0; }

// Returns -2 for a null or unjoined channel, distinct from the -1 that can mean retry.
int BIO_nread0(BIO *bio, char **buf)
{
    if (!pair_ready(bio))
        return -2;
    return clamp_result(BIO_ctrl(bio, BIO_C_NREAD0, 0, buf));
}

int BIO_nread(BIO *bio, char **buf, int num)
{
    if (!pair_ready(bio))
        return -2;
    int ret = clamp_result(BIO_ctrl(bio, BIO_C_NREAD, num, buf));
    // Counted here because the bytes move through BIO_ctrl and not through pair_read.
    if (ret > 0)
        bio->num_read += static_cast<uint64_t>(ret);
    return ret;
}

int BIO_nwrite0(BIO *bio, char **buf)
{
    if (!pair_ready(bio))
        return -2;
    return clamp_result(BIO_ctrl(bio, BIO_C_NWRITE0, 0, buf));
}

int BIO_nwrite(BIO *bio, char **buf, int num)
{
    if (!pair_ready(bio))
        return -2;
    int ret = clamp_result(BIO_ctrl(bio, BIO_C_NWRITE, num, buf));
    if (ret > 0)
        bio->num_write += static_cast<uint64_t>(ret);
    return ret;
}
