/* Random-generator methods and generators of the operation layer.  Every
 * call that reaches the implementation's context is bracketed by the
 * method's lock and unlock when it has them. */
#include <new>

#include <corvane/err.h>
#include <corvane/evp.h>
#include <corvane/evp_rand.h>
#include <corvane/params.h>
#include <corvane/randerr.h>

#include "internal/evp_fetch.h"
#include "internal/evp_rand.h"
#include "internal/provider.h"

namespace {

// Wraps a provider's random generators as counted method objects and counted contexts. A fetch
// turns a dispatch table into a method, keeping the first entry seen for a slot and rejecting
// incomplete tables, so later code may call the required functions unchecked. A context holds a
// reference to its method and to its optional parent, whose implementation context is handed to
// the child at creation. Operations on a context take the lock through a scoped guard and then
// call the implementation; the helpers ending in _locked expect that guard to be held already,
// which lets one public call combine several of them.
template <typename Fn>
void take(Fn *&slot, const CRVN_DISPATCH *entry)
{
    if (slot == nullptr)
        slot = reinterpret_cast<Fn *>(entry->function);
}

/* Copies the first occurrence of every id; false when the table does not
 * hold the three groups of functions that belong together. */
bool take_functions(EVP_RAND *r, const CRVN_DISPATCH *fns)
{
    // The table ends at id 0. Unknown ids are skipped, so a provider may offer functions this
    // layer has no slot for.
    for (; fns->function_id != 0; fns++) {
        switch (fns->function_id) {
        case CRVN_FUNC_RAND_NEWCTX: take(r->newctx, fns); break;
        case CRVN_FUNC_RAND_FREECTX: take(r->freectx, fns); break;
        case CRVN_FUNC_RAND_INSTANTIATE: take(r->instantiate, fns); break;
        case CRVN_FUNC_RAND_UNINSTANTIATE: take(r->uninstantiate, fns); break;
        case CRVN_FUNC_RAND_GENERATE: take(r->generate, fns); break;
        case CRVN_FUNC_RAND_RESEED: take(r->reseed, fns); break;
        case CRVN_FUNC_RAND_NONCE: take(r->nonce, fns); break;
        case CRVN_FUNC_RAND_ENABLE_LOCKING: take(r->enable_locking, fns); break;
        case CRVN_FUNC_RAND_LOCK: take(r->lock, fns); break;
        case CRVN_FUNC_RAND_UNLOCK: take(r->unlock, fns); break;
        case CRVN_FUNC_RAND_GETTABLE_PARAMS: take(r->gettable_params, fns); break;
        case CRVN_FUNC_RAND_GETTABLE_CTX_PARAMS: take(r->gettable_ctx_params, fns); break;
        case CRVN_FUNC_RAND_SETTABLE_CTX_PARAMS: take(r->settable_ctx_params, fns); break;
        case CRVN_FUNC_RAND_GET_PARAMS: take(r->get_params, fns); break;
        case CRVN_FUNC_RAND_GET_CTX_PARAMS: take(r->get_ctx_params, fns); break;
        case CRVN_FUNC_RAND_SET_CTX_PARAMS: take(r->set_ctx_params, fns); break;
        case CRVN_FUNC_RAND_VERIFY_ZEROIZATION: take(r->verify_zeroization, fns); break;
        default: break;
        }
    }
    // Counts the non-null pointers among its arguments, so each group can be checked as a whole.
    auto count = [](auto... p) { return ((p != nullptr ? 1 : 0) + ...); };
    int locking = count(r->enable_locking, r->lock, r->unlock);
    // Context handling and generation must be complete. Locking is all or nothing: a table with
    // lock but no unlock gives a count of 1 and is rejected, since the guard could take the lock
    // and never release it.
    return count(r->newctx, r->freectx, r->get_ctx_params) == 3
           && count(r->instantiate, r->uninstantiate, r->generate) == 3 && (locking == 0 || locking == 3);
}

void *rand_from_algorithm(int name_id, const CRVN_DISPATCH *fns, CRVN_PROVIDER *prov)
{
    // Zeroed memory matters twice: the slots must start null for the first entry to win, and prov
    // must be null if an early failure frees the object.
    void *mem = CRVN_zalloc(sizeof(EVP_RAND));
    if (mem == nullptr) {
        ERR_raise(ERR_LIB_EVP, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    auto *r = static_cast<EVP_RAND *>(mem);
    // The memory did not come from new, so the counter is constructed in place; EVP_RAND_free
    // destroys it by hand in the same way.
    new (&r->refcnt) corvane::refcount(1);
    r->name_id = name_id;
    r->dispatch = fns;
    if (!take_functions(r, fns)) {
        ERR_raise(ERR_LIB_EVP, EVP_R_INVALID_PROVIDER_FUNCTIONS);
        EVP_RAND_free(r);
        return nullptr;
    }
    // The provider is stored only after its reference has been taken. On failure r->prov is still
    // null, so freeing r does not give back a reference it never owned.
    if (prov != nullptr && !crvn_provider_up_ref(prov)) {
        ERR_raise(ERR_LIB_EVP, ERR_R_INTERNAL_ERROR);
        EVP_RAND_free(r);
        return nullptr;
    }
    r->prov = prov;
    return r;
}

int rand_up_ref(void *r) { return EVP_RAND_up_ref(static_cast<EVP_RAND *>(r)); }
void rand_free(void *r) { EVP_RAND_free(static_cast<EVP_RAND *>(r)); }

/* Holds the implementation's lock for the life of the object. */
class locked {
public:
    explicit locked(EVP_RAND_CTX *ctx) : ctx_(ctx)
    {
        // A method without a lock function counts as locked. If the lock function fails, ok_ is
        // false and callers must test the guard before touching algctx.
        ok_ = ctx->meth->lock == nullptr || ctx->meth->lock(ctx->algctx) != 0;
    }
    ~locked()
    {
        // Unlocks only after a successful lock, so a failed attempt does not release a lock that
        // is not held.
        if (ok_ && ctx_->meth->unlock != nullptr)
            ctx_->meth->unlock(ctx_->algctx);
    }
    locked(const locked &) = delete;
    locked &operator=(const locked &) = delete;
    explicit operator bool() const { return ok_; }

private:
    EVP_RAND_CTX *ctx_;
    bool ok_;
};

unsigned int strength_locked(EVP_RAND_CTX *ctx)
{
    // Zero doubles as the failure answer and as the value left when the implementation succeeds
    // without filling the parameter in.
    unsigned int strength = 0;
    CRVN_PARAM params[2] = {CRVN_PARAM_construct_uint(CRVN_RAND_PARAM_STRENGTH, &strength), CRVN_PARAM_END};
    if (!ctx->meth->get_ctx_params(ctx->algctx, params))
        return 0;
    return strength;
}

int generate_locked(EVP_RAND_CTX *ctx, unsigned char *out, size_t outlen, unsigned int strength,
                    int prediction_resistance, const unsigned char *addin, size_t addin_len)
{
    // Starts at 0 so that an implementation which ignores the parameter is caught by the check
    // below.
    size_t max_request = 0;
    CRVN_PARAM params[2] = {CRVN_PARAM_construct_size_t(CRVN_RAND_PARAM_MAX_REQUEST, &max_request),
                            CRVN_PARAM_END};
    // A limit of 0 must be refused, because every chunk would then be empty and the loop would
    // never end.
    if (!ctx->meth->get_ctx_params(ctx->algctx, params) || max_request == 0) {
        ERR_raise(ERR_LIB_EVP, EVP_R_UNABLE_TO_GET_MAXIMUM_REQUEST_SIZE);
        return 0;
    }
    // Splits a long request into pieces the implementation accepts: with a limit of 65536, a
    // request for 100000 bytes becomes 65536 and then 34464. Prediction resistance is asked for on
    // the first piece only, while the additional input goes with each one. A request for 0 bytes
    // succeeds without calling generate.
    for (; outlen > 0; prediction_resistance = 0) {
        size_t chunk = outlen > max_request ? max_request : outlen;
        if (!ctx->meth->generate(ctx->algctx, out, chunk, strength, prediction_resistance, addin, addin_len)) {
            // Pieces written before the failure stay in the buffer, so the caller must not use any
            // of the output when the result is 0.
            ERR_raise(ERR_LIB_EVP, EVP_R_GENERATE_ERROR);
            return 0;
        }
        out += chunk;
        outlen -= chunk;
    }
    return 1;
}

}  // namespace

EVP_RAND *EVP_RAND_fetch(CRVN_LIB_CTX *libctx, const char *algorithm, const char *properties)
{
    return static_cast<EVP_RAND *>(crvn_evp_generic_fetch(libctx, CRVN_OPERATION_RAND, algorithm, properties,
                                                          rand_from_algorithm, rand_up_ref, rand_free));
}

int EVP_RAND_up_ref(EVP_RAND *rand)
{
    if (rand != nullptr)
        rand->refcnt.up();
    return 1;
}

void EVP_RAND_free(EVP_RAND *rand)
{
    // Only the holder that brings the count to zero goes on to tear the method down.
    if (rand == nullptr || rand->refcnt.down() > 0)
        return;
    crvn_provider_free(rand->prov);
    rand->refcnt.~refcount();
    CRVN_free(rand);
}

namespace {

// Carries the typed callback and its argument through the generic walk, which knows methods only
// as void pointers.
struct do_all_arg {
    void (*fn)(EVP_RAND *rand, void *arg);
    void *arg;
};

void do_all_one(void *method, void *arg)
{
    auto *a = static_cast<do_all_arg *>(arg);
    a->fn(static_cast<EVP_RAND *>(method), a->arg);
}

}  // namespace

void EVP_RAND_do_all_provided(CRVN_LIB_CTX *libctx, void (*fn)(EVP_RAND *rand, void *arg), void *arg)
{
    if (fn == nullptr)
        return;
    // The pair lives on the stack, which works because it is needed only while the walk below
    // runs.
    do_all_arg a{fn, arg};
    crvn_evp_generic_do_all(libctx, CRVN_OPERATION_RAND, do_all_one, &a, rand_from_algorithm, rand_free);
}

int EVP_RAND_is_a(const EVP_RAND *rand, const char *name)
{
    // A method without a provider matches no name, as the lookup is made through the provider.
    return rand != nullptr && rand->prov != nullptr && crvn_evp_is_a(rand->prov, rand->name_id, nullptr, name);
}

const char *EVP_RAND_name(const EVP_RAND *rand)
{
    return rand != nullptr && rand->prov != nullptr ? crvn_evp_first_name(rand->prov, rand->name_id) : nullptr;
}

int EVP_RAND_names_do_all(const EVP_RAND *rand, void (*fn)(const char *name, void *data), void *data)
{
    if (rand == nullptr || fn == nullptr || rand->prov == nullptr)
        return 0;
    return crvn_evp_names_do_all(rand->prov, rand->name_id, fn, data);
}

int EVP_RAND_number(const EVP_RAND *rand) { return rand != nullptr ? rand->name_id : 0; }
const CRVN_PROVIDER *EVP_RAND_provider(const EVP_RAND *rand) { return rand != nullptr ? rand->prov : nullptr; }

int EVP_RAND_get_params(EVP_RAND *rand, CRVN_PARAM params[])
{
    // Having no get_params function counts as success with nothing filled in, so callers should
    // preset their values or check what came back.
    if (rand != nullptr && rand->get_params != nullptr)
        return rand->get_params(params);
    return 1;
}

const CRVN_PARAM *EVP_RAND_gettable_params(const EVP_RAND *rand)
{
    if (rand == nullptr || rand->gettable_params == nullptr)
        return nullptr;
    return rand->gettable_params(crvn_provider_ctx(rand->prov));
}

const CRVN_PARAM *EVP_RAND_gettable_ctx_params(const EVP_RAND *rand)
{
    if (rand == nullptr || rand->gettable_ctx_params == nullptr)
        return nullptr;
    return rand->gettable_ctx_params(crvn_provider_ctx(rand->prov));
}

const CRVN_PARAM *EVP_RAND_settable_ctx_params(const EVP_RAND *rand)
{
    if (rand == nullptr || rand->settable_ctx_params == nullptr)
        return nullptr;
    return rand->settable_ctx_params(crvn_provider_ctx(rand->prov));
}

EVP_RAND_CTX *EVP_RAND_CTX_new(EVP_RAND *rand, EVP_RAND_CTX *parent)
{
    if (rand == nullptr) {
        ERR_raise(ERR_LIB_RAND, RAND_R_INVALID_NULL_ALGORITHM);
        return nullptr;
    }
    void *mem = CRVN_zalloc(sizeof(EVP_RAND_CTX));
    if (mem == nullptr) {
        ERR_raise(ERR_LIB_EVP, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    auto *ctx = static_cast<EVP_RAND_CTX *>(mem);
    new (&ctx->refcnt) corvane::refcount(1);
    // The parent's reference is taken before newctx, because the new implementation context may
    // hold on to parent->algctx from then on.
    if (parent != nullptr)
        (void)EVP_RAND_CTX_up_ref(parent);
    // The parent is passed as its raw context plus its dispatch table, so the child's
    // implementation can call it without going through this layer.
    ctx->algctx = rand->newctx(crvn_provider_ctx(rand->prov), parent != nullptr ? parent->algctx : nullptr,
                               parent != nullptr ? parent->meth->dispatch : nullptr);
    // Undone by hand rather than through EVP_RAND_CTX_free, which would use ctx->meth, and that is
    // not set yet. Freeing the parent here returns the reference taken above.
    if (ctx->algctx == nullptr) {
        ERR_raise(ERR_LIB_EVP, ERR_R_MALLOC_FAILURE);
        EVP_RAND_CTX_free(parent);
        ctx->refcnt.~refcount();
        CRVN_free(ctx);
        return nullptr;
    }
    (void)EVP_RAND_up_ref(rand);
    // From here the context owns one reference to the method and one to the parent, both released
    // by EVP_RAND_CTX_free.
    ctx->meth = rand;
    ctx->parent = parent;
    return ctx;
}

int EVP_RAND_CTX_up_ref(EVP_RAND_CTX *ctx)
{
    if (ctx != nullptr)
        ctx->refcnt.up();
    return 1;
}

void EVP_RAND_CTX_free(EVP_RAND_CTX *ctx)
{
    if (ctx == nullptr || ctx->refcnt.down() > 0)
        return;
    // The parent pointer is saved because ctx is gone by the time it is needed. The order counts:
    // freectx runs while the method and the parent are still alive, and the parent goes last.
    // Freeing a child may therefore free a whole chain of ancestors.
    EVP_RAND_CTX *parent = ctx->parent;
    ctx->meth->freectx(ctx->algctx);
    EVP_RAND_free(ctx->meth);
    ctx->refcnt.~refcount();
    CRVN_free(ctx);
    EVP_RAND_CTX_free(parent);
}

EVP_RAND *EVP_RAND_CTX_rand(EVP_RAND_CTX *ctx) { return ctx != nullptr ? ctx->meth : nullptr; }

int EVP_RAND_get_ctx_params(EVP_RAND_CTX *ctx, CRVN_PARAM params[])
{
    if (ctx == nullptr)
        return 0;
    locked l(ctx);
    return l && ctx->meth->get_ctx_params(ctx->algctx, params) ? 1 : 0;
}

int EVP_RAND_set_ctx_params(EVP_RAND_CTX *ctx, const CRVN_PARAM params[])
{
    if (ctx == nullptr)
        return 0;
    // With no setter there is nothing to apply, which counts as success.
    if (ctx->meth->set_ctx_params == nullptr)
        return 1;
    locked l(ctx);
    return l && ctx->meth->set_ctx_params(ctx->algctx, params) ? 1 : 0;
}

int EVP_RAND_instantiate(EVP_RAND_CTX *ctx, unsigned int strength, int prediction_resistance,
                         const unsigned char *pstr, size_t pstr_len)
{
    if (ctx == nullptr)
        return 0;
    locked l(ctx);
    return l && ctx->meth->instantiate(ctx->algctx, strength, prediction_resistance, pstr, pstr_len) ? 1 : 0;
}

int EVP_RAND_uninstantiate(EVP_RAND_CTX *ctx)
{
    if (ctx == nullptr)
        return 0;
    locked l(ctx);
    return l && ctx->meth->uninstantiate(ctx->algctx) ? 1 : 0;
}

int EVP_RAND_generate(EVP_RAND_CTX *ctx, unsigned char *out, size_t outlen, unsigned int strength,
                      int prediction_resistance, const unsigned char *addin, size_t addin_len)
{
    // A null buffer is tolerated only for a request of 0 bytes.
    if (ctx == nullptr || (out == nullptr && outlen > 0)) {
        ERR_raise(ERR_LIB_EVP, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    locked l(ctx);
    return l && generate_locked(ctx, out, outlen, strength, prediction_resistance, addin, addin_len) ? 1 : 0;
}

int EVP_RAND_reseed(EVP_RAND_CTX *ctx, int prediction_resistance, const unsigned char *ent, size_t ent_len,
                    const unsigned char *addin, size_t addin_len)
{
    if (ctx == nullptr)
        return 0;
    // A generator that cannot be reseeded reports success, so 1 does not prove that fresh entropy
    // was taken in.
    if (ctx->meth->reseed == nullptr)
        return 1;
    locked l(ctx);
    return l && ctx->meth->reseed(ctx->algctx, prediction_resistance, ent, ent_len, addin, addin_len) ? 1 : 0;
}

int EVP_RAND_nonce(EVP_RAND_CTX *ctx, unsigned char *out, size_t outlen)
{
    // Fails outright when the method has no nonce function; the fallback below serves methods that
    // have one which returns 0.
    if (ctx == nullptr || ctx->meth->nonce == nullptr)
        return 0;
    locked l(ctx);
    if (!l)
        return 0;
    unsigned int strength = strength_locked(ctx);
    // Minimum and maximum are both outlen, asking for exactly that many bytes.
    if (ctx->meth->nonce(ctx->algctx, out, strength, outlen, outlen) != 0)
        return 1;
    // The lock is still held, so this must be the inner helper: going through EVP_RAND_generate
    // would take the lock a second time.
    return generate_locked(ctx, out, outlen, strength, 0, nullptr, 0);
}

int EVP_RAND_enable_locking(EVP_RAND_CTX *ctx)
{
    if (ctx == nullptr)
        return 0;
    if (ctx->meth->enable_locking == nullptr) {
        ERR_raise(ERR_LIB_EVP, EVP_R_LOCKING_NOT_SUPPORTED);
        return 0;
    }
    // Called without the guard, as this is the call that switches locking on. It belongs before
    // the context is shared between threads.
    return ctx->meth->enable_locking(ctx->algctx) ? 1 : 0;
}

int EVP_RAND_verify_zeroization(EVP_RAND_CTX *ctx)
{
    if (ctx == nullptr || ctx->meth->verify_zeroization == nullptr)
        return 0;
    locked l(ctx);
    return l && ctx->meth->verify_zeroization(ctx->algctx) ? 1 : 0;
}

unsigned int EVP_RAND_strength(EVP_RAND_CTX *ctx)
{
    if (ctx == nullptr)
        return 0;
    locked l(ctx);
    return l ? strength_locked(ctx) : 0;
}

int EVP_RAND_state(EVP_RAND_CTX *ctx)
{
    if (ctx == nullptr)
        return EVP_RAND_STATE_ERROR;
    // Preset to the error state, so an implementation that leaves the parameter alone is not
    // mistaken for one in a good state.
    int state = EVP_RAND_STATE_ERROR;
    CRVN_PARAM params[2] = {CRVN_PARAM_construct_int(CRVN_RAND_PARAM_STATE, &state), CRVN_PARAM_END};
    locked l(ctx);
    if (!l || !ctx->meth->get_ctx_params(ctx->algctx, params))
        return EVP_RAND_STATE_ERROR;
    return state;
}
