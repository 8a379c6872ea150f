/* The BLAKE2 MACs over the cores' keyed initialisation. */
#include <cstring>

#include <corvane/crypto.h>

#include "internal/blake2_mac.h"

namespace corvane {
namespace {

/* Both variants differ only in types, sizes and core functions. */
template <class Mac, class Param, class Ctx, size_t MaxKey, size_t MaxOut, size_t SaltSize, size_t PersonalSize>
struct ops {
    // Puts the object in its starting state: no key, not live, and the default parameters for the
    // largest output. The setters then adjust it, init starts a computation, and update and final
    // work only while live is true.
    static void make(Mac *m, Param (*dflt)(size_t)) noexcept
    {
        std::memset(m, 0, sizeof(*m));
        m->param = dflt(MaxOut);
    }
    static void cleanup(Mac *m) noexcept { CRYPTO_cleanse(m, sizeof(*m)); }
    // Stores a copy of the key for later init calls; a computation already running is not
    // affected. A rejected key leaves the old one in place.
    static core_status set_key(Mac *m, const unsigned char *key, size_t len) noexcept
    {
        // A length of zero is refused because keylen == 0 is how init recognises that no key was
        // set.
        if (len == 0 || len > MaxKey)
            return core_status::invalid_key_length;
        if (key == nullptr)
            return core_status::invalid_argument;
        // Clears the whole array first, so a shorter new key does not leave the tail of a longer
        // old one behind.
        CRYPTO_cleanse(m->key, sizeof(m->key));
        std::memcpy(m->key, key, len);
        m->keylen = len;
        return core_status::ok;
    }
    // Shared by salt and customisation string. The caller supplies the status for excess length,
    // so each setter reports its own error.
    static core_status set_bytes(uint8_t *field, size_t size, const unsigned char *p, size_t len,
                                 core_status too_long) noexcept
    {
        if (len > size)
            return too_long;
        // A null pointer is accepted with length 0, which resets the field to zeros.
        if (p == nullptr && len != 0)
            return core_status::invalid_argument;
        // A value shorter than the field is padded with zeros, so "ab" and "ab" followed by a zero
        // byte give the same field.
        std::memset(field, 0, size);
        if (len != 0)
            std::memcpy(field, p, len);
        return core_status::ok;
    }
    // The size is part of the parameter block that the core mixes into its initial state at init.
    // It therefore has to be set before init, and a 32-byte MAC is not the first half of a 64-byte
    // one.
    static core_status set_size(Mac *m, size_t size) noexcept
    {
        if (size == 0 || size > MaxOut)
            return core_status::invalid_size;
        m->param.digest_length = (uint8_t)size;
        return core_status::ok;
    }
    // Starts a new computation from the stored key and parameters. Both survive final, so calling
    // init again is enough to authenticate another message.
    static core_status init(Mac *m, bool (*core_init)(Ctx *, const Param &, const void *, size_t) noexcept) noexcept
    {
        if (m->keylen == 0)
            return core_status::no_key_set;
        // live follows the core's result, so after a refused initialisation update and final fail
        // as well.
        m->live = core_init(&m->st, m->param, m->key, m->keylen);
        return m->live ? core_status::ok : core_status::digest_failure;
    }
    static bool update(Mac *m, const void *data, size_t len, void (*core_update)(Ctx *, const void *, size_t) noexcept)
        noexcept
    {
        // Null data is an error only with a nonzero length; an empty update succeeds and does not
        // reach the core.
        if (!m->live || (data == nullptr && len != 0))
            return false;
        if (len != 0)
            core_update(&m->st, data, len);
        return true;
    }
    static bool final(Mac *m, unsigned char *out, size_t outsize, size_t *outlen,
                      void (*core_final)(Ctx *, unsigned char *) noexcept) noexcept
    {
        // These checks come before the core is touched, so after a failure here the computation is
        // still live and final can be repeated with a larger buffer.
        if (!m->live || out == nullptr || outsize < m->param.digest_length)
            return false;
        core_final(&m->st, out);
        // The core wipes its context in final, so further updates are refused until the next init.
        m->live = false;
        if (outlen != nullptr)
            *outlen = m->param.digest_length;
        return true;
    }
};

using b_ops = ops<blake2b_mac, blake2b_param, blake2b_ctx, kBlake2bMaxKey, kBlake2bMaxDigest, kBlake2bSaltSize,
                  kBlake2bPersonalSize>;
using s_ops = ops<blake2s_mac, blake2s_param, blake2s_ctx, kBlake2sMaxKey, kBlake2sMaxDigest, kBlake2sSaltSize,
                  kBlake2sPersonalSize>;

}  // namespace

void blake2b_mac_new(blake2b_mac *m) noexcept { b_ops::make(m, blake2b_default_param); }
void blake2s_mac_new(blake2s_mac *m) noexcept { s_ops::make(m, blake2s_default_param); }
void blake2b_mac_cleanup(blake2b_mac *m) noexcept { b_ops::cleanup(m); }
void blake2s_mac_cleanup(blake2s_mac *m) noexcept { s_ops::cleanup(m); }

core_status blake2b_mac_set_key(blake2b_mac *m, const unsigned char *key, size_t len) noexcept
{
    return b_ops::set_key(m, key, len);
}
core_status blake2s_mac_set_key(blake2s_mac *m, const unsigned char *key, size_t len) noexcept
{
    return s_ops::set_key(m, key, len);
}
core_status blake2b_mac_set_custom(blake2b_mac *m, const unsigned char *p, size_t len) noexcept
{
    return b_ops::set_bytes(m->param.personal, kBlake2bPersonalSize, p, len, core_status::invalid_custom_length);
}
core_status blake2s_mac_set_custom(blake2s_mac *m, const unsigned char *p, size_t len) noexcept
{
    return s_ops::set_bytes(m->param.personal, kBlake2sPersonalSize, p, len, core_status::invalid_custom_length);
}
core_status blake2b_mac_set_salt(blake2b_mac *m, const unsigned char *s, size_t len) noexcept
{
    return b_ops::set_bytes(m->param.salt, kBlake2bSaltSize, s, len, core_status::invalid_salt_length);
}
core_status blake2s_mac_set_salt(blake2s_mac *m, const unsigned char *s, size_t len) noexcept
{
    return s_ops::set_bytes(m->param.salt, kBlake2sSaltSize, s, len, core_status::invalid_salt_length);
}
core_status blake2b_mac_set_size(blake2b_mac *m, size_t size) noexcept { return b_ops::set_size(m, size); }
core_status blake2s_mac_set_size(blake2s_mac *m, size_t size) noexcept { return s_ops::set_size(m, size); }

core_status blake2b_mac_init(blake2b_mac *m) noexcept { return b_ops::init(m, blake2b_init); }
core_status blake2s_mac_init(blake2s_mac *m) noexcept { return s_ops::init(m, blake2s_init); }
bool blake2b_mac_update(blake2b_mac *m, const void *data, size_t len) noexcept
{
    return b_ops::update(m, data, len, blake2b_update);
}
bool blake2s_mac_update(blake2s_mac *m, const void *data, size_t len) noexcept
{
    return s_ops::update(m, data, len, blake2s_update);
}
bool blake2b_mac_final(blake2b_mac *m, unsigned char *out, size_t outsize, size_t *outlen) noexcept
{
    return b_ops::final(m, out, outsize, outlen, blake2b_final);
}
bool blake2s_mac_final(blake2s_mac *m, unsigned char *out, size_t outsize, size_t *outlen) noexcept
{
    return s_ops::final(m, out, outsize, outlen, blake2s_final);
}

}  // namespace corvane
