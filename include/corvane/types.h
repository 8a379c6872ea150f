#ifndef CORVANE_TYPES_H
#define CORVANE_TYPES_H

#include <stddef.h>
#include <stdint.h>

/* Opaque handles shared by several families.  Their layouts are private. */
typedef struct crvn_lib_ctx_st CRVN_LIB_CTX;
typedef struct corvane_init_settings_st CORVANE_INIT_SETTINGS;
typedef struct bio_st BIO;
typedef struct crypto_ex_data_st CRYPTO_EX_DATA;
typedef struct bignum_st BIGNUM;

#endif
