/*
 * The prefix filter: starts every output line with a prefix text and an
 * indentation.  Reads pass through.
 */
#include <cstring>

#include "internal/bio.h"
#include "internal/cryptlib.h"

namespace {

// Inserts the prefix text and the indentation at line starts on the way to next_bio. prefix_new
// hangs a zeroed state object on b->ptr, prefix_ctrl fills in its text and indent, and
// prefix_write cuts the input after each newline, calling write_line_start whenever linestart is
// set. The flag lives between calls, so a line delivered over several successful writes gets one
// prefix.
struct prefix_state {
    // Owned copy, freed by prefix_free; null means no prefix text.
    char *prefix;
    int indent;
    bool linestart;
};

prefix_state *state(BIO *b) { return static_cast<prefix_state *>(b->ptr); }

int prefix_new(BIO *b)
{
    auto *ctx = static_cast<prefix_state *>(CRVN_zalloc(sizeof(prefix_state)));
    if (ctx == nullptr)
        return 0;
    // The zeroed state would mean "in the middle of a line"; the very first output needs its
    // prefix too.
    ctx->linestart = true;
    b->ptr = ctx;
    // BIO_new_ex sets init only for methods without a create function; left at 0, all I/O would be
    // refused as uninitialized.
    b->init = 1;
    return 1;
}

int prefix_free(BIO *b)
{
    prefix_state *ctx = state(b);
    if (ctx == nullptr)
        return 0;
    CRVN_free(ctx->prefix);
    CRVN_free(ctx);
    b->ptr = nullptr;
    return 1;
}

/* Writes all of [p, p + n) to the next channel. */
bool write_all(BIO *b, const char *p, size_t n)
{
    while (n > 0) {
        size_t done = 0;
        if (crvn_bio_write_raw(b->next_bio, p, n, &done) <= 0) {
            BIO_copy_next_retry(b);
            return false;
        }
        p += done;
        n -= done;
    }
    return true;
}

bool write_line_start(BIO *b, prefix_state *ctx)
{
    if (ctx->prefix != nullptr && !write_all(b, ctx->prefix, strlen(ctx->prefix)))
        return false;
    static const char spaces[] = "                ";
    // Sent in blocks of at most 16: an indent of 20 goes out as 16 and then 4 spaces.
    for (int left = ctx->indent; left > 0; left -= 16)
        if (!write_all(b, spaces, left < 16 ? static_cast<size_t>(left) : 16))
            return false;
    return true;
}

int prefix_write(BIO *b, const char *in, size_t inl, size_t *written)
{
    prefix_state *ctx = state(b);
    if (in == nullptr || inl == 0 || b->next_bio == nullptr)
        return 0;
    // BIO_copy_next_retry in write_all only adds flags, so old ones must go first.
    BIO_clear_retry_flags(b);
    size_t num = 0;
    while (num < inl) {
        if (ctx->linestart) {
            if (!write_line_start(b, ctx))
                break;
            ctx->linestart = false;
        }
        const char *p = in + num;
        const void *nl = memchr(p, '\n', inl - num);
        // The piece includes its newline. With prefix "# " and indent 2, "a\nb" is cut into "a\n"
        // (n = 2) and "b" (n = 1) and comes out as "#   a\n#   b"; the reported count is 3, the
        // caller's bytes only.
        size_t n = nl != nullptr ? static_cast<size_t>(static_cast<const char *>(nl) - p) + 1 : inl - num;
        if (!write_all(b, p, n))
            break;
        num += n;
        if (nl != nullptr)
            ctx->linestart = true;
    }
    // A failure before the first complete piece gives -1; after one, the call succeeds with the
    // count so far.
    if (num == 0)
        return -1;
    *written = num;
    return 1;
}

int prefix_read(BIO *b, char *out, size_t outl, size_t *readbytes)
{
    if (out == nullptr || b->next_bio == nullptr)
        return 0;
    BIO_clear_retry_flags(b);
    int r = crvn_bio_read_raw(b->next_bio, out, outl, readbytes);
    BIO_copy_next_retry(b);
    return r;
}

int prefix_puts(BIO *b, const char *str)
{
    size_t written = 0;
    int r = prefix_write(b, str, strlen(str), &written);
    return r > 0 ? corvane::clamp_int(written) : r;
}

int prefix_gets(BIO *b, char *buf, int size)
{
    return b->next_bio != nullptr ? BIO_gets(b->next_bio, buf, size) : 0;
}

long prefix_ctrl(BIO *b, int cmd, long num, void *ptr)
{
    prefix_state *ctx = state(b);
    switch (cmd) {
    case BIO_CTRL_SET_PREFIX: {
        char *copy = nullptr;
        if (ptr != nullptr && (copy = CRVN_strdup(static_cast<const char *>(ptr))) == nullptr) {
            ERR_raise(ERR_LIB_BIO, ERR_R_MALLOC_FAILURE);
            return 0;
        }
        // Freed only once the copy exists, so a failed allocation leaves the old prefix in place.
        // A null ptr removes the prefix.
        CRVN_free(ctx->prefix);
        ctx->prefix = copy;
        return 1;
    }
    case BIO_CTRL_SET_INDENT:
        if (num < 0 || num > 0x7fffffffL)
            return 0;
        ctx->indent = static_cast<int>(num);
        return 1;
    case BIO_CTRL_GET_INDENT:
        return ctx->indent;
    case BIO_CTRL_DUP: {
        prefix_state *d = state(static_cast<BIO *>(ptr));
        // The target has been through prefix_new, so its prefix is null and its linestart is set;
        // the copy starts on a fresh line whatever the original's position.
        if (ctx->prefix != nullptr && (d->prefix = CRVN_strdup(ctx->prefix)) == nullptr)
            return 0;
        d->indent = ctx->indent;
        return 1;
    }
    default:
        return b->next_bio != nullptr ? BIO_ctrl(b->next_bio, cmd, num, ptr) : 0;
    }
}

long prefix_callback_ctrl(BIO *b, int cmd, BIO_info_cb *fp)
{
    return b->next_bio != nullptr ? BIO_callback_ctrl(b->next_bio, cmd, fp) : 0;
}

const BIO_METHOD prefix_method = {
    BIO_TYPE_PREFIX, "prefix",   prefix_write, nullptr, prefix_read, nullptr, prefix_puts, prefix_gets,
    prefix_ctrl,     prefix_new, prefix_free,  prefix_callback_ctrl,
};

}  // namespace

const BIO_METHOD *BIO_f_prefix(void) { return &prefix_method; }
