/* The ready-made observer that prints every channel event. */
#include <cstring>

#include "internal/bio.h"
#include "internal/platform.h"

namespace {

// Turns channel events into one line of text each and sends it to the channel stored as callback
// argument, or to stderr. Both public callbacks format into a local buffer with describe and pass
// it to print; the older form first rebuilds the length and count that the extended form receives
// directly. Their results matter to the caller: 1 before an operation lets it go ahead, and
// afterwards the operation's own result is handed back unchanged.
void describe(BIO *bio, int oper, const char *argp, size_t len, int argi, long argl, int ret, const size_t *processed,
              char *buf, size_t size)
{
    int n = BIO_snprintf(buf, size, "BIO[%p]: ", static_cast<void *>(bio));
    // A negative result cannot be used as an offset; the event text then starts at the beginning
    // of the buffer.
    if (n < 0)
        n = 0;
    char *p = buf + n;
    size_t left = size - static_cast<size_t>(n);
    const char *name = BIO_method_name(bio) != nullptr ? BIO_method_name(bio) : "?";
    bool descriptor = (BIO_method_type(bio) & BIO_TYPE_DESCRIPTOR) != 0;
    size_t done = processed != nullptr ? *processed : 0;
    switch (oper) {
    case BIO_CB_FREE:
        BIO_snprintf(p, left, "Free - %s\n", name);
        break;
    case BIO_CB_READ:
    case BIO_CB_WRITE:
        // For descriptor types the number is also printed as the fd.
        if (descriptor)
            BIO_snprintf(p, left, "%s(%d,%zu) - %s fd=%d\n", oper == BIO_CB_READ ? "read" : "write", bio->num, len,
                         name, bio->num);
        else
            BIO_snprintf(p, left, "%s(%d,%zu) - %s\n", oper == BIO_CB_READ ? "read" : "write", bio->num, len, name);
        break;
    case BIO_CB_PUTS:
        BIO_snprintf(p, left, "puts() - %s\n", name);
        break;
    case BIO_CB_GETS:
        BIO_snprintf(p, left, "gets(%zu) - %s\n", len, name);
        break;
    case BIO_CB_CTRL:
        // For control events argi carries the command number, not a length.
        BIO_snprintf(p, left, "ctrl(%d) - %s\n", argi, name);
        break;
    case BIO_CB_RETURN | BIO_CB_READ:
        BIO_snprintf(p, left, "read return %d processed: %zu\n", ret, done);
        break;
    case BIO_CB_RETURN | BIO_CB_WRITE:
        BIO_snprintf(p, left, "write return %d processed: %zu\n", ret, done);
        break;
    case BIO_CB_RETURN | BIO_CB_GETS:
        BIO_snprintf(p, left, "gets return %d processed: %zu\n", ret, done);
        break;
    case BIO_CB_RETURN | BIO_CB_PUTS:
        BIO_snprintf(p, left, "puts return %d processed: %zu\n", ret, done);
        break;
    case BIO_CB_RETURN | BIO_CB_CTRL:
        BIO_snprintf(p, left, "ctrl return %d\n", ret);
        break;
    default:
        BIO_snprintf(p, left, "bio callback - unknown type (%d)\n", oper);
        break;
    }
    (void)argp;
    (void)argl;
}

void print(BIO *bio, const char *text)
{
    // The argument is stored as char * but is taken to be a BIO; set anything else and this cast
    // breaks.
    BIO *out = reinterpret_cast<BIO *>(BIO_get_callback_arg(bio));
    /* Writing to the observed channel itself would call this again. */
    if (out != nullptr && out != bio)
        BIO_write(out, text, static_cast<int>(strlen(text)));
    else
        corvane::platform::write_stderr(text);
}

}  // namespace

long BIO_debug_callback_ex(BIO *bio, int oper, const char *argp, size_t len, int argi, long argl, int ret,
                           size_t *processed)
{
    char buf[256];
    describe(bio, oper, argp, len, argi, argl, ret, processed, buf, sizeof(buf));
    print(bio, buf);
    return (oper & BIO_CB_RETURN) ? ret : 1;
}

long BIO_debug_callback(BIO *bio, int cmd, const char *argp, int argi, long argl, long ret)
{
    char buf[256];
    int bare = cmd & ~BIO_CB_RETURN;
    // Only these three carry a length in argi. For a control event it is the command, which must
    // not be shown as a size.
    bool sized = bare == BIO_CB_READ || bare == BIO_CB_WRITE || bare == BIO_CB_GETS;
    size_t len = sized && argi > 0 ? static_cast<size_t>(argi) : 0;
    // The old form reports the count through ret: a read of 100 bytes that got 42 arrives with
    // argi 100 and ret 42, giving len 100 and processed 42. Failures count as 0.
    size_t processed = (cmd & BIO_CB_RETURN) && ret > 0 ? static_cast<size_t>(ret) : 0;
    describe(bio, cmd, argp, len, argi, argl, static_cast<int>(ret), &processed, buf, sizeof(buf));
    print(bio, buf);
    return (cmd & BIO_CB_RETURN) ? ret : 1;
}
