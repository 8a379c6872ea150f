/* Shared pieces of the KDF implementations: owned octet strings, the
 * nested digest and cipher, numeric parameters and the reason mapping. */
#include "kdfcommon.h"

#include <climits>
#include <cstdint>

#include <corvane/evp.h>
#include <corvane/evperr.h>

namespace corvane {

// Supplies the building blocks that the KDF classes keep in their state and call while taking
// settings and deriving. An octet string is unset while its pointer is null, and empty when the
// pointer is set with a length of zero; the helpers here keep the two apart. Loading a digest or
// cipher turns the caller's algorithm name into a core pointer, which the derivation functions run
// and which is shared rather than owned. A core reports failure as a status, and the last function
// turns that into a queued error.
void kdf_buf_clear(kdf_buf *b)
{
    if (b->p != nullptr)
        CRVN_clear_free(b->p, b->n);
    b->p = nullptr;
    b->n = 0;
}

bool kdf_buf_copy(kdf_buf *dst, const kdf_buf *src)
{
    // The old contents of dst are overwritten, not released, so dst must not own a buffer on
    // entry. Nulling it first also lets the caller clear it after a failed copy.
    dst->p = nullptr;
    dst->n = 0;
    if (src->p == nullptr)
        return true;
    // An empty value still gets one byte, so that its pointer is non-null and the copy does not
    // turn into an unset string.
    dst->p = static_cast<unsigned char *>(CRVN_malloc(src->n > 0 ? src->n : 1));
    if (dst->p == nullptr)
        return false;
    if (src->n > 0)
        std::memcpy(dst->p, src->p, src->n);
    dst->n = src->n;
    return true;
}

bool kdf_buf_set(kdf_buf *b, const CRVN_PARAM *p)
{
    void *v = nullptr;
    size_t n = 0;
    if (p->data_type == CRVN_PARAM_TYPE_OCTET_STRING && p->data == nullptr && p->data_size == 0) {
        /* An empty value given without a buffer is still a value. */
        v = CRVN_malloc(1);
        if (v == nullptr)
            return false;
    } else if (!CRVN_PARAM_get_octet_string(p, &v, 0, &n)) {
        return false;
    }
    // The old value goes only once the new one is in hand, so a failure above leaves b unchanged.
    kdf_buf_clear(b);
    b->p = static_cast<unsigned char *>(v);
    b->n = n;
    return true;
}

bool kdf_buf_concat(kdf_buf *b, const CRVN_PARAM params[], const char *key, size_t max)
{
    const CRVN_PARAM *p = CRVN_PARAM_locate_const(params, key);
    if (p == nullptr)
        return true;
    size_t total = 0;
    for (; p != nullptr; p = CRVN_PARAM_locate_const(p + 1, key)) {
        // total never exceeds max, so max - total cannot wrap, while adding first could overflow.
        // With max 10 and total 6, a piece of 5 is refused because only 4 bytes remain.
        if (p->data_type != CRVN_PARAM_TYPE_OCTET_STRING || (p->data == nullptr && p->data_size != 0)
            || p->data_size > max - total)
            return false;
        total += p->data_size;
    }
    auto *out = static_cast<unsigned char *>(CRVN_malloc(total > 0 ? total : 1));
    if (out == nullptr)
        return false;
    size_t at = 0;
    // The second pass visits the same entries as the first, so at ends equal to total and the
    // copies stay inside the buffer. Splitting the work this way means nothing is allocated or
    // replaced until every piece has been accepted.
    for (p = CRVN_PARAM_locate_const(params, key); p != nullptr; p = CRVN_PARAM_locate_const(p + 1, key)) {
        if (p->data_size > 0)
            std::memcpy(out + at, p->data, p->data_size);
        at += p->data_size;
    }
    kdf_buf_clear(b);
    b->p = out;
    b->n = total;
    return true;
}

const CRVN_PARAM *kdf_locate2(const CRVN_PARAM params[], const char *key, const char *alias)
{
    const CRVN_PARAM *p = CRVN_PARAM_locate_const(params, key);
    return p != nullptr ? p : CRVN_PARAM_locate_const(params, alias);
}

void kdf_digest_clear(kdf_digest *d)
{
    prov_digest_reset(&d->pd);
    d->core = nullptr;
}

bool kdf_digest_copy(kdf_digest *dst, const kdf_digest *src)
{
    if (!prov_digest_copy(&dst->pd, &src->pd))
        return false;
    // The core pointer is shared between both copies and is taken over only after the provider
    // digest was copied.
    dst->core = src->core;
    return true;
}

namespace {

struct core_search {
    const hash_core *core;
};

void find_core(const char *name, void *arg)
{
    auto *s = static_cast<core_search *>(arg);
    // Called once for each name of the digest. The first name that has a core wins, and later
    // aliases do not replace it.
    if (s->core == nullptr)
        s->core = hash_core_by_name(name);
}

}  // namespace

bool kdf_digest_load(kdf_digest *d, const CRVN_PARAM params[], CRVN_LIB_CTX *libctx)
{
    if (CRVN_PARAM_locate_const(params, CRVN_KDF_PARAM_DIGEST) == nullptr) {
        /* "properties" alone only shapes a later fetch. */
        return true;
    }
    if (!prov_digest_load_params(&d->pd, params, libctx))
        return false;
    const EVP_MD *md = prov_digest_md(&d->pd);
    core_search s{nullptr};
    // An extendable-output digest skips the lookup even if a core carries its name, so the null
    // core leads to the refusal below.
    if ((EVP_MD_flags(md) & EVP_MD_FLAG_XOF) == 0) {
        EVP_MD_names_do_all(md, find_core, &s);
        if (s.core == nullptr)
            s.core = hash_core_by_name(EVP_MD_name(md));
    }
    if (s.core == nullptr) {
        if ((EVP_MD_flags(md) & EVP_MD_FLAG_XOF) != 0)
            ERR_raise(ERR_LIB_PROV, PROV_R_XOF_DIGESTS_NOT_ALLOWED);
        else
            ERR_raise_data(ERR_LIB_PROV, ERR_R_UNSUPPORTED, "digest=%s", EVP_MD_name(md));
        // The provider digest has already been loaded at this point. Clearing both halves keeps it
        // from being paired with the core of an earlier digest.
        kdf_digest_clear(d);
        return false;
    }
    d->core = s.core;
    return true;
}

bool kdf_cipher_load(const block_core **bc, const CRVN_PARAM params[], CRVN_LIB_CTX *libctx)
{
    const CRVN_PARAM *p = CRVN_PARAM_locate_const(params, CRVN_KDF_PARAM_CIPHER);
    if (p == nullptr)
        return true;
    const char *name = nullptr, *propq = nullptr;
    if (!CRVN_PARAM_get_utf8_string_ptr(p, &name))
        return false;
    const CRVN_PARAM *pq = CRVN_PARAM_locate_const(params, CRVN_KDF_PARAM_PROPERTIES);
    if (pq != nullptr && !CRVN_PARAM_get_utf8_string_ptr(pq, &propq))
        return false;
    // An engine named alongside a cipher is refused. Without a cipher the function has already
    // returned, so an engine alone is ignored.
    if (CRVN_PARAM_locate_const(params, CRVN_KDF_PARAM_ENGINE) != nullptr)
        return false;
    // A failed fetch may queue errors although the fallback below still succeeds. The mark allows
    // those to be dropped on success, or kept beneath the final "unsupported" error on failure.
    ERR_set_mark();
    EVP_CIPHER *cipher = EVP_CIPHER_fetch(libctx, name, propq);
    const block_core *core = nullptr;
    if (cipher != nullptr) {
        ERR_pop_to_mark();
        unsigned long mode = EVP_CIPHER_mode(cipher);
        // Ciphers in other modes leave core null and are refused below.
        if (mode == EVP_CIPH_CBC_MODE || mode == EVP_CIPH_ECB_MODE) {
            core = block_core_by_name(EVP_CIPHER_name(cipher));
            // The fetched cipher's own name is tried first, then the spelling the caller used.
            if (core == nullptr)
                core = block_core_by_name(name);
        }
        EVP_CIPHER_free(cipher);
    } else if (propq == nullptr || *propq == '\0') {
        /* Without a query to honour, a block cipher the library runs itself
         * needs no published implementation. */
        core = block_core_by_name(name);
        if (core != nullptr)
            ERR_pop_to_mark();
        else
            ERR_clear_last_mark();
    } else {
        // A property query that no implementation meets has to fail; falling back to the built-in
        // core would ignore the query.
        ERR_clear_last_mark();
    }
    if (core == nullptr) {
        ERR_raise_data(ERR_LIB_PROV, ERR_R_UNSUPPORTED, "cipher=%s", name);
        return false;
    }
    *bc = core;
    return true;
}

bool kdf_iequal(const char *a, const char *b)
{
    // Only the letters A to Z are shifted, so 'K' becomes 'k' while digits and bytes above 127
    // compare as they are.
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    for (; *a != '\0' && *b != '\0'; a++, b++)
        if (lower(static_cast<unsigned char>(*a)) != lower(static_cast<unsigned char>(*b)))
            return false;
    // The loop stops at the end of the shorter string, so both must end here. "AES" against "AES1"
    // compares the terminator with '1' and gives false.
    return *a == *b;
}

bool kdf_get_utf8(const CRVN_PARAM *p, const char **v)
{
    return p->data_type == CRVN_PARAM_TYPE_UTF8_STRING && CRVN_PARAM_get_utf8_string_ptr(p, v) != 0;
}

bool kdf_get_int(const CRVN_PARAM *p, int *v) { return CRVN_PARAM_get_int(p, v) != 0; }
bool kdf_get_uint64(const CRVN_PARAM *p, uint64_t *v) { return CRVN_PARAM_get_uint64(p, v) != 0; }
bool kdf_get_size(const CRVN_PARAM *p, size_t *v) { return CRVN_PARAM_get_size_t(p, v) != 0; }

int kdf_answer_size(CRVN_PARAM params[], size_t size)
{
    CRVN_PARAM *p = CRVN_PARAM_locate(params, CRVN_KDF_PARAM_SIZE);
    if (p == nullptr)
        return 1;
    return CRVN_PARAM_set_size_t(p, size);
}

namespace {

struct status_reason {
    core_status st;
    int lib;
    int reason;
};

// Searched from the top by status. Several statuses may share a reason, as invalid_size and
// invalid_key_length do, so the mapping cannot be reversed.
constexpr status_reason kReasons[] = {
    {core_status::invalid_argument, ERR_LIB_PROV, ERR_R_PASSED_INVALID_ARGUMENT},
    {core_status::digest_failure, ERR_LIB_PROV, ERR_R_OPERATION_FAIL},
    {core_status::no_key_set, ERR_LIB_PROV, PROV_R_NO_KEY_SET},
    {core_status::invalid_key_length, ERR_LIB_PROV, PROV_R_INVALID_KEY_LENGTH},
    {core_status::invalid_key_len, ERR_LIB_PROV, PROV_R_INVALID_KEY_LEN},
    {core_status::invalid_custom_length, ERR_LIB_PROV, ERR_R_PASSED_INVALID_ARGUMENT},
    {core_status::invalid_salt_length, ERR_LIB_PROV, PROV_R_INVALID_SALT_LENGTH},
    {core_status::invalid_iteration_count, ERR_LIB_PROV, PROV_R_INVALID_ITERATION_COUNT},
    {core_status::invalid_digest_size, ERR_LIB_PROV, PROV_R_INVALID_DIGEST_SIZE},
    {core_status::invalid_seed_length, ERR_LIB_PROV, PROV_R_INVALID_SEED_LENGTH},
    {core_status::invalid_constant_length, ERR_LIB_PROV, PROV_R_INVALID_CONSTANT_LENGTH},
    {core_status::invalid_size, ERR_LIB_PROV, PROV_R_INVALID_KEY_LENGTH},
    {core_status::wrong_output_buffer_size, ERR_LIB_PROV, PROV_R_WRONG_OUTPUT_BUFFER_SIZE},
    {core_status::bad_length, ERR_LIB_PROV, PROV_R_BAD_LENGTH},
    {core_status::bad_encoding, ERR_LIB_PROV, PROV_R_BAD_ENCODING},
    {core_status::invalid_pubinfo, ERR_LIB_PROV, PROV_R_INVALID_PUBINFO},
    {core_status::invalid_ukm_length, ERR_LIB_PROV, PROV_R_INVALID_UKM_LENGTH},
    {core_status::failed_to_generate_key, ERR_LIB_PROV, PROV_R_FAILED_TO_GENERATE_KEY},
    {core_status::memory_limit_exceeded, ERR_LIB_EVP, EVP_R_MEMORY_LIMIT_EXCEEDED},
    {core_status::value_error, ERR_LIB_PROV, PROV_R_VALUE_ERROR},
};

}  // namespace

void kdf_raise_status(core_status st)
{
    /* Running out of memory was raised where it happened. */
    if (st == core_status::ok || st == core_status::malloc_failure)
        return;
    for (const status_reason &r : kReasons) {
        if (r.st == st) {
            ERR_raise(r.lib, r.reason);
            return;
        }
    }
    // A status without a row in the table ends up here, so a new core_status needs a row to be
    // reported precisely.
    ERR_raise(ERR_LIB_PROV, ERR_R_INTERNAL_ERROR);
}

}  // namespace corvane
