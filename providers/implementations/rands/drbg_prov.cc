/* The provider side of the three DRBGs: creation with a parent reached
 * through its dispatch table, and the functions their tables share. */
#include <corvane/params.h>
#include <corvane/proverr.h>

#include "internal/cryptlib.h"
#include "prov/provider_ctx.h"
#include "prov/rands.h"
#include "prov/seeding.h"

namespace corvane::prov_rand {

namespace {

// Builds a drbg for a provider and forwards the shared dispatch calls to the generic DRBG code. On
// creation, parent_functions sorts the parent's table into typed slots, with take keeping the
// first entry of an id, and drbg_prov_new then seeds either from that parent or from the core. The
// other drbg_prov functions turn the opaque context back into a drbg and pass their arguments on
// unchanged.
template <typename Fn>
void take(Fn *&slot, const CRVN_DISPATCH *entry)
{
    if (slot == nullptr)
        slot = reinterpret_cast<Fn *>(entry->function);
}

// Walks the table up to the entry with id 0. A null table gives a struct of null slots, and so
// does each id the parent lacks, so users of the result must allow for empty slots.
drbg_parent_fns parent_functions(const CRVN_DISPATCH *fns)
{
    drbg_parent_fns p{};
    for (; fns != nullptr && fns->function_id != 0; fns++) {
        switch (fns->function_id) {
        case CRVN_FUNC_RAND_ENABLE_LOCKING: take(p.enable_locking, fns); break;
        case CRVN_FUNC_RAND_LOCK: take(p.lock, fns); break;
        case CRVN_FUNC_RAND_UNLOCK: take(p.unlock, fns); break;
        case CRVN_FUNC_RAND_GET_CTX_PARAMS: take(p.get_ctx_params, fns); break;
        case CRVN_FUNC_RAND_GENERATE: take(p.generate, fns); break;
        case CRVN_FUNC_RAND_NONCE: take(p.nonce, fns); break;
        default: break;
        }
    }
    return p;
}

drbg *as_drbg(void *vctx) { return static_cast<drbg *>(vctx); }

}  // namespace

drbg *drbg_prov_new(void *provctx, void *parent, const CRVN_DISPATCH *parent_calls, const drbg_mechanism *mech)
{
    drbg_parent_fns pfns = parent_functions(parent_calls);
    CRVN_LIB_CTX *libctx = prov_ctx_get0_libctx(static_cast<PROVIDER_CONTEXT *>(provctx));
    // The presence of a parent decides the seeding: with one, its functions are passed and no core
    // seeding; without one, parent_calls has no part in it.
    drbg *d = parent != nullptr ? drbg_new(libctx, parent, &pfns, nullptr, mech)
                                : drbg_new(libctx, nullptr, nullptr, &prov_drbg_core_seeding, mech);
    if (d == nullptr)
        return nullptr;
    d->core_arg = provctx;
    // A parent is an opaque pointer, and the address of its table is the evidence of its type.
    // With one of these three tables it is a drbg and the cast holds; a seed source or test
    // generator has another layout, so parent_frame is not set for it.
    if (parent_calls == crvn_drbg_ctr_functions || parent_calls == crvn_drbg_hash_functions
        || parent_calls == crvn_drbg_hmac_functions)
        d->parent_frame = static_cast<const drbg *>(parent);
    return d;
}

void drbg_prov_free(void *vctx) { drbg_free(as_drbg(vctx)); }

int drbg_prov_instantiate(void *vctx, unsigned int strength, int prediction_resistance, const unsigned char *pstr,
                          size_t pstr_len)
{
    return drbg_instantiate(as_drbg(vctx), strength, prediction_resistance, pstr, pstr_len);
}

int drbg_prov_uninstantiate(void *vctx) { return drbg_uninstantiate(as_drbg(vctx)); }

int drbg_prov_generate(void *vctx, unsigned char *out, size_t outlen, unsigned int strength,
                       int prediction_resistance, const unsigned char *addin, size_t addin_len)
{
    return drbg_generate(as_drbg(vctx), out, outlen, strength, prediction_resistance, addin, addin_len);
}

int drbg_prov_reseed(void *vctx, int prediction_resistance, const unsigned char *ent, size_t ent_len,
                     const unsigned char *addin, size_t addin_len)
{
    return drbg_reseed(as_drbg(vctx), prediction_resistance, ent, ent_len, addin, addin_len);
}

int drbg_prov_enable_locking(void *vctx) { return drbg_enable_locking(as_drbg(vctx)); }
int drbg_prov_lock(void *vctx) { return drbg_lock(as_drbg(vctx)); }
void drbg_prov_unlock(void *vctx) { drbg_unlock(as_drbg(vctx)); }
int drbg_prov_verify_zeroization(void *vctx) { return drbg_verify_zeroization(as_drbg(vctx)); }

// Compares names without regard to ASCII case, independent of the locale. Neither pointer may be
// null.
bool name_equal(const char *a, const char *b)
{
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    for (; *a != '\0' && *b != '\0'; a++, b++)
        if (lower(static_cast<unsigned char>(*a)) != lower(static_cast<unsigned char>(*b)))
            return false;
    // The loop stops at the end of the shorter name, so equality needs both to end together:
    // "HMAC" against "HMAC2" compares the terminator with '2' and gives false.
    return *a == *b;
}

}  // namespace corvane::prov_rand
