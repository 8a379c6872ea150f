/* The null channel: swallows writes, has nothing to read. */
#include <cstring>

#include "internal/bio.h"

namespace {

// Reports the full length as written, so a caller that loops until all is sent finishes at once.
int null_write(BIO *, const char *, size_t inl, size_t *written)
{
    *written = inl;
    return 1;
}

// Returns 0 without setting the byte count, so callers must go by the result.
int null_read(BIO *, char *, size_t, size_t *) { return 0; }

int null_puts(BIO *, const char *str) { return corvane::clamp_int(strlen(str)); }

int null_gets(BIO *, char *buf, int size)
{
    // Leaves a valid empty string if there is room for one.
    if (size > 0)
        buf[0] = '\0';
    return 0;
}

long null_ctrl(BIO *, int cmd, long, void *)
{
    switch (cmd) {
    case BIO_CTRL_RESET:
    case BIO_CTRL_EOF:
    case BIO_CTRL_SET:
    case BIO_CTRL_SET_CLOSE:
    case BIO_CTRL_FLUSH:
    case BIO_CTRL_DUP:
        return 1;
    default:
        return 0;
    }
}

// The channel keeps no state, so the slots for creation and release are null.
const BIO_METHOD null_method = {
    BIO_TYPE_NULL, "NULL",  null_write, nullptr, null_read, nullptr, null_puts, null_gets,
    null_ctrl,     nullptr, nullptr,    nullptr,
};

}  // namespace

const BIO_METHOD *BIO_s_null(void) { return &null_method; }
