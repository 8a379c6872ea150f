/*
 * Implements a growable array of untyped pointers with optional ordering. Insertions go through
 * one routine that makes room, shifts the tail and clears the sorted flag; removals close the gap
 * and keep the flag. Sorting is put off until a search or an explicit sort asks for it, so a
 * search can reorder the elements. The stack owns its pointer array but not the elements, which
 * are freed only by the pop_free calls. Typed callers supply thunks through which their
 * comparison, copy and free functions are called.
 */
#include <cstring>

#include <corvane/crypto.h>
#include <corvane/err.h>
#include <corvane/stack.h>

#include "stack_sort.h"

struct corvane_stack_st {
    int num;
    // Null until the first element or reservation needs room; once allocated, the array has at
    // least min_nodes slots.
    const void **data;
    // Nonzero only while the elements are known to be in the order of comp.
    int sorted;
    int num_alloc;
    CORVANE_sk_compfunc comp;
    CORVANE_sk_cmp_thunk cmp_thunk; /* set by typed stacks only */
};

namespace {

/* The pointer array must fit a 32-bit address space. */
constexpr int max_nodes = 0x3FFFFFFF;
/* Above this, growing by half would pass max_nodes. */
constexpr int max_before_jump = 715827881;
constexpr int min_nodes = 4;

void raise_full()
{
    ERR_raise_data(ERR_LIB_CRYPTO, ERR_R_PASSED_INVALID_ARGUMENT, "a stack holds at most %d elements",
                   max_nodes);
}

// Both fields change only on success, so after a failure the stack still has its old array and
// capacity.
bool resize(CORVANE_STACK *sk, int n)
{
    void *p = CRVN_realloc(sk->data, sizeof(void *) * static_cast<size_t>(n));
    if (p == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_MALLOC_FAILURE);
        return false;
    }
    sk->data = static_cast<const void **>(p);
    sk->num_alloc = n;
    return true;
}

bool allocate_fresh(CORVANE_STACK *sk, int n)
{
    void *p = CRVN_zalloc(sizeof(void *) * static_cast<size_t>(n));
    if (p == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_MALLOC_FAILURE);
        return false;
    }
    sk->data = static_cast<const void **>(p);
    sk->num_alloc = n;
    return true;
}

/* Makes room for one more element. */
bool grow_one(CORVANE_STACK *sk)
{
    if (sk->num >= max_nodes) {
        raise_full();
        return false;
    }
    if (sk->data == nullptr)
        return allocate_fresh(sk, sk->num + 1 > min_nodes ? sk->num + 1 : min_nodes);
    if (sk->num + 1 <= sk->num_alloc)
        return true;
    // Capacity grows by half: 4, 6, 9, 13. The minimum of 4 keeps the loop moving, since n + n / 2
    // would stay at 1 for n = 1.
    int n = sk->num_alloc;
    while (n < sk->num + 1) {
        if (n >= max_nodes) {
            raise_full();
            return false;
        }
        n = n > max_before_jump ? max_nodes : n + n / 2;
    }
    return resize(sk, n);
}

int compare(const CORVANE_STACK *sk, const void *const *a, const void *const *b)
{
    return corvane::stack_comparator{sk->comp, sk->cmp_thunk}(a, b);
}

// Without a comparator nothing is sorted and the flag stays clear. A stack of zero or one element
// is marked sorted without any comparison.
void sort_if_needed(CORVANE_STACK *sk)
{
    if (sk->sorted || sk->comp == nullptr)
        return;
    if (sk->num > 1)
        corvane::stack_sort(sk->data, sk->num, corvane::stack_comparator{sk->comp, sk->cmp_thunk});
    sk->sorted = 1;
}

enum class find_mode { first_equal, any_or_last_probed };

// Without a comparator the search is linear, by pointer identity, and keeps the order. With one,
// the stack is sorted first and a null key is then reported as not found.
int find(CORVANE_STACK *sk, const void *key, find_mode mode)
{
    if (sk == nullptr || sk->num == 0)
        return -1;
    if (sk->comp == nullptr) {
        for (int i = 0; i < sk->num; i++)
            if (sk->data[i] == key)
                return i;
        return -1;
    }
    sort_if_needed(sk);
    if (key == nullptr)
        return -1;
    // hi is exclusive. The element limit keeps lo + hi within an int.
    int lo = 0, hi = sk->num, mid = -1;
    while (lo < hi) {
        mid = (lo + hi) / 2;
        // The comparator takes pointers to elements, hence the address of key and not key itself.
        int c = compare(sk, &key, &sk->data[mid]);
        if (c < 0) {
            hi = mid;
        } else if (c > 0) {
            lo = mid + 1;
        } else {
            // Binary search may land anywhere in a run of equal elements; stepping back finds its
            // first, at a cost that grows with the run.
            if (mode == find_mode::first_equal)
                while (mid > 0 && compare(sk, &key, &sk->data[mid - 1]) == 0)
                    mid--;
            return mid;
        }
    }
    // The last probe need not be the insertion point. In 10, 20, 30 a search for 25 ends on index
    // 2, the larger neighbour, but one for 15 ends on index 0, the smaller.
    return mode == find_mode::first_equal ? -1 : mid;
}

CORVANE_STACK *new_stack(CORVANE_sk_compfunc cmp)
{
    auto *sk = static_cast<CORVANE_STACK *>(CRVN_zalloc(sizeof(CORVANE_STACK)));
    if (sk == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    sk->comp = cmp;
    return sk;
}

// The thunk receives fn as well as the element, so typed code can call fn with its real signature.
void call_free(CORVANE_sk_freefunc fn, CORVANE_sk_free_thunk thunk, void *p)
{
    if (thunk != nullptr)
        thunk(fn, p);
    else
        fn(p);
}

}  // namespace

extern "C" {

CORVANE_STACK *CORVANE_sk_new(CORVANE_sk_compfunc cmp)
{
    return new_stack(cmp);
}

CORVANE_STACK *CORVANE_sk_new_null(void)
{
    return new_stack(nullptr);
}

// A count of zero or less gives a plain empty stack; a failed reservation frees the new stack and
// returns null.
CORVANE_STACK *CORVANE_sk_new_reserve(CORVANE_sk_compfunc cmp, int n)
{
    CORVANE_STACK *sk = new_stack(cmp);
    if (sk == nullptr || n <= 0)
        return sk;
    if (!CORVANE_sk_reserve(sk, n)) {
        CORVANE_sk_free(sk);
        return nullptr;
    }
    return sk;
}

CORVANE_STACK *CORVANE_sk_set_thunks(CORVANE_STACK *sk, CORVANE_sk_cmp_thunk cmp_thunk)
{
    if (sk != nullptr)
        sk->cmp_thunk = cmp_thunk;
    return sk;
}

void CORVANE_sk_free(CORVANE_STACK *sk)
{
    if (sk == nullptr)
        return;
    CRVN_free(sk->data);
    CRVN_free(sk);
}

// Null elements are skipped, and a null fn frees just the stack.
void CORVANE_sk_pop_free_thunk(CORVANE_STACK *sk, CORVANE_sk_freefunc fn, CORVANE_sk_free_thunk thunk)
{
    if (sk == nullptr)
        return;
    if (fn != nullptr)
        for (int i = 0; i < sk->num; i++)
            if (sk->data[i] != nullptr)
                call_free(fn, thunk, const_cast<void *>(sk->data[i]));
    CORVANE_sk_free(sk);
}

void CORVANE_sk_pop_free(CORVANE_STACK *sk, CORVANE_sk_freefunc fn)
{
    CORVANE_sk_pop_free_thunk(sk, fn, nullptr);
}

// Empties the stack without freeing the elements and keeps the array for reuse.
void CORVANE_sk_zero(CORVANE_STACK *sk)
{
    if (sk == nullptr || sk->num == 0)
        return;
    std::memset(sk->data, 0, sizeof(void *) * static_cast<size_t>(sk->num));
    sk->num = 0;
}

// Returns -1 for a null stack, which tells it apart from an empty one.
int CORVANE_sk_num(const CORVANE_STACK *sk)
{
    return sk == nullptr ? -1 : sk->num;
}

void *CORVANE_sk_value(const CORVANE_STACK *sk, int i)
{
    if (sk == nullptr || i < 0 || i >= sk->num)
        return nullptr;
    return const_cast<void *>(sk->data[i]);
}

// Returns the new element, not the one it replaces; the caller must fetch the old one first if it
// still has to be freed.
void *CORVANE_sk_set(CORVANE_STACK *sk, int i, const void *data)
{
    if (sk == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_PASSED_NULL_PARAMETER);
        return nullptr;
    }
    if (i < 0 || i >= sk->num) {
        ERR_raise_data(ERR_LIB_CRYPTO, ERR_R_PASSED_INVALID_ARGUMENT, "index %d out of range", i);
        return nullptr;
    }
    sk->data[i] = data;
    sk->sorted = 0;
    return const_cast<void *>(data);
}

// Returns the new element count, or 0 on failure. A position outside the current elements,
// including num itself, means append, which is how push uses it.
int CORVANE_sk_insert(CORVANE_STACK *sk, const void *data, int where)
{
    if (sk == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    // Room is made before any slot address is taken, because growing can move the array.
    if (!grow_one(sk))
        return 0;
    if (where < 0 || where >= sk->num) {
        sk->data[sk->num] = data;
    } else {
        // The ranges overlap, so memmove is required. Inserting at 1 into three elements moves two
        // pointers up.
        std::memmove(&sk->data[where + 1], &sk->data[where],
                     sizeof(void *) * static_cast<size_t>(sk->num - where));
        sk->data[where] = data;
    }
    sk->num++;
    sk->sorted = 0;
    return sk->num;
}

int CORVANE_sk_push(CORVANE_STACK *sk, const void *data)
{
    if (sk == nullptr)
        return -1;
    return CORVANE_sk_insert(sk, data, sk->num);
}

int CORVANE_sk_unshift(CORVANE_STACK *sk, const void *data)
{
    return CORVANE_sk_insert(sk, data, 0);
}

// Removing an element does not disturb the order of the rest, so sorted stays as it was. The
// caller gets the pointer back and the capacity does not shrink.
void *CORVANE_sk_delete(CORVANE_STACK *sk, int i)
{
    if (sk == nullptr || i < 0 || i >= sk->num)
        return nullptr;
    const void *ret = sk->data[i];
    if (i != sk->num - 1)
        std::memmove(&sk->data[i], &sk->data[i + 1], sizeof(void *) * static_cast<size_t>(sk->num - i - 1));
    sk->num--;
    return const_cast<void *>(ret);
}

// Matches by pointer identity, not by the comparator, and removes only the first match.
void *CORVANE_sk_delete_ptr(CORVANE_STACK *sk, const void *p)
{
    if (sk == nullptr)
        return nullptr;
    for (int i = 0; i < sk->num; i++)
        if (sk->data[i] == p)
            return CORVANE_sk_delete(sk, i);
    return nullptr;
}

void *CORVANE_sk_pop(CORVANE_STACK *sk)
{
    if (sk == nullptr || sk->num == 0)
        return nullptr;
    return CORVANE_sk_delete(sk, sk->num - 1);
}

void *CORVANE_sk_shift(CORVANE_STACK *sk)
{
    return CORVANE_sk_delete(sk, 0);
}

// n counts elements beyond those present, not the total. The array is set to exactly that size, so
// a reservation can also shrink it: with 10 elements in 20 slots, n = 5 leaves 15.
int CORVANE_sk_reserve(CORVANE_STACK *sk, int n)
{
    if (sk == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    if (n < 0)
        return 1;
    // Written as a subtraction so that the sum cannot overflow before it is tested.
    if (n > max_nodes - sk->num) {
        raise_full();
        return 0;
    }
    int want = sk->num + n > min_nodes ? sk->num + n : min_nodes;
    if (sk->data == nullptr)
        return allocate_fresh(sk, want);
    if (want == sk->num_alloc)
        return 1;
    return resize(sk, want);
}

int CORVANE_sk_find(CORVANE_STACK *sk, const void *data)
{
    return find(sk, data, find_mode::first_equal);
}

int CORVANE_sk_find_ex(CORVANE_STACK *sk, const void *data)
{
    return find(sk, data, find_mode::any_or_last_probed);
}

void CORVANE_sk_sort(CORVANE_STACK *sk)
{
    if (sk != nullptr)
        sort_if_needed(sk);
}

int CORVANE_sk_is_sorted(const CORVANE_STACK *sk)
{
    return sk == nullptr ? 1 : sk->sorted;
}

// Clears the thunk even when the comparator is unchanged, so CORVANE_sk_set_thunks must be called
// after this, not before.
CORVANE_sk_compfunc CORVANE_sk_set_cmp_func(CORVANE_STACK *sk, CORVANE_sk_compfunc cmp)
{
    if (sk == nullptr)
        return nullptr;
    CORVANE_sk_compfunc old = sk->comp;
    if (old != cmp)
        sk->sorted = 0;
    sk->comp = cmp;
    /* An untyped comparator has no thunk; typed stacks set theirs again. */
    sk->cmp_thunk = nullptr;
    return old;
}

// A shallow copy: both stacks hold the same element pointers, so only one of them may free the
// elements.
CORVANE_STACK *CORVANE_sk_dup(const CORVANE_STACK *sk)
{
    if (sk == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_PASSED_NULL_PARAMETER);
        return nullptr;
    }
    CORVANE_STACK *ret = new_stack(sk->comp);
    if (ret == nullptr)
        return nullptr;
    ret->num = sk->num;
    ret->sorted = sk->sorted;
    ret->cmp_thunk = sk->cmp_thunk;
    // An empty copy gets no array; its first insertion allocates one.
    if (sk->num == 0)
        return ret;
    if (!allocate_fresh(ret, sk->num_alloc)) {
        CORVANE_sk_free(ret);
        return nullptr;
    }
    std::memcpy(ret->data, sk->data, sizeof(void *) * static_cast<size_t>(sk->num));
    return ret;
}

CORVANE_STACK *CORVANE_sk_deep_copy_thunk(const CORVANE_STACK *sk, CORVANE_sk_copyfunc copy_fn,
                                         CORVANE_sk_copy_thunk copy_thunk, CORVANE_sk_freefunc free_fn,
                                         CORVANE_sk_free_thunk free_thunk)
{
    if (sk == nullptr || copy_fn == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_PASSED_NULL_PARAMETER);
        return nullptr;
    }
    CORVANE_STACK *ret = new_stack(sk->comp);
    if (ret == nullptr)
        return nullptr;
    // The copies keep their positions, so the flag carries over as long as a copy compares like
    // its original.
    ret->sorted = sk->sorted;
    ret->cmp_thunk = sk->cmp_thunk;
    if (sk->num == 0)
        return ret;
    if (!allocate_fresh(ret, sk->num > min_nodes ? sk->num : min_nodes)) {
        CORVANE_sk_free(ret);
        return nullptr;
    }
    for (int i = 0; i < sk->num; i++) {
        // The new array is zeroed, so skipping a null element leaves a null in the same position.
        if (sk->data[i] == nullptr)
            continue;
        void *copy = copy_thunk != nullptr ? copy_thunk(copy_fn, sk->data[i]) : copy_fn(sk->data[i]);
        if (copy == nullptr) {
            // Limits the cleanup to the slots already handled: if the copy at index 3 fails, only
            // slots 0 to 2 are passed to free_fn. Without this num would still be 0 and the copies
            // would leak.
            ret->num = i;
            CORVANE_sk_pop_free_thunk(ret, free_fn, free_thunk);
            return nullptr;
        }
        ret->data[i] = copy;
    }
    ret->num = sk->num;
    return ret;
}

CORVANE_STACK *CORVANE_sk_deep_copy(const CORVANE_STACK *sk, CORVANE_sk_copyfunc copy_fn,
                                   CORVANE_sk_freefunc free_fn)
{
    return CORVANE_sk_deep_copy_thunk(sk, copy_fn, nullptr, free_fn, nullptr);
}

}  // extern "C"
