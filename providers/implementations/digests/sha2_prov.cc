/* SHA-1 and the SHA-2 family. */
#include "digestcommon.h"
#include "internal/md5_sha1.h"
#include "internal/sha.h"
#include "prov/digests.h"
#include "ssl3_ms.h"

namespace {

using namespace corvane;
using namespace corvane::prov;

// Builds the dispatch tables of eight hashes from three state types. The 224 and 256-bit hashes
// share one state, update and final, and the 384 and 512-bit ones with the two truncated forms
// share another, so members of a group differ only in the init function and the reported size. The
// flag value below is reported by every frame here.
constexpr unsigned long kAlgIdAbsent = 0x8;

using sha1_frame = digest_frame<sha1_ctx, sha1_init, sha1_update, sha1_final, kSha1BlockSize, kSha1DigestSize,
                                kAlgIdAbsent>;
// Init and Size must be chosen as a pair: Init selects the variant, while Size is what the frame
// checks the output buffer against and reports as the length written.
template <void (*Init)(sha256_ctx *), size_t Size>
using sha256_frame = digest_frame<sha256_ctx, Init, sha256_update, sha256_final, kSha256BlockSize, Size,
                                  kAlgIdAbsent>;
template <void (*Init)(sha512_ctx *), size_t Size>
using sha512_frame = digest_frame<sha512_ctx, Init, sha512_update, sha512_final, kSha512BlockSize, Size,
                                  kAlgIdAbsent>;

}  // namespace

// SHA-1 takes the settable table because of its SSL 3 step; the SHA-2 tables below accept no
// context parameters.
const CRVN_DISPATCH *const crvn_sha1_functions
    = settable_digest_functions<sha1_ctx, sha1_frame, ssl3_ms_set_ctx_params<sha1_ctx, sha1_ssl3_ms>,
                                ssl3_ms_settable_ctx_params>;
const CRVN_DISPATCH *const crvn_sha224_functions
    = plain_digest_functions<sha256_ctx, sha256_frame<sha224_init, kSha224DigestSize>>;
const CRVN_DISPATCH *const crvn_sha256_functions
    = plain_digest_functions<sha256_ctx, sha256_frame<sha256_init, kSha256DigestSize>>;
const CRVN_DISPATCH *const crvn_sha384_functions
    = plain_digest_functions<sha512_ctx, sha512_frame<sha384_init, kSha384DigestSize>>;
const CRVN_DISPATCH *const crvn_sha512_functions
    = plain_digest_functions<sha512_ctx, sha512_frame<sha512_init, kSha512DigestSize>>;
// Keeps the 128-byte block of SHA-512 but reports 28 bytes, and starts from its own initial
// values, so it is not a plain cut of SHA-512 output.
const CRVN_DISPATCH *const crvn_sha512_224_functions
    = plain_digest_functions<sha512_ctx, sha512_frame<sha512_224_init, kSha512_224DigestSize>>;
const CRVN_DISPATCH *const crvn_sha512_256_functions
    = plain_digest_functions<sha512_ctx, sha512_frame<sha512_256_init, kSha512_256DigestSize>>;
