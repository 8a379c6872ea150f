/*
 * The built-in legacy digest handles.  They carry identity and constants
 * only: initialising a context with one fetches the provider implementation
 * of the same short name.  They are static, so reference counting leaves
 * them alone (they have no lock).
 */
#include <corvane/evp.h>
#include <corvane/objects.h>

#include "internal/evp_md.h"

namespace {

// Defines one accessor per built-in digest, each returning a constant description of identity,
// sizes and flags. The macro gives every accessor its own static object, built on the first call
// and shared by all later ones, so the returned pointer stays the same and may be compared. The
// wrapper struct exists to fill the fields by name from a short argument list; fields it does not
// assign keep their value-initialised state, so no digest code is attached here.
struct legacy_md {
    EVP_MD md;
    legacy_md(int nid, int pkey_nid, int size, int block, unsigned long flags) : md()
    {
        md.type = nid;
        md.pkey_type = pkey_nid;
        md.md_size = size;
        md.block_size = block;
        md.flags = flags;
    }
};

constexpr unsigned long kAlgIdAbsent = EVP_MD_FLAG_DIGALGID_ABSENT;

}  // namespace

// Initialisation of a function-local static is thread-safe in C++, so the first call may come from
// several threads at once.
#define CRVN_LEGACY_MD(fn, nid, pkey, size, block, flags)        \
    const EVP_MD *fn(void)                                       \
    {                                                            \
        static const legacy_md m(nid, pkey, size, block, flags); \
        return &m.md;                                            \
    }

// Each row gives digest type, signature type, output size, block size and flags. MD5-SHA1 is 36
// bytes because it joins 16 and 20. For the SHA-3 family the block is the sponge rate, 200 minus
// twice the size: SHA3-256 has 200 - 64 = 136.
CRVN_LEGACY_MD(EVP_md2, NID_MD2, NID_RSA_MD2, 16, 16, 0)
CRVN_LEGACY_MD(EVP_md4, NID_MD4, NID_RSA_MD4, 16, 64, 0)
CRVN_LEGACY_MD(EVP_md5, NID_MD5, NID_RSA_MD5, 16, 64, 0)
CRVN_LEGACY_MD(EVP_md5_sha1, NID_MD5_SHA1, NID_MD5_SHA1, 36, 64, 0)
CRVN_LEGACY_MD(EVP_mdc2, NID_MDC2, NID_RSA_MDC2, 16, 8, 0)
CRVN_LEGACY_MD(EVP_ripemd160, NID_RIPEMD160, NID_RSA_RIPEMD160, 20, 64, 0)
CRVN_LEGACY_MD(EVP_sha1, NID_SHA1, NID_RSA_SHA1, 20, 64, kAlgIdAbsent)
CRVN_LEGACY_MD(EVP_sha224, NID_SHA224, NID_RSA_SHA224, 28, 64, kAlgIdAbsent)
CRVN_LEGACY_MD(EVP_sha256, NID_SHA256, NID_RSA_SHA256, 32, 64, kAlgIdAbsent)
CRVN_LEGACY_MD(EVP_sha384, NID_SHA384, NID_RSA_SHA384, 48, 128, kAlgIdAbsent)
CRVN_LEGACY_MD(EVP_sha512, NID_SHA512, NID_RSA_SHA512, 64, 128, kAlgIdAbsent)
CRVN_LEGACY_MD(EVP_sha512_224, NID_SHA512_224, NID_RSA_SHA512_224, 28, 128, kAlgIdAbsent)
CRVN_LEGACY_MD(EVP_sha512_256, NID_SHA512_256, NID_RSA_SHA512_256, 32, 128, kAlgIdAbsent)
CRVN_LEGACY_MD(EVP_sha3_224, NID_SHA3_224, NID_id_rsassa_pkcs1_v1_5_with_sha3_224, 28, 144, kAlgIdAbsent)
CRVN_LEGACY_MD(EVP_sha3_256, NID_SHA3_256, NID_id_rsassa_pkcs1_v1_5_with_sha3_256, 32, 136, kAlgIdAbsent)
CRVN_LEGACY_MD(EVP_sha3_384, NID_SHA3_384, NID_id_rsassa_pkcs1_v1_5_with_sha3_384, 48, 104, kAlgIdAbsent)
CRVN_LEGACY_MD(EVP_sha3_512, NID_SHA3_512, NID_id_rsassa_pkcs1_v1_5_with_sha3_512, 64, 72, kAlgIdAbsent)
CRVN_LEGACY_MD(EVP_shake128, NID_SHAKE128, NID_undef, 16, 168, EVP_MD_FLAG_XOF)
CRVN_LEGACY_MD(EVP_shake256, NID_SHAKE256, NID_undef, 32, 136, EVP_MD_FLAG_XOF)
CRVN_LEGACY_MD(EVP_sm3, NID_SM3, NID_RSA_SM3, 32, 64, 0)
CRVN_LEGACY_MD(EVP_whirlpool, NID_whirlpool, NID_whirlpool, 64, 64, 0)
CRVN_LEGACY_MD(EVP_blake2b512, NID_BLAKE2b512, NID_undef, 64, 128, 0)
CRVN_LEGACY_MD(EVP_blake2s256, NID_BLAKE2s256, NID_undef, 32, 64, 0)
CRVN_LEGACY_MD(EVP_md_null, NID_undef, NID_undef, 0, 0, 0)
