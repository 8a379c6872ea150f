/*
 * Which digest and public-key algorithm a signature algorithm combines,
 * both ways: the built-in triples (generated from obj_xref.txt) and triples
 * added at run time, which are searched first.
 */
#include <atomic>

#include <corvane/stack.h>

#include "obj_local.h"

namespace {

// One mapping: sign_id names the signature algorithm that pairs digest hash_id with key algorithm
// pkey_id. Searches use a partly filled triple as the key, with zero in the fields that the
// comparator in use ignores.
struct nid_triple {
    int sign_id;
    int hash_id;
    int pkey_id;
};

#include "objects/obj_xref.inc"

int cmp_sign(const nid_triple *a, const nid_triple *b) { return a->sign_id - b->sign_id; }

// Orders by digest and looks at the key algorithm only on a tie, so digest 4 with key 9 sorts
// before digest 5 with key 1. builtin_by_algs relies on sigoid_srt_xref being in exactly this
// order.
int cmp_algs(const nid_triple *a, const nid_triple *b)
{
    if (a->hash_id != b->hash_id)
        return a->hash_id - b->hash_id;
    return a->pkey_id - b->pkey_id;
}

/* Stack comparators receive pointers to the element pointers. */
int sk_cmp_sign(const void *a, const void *b)
{
    return cmp_sign(*static_cast<const nid_triple *const *>(a), *static_cast<const nid_triple *const *>(b));
}
int sk_cmp_algs(const void *a, const void *b)
{
    return cmp_algs(*static_cast<const nid_triple *const *>(a), *static_cast<const nid_triple *const *>(b));
}

/* Both lists hold the same triples; the one sorted by signature owns them. */
CORVANE_STACK *sig_app = nullptr;
// Borrows the triples in sig_app, ordered by digest and key algorithm, so it is released without
// freeing its elements.
CORVANE_STACK *sigx_app = nullptr;
// Lets lookup skip the lock entirely while no triple has been added.
std::atomic<bool> any_app{false};
CRYPTO_RWLOCK *sig_lock = nullptr;
CRYPTO_ONCE sig_lock_once = CRYPTO_ONCE_STATIC_INIT;

void make_lock() { sig_lock = CRYPTO_THREAD_lock_new(); }

// Creates the lock on first use, then takes it for writing or reading. On true the caller must
// unlock sig_lock; on false nothing is held.
bool lock(bool write)
{
    if (!CRYPTO_THREAD_run_once(&sig_lock_once, make_lock) || sig_lock == nullptr) {
        ERR_raise(ERR_LIB_OBJ, ERR_R_MALLOC_FAILURE);
        return false;
    }
    return (write ? CRYPTO_THREAD_write_lock(sig_lock) : CRYPTO_THREAD_read_lock(sig_lock)) != 0;
}

/* The added triple matching `key` in `sk`; the lists are kept sorted, so a search changes nothing. */
const nid_triple *find_added(CORVANE_STACK *sk, const nid_triple *key)
{
    int i = CORVANE_sk_find(sk, key);
    return i < 0 ? nullptr : static_cast<const nid_triple *>(CORVANE_sk_value(sk, i));
}

/* Searches the added list (under the read lock) and then the built-in table. */
template <typename Builtin>
bool lookup(const nid_triple *key, bool by_sign, Builtin builtin, nid_triple *found)
{
    if (any_app.load(std::memory_order_acquire)) {
        // A lock failure is reported as no match, without trying the built-in table.
        if (!lock(false))
            return false;
        const nid_triple *t = find_added(by_sign ? sig_app : sigx_app, key);
        if (t != nullptr)
            *found = *t;
        // The triple has to be copied out before this point, because OBJ_sigid_free may free it as
        // soon as the lock is released. Afterwards t is only compared with NULL.
        CRYPTO_THREAD_unlock(sig_lock);
        if (t != nullptr)
            return true;
    }
    const nid_triple *t = builtin(key);
    if (t == nullptr)
        return false;
    *found = *t;
    return true;
}

const nid_triple *builtin_by_sign(const nid_triple *key)
{
    // The candidates are the half-open range [lo, hi). With 5 entries the first mid is 2: a
    // smaller key leaves [0, 2), a larger one [3, 5). An empty range means no match.
    int lo = 0, hi = CRVN_NUM_SIGOID;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2, c = cmp_sign(key, &sigoid_srt[mid]);
        if (c == 0)
            return &sigoid_srt[mid];
        if (c < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return nullptr;
}

const nid_triple *builtin_by_algs(const nid_triple *key)
{
    int lo = 0, hi = CRVN_NUM_SIGOID_XREF;
    while (lo < hi) {
        // This table holds pointers to triples, so the element is passed as it is, unlike in
        // builtin_by_sign.
        int mid = lo + (hi - lo) / 2, c = cmp_algs(key, sigoid_srt_xref[mid]);
        if (c == 0)
            return sigoid_srt_xref[mid];
        if (c < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return nullptr;
}

}  // namespace

int OBJ_find_sigid_algs(int signid, int *pdig_nid, int *ppkey_nid)
{
    nid_triple key{signid, 0, 0}, found;
    if (!lookup(&key, true, builtin_by_sign, &found))
        return 0;
    // Either output may be NULL when the caller needs only the other. Nothing is written when the
    // lookup fails.
    if (pdig_nid != nullptr)
        *pdig_nid = found.hash_id;
    if (ppkey_nid != nullptr)
        *ppkey_nid = found.pkey_id;
    return 1;
}

int OBJ_find_sigid_by_algs(int *psignid, int dig_nid, int pkey_nid)
{
    nid_triple key{0, dig_nid, pkey_nid}, found;
    if (!lookup(&key, false, builtin_by_algs, &found))
        return 0;
    if (psignid != nullptr)
        *psignid = found.sign_id;
    return 1;
}

// Adds the triple to both lists or to neither, under the write lock. Because lookup tries the
// added lists first, an added triple hides a built-in one with the same key.
int OBJ_add_sigid(int signid, int dig_id, int pkey_id)
{
    if (!lock(true))
        return 0;
    int ok = 0;
    nid_triple *t = nullptr;
    if (sig_app == nullptr)
        sig_app = CORVANE_sk_new(sk_cmp_sign);
    if (sigx_app == nullptr)
        sigx_app = CORVANE_sk_new(sk_cmp_algs);
    if (sig_app == nullptr || sigx_app == nullptr) {
        ERR_raise(ERR_LIB_OBJ, ERR_R_MALLOC_FAILURE);
    } else if ((t = static_cast<nid_triple *>(CRVN_malloc(sizeof(*t)))) == nullptr) {
        ERR_raise(ERR_LIB_OBJ, ERR_R_MALLOC_FAILURE);
    } else {
        *t = {signid, dig_id, pkey_id};
        if (!CORVANE_sk_push(sig_app, t)) {
            CRVN_free(t);
        } else if (!CORVANE_sk_push(sigx_app, t)) {
            /* Neither list may keep a triple the other lacks. */
            CORVANE_sk_pop(sig_app);
            CRVN_free(t);
        } else {
            // Sorting waits until both pushes have succeeded. Until then the new triple is the
            // last element of sig_app, which is what lets the pop above undo the first push.
            CORVANE_sk_sort(sig_app);
            CORVANE_sk_sort(sigx_app);
            any_app.store(true, std::memory_order_release);
            ok = 1;
        }
    }
    CRYPTO_THREAD_unlock(sig_lock);
    return ok;
}

void OBJ_sigid_free(void)
{
    if (!lock(true))
        return;
    any_app.store(false, std::memory_order_release);
    // Only this list frees the triples; freeing them through sigx_app as well would be a double
    // free. Setting both pointers to NULL lets OBJ_add_sigid start new lists later.
    CORVANE_sk_pop_free(sig_app, [](void *p) { CRVN_free(p); });
    CORVANE_sk_free(sigx_app);
    sig_app = sigx_app = nullptr;
    CRYPTO_THREAD_unlock(sig_lock);
}
