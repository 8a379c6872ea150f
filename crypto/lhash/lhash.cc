#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>

#include <corvane/crypto.h>
#include <corvane/err.h>

#include "internal/lhash.h"
#include "lhash_local.h"

/*
 * Linear hashing: the table starts with 8 buckets in 16 slots.  Each insert
 * that finds the load at or above up_load first splits bucket p into p and
 * p + pmax; when p reaches pmax the slot array doubles and a new cycle
 * starts.  Deletes undo this one bucket at a time once the load falls to
 * down_load.  A key lives in bucket hash mod pmax, or hash mod
 * num_alloc_nodes when that bucket was already split in this cycle.
 */

namespace {

using node = crvn_lhash_node;

constexpr unsigned int initial_nodes = 8;
constexpr unsigned int initial_slots = 16;
constexpr unsigned int min_nodes = 16; /* never contract below this */
constexpr unsigned long default_up_load = 2 * 256;
constexpr unsigned long default_down_load = 256;

int default_comp(const void *a, const void *b)
{
    return std::strcmp(static_cast<const char *>(a), static_cast<const char *>(b));
}

unsigned long default_hash(const void *a)
{
    return CORVANE_LH_strhash(static_cast<const char *>(a));
}

/* Counters touched by lookups: retrievals may run side by side under a
 * shared lock, so they count with atomic additions. */
void count(unsigned long &counter, unsigned long n = 1)
{
    std::atomic_ref<unsigned long>(counter).fetch_add(n, std::memory_order_relaxed);
}

unsigned long hash_of(const CORVANE_LHASH *lh, const void *data)
{
    return lh->hash_thunk != nullptr ? lh->hash_thunk(data, lh->hash) : lh->hash(data);
}

int comp_of(const CORVANE_LHASH *lh, const void *stored, const void *key)
{
    return lh->comp_thunk != nullptr ? lh->comp_thunk(stored, key, lh->comp) : lh->comp(stored, key);
}

/* pmax and num_alloc_nodes start at 8 and 16 and only ever double or
 * halve, so a remainder by either is a mask. */
unsigned long mod_pow2(unsigned long hash, unsigned int n)
{
    return hash & (n - 1);
}

/* Items per bucket in 1/256ths; computed wide so that it cannot wrap. */
uint64_t load(const CORVANE_LHASH *lh)
{
    return static_cast<uint64_t>(lh->num_items) * 256 / lh->num_nodes;
}

/* The link that holds the key, or the empty link ending its chain. */
node **find_link(CORVANE_LHASH *lh, const void *key, unsigned long *rhash)
{
    unsigned long hash = hash_of(lh, key);
    count(lh->num_hash_calls);
    *rhash = hash;

    unsigned long nn = mod_pow2(hash, lh->pmax);
    if (nn < lh->p)
        nn = mod_pow2(hash, lh->num_alloc_nodes);

    unsigned long hash_comps = 0, comp_calls = 0;
    node **link = &lh->b[nn];
    for (node *n = *link; n != nullptr; n = n->next) {
        hash_comps++;
        if (n->hash == hash) {
            comp_calls++;
            if (comp_of(lh, n->data, key) == 0)
                break;
        }
        link = &n->next;
    }
    if (hash_comps != 0)
        count(lh->num_hash_comps, hash_comps);
    if (comp_calls != 0)
        count(lh->num_comp_calls, comp_calls);
    return link;
}

bool expand(CORVANE_LHASH *lh)
{
    const unsigned int p = lh->p, pmax = lh->pmax, nni = lh->num_alloc_nodes;

    if (p + 1 >= pmax) {
        if (nni > UINT_MAX / 2 || nni > SIZE_MAX / (2 * sizeof(node *))) {
            lh->error = 1;
            return false;
        }
        auto *b = static_cast<node **>(CRVN_realloc(lh->b, sizeof(node *) * 2 * nni));
        if (b == nullptr) {
            lh->error = 1;
            return false;
        }
        std::memset(b + nni, 0, sizeof(node *) * nni);
        lh->b = b;
        lh->pmax = nni;
        lh->num_alloc_nodes = 2 * nni;
        lh->num_expand_reallocs++;
        lh->p = 0;
    } else {
        lh->p++;
    }
    lh->num_nodes++;
    lh->num_expands++;

    /* Nodes whose hash now selects the new bucket move to the front of its
     * chain; the others keep their order. */
    node **from = &lh->b[p];
    node **to = &lh->b[p + pmax];
    *to = nullptr;
    for (node *n = *from; n != nullptr; n = *from) {
        if (mod_pow2(n->hash, nni) != p) {
            *from = n->next;
            n->next = *to;
            *to = n;
        } else {
            from = &n->next;
        }
    }
    return true;
}

void contract(CORVANE_LHASH *lh)
{
    const unsigned int last = lh->p + lh->pmax - 1;
    node *moved = lh->b[last];

    if (lh->p == 0) {
        /* The last bucket lies in the lower half, which the shrink keeps. */
        auto *b = static_cast<node **>(CRVN_realloc(lh->b, sizeof(node *) * (lh->num_alloc_nodes / 2)));
        if (b == nullptr) {
            lh->error = 1;
            return;
        }
        lh->b = b;
        lh->num_contract_reallocs++;
        lh->num_alloc_nodes /= 2;
        lh->pmax /= 2;
        lh->p = lh->pmax - 1;
    } else {
        lh->p--;
    }
    lh->b[last] = nullptr;
    lh->num_nodes--;
    lh->num_contracts++;

    node **tail = &lh->b[lh->p];
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = moved;
}

template <typename Visit>
void visit_all(CORVANE_LHASH *lh, Visit visit)
{
    if (lh == nullptr)
        return;
    for (unsigned int i = lh->num_nodes; i-- > 0;) {
        for (node *n = lh->b[i]; n != nullptr;) {
            node *next = n->next;
            visit(n->data);
            n = next;
        }
    }
}

}  // namespace

extern "C" {

CORVANE_LHASH *CORVANE_LH_new(CORVANE_LH_HASHFUNC h, CORVANE_LH_COMPFUNC c)
{
    auto *lh = static_cast<CORVANE_LHASH *>(CRVN_zalloc(sizeof(CORVANE_LHASH)));
    if (lh == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    lh->b = static_cast<node **>(CRVN_zalloc(sizeof(node *) * initial_slots));
    if (lh->b == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_MALLOC_FAILURE);
        CRVN_free(lh);
        return nullptr;
    }
    lh->comp = c != nullptr ? c : default_comp;
    lh->hash = h != nullptr ? h : default_hash;
    lh->num_nodes = initial_nodes;
    lh->num_alloc_nodes = initial_slots;
    lh->pmax = initial_nodes;
    lh->up_load = default_up_load;
    lh->down_load = default_down_load;
    return lh;
}

CORVANE_LHASH *CORVANE_LH_set_thunks(CORVANE_LHASH *lh, CORVANE_LH_HASHFUNC_THUNK hash_thunk,
                                     CORVANE_LH_COMPFUNC_THUNK comp_thunk)
{
    if (lh == nullptr)
        return nullptr;
    /* The built-in defaults are untyped and are always called directly. */
    lh->hash_thunk = lh->hash != default_hash ? hash_thunk : nullptr;
    lh->comp_thunk = lh->comp != default_comp ? comp_thunk : nullptr;
    return lh;
}

void CORVANE_LH_flush(CORVANE_LHASH *lh)
{
    if (lh == nullptr)
        return;
    for (unsigned int i = 0; i < lh->num_nodes; i++) {
        for (node *n = lh->b[i]; n != nullptr;) {
            node *next = n->next;
            CRVN_free(n);
            n = next;
        }
        lh->b[i] = nullptr;
    }
    lh->num_items = 0;
}

void CORVANE_LH_free(CORVANE_LHASH *lh)
{
    if (lh == nullptr)
        return;
    CORVANE_LH_flush(lh);
    CRVN_free(lh->b);
    CRVN_free(lh);
}

void *CORVANE_LH_insert(CORVANE_LHASH *lh, void *data)
{
    if (lh == nullptr)
        return nullptr;
    lh->error = 0;
    if (load(lh) >= lh->up_load && !expand(lh))
        return nullptr;

    unsigned long hash;
    node **link = find_link(lh, data, &hash);
    if (*link != nullptr) {
        void *old = (*link)->data;
        (*link)->data = data;
        lh->num_replace++;
        return old;
    }
    auto *n = static_cast<node *>(CRVN_malloc(sizeof(node)));
    if (n == nullptr) {
        lh->error = 1;
        return nullptr;
    }
    n->data = data;
    n->next = nullptr;
    n->hash = hash;
    *link = n;
    lh->num_insert++;
    lh->num_items++;
    return nullptr;
}

void *CORVANE_LH_delete(CORVANE_LHASH *lh, const void *data)
{
    if (lh == nullptr)
        return nullptr;
    lh->error = 0;
    unsigned long hash;
    node **link = find_link(lh, data, &hash);
    if (*link == nullptr) {
        lh->num_no_delete++;
        return nullptr;
    }
    node *n = *link;
    *link = n->next;
    void *ret = n->data;
    CRVN_free(n);
    lh->num_delete++;
    lh->num_items--;
    if (lh->num_nodes > min_nodes && load(lh) <= lh->down_load)
        contract(lh);
    return ret;
}

void *CORVANE_LH_retrieve(CORVANE_LHASH *lh, const void *data)
{
    if (lh == nullptr)
        return nullptr;
    std::atomic_ref<int>(lh->error).store(0, std::memory_order_relaxed);
    unsigned long hash;
    node **link = find_link(lh, data, &hash);
    if (*link == nullptr) {
        count(lh->num_retrieve_miss);
        return nullptr;
    }
    count(lh->num_retrieve);
    return (*link)->data;
}

void CORVANE_LH_doall(CORVANE_LHASH *lh, CORVANE_LH_DOALL_FUNC func)
{
    if (func != nullptr)
        visit_all(lh, [func](void *d) { func(d); });
}

void CORVANE_LH_doall_thunk(CORVANE_LHASH *lh, CORVANE_LH_DOALL_FUNC func, CORVANE_LH_DOALL_FUNC_THUNK thunk)
{
    if (func != nullptr && thunk != nullptr)
        visit_all(lh, [func, thunk](void *d) { thunk(d, func); });
}

void CORVANE_LH_doall_arg(CORVANE_LHASH *lh, CORVANE_LH_DOALL_FUNCARG func, void *arg)
{
    if (func != nullptr)
        visit_all(lh, [func, arg](void *d) { func(d, arg); });
}

void CORVANE_LH_doall_arg_thunk(CORVANE_LHASH *lh, CORVANE_LH_DOALL_FUNCARG func, void *arg,
                                CORVANE_LH_DOALL_FUNCARG_THUNK thunk)
{
    if (func != nullptr && thunk != nullptr)
        visit_all(lh, [func, arg, thunk](void *d) { thunk(d, arg, func); });
}

int CORVANE_LH_error(CORVANE_LHASH *lh)
{
    return lh == nullptr ? 0 : lh->error;
}

unsigned long CORVANE_LH_num_items(const CORVANE_LHASH *lh)
{
    return lh == nullptr ? 0 : lh->num_items;
}

unsigned long CORVANE_LH_get_down_load(const CORVANE_LHASH *lh)
{
    return lh == nullptr ? 0 : lh->down_load;
}

void CORVANE_LH_set_down_load(CORVANE_LHASH *lh, unsigned long down_load)
{
    if (lh != nullptr)
        lh->down_load = down_load;
}

}  // extern "C"
