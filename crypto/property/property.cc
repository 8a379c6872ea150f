/*
 * The method store: implementations per method number in registration
 * order, each with its parsed definition, and a bounded per-number cache
 * from query strings to the method chosen for them.
 */
#include <cstring>

#include <corvane/lhash.h>

#include "internal/property.h"
#include "internal/sparse_array.h"

#if defined(__i386__) || defined(__x86_64__) || defined(_M_IX86) || defined(_M_X64)
#include <x86intrin.h>
// Lets flush_seed read the time stamp counter. On other architectures its seed is the constant 1.
#define CRVN_HAVE_TSC 1
#endif

namespace {

// A method with its own reference functions. Copying this struct takes no reference: whoever
// stores a copy must pair one successful take() with one release(). Both callbacks can run while
// the store's lock is held, so they must not call back into the store.
struct method_ref {
    void *method;
    int (*up_ref)(void *);
    void (*free)(void *);

    bool take() const { return up_ref(method) != 0; }
    void release() const { free(method); }
};

// Each stored record holds one reference on its method. The properties pointer is borrowed, so the
// definition cache entry must outlive the record.
struct implementation {
    const CRVN_PROVIDER *provider;
    const CRVN_PROP_LIST *properties; /* owned by the definition cache */
    method_ref method;
};

// One cached answer, holding a method reference of its own, separate from the one held by the
// implementation it came from.
struct query_entry {
    method_ref method;
    char query[1]; /* the query string, allocated with the record */
};

DEFINE_LHASH_OF(query_entry);

unsigned long query_hash(const query_entry *a) { return CORVANE_LH_strhash(a->query); }
int query_cmp(const query_entry *a, const query_entry *b) { return std::strcmp(a->query, b->query); }

// Everything known for one method number. The first num_impls of cap_impls slots are in use, in
// registration order, which decides between equally good matches.
struct algorithm {
    int nid;
    implementation *impls;
    int num_impls;
    int cap_impls;
    LHASH_OF(query_entry) *cache;
};

}  // namespace

struct crvn_method_store_st {
    CRVN_LIB_CTX *ctx;
    // The number of entries in all the algorithms' caches together. Code that adds or drops
    // entries must adjust it under the write lock, since cache_clear and query_free do not.
    size_t cache_nelem;
    corvane::sparse_array_of<algorithm> *algs;
    // Set when an insertion reaches the limit. The next crvn_method_store_cache_set that takes the
    // lock does the flushing.
    bool need_flush;
    // Guards algs, everything reached through it, cache_nelem and need_flush.
    CRYPTO_RWLOCK *lock;
    CRYPTO_RWLOCK *construction;
};

namespace {

void query_free(query_entry *q)
{
    q->method.release();
    CRVN_free(q);
}

/* Empties alg's cache and returns how many entries it held. */
size_t cache_clear(algorithm *alg)
{
    // Counted before the entries go, so that the caller can correct cache_nelem. The walk frees
    // the records but leaves their pointers in the table, and the flush then removes those, so the
    // table can be used again.
    size_t n = lh_query_entry_num_items(alg->cache);
    lh_query_entry_doall(alg->cache, query_free);
    lh_query_entry_flush(alg->cache);
    return n;
}

void algorithm_free(algorithm *alg)
{
    if (alg == nullptr)
        return;
    for (int i = 0; i < alg->num_impls; i++)
        alg->impls[i].method.release();
    CRVN_free(alg->impls);
    if (alg->cache != nullptr) {
        cache_clear(alg);
        lh_query_entry_free(alg->cache);
    }
    CRVN_free(alg);
}

algorithm *algorithm_new(int nid)
{
    auto *alg = static_cast<algorithm *>(CRVN_zalloc(sizeof(algorithm)));
    if (alg == nullptr)
        return nullptr;
    alg->nid = nid;
    alg->cache = lh_query_entry_new(query_hash, query_cmp);
    if (alg->cache == nullptr) {
        CRVN_free(alg);
        return nullptr;
    }
    return alg;
}

// Takes over the reference that impl already holds; on failure it stays with the caller. Growth
// can move the array, so a pointer into impls is good only while the store's lock is held.
bool algorithm_push(algorithm *alg, const implementation &impl)
{
    if (alg->num_impls == alg->cap_impls) {
        // Capacity goes 4, 8, 16 and so on: the fifth push finds 4 of 4 used and grows to 8. The
        // result goes to p first, so a failed reallocation leaves the old array in place.
        int cap = alg->cap_impls == 0 ? 4 : alg->cap_impls * 2;
        auto *p = static_cast<implementation *>(CRVN_realloc(alg->impls, sizeof(implementation) * cap));
        if (p == nullptr)
            return false;
        alg->impls = p;
        alg->cap_impls = cap;
    }
    alg->impls[alg->num_impls++] = impl;
    return true;
}

// Takes no lock, so the caller must hold one. Callers also reject nid <= 0 beforehand, which keeps
// the cast from turning a negative number into a large index.
algorithm *get_algorithm(const CRVN_METHOD_STORE *store, int nid)
{
    return store->algs->get(static_cast<uint32_t>(nid));
}

/* A lookup key for a query string: on the stack when short, else allocated. */
class query_key {
public:
    explicit query_key(const char *q)
    {
        size_t len = std::strlen(q);
        // A query of 128 characters still fits on the stack, since the first byte of query is part
        // of sizeof(query_entry), and one of 129 is allocated. The method field of a key stays
        // unset because hashing and comparing ignore it.
        if (len > sizeof(local_.bytes) - sizeof(query_entry))
            key_ = static_cast<query_entry *>(CRVN_malloc(sizeof(query_entry) + len));
        if (key_ != nullptr)
            std::memcpy(key_->query, q, len + 1);
    }
    ~query_key()
    {
        if (key_ != &local_.rec)
            CRVN_free(key_);
    }
    query_key(const query_key &) = delete;
    query_key &operator=(const query_key &) = delete;
    const query_entry *get() const { return key_; }

private:
    union {
        query_entry rec;
        char bytes[sizeof(query_entry) + 128];
    } local_;
    query_entry *key_ = &local_.rec;
};

uint32_t flush_seed()
{
    uint32_t seed = 0;
#ifdef CRVN_HAVE_TSC
    if ((corvane::ia32cap[0] & (1u << 4)) != 0)
        seed = static_cast<uint32_t>(__rdtsc());
#endif
    // Zero must not be used as a seed: the shifts and xors in random_flush_locked would keep it at
    // zero, every low bit would be 0, and no entry would be dropped.
    return seed != 0 ? seed : 1;
}

/*
 * Drops about half of every cache, under the write lock.  The table may not
 * change while it is walked, so the survivors move to a new table; one
 * that cannot be moved is dropped as well, which a cache allows.
 */
void random_flush_locked(CRVN_METHOD_STORE *store)
{
    // The state of one flush. The generator state and kept run on across all algorithms, while
    // fresh is replaced for each one.
    struct walk {
        uint32_t state;
        size_t kept;
        LHASH_OF(query_entry) *fresh;
    } w{flush_seed(), 0, nullptr};

    store->algs->for_each([&w](uint32_t, algorithm *alg) {
        w.fresh = lh_query_entry_new(query_hash, query_cmp);
        // Without a new table this algorithm loses its whole cache but keeps its old, now empty
        // table. It adds nothing to kept.
        if (w.fresh == nullptr) {
            cache_clear(alg);
            return;
        }
        lh_query_entry_doall_arg(
            alg->cache,
            [](query_entry *q, void *arg) {
                auto *wp = static_cast<walk *>(arg);
                uint32_t x = wp->state;
                // One xorshift step per entry, whose low bit decides: 0 keeps, 1 drops. From state
                // 1 the steps give 8193, 8193 and 270369, which is odd, so that entry is dropped.
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                wp->state = x;
                if ((x & 1) == 0) {
                    // Keys were unique in the old table, so a successful insertion raises the
                    // count by exactly one. An unchanged count means it failed, and the entry is
                    // freed below like a dropped one.
                    unsigned long before = lh_query_entry_num_items(wp->fresh);
                    lh_query_entry_insert(wp->fresh, q);
                    if (lh_query_entry_num_items(wp->fresh) > before) {
                        wp->kept++;
                        return;
                    }
                }
                query_free(q);
            },
            &w);
        // Every entry has by now been moved or freed, so only the old table itself is released.
        lh_query_entry_free(alg->cache);
        alg->cache = w.fresh;
    });
    store->cache_nelem = w.kept;
}

}  // namespace

CRVN_METHOD_STORE *crvn_method_store_new(CRVN_LIB_CTX *ctx)
{
    auto *store = static_cast<CRVN_METHOD_STORE *>(CRVN_zalloc(sizeof(CRVN_METHOD_STORE)));
    if (store == nullptr)
        return nullptr;
    store->ctx = ctx;
    store->algs = corvane::sparse_array_of<algorithm>::create();
    store->lock = CRYPTO_THREAD_lock_new();
    store->construction = CRYPTO_THREAD_lock_new();
    // The store was zeroed, so crvn_method_store_free can also take down a half-built one.
    if (store->algs == nullptr || store->lock == nullptr || store->construction == nullptr) {
        crvn_method_store_free(store);
        return nullptr;
    }
    return store;
}

void crvn_method_store_free(CRVN_METHOD_STORE *store)
{
    if (store == nullptr)
        return;
    if (store->algs != nullptr) {
        store->algs->for_each([](uint32_t, algorithm *alg) { algorithm_free(alg); });
        corvane::sparse_array_of<algorithm>::destroy(store->algs);
    }
    CRYPTO_THREAD_lock_free(store->lock);
    CRYPTO_THREAD_lock_free(store->construction);
    CRVN_free(store);
}

// Lets callers serialise their own work on the store. The other operations here take only
// store->lock, so holding this one does not block them.
void crvn_method_store_construction_lock(CRVN_METHOD_STORE *store) { CRYPTO_THREAD_write_lock(store->construction); }

void crvn_method_store_construction_unlock(CRVN_METHOD_STORE *store) { CRYPTO_THREAD_unlock(store->construction); }

// Registers one implementation and returns 1 only if it was stored. The store takes its own
// reference, and the caller keeps the one it came with.
int crvn_method_store_add(CRVN_METHOD_STORE *store, const CRVN_PROVIDER *prov, int nid, const char *properties,
                          void *method, int (*method_up_ref)(void *), void (*method_destruct)(void *))
{
    if (store == nullptr || nid <= 0 || method == nullptr || method_up_ref == nullptr || method_destruct == nullptr)
        return 0;
    implementation impl{prov, nullptr, {method, method_up_ref, method_destruct}};
    if (!impl.method.take())
        return 0;
    // Done before the store's lock is taken, as it may parse and takes the definition cache's
    // lock. A null result means the add fails below.
    impl.properties = crvn_propdef_cache_fetch(store->ctx, properties);

    CRYPTO_THREAD_write_lock(store->lock);
    algorithm *alg = get_algorithm(store, nid);
    // Cached answers may be wrong once a new implementation competes, so they are dropped. This
    // happens even if the add then fails, for instance as a duplicate.
    if (alg != nullptr)
        store->cache_nelem -= cache_clear(alg);
    bool added = false;
    if (impl.properties != nullptr) {
        bool fresh = alg == nullptr;
        if (fresh) {
            alg = algorithm_new(nid);
            if (alg != nullptr && !store->algs->set(static_cast<uint32_t>(nid), alg)) {
                algorithm_free(alg);
                alg = nullptr;
            }
        }
        bool duplicate = false;
        // Comparing pointers is enough for equal definition strings, as the definition cache hands
        // out one list per text. The same properties spelled differently count as different here.
        for (int i = 0; alg != nullptr && i < alg->num_impls; i++)
            if (alg->impls[i].provider == prov && alg->impls[i].properties == impl.properties)
                duplicate = true;
        added = alg != nullptr && !duplicate && algorithm_push(alg, impl);
    }
    CRYPTO_THREAD_unlock(store->lock);
    if (!added)
        impl.method.release();
    return added ? 1 : 0;
}

namespace {

/* The fetch's query merged with the global one (the fetch's clauses win),
 * or a copy of whichever exists; *none when neither does. */
struct effective_query {
    // Borrowed from the fetch and may be null, while result is a separate list that the fetch must
    // free.
    const CRVN_PROP_LIST *query;
    CRVN_PROP_LIST *result;
    // Tells "no query at all" from a failed merge or copy, since both leave result null.
    bool none;
};

size_t list_bytes(const CRVN_PROP_LIST *l)
{
    // The list type already contains one clause, so three clauses need two more. The test keeps an
    // empty list from computing -1 as a huge size.
    return sizeof(CRVN_PROP_LIST) +
           static_cast<size_t>(l->num_properties > 0 ? l->num_properties - 1 : 0) * sizeof(CRVN_PROP_CLAUSE);
}

// Runs under the read lock of the global properties. It builds a list of its own because the
// global one may be replaced and freed as soon as that lock is released.
int combine_with_global(const CRVN_PROP_LIST *global, void *arg)
{
    auto *e = static_cast<effective_query *>(arg);
    if (e->query != nullptr && global != nullptr)
        e->result = crvn_propq_merge(e->query, global);
    else if (global != nullptr)
        e->result = static_cast<CRVN_PROP_LIST *>(CRVN_memdup(global, list_bytes(global)));
    else if (e->query != nullptr)
        e->result = static_cast<CRVN_PROP_LIST *>(CRVN_memdup(e->query, list_bytes(e->query)));
    else
        e->none = true;
    return e->result != nullptr || e->none;
}

/* Under the read lock: the chosen implementation, or NULL. */
const implementation *select_locked(const algorithm *alg, const CRVN_PROP_LIST *query)
{
    if (alg->num_impls == 0)
        return nullptr;
    if (query == nullptr)
        return &alg->impls[0];
    // Without optional clauses the first match is taken as final and the loop stops there. With
    // them, all implementations are scored.
    bool optional = crvn_propq_has_optional(query) != 0;
    const implementation *best = nullptr;
    int best_score = -1;
    for (int i = 0; i < alg->num_impls; i++) {
        int score = crvn_propq_score(query, alg->impls[i].properties);
        // Starting from -1 rules out negative scores, and the strict comparison keeps the earliest
        // on a tie. With optional clauses, scores of -1, 2, 2 pick the second implementation, and
        // a fourth scoring 3 would win instead.
        if (score > best_score) {
            best = &alg->impls[i];
            best_score = score;
            if (!optional)
                break;
        }
    }
    return best;
}

}  // namespace

// Chooses among the registered implementations without reading or filling the query cache. On
// success the caller owns a reference to *method; on failure *method is left untouched.
int crvn_method_store_fetch(CRVN_METHOD_STORE *store, int nid, const char *prop_query, void **method)
{
    // The configuration is loaded here, so the global properties are read below with loadconfig 0.
    if (!CORVANE_init_crypto(CORVANE_INIT_CONFIG, nullptr))
        return 0;
    if (store == nullptr || nid <= 0 || method == nullptr)
        return 0;

    CRVN_PROP_LIST *pq = nullptr;
    if (prop_query != nullptr && (pq = crvn_parse_query(store->ctx, prop_query)) == nullptr)
        return 0;
    effective_query eq{pq, nullptr, false};
    bool ok = crvn_global_properties_with(store->ctx, 0, combine_with_global, &eq, 0) != 0;
    // The combined query is a list of its own, so the parsed one can go whatever the outcome.
    crvn_property_free(pq);
    if (!ok)
        return 0;

    int ret = 0;
    CRYPTO_THREAD_read_lock(store->lock);
    if (const algorithm *alg = get_algorithm(store, nid)) {
        const implementation *impl = select_locked(alg, eq.result);
        // The reference must be taken before unlocking, or another thread could release the
        // implementation or move the array in between.
        if (impl != nullptr && impl->method.take()) {
            *method = impl->method.method;
            ret = 1;
        }
    }
    CRYPTO_THREAD_unlock(store->lock);
    crvn_property_free(eq.result);
    return ret;
}

int crvn_method_store_cache_get(CRVN_METHOD_STORE *store, int nid, const char *prop_query, void **method)
{
    if (store == nullptr || nid <= 0 || method == nullptr)
        return 0;
    // A null query is looked up as the empty string, whereas crvn_method_store_cache_set ignores a
    // null query. The key is built before locking to keep any allocation outside the lock.
    query_key key(prop_query != nullptr ? prop_query : "");
    if (key.get() == nullptr)
        return 0;
    int ret = 0;
    CRYPTO_THREAD_read_lock(store->lock);
    if (const algorithm *alg = get_algorithm(store, nid)) {
        const query_entry *q = lh_query_entry_retrieve(alg->cache, key.get());
        if (q != nullptr && q->method.take()) {
            *method = q->method.method;
            ret = 1;
        }
    }
    CRYPTO_THREAD_unlock(store->lock);
    return ret;
}

namespace {

// Removing an entry that is not there counts as success. Only a failed key allocation returns 0.
int cache_remove_locked(CRVN_METHOD_STORE *store, algorithm *alg, const char *prop_query)
{
    query_key key(prop_query);
    if (key.get() == nullptr)
        return 0;
    if (query_entry *old = lh_query_entry_delete(alg->cache, key.get())) {
        query_free(old);
        store->cache_nelem--;
    }
    return 1;
}

int cache_insert_locked(CRVN_METHOD_STORE *store, algorithm *alg, const char *prop_query, const method_ref &m)
{
    size_t len = std::strlen(prop_query);
    auto *q = static_cast<query_entry *>(CRVN_malloc(sizeof(query_entry) + len));
    if (q == nullptr)
        return 0;
    std::memcpy(q->query, prop_query, len + 1);
    q->method = m;
    // The entry takes its reference before it enters the table, so query_free is right for every
    // entry found there.
    if (!q->method.take()) {
        CRVN_free(q);
        return 0;
    }
    query_entry *old = lh_query_entry_insert(alg->cache, q);
    // Replacing an entry leaves the total unchanged, so this returns before the count is raised.
    if (old != nullptr) {
        query_free(old);
        return 1;
    }
    if (lh_query_entry_error(alg->cache)) {
        query_free(q);
        return 0;
    }
    if (++store->cache_nelem >= CRVN_METHOD_STORE_CACHE_LIMIT)
        store->need_flush = true;
    return 1;
}

}  // namespace

// Caches method for a query, or removes the entry when method is null, in which case the two
// callbacks are not needed. A number without a registered algorithm gives 0, as none is created
// here.
int crvn_method_store_cache_set(CRVN_METHOD_STORE *store, int nid, const char *prop_query, void *method,
                                int (*method_up_ref)(void *), void (*method_destruct)(void *))
{
    if (prop_query == nullptr)
        return 1;
    if (store == nullptr || nid <= 0)
        return 0;
    if (method != nullptr && (method_up_ref == nullptr || method_destruct == nullptr))
        return 0;

    CRYPTO_THREAD_write_lock(store->lock);
    // The pending flush runs before the new entry goes in, so that entry cannot be dropped by it.
    if (store->need_flush) {
        random_flush_locked(store);
        store->need_flush = false;
    }
    int ret = 0;
    if (algorithm *alg = get_algorithm(store, nid)) {
        if (method == nullptr)
            ret = cache_remove_locked(store, alg, prop_query);
        else
            ret = cache_insert_locked(store, alg, prop_query, {method, method_up_ref, method_destruct});
    }
    CRYPTO_THREAD_unlock(store->lock);
    return ret;
}

// With all set, the implementations go as well as the caches. If the new array cannot be
// allocated, only the caches are emptied, and the caller is not told.
void crvn_method_store_flush_cache(CRVN_METHOD_STORE *store, int all)
{
    if (store == nullptr)
        return;
    /* Made before the lock so that a failure leaves everything as it was
     * apart from the caches. */
    corvane::sparse_array_of<algorithm> *fresh = all ? corvane::sparse_array_of<algorithm>::create() : nullptr;
    CRYPTO_THREAD_write_lock(store->lock);
    if (fresh != nullptr) {
        store->algs->for_each([](uint32_t, algorithm *alg) { algorithm_free(alg); });
        corvane::sparse_array_of<algorithm>::destroy(store->algs);
        store->algs = fresh;
    } else {
        store->algs->for_each([](uint32_t, algorithm *alg) { cache_clear(alg); });
    }
    // Both branches leave no cached entry behind, so the count restarts at zero and no flush is
    // pending.
    store->cache_nelem = 0;
    store->need_flush = false;
    CRYPTO_THREAD_unlock(store->lock);
}

size_t crvn_method_store_cache_count(CRVN_METHOD_STORE *store)
{
    if (store == nullptr)
        return 0;
    CRYPTO_THREAD_read_lock(store->lock);
    size_t n = store->cache_nelem;
    CRYPTO_THREAD_unlock(store->lock);
    return n;
}

// Only reports the flag. It is cleared by the next crvn_method_store_cache_set that gets as far as
// the lock, or by crvn_method_store_flush_cache.
int crvn_method_store_cache_flush_due(CRVN_METHOD_STORE *store)
{
    if (store == nullptr)
        return 0;
    CRYPTO_THREAD_read_lock(store->lock);
    int due = store->need_flush ? 1 : 0;
    CRYPTO_THREAD_unlock(store->lock);
    return due;
}
