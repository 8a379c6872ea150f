/* The default provider's digests, in publication order. */
#include <corvane/core_dispatch.h>

#include "prov/defltprov_digests.h"
#include "prov/digests.h"

// Hands out the digest table: one row per algorithm, tying a colon-separated list of names to the
// dispatch functions that implement it. All rows share one property string, and the table is built
// once and returned by pointer, so callers must not free it.
const CRVN_ALGORITHM *crvn_deflt_digests(void)
{
    // Static because the rows keep its address, which would dangle after the return if this were a
    // local array.
    static const char kProps[] = "provider=default";
    // No count is returned with the table, so the all-null row has to stay last to mark its end.
    static const CRVN_ALGORITHM table[] = {
        {"SHA1:SHA-1:SSL3-SHA1", kProps, crvn_sha1_functions},
        {"SHA2-224:SHA-224:SHA224", kProps, crvn_sha224_functions},
        {"SHA2-256:SHA-256:SHA256", kProps, crvn_sha256_functions},
        {"SHA2-384:SHA-384:SHA384", kProps, crvn_sha384_functions},
        {"SHA2-512:SHA-512:SHA512", kProps, crvn_sha512_functions},
        {"SHA2-512/224:SHA-512/224:SHA512-224", kProps, crvn_sha512_224_functions},
        {"SHA2-512/256:SHA-512/256:SHA512-256", kProps, crvn_sha512_256_functions},
        {"SHA3-224", kProps, crvn_sha3_224_functions},
        {"SHA3-256", kProps, crvn_sha3_256_functions},
        {"SHA3-384", kProps, crvn_sha3_384_functions},
        {"SHA3-512", kProps, crvn_sha3_512_functions},
        {"KECCAK-KMAC-128:KECCAK-KMAC128", kProps, crvn_keccak_kmac_128_functions},
        {"KECCAK-KMAC-256:KECCAK-KMAC256", kProps, crvn_keccak_kmac_256_functions},
        {"SHAKE-128:SHAKE128", kProps, crvn_shake_128_functions},
        {"SHAKE-256:SHAKE256", kProps, crvn_shake_256_functions},
        {"BLAKE2S-256:BLAKE2s256", kProps, crvn_blake2s256_functions},
        {"BLAKE2B-512:BLAKE2b512", kProps, crvn_blake2b512_functions},
        {"SM3", kProps, crvn_sm3_functions},
        {"MD5:SSL3-MD5", kProps, crvn_md5_functions},
        {"MD5-SHA1", kProps, crvn_md5_sha1_functions},
        {nullptr, nullptr, nullptr},
    };
    return table;
}
