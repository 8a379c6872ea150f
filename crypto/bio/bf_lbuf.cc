/*
 * The line buffer filter: output is held until a line is complete, then
 * passed on; complete lines in a write go straight through.  Reads pass
 * through unchanged.
 */
#include <cstring>

#include "internal/bio.h"
#include "internal/cryptlib.h"

namespace {

// Holds back text that has no newline yet and sends it on once its line is finished, the buffer
// overflows or a flush is asked for. The state sits on b->ptr from lbuf_new to lbuf_free and
// covers output only. lbuf_write splits its input at newlines, using append to store and
// flush_buffer to send, while reads and gets go directly to the next channel. A final line without
// a newline stays here until BIO_CTRL_FLUSH, so flush before freeing the channel.
constexpr size_t default_size = 10 * 1024;

/* The buffer only ever holds the start of an unfinished line. */
struct lbuf_state {
    char *obuf;
    size_t obuf_size;
    size_t obuf_len;
};

lbuf_state *state(BIO *b) { return static_cast<lbuf_state *>(b->ptr); }

int lbuf_new(BIO *b)
{
    auto *ctx = static_cast<lbuf_state *>(CRVN_zalloc(sizeof(lbuf_state)));
    if (ctx == nullptr)
        return 0;
    ctx->obuf = static_cast<char *>(CRVN_malloc(default_size));
    if (ctx->obuf == nullptr) {
        CRVN_free(ctx);
        return 0;
    }
    ctx->obuf_size = default_size;
    b->ptr = ctx;
    b->init = 1;
    return 1;
}

// Text still held is dropped, not sent.
int lbuf_free(BIO *b)
{
    lbuf_state *ctx = state(b);
    if (ctx == nullptr)
        return 0;
    CRVN_free(ctx->obuf);
    CRVN_free(ctx);
    b->ptr = nullptr;
    b->init = 0;
    return 1;
}

/* Sends everything buffered; 1 when done, else the failing write's result. */
int flush_buffer(BIO *b, lbuf_state *ctx)
{
    while (ctx->obuf_len > 0) {
        size_t done = 0;
        int r = crvn_bio_write_raw(b->next_bio, ctx->obuf, ctx->obuf_len, &done);
        if (r <= 0) {
            BIO_copy_next_retry(b);
            return r;
        }
        // What was not sent moves to the front, because append writes at obuf_len and no offset is
        // kept. With 10 bytes held and 4 sent, the other 6 move down and obuf_len becomes 6.
        memmove(ctx->obuf, ctx->obuf + done, ctx->obuf_len - done);
        ctx->obuf_len -= done;
    }
    return 1;
}

// The caller must have checked that n bytes fit; there is no test here.
void append(lbuf_state *ctx, const char *in, size_t n)
{
    memcpy(ctx->obuf + ctx->obuf_len, in, n);
    ctx->obuf_len += n;
}

// Example with an empty buffer: "ab\ncd" sends "ab\n" directly and stores "cd", reporting 5 bytes.
// A following "e\nf" completes the buffer to "cde\n", sends it and stores "f".
int lbuf_write(BIO *b, const char *in, size_t inl, size_t *written)
{
    lbuf_state *ctx = state(b);
    if (in == nullptr || inl == 0 || ctx == nullptr || b->next_bio == nullptr)
        return 0;
    BIO_clear_retry_flags(b);
    size_t num = 0;
    // Once some input has been taken, a failure is reported as success with the count so far, so
    // the caller resumes after those bytes. The failing result is returned only when nothing was
    // taken.
    auto stop = [&](int r) {
        if (num > 0) {
            *written = num;
            return 1;
        }
        return r;
    };
    while (inl > 0) {
        const char *nl = static_cast<const char *>(memchr(in, '\n', inl));
        size_t room = ctx->obuf_size - ctx->obuf_len;
        if (nl == nullptr) {
            if (inl <= room) {
                append(ctx, in, inl);
                num += inl;
                break;
            }
            int r = flush_buffer(b, ctx);
            if (r <= 0)
                return stop(r);
            // The flush has emptied the buffer, so the whole size is available, not the room
            // computed above.
            if (inl <= ctx->obuf_size) {
                append(ctx, in, inl);
                num += inl;
                break;
            }
            /* A partial line longer than the buffer goes straight through. */
            size_t done = 0;
            r = crvn_bio_write_raw(b->next_bio, in, inl, &done);
            if (r <= 0) {
                BIO_copy_next_retry(b);
                return stop(r);
            }
            in += done;
            inl -= done;
            num += done;
            continue;
        }
        size_t line = static_cast<size_t>(nl - in) + 1;
        if (ctx->obuf_len > 0) {
            /* Finish the buffered line (as far as it fits), then send it. */
            size_t k = line < room ? line : room;
            append(ctx, in, k);
            in += k;
            inl -= k;
            num += k;
            // If this fails, the k bytes stay buffered and count as written; a later flush sends
            // them.
            int r = flush_buffer(b, ctx);
            if (r <= 0)
                return stop(r);
            continue;
        }
        size_t done = 0;
        // Only the line up to its newline is offered. After a short write the loop finds the same
        // newline again and sends the remainder.
        int r = crvn_bio_write_raw(b->next_bio, in, line, &done);
        if (r <= 0) {
            BIO_copy_next_retry(b);
            return stop(r);
        }
        in += done;
        inl -= done;
        num += done;
    }
    *written = num;
    return 1;
}

// Held output is not sent first, so a prompt without a newline needs a flush before its answer is
// read.
int lbuf_read(BIO *b, char *out, size_t outl, size_t *readbytes)
{
    if (out == nullptr || b->next_bio == nullptr)
        return 0;
    BIO_clear_retry_flags(b);
    int r = crvn_bio_read_raw(b->next_bio, out, outl, readbytes);
    BIO_copy_next_retry(b);
    return r;
}

int lbuf_puts(BIO *b, const char *str)
{
    size_t written = 0;
    int ret = lbuf_write(b, str, strlen(str), &written);
    // The count can be less than the string's length if the next channel stopped part way.
    return ret > 0 ? corvane::clamp_int(written) : ret;
}

int lbuf_gets(BIO *b, char *buf, int size)
{
    if (b->next_bio == nullptr)
        return 0;
    return BIO_gets(b->next_bio, buf, size);
}

long lbuf_ctrl(BIO *b, int cmd, long num, void *ptr)
{
    lbuf_state *ctx = state(b);
    BIO *next = b->next_bio;
    switch (cmd) {
    case BIO_CTRL_RESET:
        ctx->obuf_len = 0;
        return next != nullptr ? BIO_ctrl(next, cmd, num, ptr) : 0;
    case BIO_CTRL_INFO:
        return static_cast<long>(ctx->obuf_len);
    // The next channel is asked only when nothing is held here.
    case BIO_CTRL_WPENDING:
        if (ctx->obuf_len > 0)
            return static_cast<long>(ctx->obuf_len);
        return next != nullptr ? BIO_ctrl(next, cmd, num, ptr) : 0;
    case BIO_C_SET_BUFF_SIZE: {
        // The new buffer may be smaller than the old one, but not smaller than the text it has to
        // keep.
        if (num <= 0 || static_cast<size_t>(num) < ctx->obuf_len) {
            ERR_raise(ERR_LIB_BIO, BIO_R_INVALID_ARGUMENT);
            return 0;
        }
        size_t n = static_cast<size_t>(num);
        if (n == ctx->obuf_size)
            return 1;
        // Allocating before freeing keeps the held text intact if memory runs out.
        char *nb = static_cast<char *>(CRVN_malloc(n));
        if (nb == nullptr) {
            ERR_raise(ERR_LIB_BIO, ERR_R_MALLOC_FAILURE);
            return 0;
        }
        memcpy(nb, ctx->obuf, ctx->obuf_len);
        CRVN_free(ctx->obuf);
        ctx->obuf = nb;
        ctx->obuf_size = n;
        return 1;
    }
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
        // Held text has to go first, so that the next channel's flush covers it; on failure the
        // request is not passed on.
        int r = flush_buffer(b, ctx);
        if (r <= 0)
            return r;
        return BIO_ctrl(next, cmd, num, ptr);
    }
    // The copy gets the same buffer size but none of the held text.
    case BIO_CTRL_DUP:
        return BIO_set_write_buffer_size(static_cast<BIO *>(ptr), static_cast<long>(ctx->obuf_size)) > 0;
    default:
        return next != nullptr ? BIO_ctrl(next, cmd, num, ptr) : 0;
    }
}

long lbuf_callback_ctrl(BIO *b, int cmd, BIO_info_cb *fp)
{
    return b->next_bio != nullptr ? BIO_callback_ctrl(b->next_bio, cmd, fp) : 0;
}

const BIO_METHOD lbuf_method = {
    BIO_TYPE_LINEBUFFER, "linebuffer", lbuf_write, nullptr, lbuf_read, nullptr, lbuf_puts, lbuf_gets,
    lbuf_ctrl,           lbuf_new,     lbuf_free,  lbuf_callback_ctrl,
};

}  // namespace

const BIO_METHOD *BIO_f_linebuffer(void) { return &lbuf_method; }
