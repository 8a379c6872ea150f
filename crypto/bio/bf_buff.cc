/*
 * The buffer filter: collects writes until the buffer fills or the chain is
 * flushed, and reads ahead in buffer-sized blocks.
 */
#include <cstring>

#include "internal/bio.h"
#include "internal/cryptlib.h"

namespace {

// Places an input and an output buffer between the caller and the next channel, so that small
// reads and writes turn into fewer, larger ones. Both buffers live in a buf_state hung on b->ptr,
// which buffer_new creates and buffer_free releases. Reads and gets drain the input side and call
// refill when it is empty; writes fill the output side and call flush_output when it is full.
// Output may stay here until BIO_CTRL_FLUSH, so a caller has to flush before relying on delivery
// or freeing the channel. Failures of the next channel have their retry flags copied up to this
// one.
constexpr size_t default_size = 4096;

// In each buffer the live bytes run from off to off + len, and off + len never exceeds size. Bytes
// before off are already consumed or sent.
struct buf_state {
    char *ibuf;
    size_t ibuf_size, ibuf_len, ibuf_off;
    char *obuf;
    size_t obuf_size, obuf_len, obuf_off;
};

buf_state *state(BIO *b) { return static_cast<buf_state *>(b->ptr); }

int buffer_new(BIO *b)
{
    // Zeroed memory gives both buffers a length and offset of 0.
    auto *ctx = static_cast<buf_state *>(CRVN_zalloc(sizeof(buf_state)));
    if (ctx == nullptr)
        return 0;
    ctx->ibuf = static_cast<char *>(CRVN_malloc(default_size));
    ctx->obuf = static_cast<char *>(CRVN_malloc(default_size));
    if (ctx->ibuf == nullptr || ctx->obuf == nullptr) {
        CRVN_free(ctx->ibuf);
        CRVN_free(ctx->obuf);
        CRVN_free(ctx);
        return 0;
    }
    ctx->ibuf_size = ctx->obuf_size = default_size;
    b->ptr = ctx;
    b->init = 1;
    b->flags = 0;
    return 1;
}

// Buffered output is dropped, not sent.
int buffer_free(BIO *b)
{
    buf_state *ctx = state(b);
    if (ctx == nullptr)
        return 0;
    CRVN_free(ctx->ibuf);
    CRVN_free(ctx->obuf);
    CRVN_free(ctx);
    b->ptr = nullptr;
    b->init = 0;
    return 1;
}

/* Serves buffered input. */
size_t take_input(buf_state *ctx, char *out, size_t outl)
{
    // Hands out what is there, even if less than asked: with 100 bytes held and 500 wanted it
    // returns 100, and the next channel is not read to make up the rest.
    size_t n = outl < ctx->ibuf_len ? outl : ctx->ibuf_len;
    memcpy(out, ctx->ibuf + ctx->ibuf_off, n);
    ctx->ibuf_off += n;
    ctx->ibuf_len -= n;
    return n;
}

/* Refills the empty input buffer with one read; returns that read's result. */
int refill(BIO *b, buf_state *ctx)
{
    size_t got = 0;
    // Reads to the start of the buffer, so it may be called only when ibuf_len is 0; unread bytes
    // would be overwritten.
    int r = crvn_bio_read_raw(b->next_bio, ctx->ibuf, ctx->ibuf_size, &got);
    if (r <= 0) {
        BIO_copy_next_retry(b);
        return r;
    }
    ctx->ibuf_off = 0;
    ctx->ibuf_len = got;
    return 1;
}

int buffer_read(BIO *b, char *out, size_t outl, size_t *readbytes)
{
    buf_state *ctx = state(b);
    if (out == nullptr || ctx == nullptr || b->next_bio == nullptr)
        return 0;
    BIO_clear_retry_flags(b);
    if (outl == 0)
        return 0;
    if (ctx->ibuf_len == 0) {
        // Only a request larger than the buffer takes this path; one of exactly ibuf_size still
        // goes through refill.
        if (outl > ctx->ibuf_size) {
            /* Too big to be worth staging: straight into the caller's memory. */
            int r = crvn_bio_read_raw(b->next_bio, out, outl, readbytes);
            BIO_copy_next_retry(b);
            return r;
        }
        int r = refill(b, ctx);
        if (r <= 0)
            return r;
    }
    *readbytes = take_input(ctx, out, outl);
    return 1;
}

/* Writes the buffered output to the next channel; returns 1 when all of it
 * went, else the failing write's result (a partial write is kept track of). */
int flush_output(BIO *b, buf_state *ctx)
{
    // A failed write leaves obuf_off and obuf_len at the first unsent byte, so the next call
    // resumes there and nothing is sent twice.
    while (ctx->obuf_len > 0) {
        size_t done = 0;
        int r = crvn_bio_write_raw(b->next_bio, ctx->obuf + ctx->obuf_off, ctx->obuf_len, &done);
        if (r <= 0) {
            BIO_copy_next_retry(b);
            return r;
        }
        ctx->obuf_off += done;
        ctx->obuf_len -= done;
    }
    ctx->obuf_off = 0;
    return 1;
}

// Example with a 4096-byte buffer holding 4000 and a write of 10000: 96 bytes top it up and 4096
// are sent, leaving 9904. If the next channel takes 8000 of these directly, the last 1904 are
// below the buffer size and are stored, and *written is 96 + 8000 + 1904 = 10000.
int buffer_write(BIO *b, const char *in, size_t inl, size_t *written)
{
    buf_state *ctx = state(b);
    if (in == nullptr || inl == 0 || ctx == nullptr || b->next_bio == nullptr)
        return 0;
    BIO_clear_retry_flags(b);
    size_t num = 0;
    for (;;) {
        // Only space after the live bytes counts. After a partial flush with obuf_off 1000 and
        // obuf_len 3096, a 4096-byte buffer has no room, although its first 1000 bytes are already
        // sent.
        size_t room = ctx->obuf_size - (ctx->obuf_off + ctx->obuf_len);
        // An exact fit is stored without sending; the next write then finds no room and flushes.
        if (room >= inl) {
            memcpy(ctx->obuf + ctx->obuf_off + ctx->obuf_len, in, inl);
            ctx->obuf_len += inl;
            *written = num + inl;
            return 1;
        }
        if (ctx->obuf_len > 0) {
            /* Top the buffer up, then send it. */
            memcpy(ctx->obuf + ctx->obuf_off + ctx->obuf_len, in, room);
            ctx->obuf_len += room;
            in += room;
            inl -= room;
            num += room;
            int r = flush_output(b, ctx);
            if (r <= 0) {
                // Bytes copied into the buffer count as written even though the flush failed,
                // since a later flush will send them; the caller must not pass them again. The
                // failure itself is returned only when nothing was taken.
                if (num > 0) {
                    *written = num;
                    return 1;
                }
                return r;
            }
        }
        ctx->obuf_off = 0;
        // With the buffer empty, blocks of at least its size skip the copy and go straight on.
        while (inl >= ctx->obuf_size) {
            size_t done = 0;
            int r = crvn_bio_write_raw(b->next_bio, in, inl, &done);
            if (r <= 0) {
                BIO_copy_next_retry(b);
                if (num > 0) {
                    *written = num;
                    return 1;
                }
                return r;
            }
            num += done;
            in += done;
            inl -= done;
        }
        if (inl == 0) {
            *written = num;
            return 1;
        }
    }
}

int buffer_puts(BIO *b, const char *str)
{
    size_t written = 0;
    int ret = buffer_write(b, str, strlen(str), &written);
    return ret > 0 ? corvane::clamp_int(written) : ret;
}

// Collects up to a newline, which is kept, or size - 1 bytes, and ends the text with a zero byte.
// With size 10 and "ab\ncd" unread, it returns 3 for "ab\n" and leaves "cd" for the next call.
int buffer_gets(BIO *b, char *buf, int size)
{
    buf_state *ctx = state(b);
    if (size <= 0)
        return 0;
    BIO_clear_retry_flags(b);
    // One byte is set aside for the terminator; with size 1 the result is an empty string and 0.
    size_t room = static_cast<size_t>(size) - 1;
    size_t num = 0;
    for (;;) {
        if (room == 0) {
            buf[num] = '\0';
            return static_cast<int>(num);
        }
        if (ctx->ibuf_len > 0) {
            size_t n = room < ctx->ibuf_len ? room : ctx->ibuf_len;
            const char *p = ctx->ibuf + ctx->ibuf_off;
            const void *nl = memchr(p, '\n', n);
            bool line = nl != nullptr;
            if (line)
                n = static_cast<size_t>(static_cast<const char *>(nl) - p) + 1;
            memcpy(buf + num, p, n);
            num += n;
            room -= n;
            ctx->ibuf_off += n;
            ctx->ibuf_len -= n;
            if (line || room == 0) {
                buf[num] = '\0';
                return static_cast<int>(num);
            }
        } else {
            if (b->next_bio == nullptr) {
                buf[num] = '\0';
                return static_cast<int>(num);
            }
            int r = refill(b, ctx);
            if (r <= 0) {
                buf[num] = '\0';
                // A line cut short by a failed read is returned as it stands; the read's result is
                // passed on only if nothing was collected.
                return num > 0 ? static_cast<int>(num) : r;
            }
        }
    }
}

/* Replaces a buffer by one of a new size, keeping what it holds. */
bool resize(char **buf, size_t *size, size_t *off, size_t len, size_t nsize)
{
    if (nsize == *size)
        return true;
    // The new size must still hold the live bytes.
    if (nsize < len) {
        ERR_raise(ERR_LIB_BIO, BIO_R_INVALID_ARGUMENT);
        return false;
    }
    char *nb = static_cast<char *>(CRVN_malloc(nsize));
    if (nb == nullptr) {
        ERR_raise(ERR_LIB_BIO, ERR_R_MALLOC_FAILURE);
        return false;
    }
    // Only the live bytes move, to the front, which is why the offset becomes 0. The old buffer is
    // kept until the new one exists, so a failed allocation loses nothing.
    memcpy(nb, *buf + *off, len);
    CRVN_free(*buf);
    *buf = nb;
    *size = nsize;
    *off = 0;
    return true;
}

// A null which selects both buffers, 0 the input and any other value the output. A request for
// 1000 succeeds without a change, while 8192 is applied and can also shrink a larger buffer if its
// content fits.
long set_buffer_size(buf_state *ctx, long num, const int *which)
{
    if (num <= 0) {
        ERR_raise(ERR_LIB_BIO, BIO_R_INVALID_ARGUMENT);
        return 0;
    }
    size_t n = static_cast<size_t>(num);
    bool in = which == nullptr || *which == 0;
    bool out = which == nullptr || *which != 0;
    /* Sizes up to the default keep the current buffer. */
    if (n <= default_size)
        return 1;
    if (in && !resize(&ctx->ibuf, &ctx->ibuf_size, &ctx->ibuf_off, ctx->ibuf_len, n))
        return 0;
    if (out && !resize(&ctx->obuf, &ctx->obuf_size, &ctx->obuf_off, ctx->obuf_len, n))
        return 0;
    return 1;
}

long buffer_ctrl(BIO *b, int cmd, long num, void *ptr)
{
    buf_state *ctx = state(b);
    BIO *next = b->next_bio;
    switch (cmd) {
    // Both directions are discarded, unsent output included, before the next channel is reset.
    case BIO_CTRL_RESET:
        ctx->ibuf_off = ctx->ibuf_len = 0;
        ctx->obuf_off = ctx->obuf_len = 0;
        return next != nullptr ? BIO_ctrl(next, cmd, num, ptr) : 0;
    case BIO_CTRL_EOF:
        // Unread bytes mean the end is not reached here, whatever the next channel says.
        if (ctx->ibuf_len > 0)
            return 0;
        return next != nullptr ? BIO_ctrl(next, cmd, num, ptr) : 0;
    case BIO_CTRL_INFO:
        return static_cast<long>(ctx->obuf_len);
    case BIO_C_GET_BUFF_NUM_LINES: {
        long lines = 0;
        for (size_t i = 0; i < ctx->ibuf_len; i++)
            lines += ctx->ibuf[ctx->ibuf_off + i] == '\n';
        return lines;
    }
    // Reports this buffer's own count and asks the next channel only when it is empty; the two are
    // not added.
    case BIO_CTRL_WPENDING:
        if (ctx->obuf_len > 0)
            return static_cast<long>(ctx->obuf_len);
        return next != nullptr ? BIO_ctrl(next, cmd, num, ptr) : 0;
    case BIO_CTRL_PENDING:
        if (ctx->ibuf_len > 0)
            return static_cast<long>(ctx->ibuf_len);
        return next != nullptr ? BIO_ctrl(next, cmd, num, ptr) : 0;
    // Replaces the unread input with the caller's bytes, so later reads see those first. The
    // buffer grows if needed but does not shrink.
    case BIO_C_SET_BUFF_READ_DATA: {
        if (num < 0 || (num > 0 && ptr == nullptr)) {
            ERR_raise(ERR_LIB_BIO, BIO_R_INVALID_ARGUMENT);
            return 0;
        }
        size_t n = static_cast<size_t>(num);
        if (n > ctx->ibuf_size) {
            char *nb = static_cast<char *>(CRVN_malloc(n));
            if (nb == nullptr) {
                ERR_raise(ERR_LIB_BIO, ERR_R_MALLOC_FAILURE);
                return 0;
            }
            CRVN_free(ctx->ibuf);
            ctx->ibuf = nb;
            ctx->ibuf_size = n;
        }
        ctx->ibuf_off = 0;
        ctx->ibuf_len = n;
        if (n > 0)
            memcpy(ctx->ibuf, ptr, n);
        return 1;
    }
    case BIO_C_SET_BUFF_SIZE:
        return set_buffer_size(ctx, num, static_cast<const int *>(ptr));
    case BIO_C_DO_STATE_MACHINE: {
        if (next == nullptr)
            return 0;
        BIO_clear_retry_flags(b);
        long ret = BIO_ctrl(next, cmd, num, ptr);
        BIO_copy_next_retry(b);
        return ret;
    }
    case BIO_CTRL_FLUSH: {
        if (next == nullptr)
            return 0;
        BIO_clear_retry_flags(b);
        // Our bytes must reach the next channel before it is told to flush, or they would miss
        // that flush. If they cannot all go, the flush is not passed on and can be repeated.
        int r = flush_output(b, ctx);
        if (r <= 0)
            return r;
        long ret = BIO_ctrl(next, cmd, num, ptr);
        BIO_copy_next_retry(b);
        return ret;
    }
    // Carries over the buffer sizes only, not the bytes held.
    case BIO_CTRL_DUP: {
        BIO *dbio = static_cast<BIO *>(ptr);
        if (BIO_set_read_buffer_size(dbio, static_cast<long>(ctx->ibuf_size)) <= 0
            || BIO_set_write_buffer_size(dbio, static_cast<long>(ctx->obuf_size)) <= 0)
            return 0;
        return 1;
    }
    case BIO_CTRL_PEEK: {
        if (ptr == nullptr || num < 0 || next == nullptr)
            return 0;
        BIO_clear_retry_flags(b);
        if (ctx->ibuf_len == 0) {
            int r = refill(b, ctx);
            if (r <= 0)
                return r;
        }
        // Copies without moving ibuf_off, so the same bytes are still there for the next read.
        size_t n = static_cast<size_t>(num) < ctx->ibuf_len ? static_cast<size_t>(num) : ctx->ibuf_len;
        memcpy(ptr, ctx->ibuf + ctx->ibuf_off, n);
        return static_cast<long>(n);
    }
    default:
        return next != nullptr ? BIO_ctrl(next, cmd, num, ptr) : 0;
    }
}

long buffer_callback_ctrl(BIO *b, int cmd, BIO_info_cb *fp)
{
    return b->next_bio != nullptr ? BIO_callback_ctrl(b->next_bio, cmd, fp) : 0;
}

const BIO_METHOD buffer_method = {
    BIO_TYPE_BUFFER, "buffer",   buffer_write, nullptr, buffer_read, nullptr, buffer_puts, buffer_gets,
    buffer_ctrl,     buffer_new, buffer_free,  buffer_callback_ctrl,
};

}  // namespace

// The table is constant and shared by all buffer channels; what differs per channel is in
// buf_state.
const BIO_METHOD *BIO_f_buffer(void) { return &buffer_method; }
