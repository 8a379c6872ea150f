/*
 * The frame every built-in digest shares: a provider context that is the
 * hash state itself, the mandatory functions, duplication and the
 * algorithm constants.  A digest instantiates digest_frame with its state
 * type and core functions and publishes digest_frame<...>::dispatch.
 */
#ifndef CRVN_PROV_DIGESTCOMMON_H
#define CRVN_PROV_DIGESTCOMMON_H

#include <cstddef>
#include <cstring>

#include <corvane/core_dispatch.h>
#include <corvane/crypto.h>

namespace corvane::prov {

/* Sets whichever of "blocksize", "size" and "flags" params asks for. */
int digest_default_get_params(CRVN_PARAM params[], size_t blksz, size_t size, unsigned long flags);
// The list behind this pointer has static storage, so callers must not free it.
const CRVN_PARAM *digest_default_gettable_params(void *provctx);

// Callers name Fn explicitly, so a function whose signature differs from the dispatch type fails
// to compile here, before the cast erases its type.
template <typename Fn>
CRVN_DISPATCH dispatch_entry(int id, Fn *f)
{
    return {id, reinterpret_cast<void (*)(void)>(f)};
}

// The state starts zeroed but not initialised for hashing; init must still run before the first
// update.
template <typename Ctx>
void *digest_newctx(void *) { return CRVN_zalloc(sizeof(Ctx)); }

// Passing the state size lets the clearing cover the whole hash state, which may hold data derived
// from secret input.
template <typename Ctx>
void digest_freectx(void *vctx) { CRVN_clear_free(vctx, sizeof(Ctx)); }

// Duplicates by copying bytes, so a Ctx used here must be trivially copyable and own no pointers;
// otherwise both copies would free the same memory.
template <typename Ctx>
void *digest_dupctx(void *vctx)
{
    void *out = CRVN_malloc(sizeof(Ctx));
    if (out != nullptr && vctx != nullptr)
        std::memcpy(out, vctx, sizeof(Ctx));
    return out;
}

// Wraps core functions that return nothing in dispatch functions that return 1 or 0, so a 0 from
// init, update or final comes from the argument checks alone. Block, Size and Flags are
// compile-time constants, so a digest whose output length varies at run time needs a frame of its
// own.
template <typename Ctx, void (*Init)(Ctx *), void (*Update)(Ctx *, const void *, size_t),
          void (*Final)(Ctx *, unsigned char *), size_t Block, size_t Size, unsigned long Flags>
struct digest_frame {
    static int init(void *vctx)
    {
        if (vctx == nullptr)
            return 0;
        Init(static_cast<Ctx *>(vctx));
        return 1;
    }
    static int update(void *vctx, const unsigned char *in, size_t inl)
    {
        // A null input is accepted with length 0, so Update must cope with a null pointer when
        // there is nothing to read.
        if (vctx == nullptr || (in == nullptr && inl != 0))
            return 0;
        Update(static_cast<Ctx *>(vctx), in, inl);
        return 1;
    }
    static int final(void *vctx, unsigned char *out, size_t *outl, size_t outsz)
    {
        // The size check comes before Final because Final takes no buffer length. With a Size of
        // 32, an outsz of 31 is refused with the state untouched, so the caller can retry with a
        // larger buffer.
        if (vctx == nullptr || out == nullptr || outsz < Size)
            return 0;
        Final(static_cast<Ctx *>(vctx), out);
        // The length output is optional, and it is written only on success.
        if (outl != nullptr)
            *outl = Size;
        return 1;
    }
    // No context is needed, so the constants can be queried before any state exists.
    static int get_params(CRVN_PARAM params[]) { return digest_default_get_params(params, Block, Size, Flags); }
};

/* The table of a digest with no context parameters. */
template <typename Ctx, typename Frame>
inline const CRVN_DISPATCH plain_digest_functions[] = {
    dispatch_entry<CRVN_FUNC_digest_newctx_fn>(CRVN_FUNC_DIGEST_NEWCTX, digest_newctx<Ctx>),
    dispatch_entry<CRVN_FUNC_digest_init_fn>(CRVN_FUNC_DIGEST_INIT, Frame::init),
    dispatch_entry<CRVN_FUNC_digest_update_fn>(CRVN_FUNC_DIGEST_UPDATE, Frame::update),
    dispatch_entry<CRVN_FUNC_digest_final_fn>(CRVN_FUNC_DIGEST_FINAL, Frame::final),
    dispatch_entry<CRVN_FUNC_digest_freectx_fn>(CRVN_FUNC_DIGEST_FREECTX, digest_freectx<Ctx>),
    dispatch_entry<CRVN_FUNC_digest_dupctx_fn>(CRVN_FUNC_DIGEST_DUPCTX, digest_dupctx<Ctx>),
    dispatch_entry<CRVN_FUNC_digest_get_params_fn>(CRVN_FUNC_DIGEST_GET_PARAMS, Frame::get_params),
    dispatch_entry<CRVN_FUNC_digest_gettable_params_fn>(CRVN_FUNC_DIGEST_GETTABLE_PARAMS,
                                                        digest_default_gettable_params),
    {0, nullptr},
};

/* The same table with a context-parameter setter and its list. */
template <typename Ctx, typename Frame, CRVN_FUNC_digest_set_ctx_params_fn *Set,
          CRVN_FUNC_digest_settable_ctx_params_fn *Settable>
inline const CRVN_DISPATCH settable_digest_functions[] = {
    dispatch_entry<CRVN_FUNC_digest_newctx_fn>(CRVN_FUNC_DIGEST_NEWCTX, digest_newctx<Ctx>),
    dispatch_entry<CRVN_FUNC_digest_init_fn>(CRVN_FUNC_DIGEST_INIT, Frame::init),
    dispatch_entry<CRVN_FUNC_digest_update_fn>(CRVN_FUNC_DIGEST_UPDATE, Frame::update),
    dispatch_entry<CRVN_FUNC_digest_final_fn>(CRVN_FUNC_DIGEST_FINAL, Frame::final),
    dispatch_entry<CRVN_FUNC_digest_freectx_fn>(CRVN_FUNC_DIGEST_FREECTX, digest_freectx<Ctx>),
    dispatch_entry<CRVN_FUNC_digest_dupctx_fn>(CRVN_FUNC_DIGEST_DUPCTX, digest_dupctx<Ctx>),
    dispatch_entry<CRVN_FUNC_digest_get_params_fn>(CRVN_FUNC_DIGEST_GET_PARAMS, Frame::get_params),
    dispatch_entry<CRVN_FUNC_digest_set_ctx_params_fn>(CRVN_FUNC_DIGEST_SET_CTX_PARAMS, Set),
    dispatch_entry<CRVN_FUNC_digest_gettable_params_fn>(CRVN_FUNC_DIGEST_GETTABLE_PARAMS,
                                                        digest_default_gettable_params),
    dispatch_entry<CRVN_FUNC_digest_settable_ctx_params_fn>(CRVN_FUNC_DIGEST_SETTABLE_CTX_PARAMS, Settable),
    {0, nullptr},
};

}  // namespace corvane::prov

#endif
