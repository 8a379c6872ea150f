/* Building legacy digest methods by hand. */
#include <corvane/crypto.h>
#include <corvane/evp.h>

#include "internal/evp_md.h"

// Builds digest method tables by hand, as an alternative to fetching them from a provider. A new
// table carries only its two type numbers; callers then fill in sizes, flags and callbacks through
// the setters, which all funnel into one template that holds the write rule. A null prov field is
// what marks a table as hand-built, and both duplication and the setters insist on it. The getters
// have no such restriction and read any table they are given.
EVP_MD *EVP_MD_meth_new(int md_type, int pkey_type)
{
    EVP_MD *md = crvn_evp_md_new();
    if (md != nullptr) {
        md->type = md_type;
        md->pkey_type = pkey_type;
    }
    return md;
}

EVP_MD *EVP_MD_meth_dup(const EVP_MD *md)
{
    // A provided method is refused because the copy below carries only the legacy fields, so its
    // provider side would be lost.
    if (md == nullptr || md->prov != nullptr)
        return nullptr;
    // Starting from a newly made object gives the copy its own bookkeeping; only the fields listed
    // below are taken over. The callbacks are copied as pointers, so both tables run the same
    // functions.
    EVP_MD *to = EVP_MD_meth_new(md->type, md->pkey_type);
    if (to == nullptr)
        return nullptr;
    to->md_size = md->md_size;
    to->flags = md->flags;
    to->init = md->init;
    to->update = md->update;
    to->final = md->final;
    to->copy = md->copy;
    to->cleanup = md->cleanup;
    to->block_size = md->block_size;
    to->ctx_size = md->ctx_size;
    to->md_ctrl = md->md_ctrl;
    return to;
}

void EVP_MD_meth_free(EVP_MD *md) { EVP_MD_free(md); }

namespace {

/* Setters refuse provided methods: their constants come from the provider. */
template <typename T>
int set_field(EVP_MD *md, T EVP_MD::*field, T value)
{
    // The result is 0 for a null or provided method, which is left untouched, and 1 once the value
    // is stored.
    if (md == nullptr || md->prov != nullptr)
        return 0;
    md->*field = value;
    return 1;
}

}  // namespace

int EVP_MD_meth_set_input_blocksize(EVP_MD *md, int blocksize)
{
    // A negative size fails before md is looked at, while zero is accepted. The setters for result
    // size and context data size follow the same rule.
    return blocksize >= 0 && set_field(md, &EVP_MD::block_size, blocksize);
}
int EVP_MD_meth_set_result_size(EVP_MD *md, int resultsize)
{
    return resultsize >= 0 && set_field(md, &EVP_MD::md_size, resultsize);
}
int EVP_MD_meth_set_app_datasize(EVP_MD *md, int datasize)
{
    return datasize >= 0 && set_field(md, &EVP_MD::ctx_size, datasize);
}
int EVP_MD_meth_set_flags(EVP_MD *md, unsigned long flags) { return set_field(md, &EVP_MD::flags, flags); }
int EVP_MD_meth_set_init(EVP_MD *md, int (*init)(EVP_MD_CTX *ctx)) { return set_field(md, &EVP_MD::init, init); }
int EVP_MD_meth_set_update(EVP_MD *md, int (*update)(EVP_MD_CTX *ctx, const void *data, size_t count))
{
    return set_field(md, &EVP_MD::update, update);
}
int EVP_MD_meth_set_final(EVP_MD *md, int (*final)(EVP_MD_CTX *ctx, unsigned char *md))
{
    return set_field(md, &EVP_MD::final, final);
}
int EVP_MD_meth_set_copy(EVP_MD *md, int (*copy)(EVP_MD_CTX *to, const EVP_MD_CTX *from))
{
    return set_field(md, &EVP_MD::copy, copy);
}
int EVP_MD_meth_set_cleanup(EVP_MD *md, int (*cleanup)(EVP_MD_CTX *ctx))
{
    return set_field(md, &EVP_MD::cleanup, cleanup);
}
int EVP_MD_meth_set_ctrl(EVP_MD *md, int (*ctrl)(EVP_MD_CTX *ctx, int cmd, int p1, void *p2))
{
    return set_field(md, &EVP_MD::md_ctrl, ctrl);
}

// Null reads as 0 here, the same answer as a size that is really 0, so callers that must tell them
// apart have to check md themselves.
int EVP_MD_meth_get_input_blocksize(const EVP_MD *md) { return md != nullptr ? md->block_size : 0; }
int EVP_MD_meth_get_result_size(const EVP_MD *md) { return md != nullptr ? md->md_size : 0; }
int EVP_MD_meth_get_app_datasize(const EVP_MD *md) { return md != nullptr ? md->ctx_size : 0; }
unsigned long EVP_MD_meth_get_flags(const EVP_MD *md) { return md != nullptr ? md->flags : 0; }
int (*EVP_MD_meth_get_init(const EVP_MD *md))(EVP_MD_CTX *ctx) { return md != nullptr ? md->init : nullptr; }
int (*EVP_MD_meth_get_update(const EVP_MD *md))(EVP_MD_CTX *ctx, const void *data, size_t count)
{
    return md != nullptr ? md->update : nullptr;
}
int (*EVP_MD_meth_get_final(const EVP_MD *md))(EVP_MD_CTX *ctx, unsigned char *md)
{
    return md != nullptr ? md->final : nullptr;
}
int (*EVP_MD_meth_get_copy(const EVP_MD *md))(EVP_MD_CTX *to, const EVP_MD_CTX *from)
{
    return md != nullptr ? md->copy : nullptr;
}
int (*EVP_MD_meth_get_cleanup(const EVP_MD *md))(EVP_MD_CTX *ctx) { return md != nullptr ? md->cleanup : nullptr; }
int (*EVP_MD_meth_get_ctrl(const EVP_MD *md))(EVP_MD_CTX *ctx, int cmd, int p1, void *p2)
{
    return md != nullptr ? md->md_ctrl : nullptr;
}
