/* MD5, MD5-SHA1, SM3, BLAKE2s-256 and BLAKE2b-512. */
#include "digestcommon.h"
#include "internal/blake2.h"
#include "internal/md5.h"
#include "internal/md5_sha1.h"
#include "internal/sm3.h"
#include "prov/digests.h"
#include "ssl3_ms.h"

namespace {

using namespace corvane;
using namespace corvane::prov;

using md5_frame = digest_frame<md5_ctx, md5_init, md5_update, md5_final, kMd5BlockSize, kMd5DigestSize, 0>;
using md5_sha1_frame = digest_frame<md5_sha1_ctx, md5_sha1_init, md5_sha1_update, md5_sha1_final,
                                    kMd5BlockSize, kMd5Sha1DigestSize, 0>;
using sm3_frame = digest_frame<sm3_ctx, sm3_init, sm3_update, sm3_final, kSm3BlockSize, kSm3DigestSize, 0>;
using blake2s_frame = digest_frame<blake2s_ctx, blake2s256_init, blake2s_update, blake2s_final, kBlake2sBlockSize,
                                   kBlake2sMaxDigest, 0>;
using blake2b_frame = digest_frame<blake2b_ctx, blake2b512_init, blake2b_update, blake2b_final, kBlake2bBlockSize,
                                   kBlake2bMaxDigest, 0>;

}  // namespace

// The five digests published from here on report flags 0. The pointer leads to the first entry of
// a table ended by a zero id.
const CRVN_DISPATCH *const crvn_md5_functions = plain_digest_functions<md5_ctx, md5_frame>;
// The state type appears in the table, the frame and the setter, and has to be the same in all
// three, because the setter casts the void context to it. This is the one digest here with a
// settable parameter.
const CRVN_DISPATCH *const crvn_md5_sha1_functions
    = settable_digest_functions<md5_sha1_ctx, md5_sha1_frame, ssl3_ms_set_ctx_params<md5_sha1_ctx, md5_sha1_ssl3_ms>,
                                ssl3_ms_settable_ctx_params>;
const CRVN_DISPATCH *const crvn_sm3_functions = plain_digest_functions<sm3_ctx, sm3_frame>;
// The frame reports the largest BLAKE2s digest, 32 bytes, which fits because its init is the
// 256-bit one.
const CRVN_DISPATCH *const crvn_blake2s256_functions = plain_digest_functions<blake2s_ctx, blake2s_frame>;
// Likewise 64 bytes, paired with the 512-bit init.
const CRVN_DISPATCH *const crvn_blake2b512_functions = plain_digest_functions<blake2b_ctx, blake2b_frame>;
