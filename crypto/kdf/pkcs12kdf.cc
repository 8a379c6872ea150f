/*
 * The PKCS#12 key derivation (RFC 7292 appendix B.2): the digest is iterated
 * over a diversifier block D and the salt and password stretched to whole
 * blocks (I); between output blocks I is stepped by adding A + 1 to each of
 * its blocks.
 */
#include <cstring>

#include <corvane/crypto.h>
#include <corvane/err.h>

#include "internal/kdf_cores.h"
#include "kdf_local.h"

namespace corvane {
namespace {

/* `in` repeated to v * ceil(len / v) bytes. */
void stretch(unsigned char *out, const unsigned char *in, size_t len, size_t v) noexcept
{
    size_t n = len == 0 ? 0 : (len + v - 1) / v * v;
    for (size_t i = 0; i < n; i++)
        out[i] = in[i % len];
}

/* I_j = (I_j + B + 1) mod 2^(8v) for every v-byte block of I. */
void step_blocks(unsigned char *I, size_t ilen, const unsigned char *B, size_t v) noexcept
{
    for (size_t j = 0; j < ilen; j += v) {
        unsigned carry = 1;
        for (size_t k = v; k-- > 0;) {
            carry += (unsigned)I[j + k] + B[k];
            I[j + k] = (unsigned char)carry;
            carry >>= 8;
        }
    }
}

bool hash_iterated(const hash_core *md, const unsigned char *D, const unsigned char *I, size_t ilen, uint64_t iter,
                   unsigned char *A) noexcept
{
    if (!hash_digest(md, A, D, md->block_size, I, ilen))
        return false;
    for (uint64_t r = 1; r < iter; r++)
        if (!hash_digest(md, A, A, md->md_size))
            return false;
    return true;
}

}  // namespace

core_status pkcs12kdf(const hash_core *md, const unsigned char *pass, size_t passlen, const unsigned char *salt,
                      size_t saltlen, int id, uint64_t iter, unsigned char *out, size_t outlen) noexcept
{
    if (md == nullptr || kdf_bad_buffer(pass, passlen) || kdf_bad_buffer(salt, saltlen) ||
        kdf_bad_buffer(out, outlen) || id < 0 || id > 255)
        return core_status::invalid_argument;
    if (md->md_size == 0 || md->block_size == 0 || md->md_size > kHashMaxSize || md->block_size > kHashMaxBlock)
        return core_status::invalid_digest_size;
    if (iter < 1)
        return core_status::invalid_iteration_count;
    const size_t v = md->block_size, u = md->md_size;
    const size_t slen = saltlen == 0 ? 0 : (saltlen + v - 1) / v * v;
    const size_t plen = passlen == 0 ? 0 : (passlen + v - 1) / v * v;
    if (slen < saltlen || plen < passlen || slen + plen < slen)
        return core_status::bad_length;
    const size_t ilen = slen + plen;

    unsigned char *I = nullptr;
    if (ilen != 0 && (I = static_cast<unsigned char *>(CRVN_malloc(ilen))) == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_MALLOC_FAILURE);
        return core_status::malloc_failure;
    }
    unsigned char D[kHashMaxBlock], A[kHashMaxSize], B[kHashMaxBlock];
    std::memset(D, id, v);
    stretch(I, salt, saltlen, v);
    stretch(I + slen, pass, passlen, v);

    bool ok = true;
    for (size_t done = 0; ok && done < outlen;) {
        ok = hash_iterated(md, D, I, ilen, iter, A);
        if (!ok)
            break;
        size_t n = outlen - done < u ? outlen - done : u;
        std::memcpy(out + done, A, n);
        done += n;
        if (done < outlen) {
            stretch(B, A, u, v);
            step_blocks(I, ilen, B, v);
        }
    }
    CRVN_clear_free(I, ilen);
    CRYPTO_cleanse(A, sizeof(A));
    CRYPTO_cleanse(B, sizeof(B));
    return kdf_fail(out, outlen, ok ? core_status::ok : core_status::digest_failure);
}

}  // namespace corvane
