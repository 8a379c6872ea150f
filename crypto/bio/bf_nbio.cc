/*
 * The non-blocking test filter: makes a blocking chain behave like a
 * non-blocking one by refusing about one call in eight with a retry and by
 * passing on at most seven bytes at a time.  The choices come from a small
 * generator seeded per channel, so runs repeat; nothing here is for secrets.
 */
#include <cstring>

#include "internal/bio.h"
#include "internal/cryptlib.h"

namespace {

struct nbio_state {
    uint32_t rng;
};

uint32_t next_random(BIO *b)
{
    auto *st = static_cast<nbio_state *>(b->ptr);
    uint32_t x = st->rng;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    st->rng = x;
    return x;
}

int nbio_new(BIO *b)
{
    auto *st = static_cast<nbio_state *>(CRVN_zalloc(sizeof(nbio_state)));
    if (st == nullptr)
        return 0;
    st->rng = 0x9E3779B9u;
    b->ptr = st;
    b->init = 1;
    return 1;
}

int nbio_free(BIO *b)
{
    CRVN_free(b->ptr);
    b->ptr = nullptr;
    b->init = 0;
    return 1;
}

/* How many bytes this call may move, or 0 to refuse it. */
size_t allowance(BIO *b, size_t wanted)
{
    size_t n = next_random(b) & 7;
    return n < wanted ? n : wanted;
}

int nbio_read(BIO *b, char *out, size_t outl, size_t *readbytes)
{
    if (out == nullptr || b->next_bio == nullptr)
        return 0;
    BIO_clear_retry_flags(b);
    size_t n = allowance(b, outl);
    if (n == 0) {
        BIO_set_retry_read(b);
        return -1;
    }
    int r = crvn_bio_read_raw(b->next_bio, out, n, readbytes);
    BIO_copy_next_retry(b);
    return r;
}

int nbio_write(BIO *b, const char *in, size_t inl, size_t *written)
{
    if (in == nullptr || inl == 0 || b->next_bio == nullptr)
        return 0;
    BIO_clear_retry_flags(b);
    size_t n = allowance(b, inl);
    if (n == 0) {
        BIO_set_retry_write(b);
        return -1;
    }
    int r = crvn_bio_write_raw(b->next_bio, in, n, written);
    BIO_copy_next_retry(b);
    return r;
}

int nbio_puts(BIO *b, const char *str)
{
    size_t written = 0;
    int r = nbio_write(b, str, strlen(str), &written);
    return r > 0 ? corvane::clamp_int(written) : r;
}

int nbio_gets(BIO *b, char *buf, int size)
{
    return b->next_bio != nullptr ? BIO_gets(b->next_bio, buf, size) : 0;
}

long nbio_ctrl(BIO *b, int cmd, long num, void *ptr)
{
    if (b->next_bio == nullptr)
        return 0;
    switch (cmd) {
    case BIO_C_DO_STATE_MACHINE: {
        BIO_clear_retry_flags(b);
        long ret = BIO_ctrl(b->next_bio, cmd, num, ptr);
        BIO_copy_next_retry(b);
        return ret;
    }
    case BIO_CTRL_DUP:
        return 1;
    default:
        return BIO_ctrl(b->next_bio, cmd, num, ptr);
    }
}

long nbio_callback_ctrl(BIO *b, int cmd, BIO_info_cb *fp)
{
    return b->next_bio != nullptr ? BIO_callback_ctrl(b->next_bio, cmd, fp) : 0;
}

const BIO_METHOD nbio_method = {
    BIO_TYPE_NBIO_TEST, "non-blocking IO test filter", nbio_write, nullptr, nbio_read, nullptr, nbio_puts,
    nbio_gets,          nbio_ctrl,                     nbio_new,   nbio_free, nbio_callback_ctrl,
};

}  // namespace

const BIO_METHOD *BIO_f_nbio_test(void) { return &nbio_method; }
