/* The entropy pool that seed material is gathered in. */
#include <cstdint>
#include <cstring>

#include <corvane/randerr.h>

#include "internal/cryptlib.h"
#include "internal/rand_pool.h"

namespace corvane {

namespace {

constexpr size_t kSecureMinAlloc = 16;
constexpr size_t kNormalMinAlloc = 48;

// Returns zeroed memory. The secure flag must be the same in pool_release, since the two heaps
// have separate free functions.
unsigned char *pool_alloc(bool secure, size_t n)
{
    return static_cast<unsigned char *>(secure ? CRVN_secure_zalloc(n) : CRVN_zalloc(n));
}

void pool_release(bool secure, unsigned char *p, size_t n)
{
    if (secure)
        CRVN_secure_clear_free(p, n);
    else
        CRVN_clear_free(p, n);
}

/* Makes room for len more bytes, doubling up to the maximum. */
bool grow(rand_pool *pool, size_t len)
{
    // The pool keeps len <= alloc_len <= max_len, so these subtractions cannot wrap, whereas
    // adding len to the current length could.
    if (len <= pool->alloc_len - pool->len)
        return true;
    // An attached pool's memory belongs to the caller and cannot be replaced by a larger block.
    if (pool->attached || len > pool->max_len - pool->len) {
        ERR_raise(ERR_LIB_RAND, ERR_R_INTERNAL_ERROR);
        return false;
    }
    // Starts from 1 when nothing is allocated, as doubling 0 would never end. With 48 allocated,
    // 40 used and 100 more wanted, the size goes 48, 96, 192, and 152 free bytes suffice. Once
    // doubling could pass max_len, max_len itself is taken.
    size_t newlen = pool->alloc_len == 0 ? 1 : pool->alloc_len;
    while (len > newlen - pool->len)
        newlen = newlen < pool->max_len / 2 ? newlen * 2 : pool->max_len;
    unsigned char *p = pool_alloc(pool->secure, newlen);
    if (p == nullptr) {
        ERR_raise(ERR_LIB_RAND, ERR_R_MALLOC_FAILURE);
        return false;
    }
    // The old block is wiped over its full allocated size as it is freed. Pointers obtained
    // earlier from rand_pool_buffer or rand_pool_add_begin are stale after this.
    if (pool->buffer != nullptr) {
        memcpy(p, pool->buffer, pool->len);
        pool_release(pool->secure, pool->buffer, pool->alloc_len);
    }
    pool->buffer = p;
    pool->alloc_len = newlen;
    return true;
}

}  // namespace

rand_pool *rand_pool_new(int entropy_requested, bool secure, size_t min_len, size_t max_len)
{
    auto *pool = static_cast<rand_pool *>(CRVN_zalloc(sizeof(rand_pool)));
    if (pool == nullptr) {
        ERR_raise(ERR_LIB_RAND, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    pool->min_len = min_len;
    pool->max_len = max_len > kRandPoolMaxLength ? kRandPoolMaxLength : max_len;
    // The first allocation is the larger of the default and min_len, cut to max_len. A normal pool
    // with min_len 32 gets 48 bytes; with min_len 100 it gets 100.
    size_t first = secure ? kSecureMinAlloc : kNormalMinAlloc;
    if (first < min_len)
        first = min_len;
    if (first > pool->max_len)
        first = pool->max_len;
    pool->alloc_len = first;
    pool->secure = secure;
    // A zero or negative request means that no entropy is needed, as for a nonce pool.
    pool->entropy_requested = entropy_requested > 0 ? static_cast<size_t>(entropy_requested) : 0;
    if (first > 0) {
        pool->buffer = pool_alloc(secure, first);
        if (pool->buffer == nullptr) {
            ERR_raise(ERR_LIB_RAND, ERR_R_MALLOC_FAILURE);
            CRVN_free(pool);
            return nullptr;
        }
    }
    return pool;
}

rand_pool *rand_pool_attach(const unsigned char *buffer, size_t len, size_t entropy)
{
    auto *pool = static_cast<rand_pool *>(CRVN_zalloc(sizeof(rand_pool)));
    if (pool == nullptr) {
        ERR_raise(ERR_LIB_RAND, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    /* Never written through: an attached pool cannot grow or take bytes. */
    pool->buffer = const_cast<unsigned char *>(buffer);
    pool->len = len;
    pool->attached = true;
    // With all limits equal to len there is no room left, so any nonempty add is refused.
    pool->min_len = pool->max_len = pool->alloc_len = len;
    pool->entropy = entropy;
    pool->entropy_requested = entropy;
    return pool;
}

void rand_pool_free(rand_pool *pool)
{
    if (pool == nullptr)
        return;
    // An attached buffer stays with its owner. After rand_pool_detach the buffer is null, so only
    // the pool structure is freed.
    if (!pool->attached && pool->buffer != nullptr)
        pool_release(pool->secure, pool->buffer, pool->alloc_len);
    CRVN_free(pool);
}

const unsigned char *rand_pool_buffer(const rand_pool *pool) { return pool->buffer; }
size_t rand_pool_length(const rand_pool *pool) { return pool->len; }

// Ownership of the buffer passes to the caller, who must free it from the heap the pool used or
// return it with rand_pool_reattach. len is kept, because reattaching needs it to know how much to
// wipe.
unsigned char *rand_pool_detach(rand_pool *pool)
{
    unsigned char *p = pool->buffer;
    pool->buffer = nullptr;
    pool->entropy = 0;
    return p;
}

void rand_pool_reattach(rand_pool *pool, unsigned char *buffer)
{
    pool->buffer = buffer;
    CRYPTO_cleanse(pool->buffer, pool->len);
    pool->len = 0;
}

size_t rand_pool_entropy(const rand_pool *pool) { return pool->entropy; }

size_t rand_pool_entropy_available(const rand_pool *pool)
{
    // All or nothing: until both the requested entropy and the minimum length are reached, the
    // result is 0, even if some entropy has been collected.
    if (pool->entropy < pool->entropy_requested || pool->len < pool->min_len)
        return 0;
    return pool->entropy;
}

size_t rand_pool_entropy_needed(const rand_pool *pool)
{
    return pool->entropy < pool->entropy_requested ? pool->entropy_requested - pool->entropy : 0;
}

// entropy_factor is the number of input bits that hold one bit of entropy. The result is the byte
// count still to be gathered, with room already made for it; 0 means either nothing needed or an
// error.
size_t rand_pool_bytes_needed(rand_pool *pool, unsigned int entropy_factor)
{
    if (entropy_factor == 0) {
        ERR_raise(ERR_LIB_RAND, RAND_R_ARGUMENT_OUT_OF_RANGE);
        return 0;
    }
    const size_t needed = rand_pool_entropy_needed(pool);
    // Guards the multiplication and the rounding term below against overflow.
    if (needed > (SIZE_MAX - 7) / entropy_factor) {
        ERR_raise(ERR_LIB_RAND, RAND_R_RANDOM_POOL_OVERFLOW);
        return 0;
    }
    // Rounds up to whole bytes: 256 bits at factor 1 give 32 bytes, and at factor 3 give 96.
    size_t bytes = (needed * entropy_factor + 7) / 8;
    if (bytes > pool->max_len - pool->len) {
        ERR_raise(ERR_LIB_RAND, RAND_R_RANDOM_POOL_OVERFLOW);
        return 0;
    }
    // Even when the entropy is already sufficient, enough bytes are asked for to reach min_len.
    if (pool->len < pool->min_len && bytes < pool->min_len - pool->len)
        bytes = pool->min_len - pool->len;
    return grow(pool, bytes) ? bytes : 0;
}

size_t rand_pool_bytes_remaining(const rand_pool *pool) { return pool->max_len - pool->len; }

bool rand_pool_add(rand_pool *pool, const unsigned char *buffer, size_t len, size_t entropy)
{
    if (len > pool->max_len - pool->len) {
        ERR_raise(ERR_LIB_RAND, RAND_R_ENTROPY_INPUT_TOO_LONG);
        return false;
    }
    // Tested before the null check, so a null buffer with length 0 succeeds. The entropy argument
    // is then not counted.
    if (len == 0)
        return true;
    if (buffer == nullptr) {
        ERR_raise(ERR_LIB_RAND, ERR_R_PASSED_NULL_PARAMETER);
        return false;
    }
    if (!grow(pool, len))
        return false;
    memcpy(pool->buffer + pool->len, buffer, len);
    pool->len += len;
    pool->entropy += entropy;
    return true;
}

// Lets a source write straight into the pool. Nothing counts until rand_pool_add_end is called
// with the bytes really written, which may be fewer than len.
unsigned char *rand_pool_add_begin(rand_pool *pool, size_t len)
{
    if (len == 0)
        return nullptr;
    if (len > pool->max_len - pool->len) {
        ERR_raise(ERR_LIB_RAND, RAND_R_RANDOM_POOL_OVERFLOW);
        return nullptr;
    }
    if (!grow(pool, len))
        return nullptr;
    return pool->buffer + pool->len;
}

bool rand_pool_add_end(rand_pool *pool, size_t len, size_t entropy)
{
    // Checked against the allocation rather than max_len, since the bytes have already been
    // written there.
    if (len > pool->alloc_len - pool->len) {
        ERR_raise(ERR_LIB_RAND, RAND_R_RANDOM_POOL_OVERFLOW);
        return false;
    }
    pool->len += len;
    pool->entropy += entropy;
    return true;
}

}  // namespace corvane
