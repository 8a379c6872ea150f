/* The growable byte buffer. */
#ifndef CORVANE_BUFFER_H
#define CORVANE_BUFFER_H

#include <stddef.h>
#include <corvane/export.h>

CRVN_BEGIN_C

/* Callers read data and length directly; only the BUF_MEM_ functions
 * change the record. */
typedef struct buf_mem_st {
    size_t length; /* bytes in use */
    char *data;
    size_t max;    /* bytes allocated */
    unsigned long flags;
} BUF_MEM;

/* The data lives in the secure heap. */
#define BUF_MEM_FLAG_SECURE 0x01

CRVN_EXPORT BUF_MEM *BUF_MEM_new(void);
CRVN_EXPORT BUF_MEM *BUF_MEM_new_ex(unsigned long flags);
/* Clears the data before freeing it. */
CRVN_EXPORT void BUF_MEM_free(BUF_MEM *a);
/* Both return the new length, 0 on failure.  Bytes gained are zeroed. */
CRVN_EXPORT size_t BUF_MEM_grow(BUF_MEM *str, size_t len);
/* Also clears the old block when moving and the bytes cut off when shrinking. */
CRVN_EXPORT size_t BUF_MEM_grow_clean(BUF_MEM *str, size_t len);
/* Reverses len bytes of in into out; a NULL in reverses out in place. */
CRVN_EXPORT void BUF_reverse(unsigned char *out, const unsigned char *in, size_t len);

/* The BUF library raises only common reasons. */
CRVN_EXPORT int ERR_load_BUF_strings(void);

CRVN_END_C

#endif
