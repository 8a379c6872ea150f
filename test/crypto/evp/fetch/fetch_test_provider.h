/*
 * Built-in test providers with fake algorithms, and a fake method type for
 * the generic fetch.  Register them in a context with add_test_providers().
 *
 *   "fetchtest-a": digests FAKE-256 (aliases FAKE256, fake-alias), ONLY-A
 *                  (fips=yes), BROKEN (a table no method accepts), BADDEF
 *                  (a definition that does not parse) and CLASH (its names
 *                  belong to two other algorithms); cipher FAKE-CIPHER.
 *   "fetchtest-b": digest FAKE-256.
 *   "fetchtest-nocache": digest NOCACHE-ALG, and it asks not to be cached.
 *
 * Each instance counts how often each operation was queried.
 */
#ifndef CRVN_TEST_FETCH_TEST_PROVIDER_H
#define CRVN_TEST_FETCH_TEST_PROVIDER_H

#include <atomic>
#include <cstring>

#include <corvane/core_dispatch.h>
#include <corvane/crypto.h>
#include <corvane/provider.h>

#include "internal/provider.h"

namespace fetch_test {

struct counters {
    std::atomic<int> queried[CRVN_OP__HIGHEST + 1];
    const char *name;
};

/* Dispatch tables: the function id tells the fake method which one it is. */
inline void dummy_fn() {}
#define FETCH_TEST_TABLE(tag, id) \
    inline const CRVN_DISPATCH tag[] = {{id, dummy_fn}, {0, nullptr}}
FETCH_TEST_TABLE(impl_a, 1);
FETCH_TEST_TABLE(impl_a_fips, 2);
FETCH_TEST_TABLE(impl_b, 3);
FETCH_TEST_TABLE(impl_nocache, 4);
FETCH_TEST_TABLE(impl_cipher, 5);
/* The fake method refuses this one. */
FETCH_TEST_TABLE(impl_broken, 99);
#undef FETCH_TEST_TABLE

inline const CRVN_ALGORITHM digests_a[] = {
    {"FAKE-256:FAKE256:fake-alias", "provider=fetchtest-a", impl_a},
    {"ONLY-A", "provider=fetchtest-a,fips=yes", impl_a_fips},
    {"BROKEN", "provider=fetchtest-a", impl_broken},
    {"BADDEF", "colour=red", impl_a},
    {"CLASH:FAKE-256:ONLY-A", "provider=fetchtest-a", impl_a},
    {nullptr, nullptr, nullptr},
};
inline const CRVN_ALGORITHM ciphers_a[] = {
    {"FAKE-CIPHER", "provider=fetchtest-a", impl_cipher},
    {nullptr, nullptr, nullptr},
};
inline const CRVN_ALGORITHM digests_b[] = {
    {"FAKE-256", "provider=fetchtest-b", impl_b},
    {nullptr, nullptr, nullptr},
};
inline const CRVN_ALGORITHM digests_nocache[] = {
    {"NOCACHE-ALG", "provider=fetchtest-nocache", impl_nocache},
    {nullptr, nullptr, nullptr},
};

struct provider_kind {
    const char *name;
    const CRVN_ALGORITHM *digests;
    const CRVN_ALGORITHM *ciphers;
    int no_cache;
};

inline const provider_kind kinds[] = {
    {"fetchtest-a", digests_a, ciphers_a, 0},
    {"fetchtest-b", digests_b, nullptr, 0},
    {"fetchtest-nocache", digests_nocache, nullptr, 1},
};

struct instance {
    counters count;
    const provider_kind *kind;
};

inline const CRVN_ALGORITHM *query(void *provctx, int operation_id, int *no_cache)
{
    auto *inst = static_cast<instance *>(provctx);
    if (operation_id >= 0 && operation_id <= CRVN_OP__HIGHEST)
        inst->count.queried[operation_id]++;
    *no_cache = inst->kind->no_cache;
    switch (operation_id) {
    case CRVN_OPERATION_DIGEST:
        return inst->kind->digests;
    case CRVN_OPERATION_CIPHER:
        return inst->kind->ciphers;
    default:
        return nullptr;
    }
}

inline void teardown(void *provctx) { delete static_cast<instance *>(provctx); }

inline const CRVN_DISPATCH provider_table[] = {
    {CRVN_FUNC_PROVIDER_QUERY_OPERATION, reinterpret_cast<void (*)(void)>(query)},
    {CRVN_FUNC_PROVIDER_TEARDOWN, reinterpret_cast<void (*)(void)>(teardown)},
    {0, nullptr},
};

template <int K>
int init(const CRVN_CORE_HANDLE *, const CRVN_DISPATCH *, const CRVN_DISPATCH **out, void **provctx)
{
    auto *inst = new instance{};
    inst->kind = &kinds[K];
    inst->count.name = kinds[K].name;
    *out = provider_table;
    *provctx = inst;
    return 1;
}

inline bool add_test_providers(CRVN_LIB_CTX *ctx)
{
    return CRVN_PROVIDER_add_builtin(ctx, "fetchtest-a", init<0>)
           && CRVN_PROVIDER_add_builtin(ctx, "fetchtest-b", init<1>)
           && CRVN_PROVIDER_add_builtin(ctx, "fetchtest-nocache", init<2>);
}

inline counters &counters_of(CRVN_PROVIDER *prov)
{
    return static_cast<instance *>(CRVN_PROVIDER_get0_provider_ctx(prov))->count;
}

/* ---- the fake method ------------------------------------------------------ */

struct fake_method {
    std::atomic<int> refs;
    int name_number;
    int table_id; /* the first function id of its dispatch table */
    CRVN_PROVIDER *prov;
};

inline std::atomic<int> live_methods{0};

inline void *new_method(int name_number, const CRVN_DISPATCH *impl, CRVN_PROVIDER *prov)
{
    if (impl == nullptr || impl->function_id == 99 || !crvn_provider_up_ref(prov))
        return nullptr;
    live_methods++;
    return new fake_method{{1}, name_number, impl->function_id, prov};
}

inline int up_ref_method(void *m)
{
    static_cast<fake_method *>(m)->refs++;
    return 1;
}

inline void free_method(void *vm)
{
    auto *m = static_cast<fake_method *>(vm);
    if (m == nullptr || --m->refs > 0)
        return;
    crvn_provider_free(m->prov);
    live_methods--;
    delete m;
}

}  // namespace fetch_test

#endif
