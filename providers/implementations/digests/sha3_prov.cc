/* SHA-3, SHAKE and KECCAK-KMAC: one sponge frame with a variable output
 * length for the extendable-output members. */
#include <corvane/err.h>
#include <corvane/params.h>

#include "digestcommon.h"
#include "internal/keccak.h"
#include "prov/digests.h"
#include <corvane/proverr.h>

namespace {

using namespace corvane;
using namespace corvane::prov;

// Publishes the Keccak-based digests through one frame, parameterised by family and security or
// digest bits. Init picks the core setup for the family, update absorbs, and final squeezes as
// many bytes as the state's md_size says. For SHAKE and KECCAK-KMAC a context parameter can change
// md_size between init and final; the SHA-3 tables offer no such setter.
constexpr unsigned long kAlgIdAbsent = 0x8;
constexpr unsigned long kXof = 0x2;

enum class family { sha3, shake, kmac };

template <family F, size_t Bits>
struct keccak_frame {
    // The capacity is twice Bits and the rest of the 1600-bit state is the rate: 256 gives (1600 -
    // 512) / 8 = 136 bytes, 128 gives 168.
    static constexpr size_t rate = (1600 - 2 * Bits) / 8;
    // This is the advertised size only; final goes by md_size in the state. KMAC doubles it: 128
    // gives 32 bytes, where SHAKE with 128 gives 16.
    static constexpr size_t size = F == family::kmac ? 2 * Bits / 8 : Bits / 8;
    static constexpr unsigned long flags = F == family::sha3 ? kAlgIdAbsent : kXof;

    static int init(void *vctx)
    {
        auto *c = static_cast<keccak_ctx *>(vctx);
        if (c == nullptr)
            return 0;
        // F is a template argument, so one branch applies per instantiation. Bits is passed on
        // unchanged, and a failure of the core setup becomes 0.
        switch (F) {
        case family::sha3:
            return sha3_init(c, Bits) ? 1 : 0;
        case family::shake:
            return shake_init(c, Bits) ? 1 : 0;
        case family::kmac:
            return keccak_kmac_init(c, Bits) ? 1 : 0;
        }
        return 0;
    }
    static int update(void *vctx, const unsigned char *in, size_t inl)
    {
        if (vctx == nullptr || (in == nullptr && inl != 0))
            return 0;
        // Unlike the update cores behind digest_frame, this one can fail, and the failure is
        // passed on.
        return keccak_update(static_cast<keccak_ctx *>(vctx), in, inl) ? 1 : 0;
    }
    /* With outsz 0 only the current output size is reported. */
    static int final(void *vctx, unsigned char *out, size_t *outl, size_t outsz)
    {
        auto *c = static_cast<keccak_ctx *>(vctx);
        if (c == nullptr)
            return 0;
        if (outsz == 0) {
            if (outl != nullptr)
                *outl = c->md_size;
            return 1;
        }
        /* The final wipes the state, output size included. */
        const size_t size = c->md_size;
        // Checked before the state is touched: with md_size 64 and outsz 32 the call fails, and a
        // retry with a larger buffer can still succeed.
        if (outsz < size || out == nullptr)
            return 0;
        // An output length of 0 skips the core final, so the state is not wiped here and the call
        // succeeds with a reported length of 0.
        if (size != 0 && !keccak_final(c, out, size))
            return 0;
        if (outl != nullptr)
            *outl = size;
        return 1;
    }
    static int get_params(CRVN_PARAM params[]) { return digest_default_get_params(params, rate, size, flags); }
};

// Stores the requested output length straight into the state, with no upper limit checked here. A
// missing parameter counts as success and leaves the length alone.
int xoflen_set_ctx_params(void *vctx, const CRVN_PARAM params[])
{
    auto *c = static_cast<keccak_ctx *>(vctx);
    if (c == nullptr)
        return 0;
    const CRVN_PARAM *p = CRVN_PARAM_locate_const(params, CRVN_DIGEST_PARAM_XOFLEN);
    if (p != nullptr && !CRVN_PARAM_get_size_t(p, &c->md_size)) {
        ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_GET_PARAMETER);
        return 0;
    }
    return 1;
}

const CRVN_PARAM *xoflen_settable_ctx_params(void *)
{
    static const CRVN_PARAM known[] = {
        CRVN_PARAM_size_t(CRVN_DIGEST_PARAM_XOFLEN, nullptr),
        CRVN_PARAM_END,
    };
    return known;
}

template <size_t Bits>
using sha3 = keccak_frame<family::sha3, Bits>;
// Both extendable families get the setter through this one table, so they differ only in the
// frame.
template <family F, size_t Bits>
inline const CRVN_DISPATCH *const xof_functions
    = settable_digest_functions<keccak_ctx, keccak_frame<F, Bits>, xoflen_set_ctx_params,
                                xoflen_settable_ctx_params>;

}  // namespace

const CRVN_DISPATCH *const crvn_sha3_224_functions = plain_digest_functions<keccak_ctx, sha3<224>>;
const CRVN_DISPATCH *const crvn_sha3_256_functions = plain_digest_functions<keccak_ctx, sha3<256>>;
const CRVN_DISPATCH *const crvn_sha3_384_functions = plain_digest_functions<keccak_ctx, sha3<384>>;
const CRVN_DISPATCH *const crvn_sha3_512_functions = plain_digest_functions<keccak_ctx, sha3<512>>;
// Bits is the security strength here: 128 means a rate of 168 bytes and an advertised size of 32.
const CRVN_DISPATCH *const crvn_keccak_kmac_128_functions = xof_functions<family::kmac, 128>;
const CRVN_DISPATCH *const crvn_keccak_kmac_256_functions = xof_functions<family::kmac, 256>;
const CRVN_DISPATCH *const crvn_shake_128_functions = xof_functions<family::shake, 128>;
const CRVN_DISPATCH *const crvn_shake_256_functions = xof_functions<family::shake, 256>;
