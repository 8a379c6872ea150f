/*
 * The frame every KDF implementation shares.  A KDF describes itself as a
 * traits class K with a plain `state` and the functions
 *   init(state *)                         defaults of a fresh context
 *   clear(state *)                        wipe and release everything owned
 *   copy(state *dst, const state *src)    deep copy into a zeroed dst
 *   apply(state *, params, libctx)        take settings (1/0)
 *   derive(state *, key, keylen)
 *   get(state *, params)                  "size" and friends
 *   settable / gettable descriptors
 * and the frame supplies the provider functions.  Settings are applied to
 * a copy that replaces the context only when every one was accepted, so a
 * rejected parameter array leaves the context as it was.
 */
#ifndef CRVN_PROV_KDFCOMMON_H
#define CRVN_PROV_KDFCOMMON_H

#include <cstddef>
#include <cstring>

#include <corvane/core_dispatch_kdf.h>
#include <corvane/crypto.h>
#include <corvane/err.h>
#include <corvane/params.h>
#include <corvane/proverr.h>

#include "internal/block_core.h"
#include "internal/core_status.h"
#include "internal/hash_core.h"
#include "prov/provider_ctx.h"
#include "prov/provider_util.h"

namespace corvane {

/* An owned octet string; secrets are wiped when replaced or released. */
struct kdf_buf {
    unsigned char *p;
    size_t n;
};

void kdf_buf_clear(kdf_buf *b);
[[nodiscard]] bool kdf_buf_copy(kdf_buf *dst, const kdf_buf *src);
/* Replaces b with the value of the octet-string parameter p. */
[[nodiscard]] bool kdf_buf_set(kdf_buf *b, const CRVN_PARAM *p);
/* Replaces b with the concatenation of every parameter named key in params,
 * in order, at most max bytes in all.  Nothing happens when none is there. */
[[nodiscard]] bool kdf_buf_concat(kdf_buf *b, const CRVN_PARAM params[], const char *key, size_t max);
/* The first of the two names present: the later spelling is an alias. */
const CRVN_PARAM *kdf_locate2(const CRVN_PARAM params[], const char *key, const char *alias);

/* A digest chosen by "digest", "properties" and "engine", with the hash
 * the KDF cores run. */
struct kdf_digest {
    PROV_DIGEST pd;
    const hash_core *core;
};
void kdf_digest_clear(kdf_digest *d);
[[nodiscard]] bool kdf_digest_copy(kdf_digest *dst, const kdf_digest *src);
/* 1 when no digest is named or the named one was loaded; a digest the cores
 * cannot run (an extendable-output one, or one from another provider) is
 * refused with "unsupported". */
[[nodiscard]] bool kdf_digest_load(kdf_digest *d, const CRVN_PARAM params[], CRVN_LIB_CTX *libctx);

/* A block cipher chosen by "cipher" and "properties"; true when none is
 * named.  The name must be one the cipher-based KDFs can run. */
[[nodiscard]] bool kdf_cipher_load(const block_core **bc, const CRVN_PARAM params[], CRVN_LIB_CTX *libctx);

/* ASCII comparison without regard to case, whatever the locale says. */
bool kdf_iequal(const char *a, const char *b);
/* The text of a UTF-8 string parameter; false for other types. */
[[nodiscard]] bool kdf_get_utf8(const CRVN_PARAM *p, const char **v);

/* Reads an integer or unsigned parameter in full; false for other types. */
[[nodiscard]] bool kdf_get_int(const CRVN_PARAM *p, int *v);
[[nodiscard]] bool kdf_get_uint64(const CRVN_PARAM *p, uint64_t *v);
[[nodiscard]] bool kdf_get_size(const CRVN_PARAM *p, size_t *v);

/* Answers "size"; 1 when it is not asked for. */
int kdf_answer_size(CRVN_PARAM params[], size_t size);

/* Raises the provider reason of a core's failure. */
void kdf_raise_status(core_status st);

template <typename Fn>
inline CRVN_DISPATCH kdf_fn(int id, Fn *f)
{
    return {id, reinterpret_cast<void (*)(void)>(f)};
}

template <class K>
struct kdf_frame {
    struct ctx {
        CRVN_LIB_CTX *libctx;
        typename K::state s;
    };

    static ctx *of(void *v) { return static_cast<ctx *>(v); }

    static void *newctx(void *provctx)
    {
        auto *c = static_cast<ctx *>(CRVN_zalloc(sizeof(ctx)));
        if (c == nullptr) {
            ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
            return nullptr;
        }
        c->libctx = prov_ctx_get0_libctx(static_cast<PROVIDER_CONTEXT *>(provctx));
        K::init(&c->s);
        return c;
    }

    static void freectx(void *v)
    {
        if (v == nullptr)
            return;
        K::clear(&of(v)->s);
        CRVN_clear_free(v, sizeof(ctx));
    }

    static void reset(void *v)
    {
        ctx *c = of(v);
        K::clear(&c->s);
        std::memset(&c->s, 0, sizeof(c->s));
        K::init(&c->s);
    }

    static void *dupctx(void *v)
    {
        const ctx *src = of(v);
        auto *c = static_cast<ctx *>(CRVN_zalloc(sizeof(ctx)));
        if (c == nullptr) {
            ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
            return nullptr;
        }
        c->libctx = src->libctx;
        if (!K::copy(&c->s, &src->s)) {
            ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
            K::clear(&c->s);
            CRVN_clear_free(c, sizeof(ctx));
            return nullptr;
        }
        return c;
    }

    static int set_ctx_params(void *v, const CRVN_PARAM params[])
    {
        if (params == nullptr || params[0].key == nullptr)
            return 1;
        ctx *c = of(v);
        typename K::state tmp;
        std::memset(&tmp, 0, sizeof(tmp));
        if (!K::copy(&tmp, &c->s)) {
            ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
            K::clear(&tmp);
            return 0;
        }
        if (!K::apply(&tmp, params, c->libctx)) {
            K::clear(&tmp);
            CRYPTO_cleanse(&tmp, sizeof(tmp));
            return 0;
        }
        K::clear(&c->s);
        std::memcpy(&c->s, &tmp, sizeof(tmp));
        CRYPTO_cleanse(&tmp, sizeof(tmp));
        return 1;
    }

    static int derive(void *v, unsigned char *key, size_t keylen)
    {
        if (key == nullptr && keylen != 0) {
            ERR_raise(ERR_LIB_PROV, ERR_R_PASSED_NULL_PARAMETER);
            return 0;
        }
        return K::derive(&of(v)->s, key, keylen);
    }

    static int get_ctx_params(void *v, CRVN_PARAM params[]) { return K::get(&of(v)->s, params); }
    static const CRVN_PARAM *settable(void *) { return K::settable; }
    static const CRVN_PARAM *gettable(void *) { return K::gettable; }
};

/* The eleven entries every KDF publishes. */
#define CRVN_KDF_DISPATCH(K)                                                                         \
    {                                                                                                \
        corvane::kdf_fn(CRVN_FUNC_KDF_NEWCTX, &corvane::kdf_frame<K>::newctx),                       \
            corvane::kdf_fn(CRVN_FUNC_KDF_DUPCTX, &corvane::kdf_frame<K>::dupctx),                   \
            corvane::kdf_fn(CRVN_FUNC_KDF_FREECTX, &corvane::kdf_frame<K>::freectx),                 \
            corvane::kdf_fn(CRVN_FUNC_KDF_RESET, &corvane::kdf_frame<K>::reset),                     \
            corvane::kdf_fn(CRVN_FUNC_KDF_DERIVE, &corvane::kdf_frame<K>::derive),                   \
            corvane::kdf_fn(CRVN_FUNC_KDF_SETTABLE_CTX_PARAMS, &corvane::kdf_frame<K>::settable),    \
            corvane::kdf_fn(CRVN_FUNC_KDF_GETTABLE_CTX_PARAMS, &corvane::kdf_frame<K>::gettable),    \
            corvane::kdf_fn(CRVN_FUNC_KDF_SET_CTX_PARAMS, &corvane::kdf_frame<K>::set_ctx_params),   \
            corvane::kdf_fn(CRVN_FUNC_KDF_GET_CTX_PARAMS, &corvane::kdf_frame<K>::get_ctx_params),   \
        {                                                                                            \
            0, nullptr                                                                               \
        }                                                                                            \
    }

}  // namespace corvane

#endif
