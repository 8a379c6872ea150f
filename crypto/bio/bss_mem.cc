/*
 * The memory channel: writes append to a BUF_MEM, reads consume from a
 * read position within it.  A read-only channel reads the caller's bytes in
 * place and never frees them.
 */
#include <cstring>

#include <corvane/buffer.h>

#include "internal/bio.h"
#include "internal/cryptlib.h"

namespace {

struct mem_state {
    BUF_MEM *buf;
    size_t rpos;  /* read position within buf */
    // Needed because buf must keep the full range of the caller's bytes for a rewind, while the
    // caller asking for the buffer should see just the unread part.
    BUF_MEM view; /* what a read-only channel hands out for the buffer */
};

mem_state *state(BIO *b) { return static_cast<mem_state *>(b->ptr); }
bool read_only(const BIO *b) { return (b->flags & BIO_FLAGS_MEM_RDONLY) != 0; }
// The length may drop below rpos when someone holding the BUF_MEM shortens it; the comparison then
// yields 0 where a plain subtraction would wrap.
size_t unread(const mem_state *st) { return st->buf->length > st->rpos ? st->buf->length - st->rpos : 0; }

// BUF_MEM_FLAG_SECURE in flags is the only difference between the two memory channel kinds. On
// failure b->ptr is not set and the state is released.
int mem_init(BIO *b, unsigned long flags)
{
    auto *st = static_cast<mem_state *>(CRVN_zalloc(sizeof(mem_state)));
    if (st == nullptr)
        return 0;
    st->buf = BUF_MEM_new_ex(flags);
    if (st->buf == nullptr) {
        CRVN_free(st);
        return 0;
    }
    b->ptr = st;
    b->shutdown = 1;
    b->init = 1;
    b->num = -1; /* an empty channel asks to be retried */
    return 1;
}

int mem_new(BIO *b) { return mem_init(b, 0); }
int secmem_new(BIO *b) { return mem_init(b, BUF_MEM_FLAG_SECURE); }

/* Releases the buffer as the close flag says; the caller's bytes under a
 * read-only channel are never freed. */
void release_buffer(BIO *b, mem_state *st)
{
    if (st->buf == nullptr)
        return;
    if (read_only(b)) {
        // Clearing data first means BUF_MEM_free releases just the structure and not the bytes it
        // pointed to.
        st->buf->data = nullptr;
        BUF_MEM_free(st->buf);
    } else if (b->shutdown) {
        BUF_MEM_free(st->buf);
    }
    // With the close flag off, a writable buffer is not freed but only forgotten, and whoever
    // holds a pointer to it must free it.
    st->buf = nullptr;
}

int mem_free(BIO *b)
{
    mem_state *st = state(b);
    if (st == nullptr)
        return 0;
    release_buffer(b, st);
    CRVN_free(st);
    b->ptr = nullptr;
    return 1;
}

/* Moves the unread bytes to the front of the buffer. */
bool compact(mem_state *st)
{
    if (st->rpos == 0)
        return true;
    // With length 10 and rpos 4, six bytes move to the front, rpos becomes 0 and the length
    // becomes 6. The ranges can overlap, hence memmove. The four consumed bytes are gone, so no
    // later rewind can bring them back.
    size_t n = unread(st);
    if (n > 0)
        memmove(st->buf->data, st->buf->data + st->rpos, n);
    st->rpos = 0;
    return BUF_MEM_grow_clean(st->buf, n) == n;
}

// b->num is the result wanted for an empty channel: 0 means end of input and sets no retry flag,
// -1 returns -1 with a read retry, and a positive value such as 5 also becomes -1 with a retry.
int empty_result(BIO *b)
{
    if (b->num != 0)
        BIO_set_retry_read(b);
    /* A positive "empty" value would claim bytes that were never read. */
    return b->num > 0 ? -1 : b->num;
}

int mem_read(BIO *b, char *out, size_t outl, size_t *readbytes)
{
    mem_state *st = state(b);
    BIO_clear_retry_flags(b);
    size_t avail = unread(st);
    if (avail == 0)
        return empty_result(b);
    size_t n = outl < avail ? outl : avail;
    // Reached when the caller asked for zero bytes although some are unread; this is not treated
    // as empty.
    if (n == 0)
        return 0;
    memcpy(out, st->buf->data + st->rpos, n);
    st->rpos += n;
    *readbytes = n;
    return 1;
}

int mem_write(BIO *b, const char *in, size_t inl, size_t *written)
{
    mem_state *st = state(b);
    if (read_only(b)) {
        ERR_raise(ERR_LIB_BIO, BIO_R_WRITE_TO_READ_ONLY_BIO);
        return -1;
    }
    BIO_clear_retry_flags(b);
    if (inl == 0)
        return 0;
    // Consumed bytes are dropped before appending, so a channel that is written and read in turn
    // does not grow without end. Data pointers taken earlier may no longer fit after this.
    if (!compact(st))
        return -1;
    size_t len = st->buf->length;
    // The first test keeps len + inl from wrapping to a small size, which would let the copy below
    // run past the buffer.
    if (inl > SIZE_MAX - len || BUF_MEM_grow_clean(st->buf, len + inl) != len + inl) {
        ERR_raise(ERR_LIB_BIO, ERR_R_BUF_LIB);
        return -1;
    }
    // len is the length before growing, so the new bytes land just after the unread ones.
    memcpy(st->buf->data + len, in, inl);
    *written = inl;
    return 1;
}

int mem_gets(BIO *b, char *buf, int size)
{
    mem_state *st = state(b);
    BIO_clear_retry_flags(b);
    if (size <= 0)
        return 0;
    size_t avail = unread(st);
    size_t want = static_cast<size_t>(size - 1);
    // With size 1 there is no room for data, so an empty string is returned without signalling a
    // retry or end of input.
    if (avail == 0 && want > 0) {
        buf[0] = '\0';
        return empty_result(b);
    }
    size_t n = want < avail ? want : avail;
    const char *p = st->buf->data + st->rpos;
    // The newline is searched only within the bytes that fit, and is kept in the result: unread
    // "ab\ncd" with size 10 gives "ab\n" and returns 3, while size 3 gives "ab" and returns 2.
    const void *nl = n > 0 ? memchr(p, '\n', n) : nullptr;
    if (nl != nullptr)
        n = static_cast<size_t>(static_cast<const char *>(nl) - p) + 1;
    memcpy(buf, p, n);
    buf[n] = '\0';
    st->rpos += n;
    return static_cast<int>(n);
}

int mem_puts(BIO *b, const char *str)
{
    size_t n = strlen(str);
    size_t written = 0;
    int ret = mem_write(b, str, n, &written);
    return ret > 0 ? corvane::clamp_int(written) : ret;
}

long mem_ctrl(BIO *b, int cmd, long num, void *ptr)
{
    mem_state *st = state(b);
    switch (cmd) {
    case BIO_CTRL_RESET:
        // The caller's bytes under a read-only channel must not be wiped, so it only rewinds.
        // BIO_FLAGS_NONCLEAR_RST asks the same of a writable one, where the rewind reaches just
        // the bytes compact has not yet dropped.
        if (read_only(b) || (b->flags & BIO_FLAGS_NONCLEAR_RST)) {
            st->rpos = 0;
        } else {
            if (st->buf->data != nullptr)
                memset(st->buf->data, 0, st->buf->max);
            st->buf->length = 0;
            st->rpos = 0;
        }
        return 1;
    case BIO_CTRL_EOF:
        return unread(st) == 0;
    case BIO_CTRL_INFO:
        // The pointer goes straight into the buffer, so a later write or reset can move or wipe
        // what it shows.
        if (ptr != nullptr)
            *static_cast<char **>(ptr) = st->buf->data != nullptr ? st->buf->data + st->rpos : nullptr;
        return static_cast<long>(unread(st));
    case BIO_C_SET_BUF_MEM:
        if (ptr == nullptr) {
            ERR_raise(ERR_LIB_BIO, ERR_R_PASSED_NULL_PARAMETER);
            return 0;
        }
        // Must run before the read-only flag and shutdown change, since both decide how the old
        // buffer is released.
        release_buffer(b, st);
        b->flags &= ~BIO_FLAGS_MEM_RDONLY;
        st->buf = static_cast<BUF_MEM *>(ptr);
        st->rpos = 0;
        b->shutdown = static_cast<int>(num);
        return 1;
    case BIO_C_GET_BUF_MEM_PTR:
        if (ptr == nullptr)
            return 1;
        if (read_only(b)) {
            // A snapshot of the unread part: later reads do not update it until this command is
            // issued again. It lives inside the state and ends with the channel.
            st->view.data = st->buf->data + st->rpos;
            st->view.length = unread(st);
            st->view.max = st->view.length;
            st->view.flags = 0;
            *static_cast<BUF_MEM **>(ptr) = &st->view;
        } else {
            // Callers read from the start of data, so the consumed bytes have to go first. The
            // buffer handed out is the live one, not a copy.
            if (!compact(st))
                return 0;
            *static_cast<BUF_MEM **>(ptr) = st->buf;
        }
        return 1;
    case BIO_CTRL_GET_CLOSE:
        return b->shutdown;
    case BIO_CTRL_SET_CLOSE:
        b->shutdown = static_cast<int>(num);
        return 1;
    case BIO_CTRL_PENDING:
        return static_cast<long>(unread(st));
    case BIO_CTRL_WPENDING:
        return 0;
    case BIO_CTRL_DUP:
    case BIO_CTRL_FLUSH:
        return 1;
    case BIO_C_FILE_SEEK:
        // A position equal to the length is allowed and leaves nothing unread.
        if (num < 0 || static_cast<unsigned long>(num) > st->buf->length)
            return -1;
        st->rpos = static_cast<size_t>(num);
        return num;
    case BIO_C_FILE_TELL:
        return static_cast<long>(st->rpos);
    case BIO_C_SET_BUF_MEM_EOF_RETURN:
        // Sets the empty result that empty_result applies: 0 for end of input, anything else for a
        // retry.
        b->num = static_cast<int>(num);
        return 1;
    default:
        return 0;
    }
}

const BIO_METHOD mem_method = {
    BIO_TYPE_MEM, "memory buffer", mem_write, nullptr, mem_read, nullptr, mem_puts, mem_gets,
    mem_ctrl,     mem_new,         mem_free,  nullptr,
};

const BIO_METHOD secmem_method = {
    BIO_TYPE_MEM, "secure memory buffer", mem_write, nullptr, mem_read, nullptr, mem_puts, mem_gets,
    mem_ctrl,     secmem_new,             mem_free,  nullptr,
};

}  // namespace

const BIO_METHOD *BIO_s_mem(void) { return &mem_method; }
const BIO_METHOD *BIO_s_secmem(void) { return &secmem_method; }

// The bytes are not copied, so buf must outlive the channel. A negative len means a
// zero-terminated string, measured with strlen.
BIO *BIO_new_mem_buf(const void *buf, int len)
{
    if (buf == nullptr) {
        ERR_raise(ERR_LIB_BIO, ERR_R_PASSED_NULL_PARAMETER);
        return nullptr;
    }
    size_t n = len < 0 ? strlen(static_cast<const char *>(buf)) : static_cast<size_t>(len);
    BIO *b = BIO_new(BIO_s_mem());
    if (b == nullptr)
        return nullptr;
    mem_state *st = state(b);
    st->buf->data = static_cast<char *>(const_cast<void *>(buf));
    st->buf->length = n;
    st->buf->max = n;
    // From here on mem_write refuses, and release_buffer spares the caller's bytes; the const_cast
    // above relies on both.
    b->flags |= BIO_FLAGS_MEM_RDONLY;
    b->num = 0; /* the end of the caller's bytes is the end of input */
    return b;
}
