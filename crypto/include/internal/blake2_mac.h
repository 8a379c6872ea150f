/*
 * BLAKE2b and BLAKE2s as MACs: the keyed mode of RFC 7693 with the
 * parameter block's salt and personalisation ("custom") settable, and an
 * output of 1 to 64 (BLAKE2b) or 1 to 32 (BLAKE2s) bytes.
 */
#ifndef CRVN_INTERNAL_BLAKE2_MAC_H
#define CRVN_INTERNAL_BLAKE2_MAC_H

#include <cstddef>

#include "internal/blake2.h"
#include "internal/core_status.h"

namespace corvane {

struct blake2b_mac {
    blake2b_param param;
    unsigned char key[kBlake2bMaxKey];
    size_t keylen;
    blake2b_ctx st;
    bool live;
};

struct blake2s_mac {
    blake2s_param param;
    unsigned char key[kBlake2sMaxKey];
    size_t keylen;
    blake2s_ctx st;
    bool live;
};

/* Output of the maximum size, no key, salt or personalisation. */
void blake2b_mac_new(blake2b_mac *m) noexcept;
void blake2s_mac_new(blake2s_mac *m) noexcept;
void blake2b_mac_cleanup(blake2b_mac *m) noexcept;
void blake2s_mac_cleanup(blake2s_mac *m) noexcept;

/* invalid_key_length unless 1 to the maximum key size. */
[[nodiscard]] core_status blake2b_mac_set_key(blake2b_mac *m, const unsigned char *key, size_t len) noexcept;
[[nodiscard]] core_status blake2s_mac_set_key(blake2s_mac *m, const unsigned char *key, size_t len) noexcept;
/* invalid_custom_length above the personalisation size; shorter values are
 * padded with zeros. */
[[nodiscard]] core_status blake2b_mac_set_custom(blake2b_mac *m, const unsigned char *p, size_t len) noexcept;
[[nodiscard]] core_status blake2s_mac_set_custom(blake2s_mac *m, const unsigned char *p, size_t len) noexcept;
/* invalid_salt_length above the salt size; shorter values are padded. */
[[nodiscard]] core_status blake2b_mac_set_salt(blake2b_mac *m, const unsigned char *s, size_t len) noexcept;
[[nodiscard]] core_status blake2s_mac_set_salt(blake2s_mac *m, const unsigned char *s, size_t len) noexcept;
/* invalid_size outside 1 to the maximum digest size. */
[[nodiscard]] core_status blake2b_mac_set_size(blake2b_mac *m, size_t size) noexcept;
[[nodiscard]] core_status blake2s_mac_set_size(blake2s_mac *m, size_t size) noexcept;
inline size_t blake2b_mac_size(const blake2b_mac *m) noexcept { return m->param.digest_length; }
inline size_t blake2s_mac_size(const blake2s_mac *m) noexcept { return m->param.digest_length; }

/* Starts a message with the stored settings; no_key_set without a key. */
[[nodiscard]] core_status blake2b_mac_init(blake2b_mac *m) noexcept;
[[nodiscard]] core_status blake2s_mac_init(blake2s_mac *m) noexcept;
[[nodiscard]] bool blake2b_mac_update(blake2b_mac *m, const void *data, size_t len) noexcept;
[[nodiscard]] bool blake2s_mac_update(blake2s_mac *m, const void *data, size_t len) noexcept;
/* Needs outsize of at least the output size. */
[[nodiscard]] bool blake2b_mac_final(blake2b_mac *m, unsigned char *out, size_t outsize, size_t *outlen) noexcept;
[[nodiscard]] bool blake2s_mac_final(blake2s_mac *m, unsigned char *out, size_t outsize, size_t *outlen) noexcept;

}  // namespace corvane

#endif
