/*
 * CRVN_PARAM_allocate_from_text over fuzzed key/value pairs: the input is
 * split at the first NUL into key and value, and converted against a table
 * of definitions of every type and several widths.  Whatever succeeds must
 * read back through the typed getters without trouble.
 */
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <corvane/crypto.h>
#include <corvane/err.h>
#include <corvane/params.h>

namespace {

const CRVN_PARAM kDefs[] = {
    {"i1", CRVN_PARAM_TYPE_INT, nullptr, 1, 0},   {"i4", CRVN_PARAM_TYPE_INT, nullptr, 4, 0},
    {"i8", CRVN_PARAM_TYPE_INT, nullptr, 8, 0},   {"i", CRVN_PARAM_TYPE_INT, nullptr, 0, 0},
    {"u2", CRVN_PARAM_TYPE_UINT, nullptr, 2, 0},  {"u8", CRVN_PARAM_TYPE_UINT, nullptr, 8, 0},
    {"u", CRVN_PARAM_TYPE_UINT, nullptr, 0, 0},   {"s", CRVN_PARAM_TYPE_UTF8_STRING, nullptr, 0, 0},
    {"o", CRVN_PARAM_TYPE_OCTET_STRING, nullptr, 0, 0}, {"r", CRVN_PARAM_TYPE_REAL, nullptr, 8, 0},
    {"p", CRVN_PARAM_TYPE_UTF8_PTR, nullptr, 0, 0}, {nullptr, 0, nullptr, 0, 0},
};

void read_back(const CRVN_PARAM *p)
{
    int64_t i64;
    uint64_t u64;
    int32_t i32;
    double d;
    (void)CRVN_PARAM_get_int64(p, &i64);
    (void)CRVN_PARAM_get_uint64(p, &u64);
    (void)CRVN_PARAM_get_int32(p, &i32);
    (void)CRVN_PARAM_get_double(p, &d);
    char *s = nullptr;
    if (CRVN_PARAM_get_utf8_string(p, &s, 0)) {
        if (std::strlen(s) > p->data_size)
            abort();
        CRVN_free(s);
    }
    void *o = nullptr;
    size_t len = 0;
    if (CRVN_PARAM_get_octet_string(p, &o, 0, &len))
        CRVN_free(o);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    /* key NUL value (NUL-terminated copies, so the value also has a C-string form). */
    const void *nul = std::memchr(data, 0, size);
    const size_t key_len = nul != nullptr ? static_cast<const uint8_t *>(nul) - data : size;
    char *key = static_cast<char *>(std::malloc(key_len + 1));
    const size_t value_len = nul != nullptr ? size - key_len - 1 : 0;
    char *value = static_cast<char *>(std::malloc(value_len + 1));
    if (key == nullptr || value == nullptr) {
        std::free(key);
        std::free(value);
        return 0;
    }
    std::memcpy(key, data, key_len);
    key[key_len] = '\0';
    if (value_len > 0)
        std::memcpy(value, data + key_len + 1, value_len);
    value[value_len] = '\0';

    CRVN_PARAM to;
    int found = 0;
    if (CRVN_PARAM_allocate_from_text(&to, kDefs, key, value, std::strlen(value), &found)) {
        if (!found || to.data == nullptr || to.return_size != CRVN_PARAM_NOT_SET)
            abort();
        read_back(&to);
        CRVN_free(to.data);
    }
    ERR_clear_error();
    std::free(key);
    std::free(value);
    return 0;
}
