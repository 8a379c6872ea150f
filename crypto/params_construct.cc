/* Constructors of single parameter records over the caller's storage. */
#include <cstring>

#include <corvane/params.h>

namespace {

// Builds single parameter records that point at storage owned by the caller, with nothing copied
// or allocated. The public constructors pass a type code and a size to one helper; they differ
// only in those two, so int, long and int64_t share a type and are told apart by data_size. The
// caller's storage must outlive the record, and an array of records has to finish with the end
// record, which is what stops the key searches.
CRVN_PARAM make(const char *key, unsigned int type, void *data, size_t size)
{
    CRVN_PARAM p;
    p.key = key;
    p.data_type = type;
    p.data = data;
    p.data_size = size;
    // CRVN_PARAM_modified compares against this mark, so a fresh record counts as unwritten until
    // a setter stores a size.
    p.return_size = CRVN_PARAM_NOT_SET;
    return p;
}

}  // namespace

extern "C" {

CRVN_PARAM CRVN_PARAM_construct_int(const char *key, int *buf)
{
    return make(key, CRVN_PARAM_TYPE_INT, buf, sizeof(int));
}

CRVN_PARAM CRVN_PARAM_construct_uint(const char *key, unsigned int *buf)
{
    return make(key, CRVN_PARAM_TYPE_UINT, buf, sizeof(unsigned int));
}

CRVN_PARAM CRVN_PARAM_construct_long(const char *key, long *buf)
{
    return make(key, CRVN_PARAM_TYPE_INT, buf, sizeof(long));
}

CRVN_PARAM CRVN_PARAM_construct_ulong(const char *key, unsigned long *buf)
{
    return make(key, CRVN_PARAM_TYPE_UINT, buf, sizeof(unsigned long));
}

CRVN_PARAM CRVN_PARAM_construct_int32(const char *key, int32_t *buf)
{
    return make(key, CRVN_PARAM_TYPE_INT, buf, sizeof(int32_t));
}

CRVN_PARAM CRVN_PARAM_construct_uint32(const char *key, uint32_t *buf)
{
    return make(key, CRVN_PARAM_TYPE_UINT, buf, sizeof(uint32_t));
}

CRVN_PARAM CRVN_PARAM_construct_int64(const char *key, int64_t *buf)
{
    return make(key, CRVN_PARAM_TYPE_INT, buf, sizeof(int64_t));
}

CRVN_PARAM CRVN_PARAM_construct_uint64(const char *key, uint64_t *buf)
{
    return make(key, CRVN_PARAM_TYPE_UINT, buf, sizeof(uint64_t));
}

CRVN_PARAM CRVN_PARAM_construct_size_t(const char *key, size_t *buf)
{
    return make(key, CRVN_PARAM_TYPE_UINT, buf, sizeof(size_t));
}

// The record is signed, so times before the epoch can be held.
CRVN_PARAM CRVN_PARAM_construct_time_t(const char *key, time_t *buf)
{
    return make(key, CRVN_PARAM_TYPE_INT, buf, sizeof(time_t));
}

CRVN_PARAM CRVN_PARAM_construct_double(const char *key, double *buf)
{
    return make(key, CRVN_PARAM_TYPE_REAL, buf, sizeof(double));
}

// The width is the caller's choice, unlike the native integers; CRVN_PARAM_set_BN pads the number
// to all bsize bytes.
CRVN_PARAM CRVN_PARAM_construct_BN(const char *key, unsigned char *buf, size_t bsize)
{
    return make(key, CRVN_PARAM_TYPE_UINT, buf, bsize);
}

CRVN_PARAM CRVN_PARAM_construct_utf8_string(const char *key, char *buf, size_t bsize)
{
    // A zero size means "measure the text", so buf must then already hold a terminated string:
    // "abc" gives 4, counting the NUL as CRVN_PARAM_set_utf8_string does. An output buffer needs
    // its real size passed instead.
    if (buf != nullptr && bsize == 0)
        bsize = std::strlen(buf) + 1;
    return make(key, CRVN_PARAM_TYPE_UTF8_STRING, buf, bsize);
}

CRVN_PARAM CRVN_PARAM_construct_octet_string(const char *key, void *buf, size_t bsize)
{
    return make(key, CRVN_PARAM_TYPE_OCTET_STRING, buf, bsize);
}

// The record's data is the address of the caller's pointer, so a setter replaces that pointer
// rather than the text behind it.
CRVN_PARAM CRVN_PARAM_construct_utf8_ptr(const char *key, char **buf, size_t bsize)
{
    return make(key, CRVN_PARAM_TYPE_UTF8_PTR, buf, bsize);
}

CRVN_PARAM CRVN_PARAM_construct_octet_ptr(const char *key, void **buf, size_t bsize)
{
    return make(key, CRVN_PARAM_TYPE_OCTET_PTR, buf, bsize);
}

CRVN_PARAM CRVN_PARAM_construct_end(void)
{
    CRVN_PARAM p;
    // Zeroing makes key null, the condition on which the loops over an array stop.
    std::memset(&p, 0, sizeof(p));
    return p;
}

}  // extern "C"
