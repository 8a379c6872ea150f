/* The file channel: a stdio stream of the run time. */
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "internal/bio.h"
#include "internal/cryptlib.h"
#include "internal/fileutil.h"
#include "internal/platform_fd.h"

namespace plat = corvane::platform;

namespace {

FILE *stream(BIO *b) { return static_cast<FILE *>(b->ptr); }

/* Names are UTF-8 on every platform. */
FILE *open_stream(const char *name, const char *mode) { return crvn_fopen(name, mode); }

/* A failed open: the system error, then why in the channel's terms. */
void raise_open_failure(int err, const char *name, const char *mode)
{
    ERR_raise_data(ERR_LIB_SYS, err, "calling fopen(%s, %s)", name, mode);
    ERR_raise(ERR_LIB_BIO, plat::fd_error_no_such_file(err) ? BIO_R_NO_SUCH_FILE : ERR_R_SYS_LIB);
}

// The channel refuses reads and writes until a stream is attached through file_ctrl or set_stream,
// which set init.
int file_new(BIO *b)
{
    b->init = 0;
    b->num = 0;
    b->ptr = nullptr;
    b->flags = 0;
    return 1;
}

// Serves both as the destructor and as the detach step before another stream is attached. The
// stream is closed only under the close flag; otherwise it stays open and belongs to whoever
// supplied it.
int file_free(BIO *b)
{
    if (b->shutdown && b->init && b->ptr != nullptr)
        fclose(stream(b));
    b->ptr = nullptr;
    b->init = 0;
    b->flags = 0;
    return 1;
}

int file_read(BIO *b, char *out, size_t outl, size_t *readbytes)
{
    if (!b->init || out == nullptr)
        return 0;
    size_t n = fread(out, 1, outl, stream(b));
    // Zero bytes with no stream error is end of file and returns 0 without raising anything. If
    // some bytes arrived before an error, they are reported as a success.
    if (n == 0 && ferror(stream(b))) {
        ERR_raise_data(ERR_LIB_SYS, errno, "calling fread()");
        ERR_raise(ERR_LIB_BIO, ERR_R_SYS_LIB);
        return -1;
    }
    *readbytes = n;
    return n > 0 ? 1 : 0;
}

int file_write(BIO *b, const char *in, size_t inl, size_t *written)
{
    if (!b->init || in == nullptr || inl == 0)
        return 0;
    size_t n = fwrite(in, 1, inl, stream(b));
    // Only a write that stored nothing is a failure. A short write returns 1, so the caller must
    // compare *written with inl.
    if (n == 0) {
        ERR_raise_data(ERR_LIB_SYS, errno, "calling fwrite()");
        ERR_raise(ERR_LIB_BIO, BIO_R_WRITE_FAILED);
        return -1;
    }
    *written = n;
    return 1;
}

int file_gets(BIO *b, char *buf, int size)
{
    if (!b->init || size <= 0)
        return 0;
    buf[0] = '\0';
    // There is room for the terminator alone, so the stream is left untouched and no input is
    // consumed.
    if (size == 1)
        return 0;
    if (fgets(buf, size, stream(b)) == nullptr) {
        // At end of file fgets may leave the buffer as it was, and after an error its contents are
        // unspecified, so it is made an empty string again.
        buf[0] = '\0';
        if (ferror(stream(b))) {
            ERR_raise_data(ERR_LIB_SYS, errno, "calling fgets()");
            ERR_raise(ERR_LIB_BIO, ERR_R_SYS_LIB);
            return -1;
        }
        return 0;
    }
    return corvane::clamp_int(strlen(buf));
}

int file_puts(BIO *b, const char *str)
{
    size_t written = 0;
    int r = file_write(b, str, strlen(str), &written);
    return r > 0 ? corvane::clamp_int(written) : r;
}

/* The fopen mode for BIO_FP_* flags, or false for a combination that has none. */
bool mode_text(long flags, char *out)
{
    const char *base;
    // Append is tested first and wins over write: READ with APPEND gives "a+". READ with WRITE
    // gives "r+", which needs an existing file and keeps its contents, while WRITE alone gives
    // "w", which truncates it.
    if (flags & BIO_FP_APPEND)
        base = (flags & BIO_FP_READ) ? "a+" : "a";
    else if ((flags & BIO_FP_READ) && (flags & BIO_FP_WRITE))
        base = "r+";
    else if (flags & BIO_FP_WRITE)
        base = "w";
    else if (flags & BIO_FP_READ)
        base = "r";
    else
        return false;
    // The longest result, such as "r+b", takes four bytes with its terminator, so out must hold at
    // least four.
    strcpy(out, base);
    strcat(out, (flags & BIO_FP_TEXT) ? "t" : "b");
    return true;
}

// Takes over fp, and owns it only if BIO_CLOSE is in flags. A flags value without BIO_FP_TEXT asks
// for binary mode, even on a stream the caller opened as text.
void set_stream(BIO *b, FILE *fp, long flags)
{
    // Comes first because it closes the old stream by the old close flag and also resets ptr and
    // init, which are set below.
    file_free(b);
    b->shutdown = static_cast<int>(flags & BIO_CLOSE);
    plat::stream_set_text_mode(fp, (flags & BIO_FP_TEXT) != 0);
    b->ptr = fp;
    b->init = 1;
}

long file_ctrl(BIO *b, int cmd, long num, void *ptr)
{
    FILE *fp = stream(b);
    switch (cmd) {
    case BIO_CTRL_RESET:
    case BIO_C_FILE_SEEK:
        /* The stream's own convention: 0 on success, -1 on failure. */
        if (fp == nullptr)
            return -1;
        // Returns 0 on success, not the new position; BIO_C_FILE_TELL gives that.
        return fseek(fp, cmd == BIO_CTRL_RESET ? 0 : num, SEEK_SET);
    case BIO_CTRL_EOF:
        // feof turns true only after a read has run into the end, so a stream standing exactly at
        // its end can still report 0. With no stream attached the answer is 1.
        return fp != nullptr ? feof(fp) != 0 : 1;
    case BIO_C_FILE_TELL:
    case BIO_CTRL_INFO:
        return fp != nullptr ? ftell(fp) : -1;
    case BIO_C_SET_FILE_PTR:
        if (ptr == nullptr) {
            ERR_raise(ERR_LIB_BIO, ERR_R_PASSED_NULL_PARAMETER);
            return 0;
        }
        // num carries both the close flag and the text flag.
        set_stream(b, static_cast<FILE *>(ptr), num);
        return 1;
    case BIO_C_GET_FILE_PTR:
        if (ptr != nullptr)
            *static_cast<FILE **>(ptr) = fp;
        return fp != nullptr ? 1 : 0;
    case BIO_C_SET_FILENAME: {
        char mode[4];
        if (!mode_text(num, mode)) {
            ERR_raise(ERR_LIB_BIO, BIO_R_BAD_FOPEN_MODE);
            return 0;
        }
        if (ptr == nullptr) {
            ERR_raise(ERR_LIB_BIO, ERR_R_PASSED_NULL_PARAMETER);
            return 0;
        }
        const char *name = static_cast<const char *>(ptr);
        // The new file is opened before the old stream is released, so a failed open leaves the
        // channel as it was.
        FILE *nfp = open_stream(name, mode);
        if (nfp == nullptr) {
            raise_open_failure(errno, name, mode);
            return 0;
        }
        // The mode string already chose text or binary, so the stream is attached directly,
        // without the mode change in set_stream.
        file_free(b);
        b->shutdown = static_cast<int>(num & BIO_CLOSE);
        b->ptr = nfp;
        b->init = 1;
        return 1;
    }
    case BIO_CTRL_GET_CLOSE:
        return b->shutdown;
    case BIO_CTRL_SET_CLOSE:
        b->shutdown = static_cast<int>(num);
        return 1;
    case BIO_CTRL_FLUSH:
        if (fp == nullptr)
            return 1;
        // Buffered data may reach the file only now, so an earlier successful write can still fail
        // here.
        if (fflush(fp) != 0) {
            ERR_raise_data(ERR_LIB_SYS, errno, "calling fflush()");
            ERR_raise(ERR_LIB_BIO, ERR_R_SYS_LIB);
            return 0;
        }
        return 1;
    case BIO_CTRL_DUP:
        return 1;
    default:
        return 0;
    }
}

const BIO_METHOD file_method = {
    BIO_TYPE_FILE, "FILE pointer", file_write, nullptr, file_read, nullptr, file_puts, file_gets,
    file_ctrl,     file_new,       file_free,  nullptr,
};

}  // namespace

const BIO_METHOD *BIO_s_file(void) { return &file_method; }

BIO *BIO_new_file(const char *filename, const char *mode)
{
    if (filename == nullptr || mode == nullptr) {
        ERR_raise(ERR_LIB_BIO, ERR_R_PASSED_NULL_PARAMETER);
        return nullptr;
    }
    FILE *fp = open_stream(filename, mode);
    if (fp == nullptr) {
        raise_open_failure(errno, filename, mode);
        return nullptr;
    }
    BIO *b = BIO_new(BIO_s_file());
    if (b == nullptr) {
        // No channel exists to own the stream yet, so it has to be closed here or it would leak.
        fclose(fp);
        return nullptr;
    }
    /* Streams opened without "b" translate line ends on win32. */
    long flags = BIO_CLOSE | (strchr(mode, 'b') == nullptr ? BIO_FP_TEXT : 0);
    // BIO_CLOSE is always among the flags, so the channel closes the file that was opened here.
    set_stream(b, fp, flags);
    return b;
}

// On failure the caller still owns the stream. close_flag is passed on as the full flags value, so
// it may include BIO_FP_TEXT along with BIO_CLOSE.
BIO *BIO_new_fp(FILE *stream_in, int close_flag)
{
    if (stream_in == nullptr) {
        ERR_raise(ERR_LIB_BIO, ERR_R_PASSED_NULL_PARAMETER);
        return nullptr;
    }
    BIO *b = BIO_new(BIO_s_file());
    if (b == nullptr)
        return nullptr;
    set_stream(b, stream_in, close_flag);
    return b;
}
