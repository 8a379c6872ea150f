/* Getters and setters of text, bytes and pointers to either. */
#include <cstring>

#include <corvane/crypto.h>
#include <corvane/params.h>

namespace {

/* Length of the text in a record: up to its first NUL, at most data_size. */
size_t text_length(const CRVN_PARAM *p)
{
    // The callers must have ruled out a null data pointer. A record without a NUL yields its full
    // data_size, so the search does not run past the record.
    const void *nul = std::memchr(p->data, '\0', p->data_size);
    return nul == nullptr ? p->data_size : static_cast<size_t>(static_cast<const char *>(nul) -
                                                               static_cast<const char *>(p->data));
}

// The record's data holds a pointer, so one extra dereference yields the result. The target is
// borrowed, not copied, and the length reported is the record's data_size.
int get_ptr(const CRVN_PARAM *p, const void **val, size_t *used_len, unsigned int type)
{
    if (p == nullptr || val == nullptr || p->data == nullptr || p->data_type != type)
        return 0;
    if (used_len != nullptr)
        *used_len = p->data_size;
    *val = *static_cast<const void *const *>(p->data);
    return 1;
}

// Accepts either form of record: one that holds the bytes itself, where the result points into the
// record's own storage, or one that holds a pointer to them. Nothing is copied, so the result is
// valid only as long as that storage.
int get_string_ptr(const CRVN_PARAM *p, const void **val, size_t *used_len, unsigned int in_place,
                   unsigned int by_ptr)
{
    if (p == nullptr || val == nullptr)
        return 0;
    if (p->data_type == by_ptr)
        return get_ptr(p, val, used_len, by_ptr);
    if (p->data_type != in_place || p->data == nullptr)
        return 0;
    if (used_len != nullptr)
        *used_len = p->data_size;
    *val = p->data;
    return 1;
}

int set_ptr(CRVN_PARAM *p, const void *val, size_t len, unsigned int type)
{
    if (p == nullptr)
        return 0;
    // Set before the type check, so a mismatched record still carries the length although the call
    // fails.
    p->return_size = len;
    if (p->data_type != type)
        return 0;
    // With null data the call only reports the length.
    if (p->data != nullptr)
        *static_cast<const void **>(p->data) = val;
    return 1;
}

}  // namespace

extern "C" {

int CRVN_PARAM_get_utf8_string(const CRVN_PARAM *p, char **val, size_t max_len)
{
    if (p == nullptr || val == nullptr || p->data == nullptr || p->data_type != CRVN_PARAM_TYPE_UTF8_STRING)
        return 0;
    /* The copy always ends with a NUL, whether or not the record's bytes do. */
    const size_t len = text_length(p);
    // The len + 1 below would wrap to 0.
    if (len == SIZE_MAX)
        return 0;
    char *out = *val;
    // A null *val asks for an allocation, which the caller then owns, and max_len is ignored.
    // Otherwise *val is the caller's buffer and max_len must cover the NUL as well: "abc" needs 4.
    if (out == nullptr) {
        out = static_cast<char *>(CRVN_malloc(len + 1));
        if (out == nullptr)
            return 0;
    } else if (max_len < len + 1) {
        return 0;
    }
    std::memcpy(out, p->data, len);
    out[len] = '\0';
    *val = out;
    return 1;
}

int CRVN_PARAM_get_octet_string(const CRVN_PARAM *p, void **val, size_t max_len, size_t *used_len)
{
    if (p == nullptr || (val == nullptr && used_len == nullptr) || p->data_type != CRVN_PARAM_TYPE_OCTET_STRING)
        return 0;
    const size_t sz = p->data_size;
    // Written before the remaining checks, so the caller learns the length even when its buffer is
    // too small or the record has no data.
    if (used_len != nullptr)
        *used_len = sz;
    if (p->data == nullptr)
        return 0;
    // Without a destination the call is a length query.
    if (val == nullptr)
        return 1;
    void *out = *val;
    if (out == nullptr) {
        // An empty value still gets a one-byte allocation, so *val becomes non-null on success.
        out = CRVN_malloc(sz > 0 ? sz : 1);
        if (out == nullptr)
            return 0;
    } else if (max_len < sz) {
        return 0;
    }
    if (sz > 0)
        std::memcpy(out, p->data, sz);
    *val = out;
    return 1;
}

int CRVN_PARAM_get_utf8_ptr(const CRVN_PARAM *p, const char **val)
{
    return get_ptr(p, reinterpret_cast<const void **>(val), nullptr, CRVN_PARAM_TYPE_UTF8_PTR);
}

int CRVN_PARAM_get_octet_ptr(const CRVN_PARAM *p, const void **val, size_t *used_len)
{
    return get_ptr(p, val, used_len, CRVN_PARAM_TYPE_OCTET_PTR);
}

int CRVN_PARAM_get_utf8_string_ptr(const CRVN_PARAM *p, const char **val)
{
    return get_string_ptr(p, reinterpret_cast<const void **>(val), nullptr, CRVN_PARAM_TYPE_UTF8_STRING,
                          CRVN_PARAM_TYPE_UTF8_PTR);
}

int CRVN_PARAM_get_octet_string_ptr(const CRVN_PARAM *p, const void **val, size_t *used_len)
{
    return get_string_ptr(p, val, used_len, CRVN_PARAM_TYPE_OCTET_STRING, CRVN_PARAM_TYPE_OCTET_PTR);
}

int CRVN_PARAM_set_utf8_string(CRVN_PARAM *p, const char *val)
{
    if (p == nullptr)
        return 0;
    p->return_size = 0;
    if (val == nullptr)
        return 0;
    // The NUL is part of the size here: "abc" reports 4 and needs a data_size of at least 4.
    const size_t len = std::strlen(val) + 1;
    p->return_size = len;
    // Null data makes this a size query, answered before the record's type is looked at.
    if (p->data == nullptr)
        return 1;
    if (p->data_type != CRVN_PARAM_TYPE_UTF8_STRING || p->data_size < len)
        return 0;
    std::memcpy(p->data, val, len);
    return 1;
}

int CRVN_PARAM_set_octet_string(CRVN_PARAM *p, const void *val, size_t len)
{
    if (p == nullptr)
        return 0;
    p->return_size = 0;
    if (val == nullptr)
        return 0;
    // Remains set if the buffer is too small, so the caller can retry with enough room.
    p->return_size = len;
    if (p->data == nullptr)
        return 1;
    if (p->data_type != CRVN_PARAM_TYPE_OCTET_STRING || p->data_size < len)
        return 0;
    if (len > 0)
        std::memcpy(p->data, val, len);
    return 1;
}

int CRVN_PARAM_set_utf8_ptr(CRVN_PARAM *p, const char *val)
{
    // A null string is accepted and stored as a null pointer of length 0, whereas
    // CRVN_PARAM_set_utf8_string refuses it.
    return set_ptr(p, val, val == nullptr ? 0 : std::strlen(val) + 1, CRVN_PARAM_TYPE_UTF8_PTR);
}

// Only the pointer is stored, so the bytes must stay alive for as long as the receiver uses them.
int CRVN_PARAM_set_octet_ptr(CRVN_PARAM *p, void *val, size_t used_len)
{
    return set_ptr(p, val, used_len, CRVN_PARAM_TYPE_OCTET_PTR);
}

}  // extern "C"
