/* Digest method objects: building them from a provider's table, fetching,
 * reference counting and the read-only accessors. */
#include <climits>
#include <new>

#include <corvane/crypto.h>
#include <corvane/err.h>
#include <corvane/evp.h>
#include <corvane/objects.h>
#include <corvane/params.h>

#include "internal/evp_fetch.h"
#include "internal/evp_md.h"
#include "internal/namemap.h"
#include "internal/provider.h"

namespace {

/* The nid every legacy-table entry of the number's names agrees on (0 when
 * none is known); -1 when two of them disagree. */
struct nid_search {
    int nid;
    bool conflict;
};

// Runs once for each name of the number and merges what the legacy table says. Names with types 64
// and 64 leave nid at 64; 64 followed by 4 keeps nid at 64 but sets conflict, which no later name
// clears.
void note_legacy_nid(const char *name, void *data)
{
    auto *s = static_cast<nid_search *>(data);
    const auto *legacy = reinterpret_cast<const EVP_MD *>(OBJ_NAME_get(name, OBJ_NAME_TYPE_MD_METH));
    // A name without a legacy entry, or with an undefined type, says nothing about the nid and
    // must not cause a conflict.
    if (legacy == nullptr || legacy->type == NID_undef)
        return;
    if (s->nid == NID_undef)
        s->nid = legacy->type;
    else if (s->nid != legacy->type)
        s->conflict = true;
}

bool legacy_nid_of(CRVN_PROVIDER *prov, int name_id, int *nid)
{
    /* The table must be filled first, or a method built before the first
     * name lookup would keep nid 0 for as long as it is cached. */
    (void)CORVANE_init_crypto(CORVANE_INIT_DIGEST_TABLE, nullptr);
    nid_search s{NID_undef, false};
    CRVN_NAMEMAP *nm = crvn_namemap_stored(crvn_provider_libctx(prov));
    // Without a name map no name is visited, so the nid stays NID_undef and the function still
    // succeeds.
    if (nm != nullptr)
        crvn_namemap_doall_names(nm, name_id, note_legacy_nid, &s);
    *nid = s.nid;
    // The nid is written even on a conflict, so callers must look at the result first;
    // crvn_evp_md_from_algorithm discards the method in that case.
    return !s.conflict;
}

/* Copies the first occurrence of every id; false when the table is neither
 * the full five-function frame nor a one-shot digest alone. */
bool take_functions(EVP_MD *md, const CRVN_DISPATCH *fns)
{
    // Counts how many of newctx, init, update, final and freectx were found. The count rises only
    // when an empty slot is filled, so a repeated id cannot stand in for a missing one: newctx
    // twice plus init, update and final gives 4, not 5.
    int frame = 0;
    for (; fns->function_id != 0; fns++) {
        switch (fns->function_id) {
        case CRVN_FUNC_DIGEST_NEWCTX:
            if (md->newctx == nullptr) { md->newctx = CRVN_FUNC_digest_newctx(fns); frame++; }
            break;
        case CRVN_FUNC_DIGEST_INIT:
            if (md->dinit == nullptr) { md->dinit = CRVN_FUNC_digest_init(fns); frame++; }
            break;
        case CRVN_FUNC_DIGEST_UPDATE:
            if (md->dupdate == nullptr) { md->dupdate = CRVN_FUNC_digest_update(fns); frame++; }
            break;
        case CRVN_FUNC_DIGEST_FINAL:
            if (md->dfinal == nullptr) { md->dfinal = CRVN_FUNC_digest_final(fns); frame++; }
            break;
        // Not counted in frame, because a one-shot digest may come alone or beside the full set.
        case CRVN_FUNC_DIGEST_DIGEST:
            if (md->digest == nullptr) md->digest = CRVN_FUNC_digest_digest(fns);
            break;
        case CRVN_FUNC_DIGEST_FREECTX:
            if (md->freectx == nullptr) { md->freectx = CRVN_FUNC_digest_freectx(fns); frame++; }
            break;
        // Optional, so it stays out of the count; a method may therefore lack a way to copy
        // contexts.
        case CRVN_FUNC_DIGEST_DUPCTX:
            if (md->dupctx == nullptr) md->dupctx = CRVN_FUNC_digest_dupctx(fns);
            break;
        case CRVN_FUNC_DIGEST_GET_PARAMS:
            if (md->get_params == nullptr) md->get_params = CRVN_FUNC_digest_get_params(fns);
            break;
        case CRVN_FUNC_DIGEST_SET_CTX_PARAMS:
            if (md->set_ctx_params == nullptr) md->set_ctx_params = CRVN_FUNC_digest_set_ctx_params(fns);
            break;
        case CRVN_FUNC_DIGEST_GET_CTX_PARAMS:
            if (md->get_ctx_params == nullptr) md->get_ctx_params = CRVN_FUNC_digest_get_ctx_params(fns);
            break;
        case CRVN_FUNC_DIGEST_GETTABLE_PARAMS:
            if (md->gettable_params == nullptr) md->gettable_params = CRVN_FUNC_digest_gettable_params(fns);
            break;
        case CRVN_FUNC_DIGEST_SETTABLE_CTX_PARAMS:
            if (md->settable_ctx_params == nullptr)
                md->settable_ctx_params = CRVN_FUNC_digest_settable_ctx_params(fns);
            break;
        case CRVN_FUNC_DIGEST_GETTABLE_CTX_PARAMS:
            if (md->gettable_ctx_params == nullptr)
                md->gettable_ctx_params = CRVN_FUNC_digest_gettable_ctx_params(fns);
            break;
        default:
            break;
        }
    }
    // All five pass with or without a one-shot digest, and the one-shot digest passes alone. Three
    // of the five plus a one-shot digest fail, because a partial set would leave null slots in the
    // init, update and final sequence.
    return frame == 5 || (frame == 0 && md->digest != nullptr);
}

/* Reads "blocksize", "size" and "flags" once, at construction. */
bool cache_constants(EVP_MD *md)
{
    // take_functions accepts a table without this getter, but such a digest is refused here, as
    // its sizes could not be learned.
    if (md->get_params == nullptr) {
        ERR_raise(ERR_LIB_EVP, EVP_R_CANNOT_GET_PARAMETERS);
        return false;
    }
    size_t blksz = 0, mdsize = 0;
    unsigned long flags = 0;
    // Each record points at a local variable that the getter fills. A value the provider does not
    // report stays 0 and is accepted as such.
    CRVN_PARAM params[] = {
        CRVN_PARAM_construct_size_t(CRVN_DIGEST_PARAM_BLOCK_SIZE, &blksz),
        CRVN_PARAM_construct_size_t(CRVN_DIGEST_PARAM_SIZE, &mdsize),
        CRVN_PARAM_construct_ulong(CRVN_DIGEST_PARAM_FLAGS, &flags),
        CRVN_PARAM_construct_end(),
    };
    // The getter runs first, so the range tests see its results. The cached fields are int: with a
    // 32-bit int 2147483647 still fits, while 2147483648 would not survive the cast and is
    // refused.
    if (!md->get_params(params) || blksz > INT_MAX || mdsize > INT_MAX) {
        ERR_raise(ERR_LIB_EVP, EVP_R_CACHE_CONSTANTS_FAILED);
        return false;
    }
    // The method is changed only after every test has passed, so a failed call leaves these fields
    // as they were.
    md->block_size = static_cast<int>(blksz);
    md->md_size = static_cast<int>(mdsize);
    md->flags = flags;
    return true;
}

}  // namespace

EVP_MD *crvn_evp_md_new(void)
{
    // Zeroed memory lets take_functions recognise empty slots and leaves prov null until a
    // provider reference is held.
    void *mem = CRVN_zalloc(sizeof(EVP_MD));
    if (mem == nullptr) {
        ERR_raise(ERR_LIB_EVP, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    auto *md = static_cast<EVP_MD *>(mem);
    // Constructed in place, since the allocator returns raw memory; the count of 1 belongs to the
    // caller.
    new (&md->refcnt) corvane::refcount(1);
    // The lock also marks the object as counted: EVP_MD_up_ref and EVP_MD_free treat a null lock
    // as the sign of a static handle and leave such an object alone.
    md->lock = CRYPTO_THREAD_lock_new();
    if (md->lock == nullptr) {
        CRVN_free(md);
        ERR_raise(ERR_LIB_EVP, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    return md;
}

void *crvn_evp_md_from_algorithm(int name_id, const CRVN_DISPATCH *fns, CRVN_PROVIDER *prov)
{
    EVP_MD *md = crvn_evp_md_new();
    if (md == nullptr)
        return nullptr;
    // Names that map to different legacy digests would make EVP_MD_type ambiguous, so the whole
    // method is refused.
    if (!legacy_nid_of(prov, name_id, &md->type)) {
        ERR_raise(ERR_LIB_EVP, ERR_R_INTERNAL_ERROR);
        crvn_evp_md_free(md);
        return nullptr;
    }
    md->name_number = name_id;
    if (!take_functions(md, fns)) {
        ERR_raise(ERR_LIB_EVP, ERR_R_INVALID_PROVIDER_FUNCTIONS);
        crvn_evp_md_free(md);
        return nullptr;
    }
    // Until the reference is held, prov stays null in the method, and the release on this path has
    // no provider reference to drop.
    if (prov != nullptr && !crvn_provider_up_ref(prov)) {
        crvn_evp_md_free(md);
        return nullptr;
    }
    md->prov = prov;
    // This step comes last because it calls into the provider: get_params must have been copied
    // and the provider reference held. On failure, the release also gives that reference back.
    if (!cache_constants(md)) {
        crvn_evp_md_free(md);
        return nullptr;
    }
    return md;
}

// These fit the void pointer callbacks of the generic fetch code; the second is also the builder's
// own clean-up call.
int crvn_evp_md_up_ref(void *md) { return EVP_MD_up_ref(static_cast<EVP_MD *>(md)); }
void crvn_evp_md_free(void *md) { EVP_MD_free(static_cast<EVP_MD *>(md)); }

EVP_MD *EVP_MD_fetch(CRVN_LIB_CTX *ctx, const char *algorithm, const char *properties)
{
    // The cast back is valid because the builder passed here returns nothing but EVP_MD objects or
    // null.
    return static_cast<EVP_MD *>(crvn_evp_generic_fetch(ctx, CRVN_OPERATION_DIGEST, algorithm, properties,
                                                        crvn_evp_md_from_algorithm, crvn_evp_md_up_ref,
                                                        crvn_evp_md_free));
}

// Returns 1 for a static handle although nothing is counted, so callers can treat both kinds
// alike; only null gives 0.
int EVP_MD_up_ref(EVP_MD *md)
{
    /* Built-in legacy handles are static and never counted. */
    if (md == nullptr || md->lock == nullptr)
        return md != nullptr;
    md->refcnt.up();
    return 1;
}

void EVP_MD_free(EVP_MD *md)
{
    if (md == nullptr || md->lock == nullptr)
        return;
    // Every holder but the last stops here: a count of 2 drops to 1 and the method lives on.
    if (md->refcnt.down() > 0)
        return;
    // The provider is held until this point, because the method's slots point at its functions.
    crvn_provider_free(md->prov);
    CRYPTO_THREAD_lock_free(md->lock);
    md->refcnt.~refcount();
    CRVN_free(md);
}

namespace {

// Packs the typed callback with its argument, so that do_all_one can restore both from one void
// pointer.
struct do_all_arg {
    void (*fn)(EVP_MD *md, void *arg);
    void *arg;
};

void do_all_one(void *method, void *arg)
{
    auto *a = static_cast<do_all_arg *>(arg);
    a->fn(static_cast<EVP_MD *>(method), a->arg);
}

}  // namespace

void EVP_MD_do_all_provided(CRVN_LIB_CTX *ctx, void (*fn)(EVP_MD *md, void *arg), void *arg)
{
    if (fn == nullptr)
        return;
    // Lives on the stack, so it is valid only while the walk below runs.
    do_all_arg a{fn, arg};
    crvn_evp_generic_do_all(ctx, CRVN_OPERATION_DIGEST, do_all_one, &a, crvn_evp_md_from_algorithm,
                            crvn_evp_md_free);
}

void crvn_evp_md_learn_names(const char *name)
{
    CRVN_NAMEMAP *nm = crvn_namemap_stored(nullptr);
    // A nonzero number means that the name is already in the map, which spares a fetch on later
    // calls.
    if (name == nullptr || nm == nullptr || crvn_namemap_name2num(nm, name) != 0)
        return;
    /* A fetch enters every digest name of the default context's providers
     * in its name map; only that side effect is wanted here. */
    ERR_set_mark();
    // The fetched method itself is not needed and is released at once; if the fetch failed,
    // EVP_MD_free accepts the null. The error mark around it keeps a failed lookup from leaving
    // errors for the caller.
    EVP_MD_free(EVP_MD_fetch(nullptr, name, nullptr));
    ERR_pop_to_mark();
}

int EVP_MD_is_a(const EVP_MD *md, const char *name)
{
    if (md == nullptr || name == nullptr)
        return 0;
    // A method without a provider is compared through the short name of its nid, so that name is
    // entered in the map before the comparison.
    if (md->prov == nullptr)
        crvn_evp_md_learn_names(OBJ_nid2sn(md->type));
    return crvn_evp_is_a(md->prov, md->name_number, md->prov == nullptr ? OBJ_nid2sn(md->type) : nullptr, name);
}

const char *EVP_MD_name(const EVP_MD *md)
{
    if (md == nullptr)
        return nullptr;
    if (md->prov != nullptr)
        return crvn_evp_first_name(md->prov, md->name_number);
    // Without a provider the name comes from the nid.
    return OBJ_nid2sn(md->type);
}

int EVP_MD_names_do_all(const EVP_MD *md, void (*fn)(const char *name, void *data), void *data)
{
    if (md == nullptr || fn == nullptr)
        return 0;
    if (md->prov != nullptr)
        return crvn_evp_names_do_all(md->prov, md->name_number, fn, data);
    // A method without a provider reports success, but fn is not called for it, not even with the
    // name that EVP_MD_name would return.
    return 1;
}

int EVP_MD_number(const EVP_MD *md) { return md != nullptr ? md->name_number : 0; }
const CRVN_PROVIDER *EVP_MD_provider(const EVP_MD *md) { return md != nullptr ? md->prov : nullptr; }
// For a fetched digest this is the nid found through the legacy table, so it is NID_undef when
// none of its names is known there.
int EVP_MD_type(const EVP_MD *md) { return md != nullptr ? md->type : NID_undef; }
int EVP_MD_pkey_type(const EVP_MD *md) { return md != nullptr ? md->pkey_type : NID_undef; }

// Answers from the value cached at construction, without calling the provider. Null gives -1 and
// raises an error, so a caller must check the sign before using the result as a length.
int EVP_MD_size(const EVP_MD *md)
{
    if (md == nullptr) {
        ERR_raise(ERR_LIB_EVP, EVP_R_MESSAGE_DIGEST_IS_NULL);
        return -1;
    }
    return md->md_size;
}

int EVP_MD_block_size(const EVP_MD *md)
{
    if (md == nullptr) {
        ERR_raise(ERR_LIB_EVP, EVP_R_MESSAGE_DIGEST_IS_NULL);
        return -1;
    }
    return md->block_size;
}

// Null gives 0 without an error, which looks the same as a digest with no flags set.
unsigned long EVP_MD_flags(const EVP_MD *md) { return md != nullptr ? md->flags : 0; }

int EVP_MD_get_params(const EVP_MD *md, CRVN_PARAM params[])
{
    if (md != nullptr && md->get_params != nullptr)
        return md->get_params(params);
    // A missing getter is a failure here, while the KDF and MAC versions return 1 for it. Methods
    // from crvn_evp_md_from_algorithm always have one, because cache_constants insists on it.
    return 0;
}

const CRVN_PARAM *EVP_MD_gettable_params(const EVP_MD *md)
{
    if (md == nullptr || md->gettable_params == nullptr)
        return nullptr;
    // Takes the provider's context, so no digest context has to exist yet.
    return md->gettable_params(crvn_provider_ctx(md->prov));
}

const CRVN_PARAM *EVP_MD_settable_ctx_params(const EVP_MD *md)
{
    // Null covers both a null method and a provider that describes no settable parameters.
    if (md == nullptr || md->settable_ctx_params == nullptr)
        return nullptr;
    return md->settable_ctx_params(crvn_provider_ctx(md->prov));
}

const CRVN_PARAM *EVP_MD_gettable_ctx_params(const EVP_MD *md)
{
    if (md == nullptr || md->gettable_ctx_params == nullptr)
        return nullptr;
    // Lists what can be read from a digest context, although only the provider's own context is
    // passed.
    return md->gettable_ctx_params(crvn_provider_ctx(md->prov));
}
