/*
 * The HMAC MAC object: chosen digest, secure copy of the key, and the TLS
 * record mode (header first, then the record, whose MAC final returns).
 */
#include <cstring>

#include <corvane/crypto.h>
#include <corvane/err.h>

#include "internal/constant_time.h"
#include "internal/hmac.h"

namespace corvane {
namespace {

void drop_key(hmac_mac *m) noexcept
{
    if (m->key != nullptr)
        CRVN_secure_clear_free(m->key, m->keylen);
    m->key = nullptr;
    m->keylen = 0;
    m->key_set = false;
}

/* A secure copy; NULL with *ok true for an empty key. */
unsigned char *secure_copy(const void *key, size_t keylen, bool *ok) noexcept
{
    *ok = true;
    if (keylen == 0)
        return nullptr;
    unsigned char *p = static_cast<unsigned char *>(CRVN_secure_malloc(keylen));
    if (p == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_MALLOC_FAILURE);
        *ok = false;
        return nullptr;
    }
    std::memcpy(p, key, keylen);
    return p;
}

void clear_tls_record(hmac_mac *m) noexcept
{
    CRYPTO_cleanse(m->tls_mac, sizeof(m->tls_mac));
    m->tls_mac_len = 0;
    m->tls_header_set = false;
}

}  // namespace

void hmac_mac_new(hmac_mac *m) noexcept { *m = hmac_mac{}; }

void hmac_mac_free(hmac_mac *m) noexcept
{
    hmac_cleanup(&m->h);
    drop_key(m);
    clear_tls_record(m);
    CRYPTO_cleanse(m->tls_header, sizeof(m->tls_header));
    *m = hmac_mac{};
}

bool hmac_mac_dup(hmac_mac *dst, const hmac_mac *src) noexcept
{
    hmac_mac_new(dst);
    bool ok;
    unsigned char *key = secure_copy(src->key, src->keylen, &ok);
    if (!ok)
        return false;
    if (!hmac_copy(&dst->h, &src->h)) {
        if (key != nullptr)
            CRVN_secure_clear_free(key, src->keylen);
        hmac_cleanup(&dst->h);
        return false;
    }
    dst->md = src->md;
    dst->key = key;
    dst->keylen = src->keylen;
    dst->key_set = src->key_set;
    dst->tls_data_size = src->tls_data_size;
    std::memcpy(dst->tls_header, src->tls_header, sizeof(dst->tls_header));
    dst->tls_header_set = src->tls_header_set;
    std::memcpy(dst->tls_mac, src->tls_mac, sizeof(dst->tls_mac));
    dst->tls_mac_len = src->tls_mac_len;
    return true;
}

void hmac_mac_set_digest(hmac_mac *m, const hash_core *md) noexcept { m->md = md; }

bool hmac_mac_set_key(hmac_mac *m, const void *key, size_t keylen) noexcept
{
    if (m->md == nullptr || (key == nullptr && keylen != 0))
        return false;
    /* Setting the key already held only starts a new message: the keyed
     * states are still those of this digest and key.  The comparison takes
     * the same time wherever the keys differ. */
    if (m->key_set && m->h.keyed && m->h.md == m->md && m->keylen == keylen
        && (keylen == 0 || ct::memcmp(m->key, key, keylen) == 0))
        return hmac_restart(&m->h);
    /* The new states are made aside, so that a failure keeps the old key;
     * only the bytes a state uses are copied and wiped. */
    hmac_ctx fresh;
    fresh.md = nullptr;
    fresh.keyed = fresh.live = false;
    if (!hmac_set_key(&fresh, m->md, key, keylen))
        return false;
    /* A key of the same length overwrites the secure copy in place. */
    const bool reuse = m->key != nullptr && m->keylen == keylen;
    bool ok = true;
    unsigned char *copy = reuse ? m->key : secure_copy(key, keylen, &ok);
    /* Should the copy fail, the states are gone but the old key stays,
     * and init keys from it again. */
    if (!ok || !hmac_copy(&m->h, &fresh) || !hmac_restart(&m->h)) {
        if (!reuse && copy != nullptr)
            CRVN_secure_clear_free(copy, keylen);
        hmac_cleanup(&m->h);
        hmac_cleanup(&fresh);
        return false;
    }
    hmac_cleanup(&fresh);
    if (reuse) {
        std::memcpy(copy, key, keylen);
    } else {
        drop_key(m);
        m->key = copy;
        m->keylen = keylen;
    }
    m->key_set = true;
    return true;
}

void hmac_mac_set_tls_data_size(hmac_mac *m, size_t size) noexcept
{
    m->tls_data_size = size;
    clear_tls_record(m);
}

bool hmac_mac_init(hmac_mac *m) noexcept
{
    if (m->tls_data_size != 0 || m->md == nullptr)
        return true;
    if (!m->key_set)
        return false;
    if (m->h.keyed && m->h.md == m->md)
        return hmac_restart(&m->h);
    return hmac_init(&m->h, m->md, m->key, m->keylen);
}

bool hmac_mac_update(hmac_mac *m, const void *data, size_t len) noexcept
{
    if (m->tls_data_size == 0)
        return hmac_update(&m->h, data, len);

    if (!m->tls_header_set) {
        if (len != kTlsRecordHeaderSize || data == nullptr)
            return false;
        std::memcpy(m->tls_header, data, kTlsRecordHeaderSize);
        m->tls_header_set = true;
        return true;
    }
    if (len > m->tls_data_size || m->keylen > kTlsMaxMacKey)
        return false;
    return hmac_tls_record_mac(&m->h, m->tls_header, static_cast<const unsigned char *>(data), len,
                               m->tls_data_size, m->tls_mac, &m->tls_mac_len);
}

bool hmac_mac_final(hmac_mac *m, unsigned char *out, size_t *outlen, size_t outsize) noexcept
{
    if (m->tls_data_size == 0) {
        size_t n = 0;
        if (!hmac_final(&m->h, out, outsize, &n))
            return false;
        if (outlen != nullptr)
            *outlen = n;
        return true;
    }
    if (m->tls_mac_len == 0 || out == nullptr || outsize < m->tls_mac_len)
        return false;
    std::memcpy(out, m->tls_mac, m->tls_mac_len);
    if (outlen != nullptr)
        *outlen = m->tls_mac_len;
    clear_tls_record(m);
    return true;
}

}  // namespace corvane
