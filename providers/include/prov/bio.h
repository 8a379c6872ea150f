/*
 * The built-in providers' view of the core's channels.  The core hands its
 * channel calls over as upcalls; they are kept in process-wide slots and a
 * provider reaches a core channel only through them, either directly
 * (prov_bio_read_ex and friends) or as a library channel of the provider's
 * "BIO to Core filter" method (prov_bio_new_from_core_bio).
 */
#ifndef CRVN_PROV_BIO_H
#define CRVN_PROV_BIO_H

#include <cstdarg>

#include <corvane/bio.h>
#include <corvane/core_dispatch.h>

#include "prov/provider_ctx.h"

/* Takes the channel upcalls (ids 40-49) from the core's table.  The first
 * entry of each id in the table counts; a slot keeps the first function any
 * instance offered.  Returns 1. */
int prov_bio_from_dispatch(const CRVN_DISPATCH *fns);

/* Forwarders to the upcalls.  A missing upcall gives NULL for the
 * constructors, 0 for read_ex/write_ex/free and -1 for the others. */
BIO *prov_bio_new_file(const char *filename, const char *mode);
BIO *prov_bio_new_membuf(const char *buf, int len);
int prov_bio_read_ex(BIO *bio, void *data, size_t data_len, size_t *bytes_read);
int prov_bio_write_ex(BIO *bio, const void *data, size_t data_len, size_t *written);
int prov_bio_free(BIO *bio);
int prov_bio_vprintf(BIO *bio, const char *format, va_list ap);
int prov_bio_printf(BIO *bio, const char *format, ...);
int prov_bio_puts(BIO *bio, const char *text);
int prov_bio_gets(BIO *bio, char *buf, int size);
long prov_bio_ctrl(BIO *bio, int cmd, long larg, void *parg);

/* The "BIO to Core filter" method (type 0x219); NULL when out of memory. */
BIO_METHOD *prov_bio_core_method_new(void);

/* A library channel over the core's channel `corebio`, built from the
 * provider context's method; NULL (with an error) when it cannot be made. */
BIO *prov_bio_new_from_core_bio(PROVIDER_CONTEXT *provctx, BIO *corebio);

#endif
