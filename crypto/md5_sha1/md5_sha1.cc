/* MD5-SHA1: both hashes over the same input, MD5 first in the output. */
#include "internal/md5_sha1.h"

namespace corvane {

void md5_sha1_init(md5_sha1_ctx *c) noexcept
{
    md5_init(&c->md5);
    sha1_init(&c->sha1);
}

void md5_sha1_update(md5_sha1_ctx *c, const void *data, size_t len) noexcept
{
    md5_update(&c->md5, data, len);
    sha1_update(&c->sha1, data, len);
}

void md5_sha1_final(md5_sha1_ctx *c, unsigned char *md) noexcept
{
    md5_final(&c->md5, md);
    sha1_final(&c->sha1, md + kMd5DigestSize);
}

}  // namespace corvane
