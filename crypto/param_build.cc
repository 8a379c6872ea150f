/*
 * The parameter builder.  Pushes only record what is wanted; to_param then
 * lays the array out in one allocation: an 8-byte header holding the
 * allocation's size, the records, and every value inline in 8-byte blocks.
 * Secret values go to one block of secure memory that the terminating
 * record points at.  Freeing cleanses both, since a value in normal memory
 * (a private key passed as bytes, say) is no less secret.
 */
#include <climits>
#include <cstring>

#include <corvane/bn.h>

#include <corvane/crypto.h>
#include <corvane/err.h>

#include "internal/params.h"

namespace {

// Whole blocks keep each value 8-aligned, so numbers and pointers can be read in place.
constexpr size_t kBlock = 8;
/* Room before the records for the allocation's size; keeps them 8-aligned. */
constexpr size_t kHeader = 8;
static_assert(sizeof(size_t) <= kHeader, "the header holds a size_t");

// Rounds up without adding to bytes first, which could overflow: 16 bytes take 2 blocks and 17
// take 3.
size_t blocks_for(size_t bytes) { return bytes / kBlock + (bytes % kBlock != 0 ? 1 : 0); }

// One pushed value waiting for to_param. Numbers are held in num, but key, source and bn are
// borrowed pointers, so what they refer to must stay alive and unchanged until the array is built.
struct pending {
    const char *key;
    unsigned int type;
    bool secure;
    size_t size;          /* the record's data_size */
    size_t blocks;        /* 8-byte blocks reserved for the value */
    const void *source;   /* bytes to copy, or the pointer to store */
    const BIGNUM *bn;     /* a big number, written when the array is built */
    unsigned char num[8]; /* a number's bytes */
};

}  // namespace

// All zeros is a valid empty builder, which is how CRVN_PARAM_BLD_new makes it. total_blocks
// counts normal memory only; secure_blocks is kept apart because those values go to their own
// allocation.
struct crvn_param_bld_st {
    size_t total_blocks;
    size_t secure_blocks;
    pending *items;
    size_t num;
    size_t cap;
};

namespace {

/* Forgets the pending entries, wiping the values they held; the list's room is kept for reuse. */
void empty(CRVN_PARAM_BLD *bld)
{
    // Uses CRYPTO_cleanse because a plain memset of memory about to be freed may be optimised
    // away. Slots beyond num hold no values, since entries are only ever dropped here, all at
    // once.
    if (bld->num > 0)
        CRYPTO_cleanse(bld->items, bld->num * sizeof(pending));
    bld->num = 0;
    bld->total_blocks = bld->secure_blocks = 0;
}

/* Appends an entry reserving `blocks`; returns it, or NULL with an error raised. */
pending *add_entry(CRVN_PARAM_BLD *bld, const char *key, unsigned int type, size_t size, size_t storage,
                   bool secure)
{
    if (bld == nullptr || key == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_PASSED_NULL_PARAMETER);
        return nullptr;
    }
    const size_t blocks = blocks_for(storage);
    // A reference into the builder, so the addition at the end updates the right total. It stays
    // valid when the items array moves.
    size_t &total = secure ? bld->secure_blocks : bld->total_blocks;
    /* Leaves room for the records and the header so to_param cannot overflow. */
    if (blocks > SIZE_MAX / kBlock / 4 - total) {
        ERR_raise(ERR_LIB_CRYPTO, CRYPTO_R_TOO_MANY_BYTES);
        return nullptr;
    }
    if (bld->num == bld->cap) {
        // Room grows 8, 16, 32 and so on.
        const size_t cap = bld->cap == 0 ? 8 : bld->cap * 2;
        if (cap > SIZE_MAX / sizeof(pending)) {
            ERR_raise(ERR_LIB_CRYPTO, ERR_R_MALLOC_FAILURE);
            return nullptr;
        }
        // The old array may hold numbers pushed as secrets, so the clearing form of realloc is
        // used when the entries move.
        auto *items = static_cast<pending *>(
            CRVN_clear_realloc(bld->items, bld->cap * sizeof(pending), cap * sizeof(pending)));
        if (items == nullptr) {
            ERR_raise(ERR_LIB_CRYPTO, ERR_R_MALLOC_FAILURE);
            return nullptr;
        }
        bld->items = items;
        bld->cap = cap;
    }
    // Nothing can fail from here on, so a refused push leaves the recorded entries and totals as
    // they were. The returned pointer is good only until the next add, which may move the array.
    pending *pd = &bld->items[bld->num++];
    std::memset(pd, 0, sizeof(*pd));
    pd->key = key;
    pd->type = type;
    pd->secure = secure;
    pd->size = size;
    pd->blocks = blocks;
    total += blocks;
    return pd;
}

int push_num(CRVN_PARAM_BLD *bld, const char *key, const void *num, size_t size, unsigned int type)
{
    // Checked before the entry is added, because the copy below would otherwise run past num.
    if (size > sizeof(pending::num)) {
        ERR_raise(ERR_LIB_CRYPTO, CRYPTO_R_TOO_MANY_BYTES);
        return 0;
    }
    pending *pd = add_entry(bld, key, type, size, size, false);
    if (pd == nullptr)
        return 0;
    // Numbers are copied at once, so the caller's variable need not outlive the push.
    std::memcpy(pd->num, num, size);
    return 1;
}

template <typename T>
int push_native(CRVN_PARAM_BLD *bld, const char *key, T val, unsigned int type)
{
    // Stores the value in the machine's own byte order and width. A 4-byte int gets data_size 4
    // but still takes a whole block.
    return push_num(bld, key, &val, sizeof(val), type);
}

/* Size of a text value: bsize, or strlen + 1 when bsize is 0. */
bool text_size(const char *buf, int bsize, size_t *size)
{
    if (bsize < 0) {
        ERR_raise(ERR_LIB_CRYPTO, CRYPTO_R_STRING_TOO_LONG);
        return false;
    }
    *size = bsize != 0 ? static_cast<size_t>(bsize) : buf != nullptr ? std::strlen(buf) + 1 : 0;
    return true;
}

// Records the number without copying it; its bytes are produced in to_param, so bn must live until
// then.
int push_bn(CRVN_PARAM_BLD *bld, const char *key, const BIGNUM *bn, size_t size)
{
    // The record is an unsigned type and has no place for a sign.
    if (bn != nullptr && BN_is_negative(bn)) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_PASSED_INVALID_ARGUMENT);
        return 0;
    }
    /* A number the caller keeps in secure memory stays there. */
    const bool secure = bn != nullptr && BN_get_flags(bn, BN_FLG_SECURE) != 0;
    pending *pd = add_entry(bld, key, CRVN_PARAM_TYPE_UINT, size, size, secure);
    if (pd == nullptr)
        return 0;
    pd->bn = bn;
    return 1;
}

int push_ptr(CRVN_PARAM_BLD *bld, const char *key, const void *ptr, size_t size, unsigned int type)
{
    // Storage is the size of a pointer, while size describes the data pointed at. A pointer to 100
    // bytes gets data_size 100 and one pointer's worth of storage.
    pending *pd = add_entry(bld, key, type, size, sizeof(void *), false);
    if (pd == nullptr)
        return 0;
    pd->source = ptr;
    return 1;
}

// Writes one value into its reserved blocks. They come zeroed, so whatever is not written here,
// such as a text's terminator or the bytes of a NULL source, reads as zero.
void fill_value(unsigned char *dst, const pending &pd)
{
    switch (pd.type) {
    case CRVN_PARAM_TYPE_UTF8_STRING:
        /* Text stops at its NUL: the caller's size never makes us read past it. */
        if (pd.source != nullptr)
            std::memcpy(dst, pd.source, ::strnlen(static_cast<const char *>(pd.source), pd.size));
        break;
    case CRVN_PARAM_TYPE_OCTET_STRING:
        if (pd.source != nullptr && pd.size > 0)
            std::memcpy(dst, pd.source, pd.size);
        break;
    case CRVN_PARAM_TYPE_UTF8_PTR:
    case CRVN_PARAM_TYPE_OCTET_PTR:
        // Copies the pointer itself, not what it points to, so the record's data is the address of
        // a pointer.
        std::memcpy(dst, &pd.source, sizeof(pd.source));
        break;
    case CRVN_PARAM_TYPE_UINT:
        if (pd.bn != nullptr) {
            /* Little-endian, zero-padded to the record's size. */
            BN_bn2lebinpad(pd.bn, dst, static_cast<int>(pd.size));
            break;
        }
        // The cap matters for a NULL big number pushed with a padded size of, say, 32: only the 8
        // zero bytes of num are copied and the rest is zero already.
        std::memcpy(dst, pd.num, pd.size < sizeof(pd.num) ? pd.size : sizeof(pd.num));
        break;
    default:
        std::memcpy(dst, pd.num, pd.size < sizeof(pd.num) ? pd.size : sizeof(pd.num));
        break;
    }
}

}  // namespace

// Accepts only the two types whose bytes are copied into the array. The copy is made in to_param,
// so buf must remain valid until then.
int corvane::param_bld_push_bytes(CRVN_PARAM_BLD *bld, const char *key, unsigned int type, const void *buf,
                                  int bsize, bool secure)
{
    size_t size;
    if (type == CRVN_PARAM_TYPE_UTF8_STRING) {
        if (!text_size(static_cast<const char *>(buf), bsize, &size))
            return 0;
    } else if (type == CRVN_PARAM_TYPE_OCTET_STRING) {
        if (bsize < 0) {
            ERR_raise(ERR_LIB_CRYPTO, CRYPTO_R_STRING_TOO_LONG);
            return 0;
        }
        // Zero means an empty value here; only text treats it as a request to measure the string.
        size = static_cast<size_t>(bsize);
    } else {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_PASSED_INVALID_ARGUMENT);
        return 0;
    }
    /* Text gets one byte beyond its size, so the value is always terminated. */
    const size_t storage = type == CRVN_PARAM_TYPE_UTF8_STRING ? size + 1 : size;
    pending *pd = add_entry(bld, key, type, size, storage, secure);
    if (pd == nullptr)
        return 0;
    pd->source = buf;
    return 1;
}

extern "C" {

// Uses the fewest bytes that hold the number, so leading zeros are lost. Use
// CRVN_PARAM_BLD_push_BN_pad where a fixed width matters.
int CRVN_PARAM_BLD_push_BN(CRVN_PARAM_BLD *bld, const char *key, const BIGNUM *bn)
{
    const size_t size = bn != nullptr ? static_cast<size_t>(BN_num_bytes(bn)) : 0;
    return push_bn(bld, key, bn, size);
}

int CRVN_PARAM_BLD_push_BN_pad(CRVN_PARAM_BLD *bld, const char *key, const BIGNUM *bn, size_t sz)
{
    // Padding can only widen: the number 300 needs 2 bytes, so sz 1 is refused. A NULL bn gives sz
    // zero bytes.
    if (bn != nullptr && static_cast<size_t>(BN_num_bytes(bn)) > sz) {
        ERR_raise(ERR_LIB_CRYPTO, CRYPTO_R_TOO_SMALL_BUFFER);
        return 0;
    }
    // fill_value passes the size on as an int.
    if (sz > INT32_MAX) {
        ERR_raise(ERR_LIB_CRYPTO, CRYPTO_R_TOO_MANY_BYTES);
        return 0;
    }
    return push_bn(bld, key, bn, sz);
}

CRVN_PARAM_BLD *CRVN_PARAM_BLD_new(void)
{
    auto *bld = static_cast<CRVN_PARAM_BLD *>(CRVN_zalloc(sizeof(CRVN_PARAM_BLD)));
    if (bld == nullptr)
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_MALLOC_FAILURE);
    return bld;
}

void CRVN_PARAM_BLD_free(CRVN_PARAM_BLD *bld)
{
    if (bld == nullptr)
        return;
    // Has to come before the frees, because it wipes the items array. Arrays already built by
    // to_param are separate allocations and are not affected.
    empty(bld);
    CRVN_free(bld->items);
    CRVN_free(bld);
}

int CRVN_PARAM_BLD_push_int(CRVN_PARAM_BLD *bld, const char *key, int val)
{
    return push_native(bld, key, val, CRVN_PARAM_TYPE_INT);
}

int CRVN_PARAM_BLD_push_uint(CRVN_PARAM_BLD *bld, const char *key, unsigned int val)
{
    return push_native(bld, key, val, CRVN_PARAM_TYPE_UINT);
}

int CRVN_PARAM_BLD_push_long(CRVN_PARAM_BLD *bld, const char *key, long val)
{
    // The width of long depends on the platform, 8 bytes on 64-bit Linux and 4 on 64-bit Windows,
    // and data_size follows it.
    return push_native(bld, key, val, CRVN_PARAM_TYPE_INT);
}

int CRVN_PARAM_BLD_push_ulong(CRVN_PARAM_BLD *bld, const char *key, unsigned long val)
{
    return push_native(bld, key, val, CRVN_PARAM_TYPE_UINT);
}

int CRVN_PARAM_BLD_push_int32(CRVN_PARAM_BLD *bld, const char *key, int32_t val)
{
    return push_native(bld, key, val, CRVN_PARAM_TYPE_INT);
}

int CRVN_PARAM_BLD_push_uint32(CRVN_PARAM_BLD *bld, const char *key, uint32_t val)
{
    return push_native(bld, key, val, CRVN_PARAM_TYPE_UINT);
}

int CRVN_PARAM_BLD_push_int64(CRVN_PARAM_BLD *bld, const char *key, int64_t val)
{
    return push_native(bld, key, val, CRVN_PARAM_TYPE_INT);
}

int CRVN_PARAM_BLD_push_uint64(CRVN_PARAM_BLD *bld, const char *key, uint64_t val)
{
    return push_native(bld, key, val, CRVN_PARAM_TYPE_UINT);
}

int CRVN_PARAM_BLD_push_size_t(CRVN_PARAM_BLD *bld, const char *key, size_t val)
{
    return push_native(bld, key, val, CRVN_PARAM_TYPE_UINT);
}

int CRVN_PARAM_BLD_push_time_t(CRVN_PARAM_BLD *bld, const char *key, time_t val)
{
    return push_native(bld, key, val, CRVN_PARAM_TYPE_INT);
}

int CRVN_PARAM_BLD_push_double(CRVN_PARAM_BLD *bld, const char *key, double val)
{
    // Held in num like the integers and written by the default case of fill_value.
    return push_native(bld, key, val, CRVN_PARAM_TYPE_REAL);
}

int CRVN_PARAM_BLD_push_utf8_string(CRVN_PARAM_BLD *bld, const char *key, const char *buf, int bsize)
{
    return corvane::param_bld_push_bytes(bld, key, CRVN_PARAM_TYPE_UTF8_STRING, buf, bsize, false);
}

// Stores only the pointer, so the text must outlive the built array, not just the call to to_param
// as with CRVN_PARAM_BLD_push_utf8_string.
int CRVN_PARAM_BLD_push_utf8_ptr(CRVN_PARAM_BLD *bld, const char *key, char *buf, int bsize)
{
    size_t size;
    if (!text_size(buf, bsize, &size))
        return 0;
    return push_ptr(bld, key, buf, size, CRVN_PARAM_TYPE_UTF8_PTR);
}

int CRVN_PARAM_BLD_push_octet_string(CRVN_PARAM_BLD *bld, const char *key, const void *buf, int bsize)
{
    return corvane::param_bld_push_bytes(bld, key, CRVN_PARAM_TYPE_OCTET_STRING, buf, bsize, false);
}

int CRVN_PARAM_BLD_push_octet_ptr(CRVN_PARAM_BLD *bld, const char *key, void *buf, int bsize)
{
    if (bsize < 0) {
        ERR_raise(ERR_LIB_CRYPTO, CRYPTO_R_STRING_TOO_LONG);
        return 0;
    }
    return push_ptr(bld, key, buf, static_cast<size_t>(bsize), CRVN_PARAM_TYPE_OCTET_PTR);
}

// Returns an array to be released with CRVN_PARAM_BLD_free_params. Keys are not copied and must
// outlive it. On success the builder is emptied and can be reused; on failure its entries are
// kept, so the call can be repeated.
CRVN_PARAM *CRVN_PARAM_BLD_to_param(CRVN_PARAM_BLD *bld)
{
    if (bld == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_PASSED_NULL_PARAMETER);
        return nullptr;
    }
    // One more than the pushed entries, for the terminating record, so an empty builder still
    // gives a valid array.
    const size_t record_blocks = blocks_for((bld->num + 1) * sizeof(CRVN_PARAM));
    const size_t normal_size = kHeader + (record_blocks + bld->total_blocks) * kBlock;
    const size_t secure_size = bld->secure_blocks * kBlock;

    unsigned char *secure = nullptr;
    if (secure_size > 0) {
        secure = static_cast<unsigned char *>(CRVN_secure_zalloc(secure_size));
        if (secure == nullptr) {
            ERR_raise(ERR_LIB_CRYPTO, CRYPTO_R_SECURE_MALLOC_FAILURE);
            return nullptr;
        }
    }
    auto *base = static_cast<unsigned char *>(CRVN_zalloc(normal_size));
    if (base == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_MALLOC_FAILURE);
        CRVN_secure_free(secure);
        return nullptr;
    }
    // The stored size includes the header, so freeing can wipe the whole allocation.
    std::memcpy(base, &normal_size, sizeof(normal_size));

    auto *params = reinterpret_cast<CRVN_PARAM *>(base + kHeader);
    unsigned char *normal_pos = base + kHeader + record_blocks * kBlock;
    unsigned char *secure_pos = secure;
    for (size_t i = 0; i < bld->num; i++) {
        const pending &pd = bld->items[i];
        // Each kind of memory has its own cursor, and the reference makes the step at the end of
        // the loop advance the one in use. An int followed by 9 normal bytes lands at offsets 0
        // and 8, leaving the cursor at 24.
        unsigned char *&pos = pd.secure ? secure_pos : normal_pos;
        fill_value(pos, pd);
        params[i].key = pd.key;
        params[i].data_type = pd.type;
        params[i].data = pos;
        params[i].data_size = pd.size;
        params[i].return_size = CRVN_PARAM_NOT_SET;
        pos += pd.blocks * kBlock;
    }
    CRVN_PARAM &end = params[bld->num];
    end.key = nullptr;
    end.data_type = CRVN_PARAM_TYPE_ALLOCATED_END;
    // The terminator is the only place that keeps the secure block's address and size for freeing.
    // Both are zero when no secure value was pushed.
    end.data = secure;
    end.data_size = secure_size;
    end.return_size = 0;

    empty(bld);
    return params;
}

void CRVN_PARAM_BLD_free_params(CRVN_PARAM *params)
{
    if (params == nullptr)
        return;
    // The terminator is the first record with a NULL key, so params must still have one.
    CRVN_PARAM *end = params;
    while (end->key != nullptr)
        end++;
    if (end->data_type != CRVN_PARAM_TYPE_ALLOCATED_END) {
        /* Not laid out by the builder: a plain allocation of records. */
        CRVN_free(params);
        return;
    }
    // The secure block goes first, because its address and size are read from a record inside the
    // allocation freed below.
    if (end->data != nullptr)
        CRVN_secure_clear_free(end->data, end->data_size);
    // The allocation begins at the header, not at the first record, so params itself must not be
    // handed to a plain free.
    unsigned char *base = reinterpret_cast<unsigned char *>(params) - kHeader;
    size_t normal_size;
    std::memcpy(&normal_size, base, sizeof(normal_size));
    CRVN_clear_free(base, normal_size);
}

}  // extern "C"
