/* The error-queue calls that write to, or read from, an I/O channel. */
#include <corvane/bio.h>
#include <corvane/err.h>

namespace {

// Connects the error queue to BIOs in both directions. For printing, this callback passes each
// formatted line to BIO_write and returns its result; zero or less stops ERR_print_errors_cb,
// which has by then already removed the entry being written. In the other direction, the contents
// of a memory BIO are appended as text to the newest error.
int print_to_bio(const char *str, size_t len, void *bp)
{
    return BIO_write(static_cast<BIO *>(bp), str, static_cast<int>(len));
}

}  // namespace

void ERR_print_errors(BIO *bp) { ERR_print_errors_cb(print_to_bio, bp); }

void ERR_add_error_mem_bio(const char *separator, BIO *bio)
{
    if (bio == nullptr)
        return;
    char *str = nullptr;
    long len = BIO_get_mem_data(bio, &str);
    if (len <= 0 || str == nullptr)
        return;
    // ERR_add_error_txt measures its text with strlen, so the bytes must end in a NUL. The
    // terminator is written into the BIO itself, and if that write fails no text is added.
    if (str[len - 1] != '\0') {
        if (BIO_write(bio, "", 1) <= 0)
            return;
        // The write can move the BIO's memory, so the old pointer must not be used again.
        len = BIO_get_mem_data(bio, &str);
    }
    // The length includes the terminator: "abc" gives 4, while a lone NUL gives 1 and adds
    // nothing.
    if (len > 1)
        ERR_add_error_txt(separator, str);
}
