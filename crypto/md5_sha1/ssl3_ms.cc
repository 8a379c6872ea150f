/* The SSL 3 master-secret step for SHA-1 and MD5-SHA1 handshake hashes. */
#include <corvane/crypto.h>

#include <cstring>

#include "internal/md5_sha1.h"

namespace corvane {
namespace {

/* The pads are 48 bytes for MD5 and 40 for SHA-1, so both fit in one block. */
constexpr size_t kMd5PadSize = 48;
constexpr size_t kSha1PadSize = 40;

// Both pads are filled to the 48-byte MD5 length; the SHA-1 step reads just the first 40 bytes of
// each, so one object serves both hashes.
struct pads {
    unsigned char inner[kMd5PadSize], outer[kMd5PadSize];
    pads()
    {
        std::memset(inner, 0x36, sizeof(inner));
        std::memset(outer, 0x5c, sizeof(outer));
    }
};

// Expects c to have absorbed the handshake messages already. It leaves c un-finalised, holding
// secret, outer pad and inner digest, so the caller's later sha1_final yields the outer hash.
void sha1_step(sha1_ctx *c, const unsigned char *ms, const pads &p)
{
    unsigned char inner[kSha1DigestSize];
    sha1_update(c, ms, kSsl3MasterSecretSize);
    sha1_update(c, p.inner, kSha1PadSize);
    sha1_final(c, inner);
    // The context was finished to get the inner digest, so it must be restarted before the outer
    // hash can go into it.
    sha1_init(c);
    sha1_update(c, ms, kSsl3MasterSecretSize);
    sha1_update(c, p.outer, kSha1PadSize);
    sha1_update(c, inner, sizeof(inner));
    // The inner digest is derived from the master secret, so it is wiped from the stack.
    CRYPTO_cleanse(inner, sizeof(inner));
}

void md5_step(md5_ctx *c, const unsigned char *ms, const pads &p)
{
    unsigned char inner[kMd5DigestSize];
    md5_update(c, ms, kSsl3MasterSecretSize);
    md5_update(c, p.inner, kMd5PadSize);
    md5_final(c, inner);
    md5_init(c);
    md5_update(c, ms, kSsl3MasterSecretSize);
    md5_update(c, p.outer, kMd5PadSize);
    md5_update(c, inner, sizeof(inner));
    CRYPTO_cleanse(inner, sizeof(inner));
}

}  // namespace

bool sha1_ssl3_ms(sha1_ctx *c, const unsigned char *ms, size_t len) noexcept
{
    if (ms == nullptr || len != kSsl3MasterSecretSize)
        return false;
    sha1_step(c, ms, pads());
    return true;
}

bool md5_sha1_ssl3_ms(md5_sha1_ctx *c, const unsigned char *ms, size_t len) noexcept
{
    // Checked before either context is touched, so a refused call leaves both running hashes as
    // they were.
    if (ms == nullptr || len != kSsl3MasterSecretSize)
        return false;
    pads p;
    md5_step(&c->md5, ms, p);
    sha1_step(&c->sha1, ms, p);
    return true;
}

}  // namespace corvane
