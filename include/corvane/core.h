#ifndef CORVANE_CORE_H
#define CORVANE_CORE_H

#include <stddef.h>
#include <stdint.h>
#include <time.h>
#include <corvane/export.h>
#include <corvane/types.h>

CRVN_BEGIN_C

/*
 * A typed parameter record.  Arrays of records end with one whose key is
 * NULL.  The record points at storage owned by whoever built the array;
 * setters report in return_size how many bytes they wrote or would need.
 */
typedef struct crvn_param_st {
    const char *key;        /* compared case-sensitively */
    unsigned int data_type; /* one of CRVN_PARAM_TYPE_* */
    void *data;             /* the value's storage; NULL in a size query */
    size_t data_size;       /* bytes of storage (strings: with the NUL if any) */
    size_t return_size;     /* bytes written or needed; CRVN_PARAM_NOT_SET if untouched */
} CRVN_PARAM;

/* How a record's bytes are read.  The values are exchanged with providers. */
#define CRVN_PARAM_TYPE_INT 1          /* signed, native byte order, any width */
#define CRVN_PARAM_TYPE_UINT 2         /* unsigned, native byte order, any width */
#define CRVN_PARAM_TYPE_REAL 3         /* IEEE double, 8 bytes */
#define CRVN_PARAM_TYPE_UTF8_STRING 4  /* text held in the record's buffer */
#define CRVN_PARAM_TYPE_OCTET_STRING 5 /* bytes held in the record's buffer */
#define CRVN_PARAM_TYPE_UTF8_PTR 6     /* data points at a char * to text owned elsewhere */
#define CRVN_PARAM_TYPE_OCTET_PTR 7    /* data points at a void * to bytes owned elsewhere */
/* Only in the terminating record of an array made by the builder. */
#define CRVN_PARAM_TYPE_ALLOCATED_END 127

/* return_size of a record no setter has written. */
#define CRVN_PARAM_NOT_SET ((size_t)-1)

/* Static initialisers for arrays of records. */
#define CRVN_PARAM_DEFN(key, type, addr, sz) { (key), (type), (addr), (sz), CRVN_PARAM_NOT_SET }
#define CRVN_PARAM_int(key, addr) CRVN_PARAM_DEFN((key), CRVN_PARAM_TYPE_INT, (addr), sizeof(int))
#define CRVN_PARAM_uint(key, addr) CRVN_PARAM_DEFN((key), CRVN_PARAM_TYPE_UINT, (addr), sizeof(unsigned int))
#define CRVN_PARAM_long(key, addr) CRVN_PARAM_DEFN((key), CRVN_PARAM_TYPE_INT, (addr), sizeof(long))
#define CRVN_PARAM_ulong(key, addr) CRVN_PARAM_DEFN((key), CRVN_PARAM_TYPE_UINT, (addr), sizeof(unsigned long))
#define CRVN_PARAM_int32(key, addr) CRVN_PARAM_DEFN((key), CRVN_PARAM_TYPE_INT, (addr), sizeof(int32_t))
#define CRVN_PARAM_uint32(key, addr) CRVN_PARAM_DEFN((key), CRVN_PARAM_TYPE_UINT, (addr), sizeof(uint32_t))
#define CRVN_PARAM_int64(key, addr) CRVN_PARAM_DEFN((key), CRVN_PARAM_TYPE_INT, (addr), sizeof(int64_t))
#define CRVN_PARAM_uint64(key, addr) CRVN_PARAM_DEFN((key), CRVN_PARAM_TYPE_UINT, (addr), sizeof(uint64_t))
#define CRVN_PARAM_size_t(key, addr) CRVN_PARAM_DEFN((key), CRVN_PARAM_TYPE_UINT, (addr), sizeof(size_t))
#define CRVN_PARAM_time_t(key, addr) CRVN_PARAM_DEFN((key), CRVN_PARAM_TYPE_INT, (addr), sizeof(time_t))
#define CRVN_PARAM_double(key, addr) CRVN_PARAM_DEFN((key), CRVN_PARAM_TYPE_REAL, (addr), sizeof(double))
#define CRVN_PARAM_BN(key, bn, sz) CRVN_PARAM_DEFN((key), CRVN_PARAM_TYPE_UINT, (bn), (sz))
#define CRVN_PARAM_utf8_string(key, addr, sz) CRVN_PARAM_DEFN((key), CRVN_PARAM_TYPE_UTF8_STRING, (addr), sz)
#define CRVN_PARAM_octet_string(key, addr, sz) CRVN_PARAM_DEFN((key), CRVN_PARAM_TYPE_OCTET_STRING, (addr), sz)
#define CRVN_PARAM_utf8_ptr(key, addr, sz) CRVN_PARAM_DEFN((key), CRVN_PARAM_TYPE_UTF8_PTR, (addr), sz)
#define CRVN_PARAM_octet_ptr(key, addr, sz) CRVN_PARAM_DEFN((key), CRVN_PARAM_TYPE_OCTET_PTR, (addr), sz)
#define CRVN_PARAM_END { NULL, 0, NULL, 0, 0 }

CRVN_END_C

#endif
