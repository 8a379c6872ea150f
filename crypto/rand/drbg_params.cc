/* The parameters every DRBG shares, and the frame seen as a parent. */
#include <atomic>
#include <cstring>
#include <ctime>

#include <corvane/err.h>
#include <corvane/params.h>

#include "internal/drbg.h"

namespace corvane {

namespace {

/* One pass over the caller's records: a child reads its parent's
 * "reseed_counter" on every request, so this is on the hot path. */
enum class field {
    state,
    strength,
    max_request,
    min_entropylen,
    max_entropylen,
    min_noncelen,
    max_noncelen,
    max_perslen,
    max_adinlen,
    reseed_requests,
    reseed_time,
    reseed_time_interval,
    reseed_counter
};

struct field_name {
    const char *key;
    field f;
};

/* The counter and the strength first: children read them most. */
constexpr field_name kFields[] = {
    {"reseed_counter", field::reseed_counter},
    {"strength", field::strength},
    {"state", field::state},
    {"max_request", field::max_request},
    {"min_entropylen", field::min_entropylen},
    {"max_entropylen", field::max_entropylen},
    {"min_noncelen", field::min_noncelen},
    {"max_noncelen", field::max_noncelen},
    {"max_perslen", field::max_perslen},
    {"max_adinlen", field::max_adinlen},
    {"reseed_requests", field::reseed_requests},
    {"reseed_time", field::reseed_time},
    {"reseed_time_interval", field::reseed_time_interval},
};

const field_name *find_field(const char *key)
{
    // Comparing the first letters spares a strcmp call where they differ; a lookup of
    // "reseed_counter" ends at the first entry.
    for (const field_name &f : kFields)
        if (f.key[0] == key[0] && strcmp(f.key, key) == 0)
            return &f;
    return nullptr;
}

// Returns the setter's result, so 0 means that the caller's record was not filled in. Nothing is
// locked here: parent_strength, for one, takes the parent's lock around the call.
int put_field(const drbg *d, field f, CRVN_PARAM *p)
{
    switch (f) {
    case field::state: return CRVN_PARAM_set_int(p, d->state);
    case field::strength: return CRVN_PARAM_set_uint(p, d->strength);
    case field::max_request: return CRVN_PARAM_set_size_t(p, d->max_request);
    case field::min_entropylen: return CRVN_PARAM_set_size_t(p, d->min_entropylen);
    case field::max_entropylen: return CRVN_PARAM_set_size_t(p, d->max_entropylen);
    case field::min_noncelen: return CRVN_PARAM_set_size_t(p, d->min_noncelen);
    case field::max_noncelen: return CRVN_PARAM_set_size_t(p, d->max_noncelen);
    case field::max_perslen: return CRVN_PARAM_set_size_t(p, d->max_perslen);
    case field::max_adinlen: return CRVN_PARAM_set_size_t(p, d->max_adinlen);
    // The key and the member differ in name: "reseed_requests" reports reseed_interval, a count of
    // requests, while the time limit is reseed_time_interval.
    case field::reseed_requests: return CRVN_PARAM_set_uint(p, d->reseed_interval);
    case field::reseed_time: return CRVN_PARAM_set_time_t(p, static_cast<time_t>(d->reseed_time));
    case field::reseed_time_interval:
        return CRVN_PARAM_set_time_t(p, static_cast<time_t>(d->reseed_time_interval));
    case field::reseed_counter:
        // The counter is loaded atomically because parent_reseed_count also reads it without the
        // parent's lock, through parent_frame. atomic_ref needs a non-const object, hence the
        // cast; nothing is written.
        return CRVN_PARAM_set_uint(
            p, std::atomic_ref<unsigned int>(const_cast<drbg *>(d)->reseed_counter).load(std::memory_order_acquire));
    }
    return 0;
}

// These adapters give a DRBG the void pointer interface that children call on a parent; ctx must
// point to a drbg, as it is cast unchecked.
int parent_enable_locking(void *ctx) { return drbg_enable_locking(static_cast<drbg *>(ctx)); }
int parent_lock(void *ctx) { return drbg_lock(static_cast<drbg *>(ctx)); }
void parent_unlock(void *ctx) { drbg_unlock(static_cast<drbg *>(ctx)); }
int parent_get_ctx_params(void *ctx, CRVN_PARAM params[])
{
    return drbg_get_ctx_params(static_cast<drbg *>(ctx), params);
}
int parent_generate(void *ctx, unsigned char *out, size_t outlen, unsigned int strength,
                    int prediction_resistance, const unsigned char *adin, size_t adinlen)
{
    return drbg_generate(static_cast<drbg *>(ctx), out, outlen, strength, prediction_resistance, adin,
                         adinlen);
}

}  // namespace

// Fills in the caller's records up to the one with a null key. A null array counts as success.
int drbg_get_ctx_params(drbg *d, CRVN_PARAM params[])
{
    if (params == nullptr)
        return 1;
    for (CRVN_PARAM *p = params; p->key != nullptr; p++) {
        const field_name *f = find_field(p->key);
        // An unknown key is skipped without an error and its record stays untouched, which is why
        // parent_strength also checks that its record was modified. The first failing setter ends
        // the pass, with earlier records already filled.
        if (f != nullptr && put_field(d, f->f, p) == 0)
            return 0;
    }
    return 1;
}

// Looks for the two reseed limits only; other keys are ignored.
int drbg_set_ctx_params(drbg *d, const CRVN_PARAM params[])
{
    if (params == nullptr)
        return 1;
    /* Read both before changing either, so a bad record changes nothing. */
    unsigned int requests = d->reseed_interval;
    // Starting from the present values lets an absent record write back what was there.
    time_t interval = static_cast<time_t>(d->reseed_time_interval);
    const CRVN_PARAM *p = CRVN_PARAM_locate_const(params, "reseed_requests");
    const CRVN_PARAM *q = CRVN_PARAM_locate_const(params, "reseed_time_interval");
    if ((p != nullptr && CRVN_PARAM_get_uint(p, &requests) == 0)
        || (q != nullptr && CRVN_PARAM_get_time_t(q, &interval) == 0)) {
        ERR_raise(ERR_LIB_PROV, ERR_R_PASSED_INVALID_ARGUMENT);
        return 0;
    }
    d->reseed_interval = requests;
    d->reseed_time_interval = static_cast<int64_t>(interval);
    return 1;
}

// The table for a parent that is itself a drbg; with it the seeding code can call such a parent
// like any other.
const drbg_parent_fns drbg_parent_of_drbg = {
    parent_enable_locking, parent_lock, parent_unlock, parent_get_ctx_params, parent_generate, nullptr,
};

}  // namespace corvane
