/* The parameters every DRBG shares, and the frame seen as a parent. */
#include <ctime>

#include <corvane/params.h>

#include "internal/drbg.h"

namespace corvane {

namespace {

template <class T>
using param_setter = int (*)(CRVN_PARAM *, T);

template <class T>
bool put(CRVN_PARAM params[], const char *key, T value, param_setter<T> set)
{
    CRVN_PARAM *p = CRVN_PARAM_locate(params, key);
    return p == nullptr || set(p, value) != 0;
}

int parent_enable_locking(void *ctx) { return drbg_enable_locking(static_cast<drbg *>(ctx)); }
int parent_lock(void *ctx) { return drbg_lock(static_cast<drbg *>(ctx)); }
void parent_unlock(void *ctx) { drbg_unlock(static_cast<drbg *>(ctx)); }
int parent_get_ctx_params(void *ctx, CRVN_PARAM params[])
{
    return drbg_get_ctx_params(static_cast<drbg *>(ctx), params);
}
int parent_generate(void *ctx, unsigned char *out, size_t outlen, unsigned int strength, int prediction_resistance,
                    const unsigned char *adin, size_t adinlen)
{
    return drbg_generate(static_cast<drbg *>(ctx), out, outlen, strength, prediction_resistance, adin, adinlen);
}

}  // namespace

int drbg_get_ctx_params(drbg *d, CRVN_PARAM params[])
{
    return put<int>(params, "state", d->state, CRVN_PARAM_set_int)
           && put<unsigned int>(params, "strength", d->strength, CRVN_PARAM_set_uint)
           && put<size_t>(params, "max_request", d->max_request, CRVN_PARAM_set_size_t)
           && put<size_t>(params, "min_entropylen", d->min_entropylen, CRVN_PARAM_set_size_t)
           && put<size_t>(params, "max_entropylen", d->max_entropylen, CRVN_PARAM_set_size_t)
           && put<size_t>(params, "min_noncelen", d->min_noncelen, CRVN_PARAM_set_size_t)
           && put<size_t>(params, "max_noncelen", d->max_noncelen, CRVN_PARAM_set_size_t)
           && put<size_t>(params, "max_perslen", d->max_perslen, CRVN_PARAM_set_size_t)
           && put<size_t>(params, "max_adinlen", d->max_adinlen, CRVN_PARAM_set_size_t)
           && put<unsigned int>(params, "reseed_requests", d->reseed_interval, CRVN_PARAM_set_uint)
           && put<time_t>(params, "reseed_time", static_cast<time_t>(d->reseed_time), CRVN_PARAM_set_time_t)
           && put<time_t>(params, "reseed_time_interval", static_cast<time_t>(d->reseed_time_interval),
                          CRVN_PARAM_set_time_t)
           && put<unsigned int>(params, "reseed_counter", d->reseed_counter, CRVN_PARAM_set_uint)
        ? 1
        : 0;
}

int drbg_set_ctx_params(drbg *d, const CRVN_PARAM params[])
{
    if (params == nullptr)
        return 1;
    /* Read both before changing either, so a bad record changes nothing. */
    unsigned int requests = d->reseed_interval;
    time_t interval = static_cast<time_t>(d->reseed_time_interval);
    const CRVN_PARAM *p = CRVN_PARAM_locate_const(params, "reseed_requests");
    if (p != nullptr && CRVN_PARAM_get_uint(p, &requests) == 0)
        return 0;
    p = CRVN_PARAM_locate_const(params, "reseed_time_interval");
    if (p != nullptr && CRVN_PARAM_get_time_t(p, &interval) == 0)
        return 0;
    d->reseed_interval = requests;
    d->reseed_time_interval = static_cast<int64_t>(interval);
    return 1;
}

const drbg_parent_fns drbg_parent_of_drbg = {
    parent_enable_locking, parent_lock, parent_unlock, parent_get_ctx_params, parent_generate, nullptr,
};

}  // namespace corvane
