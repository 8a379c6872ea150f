/* The channel object, its method table and helpers shared by the channels. */
#ifndef CRVN_INTERNAL_BIO_H
#define CRVN_INTERNAL_BIO_H

#include <corvane/bio.h>
#include <corvane/err.h>

#include "internal/platform_net.h"
#include "internal/refcount.h"

struct bio_method_st {
    int type;
    const char *name; /* owned (allocated) in tables made by BIO_meth_new */
    int (*bwrite)(BIO *, const char *, size_t, size_t *);
    int (*bwrite_old)(BIO *, const char *, int);
    int (*bread)(BIO *, char *, size_t, size_t *);
    int (*bread_old)(BIO *, char *, int);
    int (*bputs)(BIO *, const char *);
    int (*bgets)(BIO *, char *, int);
    long (*ctrl)(BIO *, int, long, void *);
    int (*create)(BIO *);
    int (*destroy)(BIO *);
    long (*callback_ctrl)(BIO *, int, BIO_info_cb *);
};

struct bio_st {
    CRVN_LIB_CTX *libctx;
    const BIO_METHOD *method;
    BIO_callback_fn callback;
    BIO_callback_fn_ex callback_ex;
    char *cb_arg;
    int init;
    int shutdown;
    int flags;
    int retry_reason;
    int num;
    void *ptr;
    BIO *next_bio;
    BIO *prev_bio;
    corvane::refcount references;
    uint64_t num_read;
    uint64_t num_write;
    CRYPTO_EX_DATA ex_data;
};

struct bio_addr_st {
    corvane::platform::sock_addr sa;
};

struct bio_addrinfo_st {
    int bai_family;
    int bai_socktype;
    int bai_protocol;
    BIO_ADDR bai_addr;
    BIO_ADDRINFO *bai_next;
};

/* BIO_read_ex and BIO_write_ex with the method's own result kept: > 0 with
 * the count in *done, 0 at the end of input, < 0 on error or retry.
 * Filters pass data on with these so that a retry stays distinct from the
 * end of input. */
int crvn_bio_read_raw(BIO *b, void *data, size_t dlen, size_t *done);
int crvn_bio_write_raw(BIO *b, const void *data, size_t dlen, size_t *done);

/* Size-based slots that call a table's int-based read or write. */
int bwrite_conv(BIO *bio, const char *data, size_t datal, size_t *written);
int bread_conv(BIO *bio, char *data, size_t datal, size_t *readbytes);

/* The cleanup step of the channel library: releases the socket library. */
void crvn_bio_cleanup(void);

extern "C++" {
namespace corvane {

/* Runs BIO_sock_init and reports whether sockets are usable. */
[[nodiscard]] bool bio_sock_ready() noexcept;

/* Sets or clears the retry state of a socket-like channel after a transfer
 * result; a read result of 0 marks the end of input. */
void bio_sock_after_io(BIO *b, long ret, bool reading) noexcept;

/* The peer text "host:service" of an address for messages (numeric). */
void bio_addr_text(const BIO_ADDR *a, char *buf, size_t len) noexcept;

/* The smaller of a size and the largest int, for int-based results. */
inline int clamp_int(size_t n) noexcept { return n > 0x7fffffff ? 0x7fffffff : static_cast<int>(n); }

}  // namespace corvane
}

#endif
