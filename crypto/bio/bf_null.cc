/* The null filter: passes everything to the next channel unchanged. */
#include "internal/bio.h"

namespace {

// Forwards I/O and control to next_bio; BIO_f_null hands out the method table that binds these
// functions. Read and write clear this channel's retry flags, call the raw entry points and then
// copy the neighbour's retry state up, so a caller that looks only at the top channel still sees a
// retry request. With no next channel the operations return 0.
int nullf_read(BIO *b, char *out, size_t outl, size_t *readbytes)
{
    if (out == nullptr || b->next_bio == nullptr)
        return 0;
    BIO_clear_retry_flags(b);
    int r = crvn_bio_read_raw(b->next_bio, out, outl, readbytes);
    BIO_copy_next_retry(b);
    return r;
}

int nullf_write(BIO *b, const char *in, size_t inl, size_t *written)
{
    if (in == nullptr || b->next_bio == nullptr)
        return 0;
    BIO_clear_retry_flags(b);
    int r = crvn_bio_write_raw(b->next_bio, in, inl, written);
    BIO_copy_next_retry(b);
    return r;
}

int nullf_puts(BIO *b, const char *str)
{
    if (b->next_bio == nullptr)
        return 0;
    return BIO_puts(b->next_bio, str);
}

int nullf_gets(BIO *b, char *buf, int size)
{
    if (b->next_bio == nullptr)
        return 0;
    return BIO_gets(b->next_bio, buf, size);
}

long nullf_ctrl(BIO *b, int cmd, long num, void *ptr)
{
    if (b->next_bio == nullptr)
        return 0;
    switch (cmd) {
    case BIO_C_DO_STATE_MACHINE: {
        // This step can also stop for a retry, so the flags are refreshed around it as for I/O.
        BIO_clear_retry_flags(b);
        long ret = BIO_ctrl(b->next_bio, cmd, num, ptr);
        BIO_copy_next_retry(b);
        return ret;
    }
    // Answered here because the filter has no state to copy; BIO_dup_chain duplicates the next
    // channel itself and takes 0 or less as failure.
    case BIO_CTRL_DUP:
        return 1;
    default:
        return BIO_ctrl(b->next_bio, cmd, num, ptr);
    }
}

long nullf_callback_ctrl(BIO *b, int cmd, BIO_info_cb *fp)
{
    return b->next_bio != nullptr ? BIO_callback_ctrl(b->next_bio, cmd, fp) : 0;
}

const BIO_METHOD nullf_method = {
    BIO_TYPE_NULL_FILTER, "NULL filter", nullf_write, nullptr, nullf_read, nullptr, nullf_puts, nullf_gets,
    nullf_ctrl,           nullptr,       nullptr,     nullf_callback_ctrl,
};

}  // namespace

const BIO_METHOD *BIO_f_null(void) { return &nullf_method; }
