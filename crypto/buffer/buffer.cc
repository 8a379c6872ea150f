/*
 * Keeps a growable byte buffer whose used length and allocated size are tracked apart, and
 * reverses byte strings. Both public grow calls run through one routine that first tries to
 * shrink, then to use spare room, and only then allocates. The buffer's secure flag, set at
 * creation, picks the allocator for resizing and for freeing, so it must not change while data is
 * held. Bytes that growth brings into use are zeroed.
 */
#include <cstring>

#include <corvane/buffer.h>
#include <corvane/crypto.h>
#include <corvane/err.h>

namespace {

/* Requests at or above this fail: the grown size, 4/3 of it, must still fit
 * in 31 bits. */
constexpr size_t limit_before_expansion = 0x5FFFFFFC;

bool is_secure(const BUF_MEM *b)
{
    return (b->flags & BUF_MEM_FLAG_SECURE) != 0;
}

/* A secure block cannot be resized in place: move to a new one and clear
 * the old. */
char *secure_resize(BUF_MEM *b, size_t n)
{
    auto *ret = static_cast<char *>(CRVN_secure_malloc(n));
    if (ret != nullptr && b->data != nullptr) {
        std::memcpy(ret, b->data, b->length);
        CRVN_secure_clear_free(b->data, b->max);
    }
    return ret;
}

size_t grow(BUF_MEM *b, size_t len, bool clean)
{
    if (b == nullptr) {
        ERR_raise(ERR_LIB_BUF, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    // Shrinking keeps the allocation. Only the clean variant wipes the bytes cut off here; a later
    // growth zeroes the bytes it takes back in.
    if (b->length >= len) {
        if (clean && b->data != nullptr)
            std::memset(b->data + len, 0, b->length - len);
        b->length = len;
        return len;
    }
    if (b->max >= len) {
        if (b->data != nullptr)
            std::memset(b->data + b->length, 0, len - b->length);
        b->length = len;
        return len;
    }
    if (len > limit_before_expansion) {
        ERR_raise(ERR_LIB_BUF, ERR_R_MALLOC_FAILURE);
        return 0;
    }
    // Rounds up to leave about a third spare: len = 100 gives 103 / 3 * 4 = 136. The largest
    // accepted len, 0x5FFFFFFC, gives 0x7FFFFFFC.
    const size_t n = (len + 3) / 3 * 4;
    char *ret;
    if (is_secure(b))
        ret = secure_resize(b, n);
    else if (clean)
        ret = static_cast<char *>(CRVN_clear_realloc(b->data, b->max, n));
    else
        ret = static_cast<char *>(CRVN_realloc(b->data, n));
    // The fields of b are updated only after this check. A return of 0 means failure unless len
    // itself was 0.
    if (ret == nullptr) {
        ERR_raise(ERR_LIB_BUF, ERR_R_MALLOC_FAILURE);
        return 0;
    }
    b->data = ret;
    b->max = n;
    std::memset(b->data + b->length, 0, len - b->length);
    b->length = len;
    return len;
}

}  // namespace

extern "C" {

BUF_MEM *BUF_MEM_new_ex(unsigned long flags)
{
    auto *b = static_cast<BUF_MEM *>(CRVN_zalloc(sizeof(BUF_MEM)));
    if (b == nullptr) {
        ERR_raise(ERR_LIB_BUF, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    b->flags = flags;
    return b;
}

BUF_MEM *BUF_MEM_new(void)
{
    return BUF_MEM_new_ex(0);
}

void BUF_MEM_free(BUF_MEM *a)
{
    if (a == nullptr)
        return;
    if (a->data != nullptr) {
        if (is_secure(a))
            CRVN_secure_clear_free(a->data, a->max);
        else
            CRVN_clear_free(a->data, a->max);
    }
    CRVN_free(a);
}

size_t BUF_MEM_grow(BUF_MEM *str, size_t len)
{
    return grow(str, len, false);
}

size_t BUF_MEM_grow_clean(BUF_MEM *str, size_t len)
{
    return grow(str, len, true);
}

void BUF_reverse(unsigned char *out, const unsigned char *in, size_t len)
{
    if (out == nullptr || len == 0)
        return;
    // Copying backwards needs a separate source; with in equal to out it would read bytes already
    // overwritten, so that case, like a null in, is swapped in place below.
    if (in != nullptr && in != out) {
        for (size_t i = 0; i < len; i++)
            out[i] = in[len - 1 - i];
        return;
    }
    for (size_t i = 0, j = len - 1; i < j; i++, j--) {
        unsigned char c = out[i];
        out[i] = out[j];
        out[j] = c;
    }
}

}  // extern "C"
