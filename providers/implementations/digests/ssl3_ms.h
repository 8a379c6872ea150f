/* The "ssl3-ms" context parameter of SHA1 and MD5-SHA1. */
#ifndef CRVN_PROV_SSL3_MS_H
#define CRVN_PROV_SSL3_MS_H

#include <corvane/core_dispatch.h>
#include <corvane/params.h>

namespace corvane::prov {

const CRVN_PARAM *ssl3_ms_settable_ctx_params(void *provctx);

/* Runs step(ctx, secret, len) on an octet-string "ssl3-ms"; 0 for any other
 * type or when the parameter is missing. */
template <typename Ctx, bool (*Step)(Ctx *, const unsigned char *, size_t)>
int ssl3_ms_set_ctx_params(void *vctx, const CRVN_PARAM params[])
{
    const CRVN_PARAM *p = vctx != nullptr ? CRVN_PARAM_locate_const(params, CRVN_DIGEST_PARAM_SSL3_MS) : nullptr;
    if (p == nullptr || p->data_type != CRVN_PARAM_TYPE_OCTET_STRING || p->data == nullptr)
        return 0;
    return Step(static_cast<Ctx *>(vctx), static_cast<const unsigned char *>(p->data), p->data_size) ? 1 : 0;
}

}  // namespace corvane::prov

#endif
