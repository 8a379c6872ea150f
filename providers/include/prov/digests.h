/* The dispatch tables of the built-in digest implementations. */
#ifndef CRVN_PROV_DIGESTS_H
#define CRVN_PROV_DIGESTS_H

#include <corvane/core_dispatch.h>

/* Publishes one dispatch table per digest as a constant pointer at global scope, not inside
   namespace corvane like the cipher tables. */
extern const CRVN_DISPATCH *const crvn_sha1_functions;
extern const CRVN_DISPATCH *const crvn_sha224_functions;
extern const CRVN_DISPATCH *const crvn_sha256_functions;
extern const CRVN_DISPATCH *const crvn_sha384_functions;
extern const CRVN_DISPATCH *const crvn_sha512_functions;
/* SHA-512/224 and SHA-512/256 start from their own initial values, so cutting a SHA-512 result
   short doesn't reproduce them. */
extern const CRVN_DISPATCH *const crvn_sha512_224_functions;
extern const CRVN_DISPATCH *const crvn_sha512_256_functions;
extern const CRVN_DISPATCH *const crvn_sha3_224_functions;
extern const CRVN_DISPATCH *const crvn_sha3_256_functions;
extern const CRVN_DISPATCH *const crvn_sha3_384_functions;
extern const CRVN_DISPATCH *const crvn_sha3_512_functions;
/* KMAC's sponge pads with different domain bits from SHAKE's, so these can't be swapped with the
   SHAKE tables. */
extern const CRVN_DISPATCH *const crvn_keccak_kmac_128_functions;
extern const CRVN_DISPATCH *const crvn_keccak_kmac_256_functions;
extern const CRVN_DISPATCH *const crvn_shake_128_functions;
extern const CRVN_DISPATCH *const crvn_shake_256_functions;
extern const CRVN_DISPATCH *const crvn_blake2s256_functions;
extern const CRVN_DISPATCH *const crvn_blake2b512_functions;
extern const CRVN_DISPATCH *const crvn_sm3_functions;
extern const CRVN_DISPATCH *const crvn_md5_functions;
/* MD5 and SHA-1 of the same input side by side: 16 + 20 = 36 bytes. */
extern const CRVN_DISPATCH *const crvn_md5_sha1_functions;

#endif
