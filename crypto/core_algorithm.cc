/* Walking the algorithm tables of providers, operation by operation. */
#include "internal/core.h"
#include "internal/provider.h"

namespace {

// Visits the algorithms that providers offer and calls back for each one. crvn_algorithm_do_all
// packs its arguments into one record on its stack, and walk_provider applies it to a single
// provider or to each activated one. For every operation the pre callback may skip it or stop the
// walk, fn then sees each algorithm, and post closes the operation.
struct algorithm_walk {
    int operation_id; /* 0: every operation */
    crvn_algorithm_pre_fn *pre;
    crvn_algorithm_fn *fn;
    crvn_algorithm_post_fn *post;
    void *data;
};

/* One operation of one provider; false stops the whole walk. */
bool walk_operation(CRVN_PROVIDER *prov, int id, const algorithm_walk &w)
{
    int result = 1;
    // Two separate answers: returning 0 stops the whole walk, while setting result to 0 skips only
    // this operation, and post is then not called.
    if (w.pre != nullptr && !w.pre(prov, id, w.data, &result))
        return false;
    if (result == 0)
        return true;

    int no_cache = 0;
    const CRVN_ALGORITHM *algs = crvn_provider_query_operation(prov, id, &no_cache);
    if (algs != nullptr) {
        for (const CRVN_ALGORITHM *a = algs; a->algorithm_names != nullptr; a++)
            w.fn(prov, a, no_cache, w.data);
        // The table goes back to the provider only after the last fn call.
        crvn_provider_unquery_operation(prov, id, algs);
    }

    result = 1;
    // Runs even when the provider offered no algorithms, so a post callback can still record that
    // it was asked.
    return w.post == nullptr || w.post(prov, id, no_cache, w.data, &result);
}

int walk_provider(CRVN_PROVIDER *prov, void *arg)
{
    const auto &w = *static_cast<const algorithm_walk *>(arg);
    if (w.operation_id != 0)
        return walk_operation(prov, w.operation_id, w) ? 1 : 0;
    for (int id = 1; id <= CRVN_OP__HIGHEST; id++)
        if (!walk_operation(prov, id, w))
            return 0;
    return 1;
}

}  // namespace

int crvn_algorithm_do_all(CRVN_LIB_CTX *ctx, int operation_id, CRVN_PROVIDER *prov, crvn_algorithm_pre_fn *pre,
                          crvn_algorithm_fn *fn, crvn_algorithm_post_fn *post, void *data)
{
    if (fn == nullptr || operation_id < 0 || operation_id > CRVN_OP__HIGHEST)
        return 0;
    algorithm_walk w{operation_id, pre, fn, post, data};
    // A given provider is walked directly, without looking at ctx or at whether it is activated.
    if (prov != nullptr)
        return walk_provider(prov, &w);
    return crvn_provider_doall_activated(ctx, walk_provider, &w);
}
