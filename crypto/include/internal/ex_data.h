/* The per-context registry of extra-data indexes. */
#ifndef CRVN_INTERNAL_EX_DATA_H
#define CRVN_INTERNAL_EX_DATA_H

#include "internal/cryptlib.h"

/* One registered index: the registrant's argl and argp are kept beside the callbacks they belong
   to. */
struct ex_callback {
    long argl;
    void *argp;
    CRYPTO_EX_new *new_func;
    CRYPTO_EX_free *free_func;
    CRYPTO_EX_dup *dup_func;
};

struct ex_callbacks {
    ex_callback *meth; /* index 0 is reserved and left empty */
    int num;
    int alloc;
};

/* A class number selects the ex_data element, so it must be below CRYPTO_EX_INDEX__COUNT; the one
   lock is shared by all classes. */
struct crvn_ex_data_global {
    CRYPTO_RWLOCK *ex_data_lock;
    ex_callbacks ex_data[CRYPTO_EX_INDEX__COUNT];
};

int crvn_do_ex_data_init(CRVN_LIB_CTX *ctx);
void crvn_crypto_cleanup_all_ex_data_int(CRVN_LIB_CTX *ctx);
crvn_ex_data_global *crvn_lib_ctx_get_ex_data_global(CRVN_LIB_CTX *ctx);

#endif
