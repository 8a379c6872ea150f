/*
 * Extra data: per-class lists of registered callbacks, and the growable
 * value arrays that objects carry.  Callbacks are always called on a copy
 * of the list taken under the registry lock, never with the lock held, so
 * a callback may itself use extra data.
 */
#include <cstring>

#include "internal/ex_data.h"

namespace {

// Keeps a registry of callbacks per object class and runs them as objects are created, copied and
// freed. Registration returns an index that picks both the callback record and the slot in an
// object's value array. Registry access goes through get_and_lock, and the object-wide operations
// work from a snapshot copy. Value arrays have no lock of their own and grow on demand. The
// constant here sets how many records a snapshot holds without allocating: 9 covers the
// placeholder and eight registered indexes.
constexpr int kStackSnapshot = 9;

void dummy_new(void *, void *, CRYPTO_EX_DATA *, int, long, void *) {}
void dummy_free(void *, void *, CRYPTO_EX_DATA *, int, long, void *) {}
int dummy_dup(CRYPTO_EX_DATA *, const CRYPTO_EX_DATA *, void **, int, long, void *) { return 1; }

/* Checks the class number and returns its list with the lock held. */
ex_callbacks *get_and_lock(crvn_ex_data_global *global, int class_index)
{
    // The class number comes from callers and indexes a fixed array, so it is checked before the
    // lock is taken.
    if (class_index < 0 || class_index >= CRYPTO_EX_INDEX__COUNT) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_PASSED_INVALID_ARGUMENT);
        return nullptr;
    }
    // The lock is missing before crvn_do_ex_data_init and after cleanup. Calls made then get null,
    // with no lock held.
    if (global == nullptr || global->ex_data_lock == nullptr)
        return nullptr;
    CRYPTO_THREAD_write_lock(global->ex_data_lock);
    return &global->ex_data[class_index];
}

/* Copies a class's callbacks so they can be called without the lock. */
class snapshot {
public:
    // An empty list still gives a valid snapshot with num 0. Only a refused class or registry, or
    // a failed allocation, leaves it invalid, and callers must test valid() before trusting num().
    snapshot(crvn_ex_data_global *global, int class_index) : global_(global)
    {
        ex_callbacks *list = get_and_lock(global, class_index);
        if (list == nullptr)
            return;
        valid_ = true;
        if (list->num > 0) {
            items_ = list->num <= kStackSnapshot
                         ? stack_
                         : static_cast<ex_callback *>(CRVN_malloc(sizeof(ex_callback) * list->num));
            if (items_ != nullptr) {
                // Copied with the lock held, so a registration in another thread cannot move the
                // array meanwhile.
                std::memcpy(items_, list->meth, sizeof(ex_callback) * list->num);
                num_ = list->num;
            } else {
                ERR_raise(ERR_LIB_CRYPTO, ERR_R_MALLOC_FAILURE);
                valid_ = false;
            }
        }
        CRYPTO_THREAD_unlock(global->ex_data_lock);
    }
    ~snapshot()
    {
        // items_ may point at the member array, which must not be freed.
        if (items_ != stack_)
            CRVN_free(items_);
    }
    // A member-wise copy would leave items_ pointing into the other object's stack_, or free one
    // heap array twice.
    snapshot(const snapshot &) = delete;
    snapshot &operator=(const snapshot &) = delete;

    bool valid() const { return valid_; }
    int num() const { return num_; }
    const ex_callback &operator[](int i) const { return items_[i]; }

private:
    crvn_ex_data_global *global_;
    ex_callback stack_[kStackSnapshot];
    ex_callback *items_ = nullptr;
    int num_ = 0;
    bool valid_ = false;
};

// Makes slots 0 to need - 1 usable and never shrinks. With num 2 and need 5, slots 2 to 4 are set
// to null. If realloc fails, the old array and count stay valid.
bool grow_values(CRYPTO_EX_DATA *ad, int need)
{
    if (need <= ad->num)
        return true;
    auto *p = static_cast<void **>(CRVN_realloc(ad->data, sizeof(void *) * need));
    if (p == nullptr)
        return false;
    for (int i = ad->num; i < need; i++)
        p[i] = nullptr;
    ad->data = p;
    ad->num = need;
    return true;
}

}  // namespace

// Creates the registry lock. It must succeed before an index can be registered for this context.
int crvn_do_ex_data_init(CRVN_LIB_CTX *ctx)
{
    crvn_ex_data_global *global = crvn_lib_ctx_get_ex_data_global(ctx);
    if (global == nullptr)
        return 0;
    global->ex_data_lock = CRYPTO_THREAD_lock_new();
    return global->ex_data_lock != nullptr;
}

// Drops the registrations of a context. It takes no lock, so no other thread may be using the
// registry.
void crvn_crypto_cleanup_all_ex_data_int(CRVN_LIB_CTX *ctx)
{
    crvn_ex_data_global *global = crvn_lib_ctx_get_ex_data_global(ctx);
    if (global == nullptr)
        return;
    for (ex_callbacks &list : global->ex_data) {
        CRVN_free(list.meth);
        // Clears pointer, count and capacity together, so nothing refers to the freed array.
        list = {};
    }
    CRYPTO_THREAD_lock_free(global->ex_data_lock);
    global->ex_data_lock = nullptr;
}

// Appends a record and returns its position as the new index, or -1 on failure.
int crvn_ex_data_new_index(CRVN_LIB_CTX *ctx, int class_index, long argl, void *argp,
                           CRYPTO_EX_new *new_func, CRYPTO_EX_dup *dup_func, CRYPTO_EX_free *free_func)
{
    crvn_ex_data_global *global = crvn_lib_ctx_get_ex_data_global(ctx);
    ex_callbacks *list = get_and_lock(global, class_index);
    if (list == nullptr)
        return -1;
    int toret = -1;
    /* The first record of every class is an empty placeholder: index 0 is never handed out. */
    int need = list->num == 0 ? 2 : list->num + 1;
    if (need > list->alloc) {
        // Starts at 8 and doubles: the ninth record takes the capacity from 8 to 16. As need rises
        // by one at a time after the start, doubling is enough.
        int alloc = need < 8 ? 8 : list->alloc * 2;
        auto *p = static_cast<ex_callback *>(CRVN_realloc(list->meth, sizeof(ex_callback) * alloc));
        if (p == nullptr) {
            ERR_raise(ERR_LIB_CRYPTO, ERR_R_MALLOC_FAILURE);
            goto out;
        }
        list->meth = p;
        list->alloc = alloc;
    }
    if (list->num == 0)
        list->meth[list->num++] = {};
    // The record stores free_func before dup_func, the reverse of the parameter order.
    list->meth[list->num] = {argl, argp, new_func, free_func, dup_func};
    toret = list->num++;
out:
    CRYPTO_THREAD_unlock(global->ex_data_lock);
    return toret;
}

int crvn_ex_data_new(CRVN_LIB_CTX *ctx, int class_index, void *obj, CRYPTO_EX_DATA *ad)
{
    // The fields are set before the registry is consulted, so ad is a usable empty array even when
    // 0 is returned.
    ad->ctx = ctx;
    ad->data = nullptr;
    ad->num = 0;
    snapshot cbs(crvn_lib_ctx_get_ex_data_global(ctx), class_index);
    if (!cbs.valid())
        return 0;
    for (int i = 0; i < cbs.num(); i++) {
        if (cbs[i].new_func != nullptr) {
            // Usually null for a new object, unless a callback for an earlier index has already
            // set this slot.
            void *ptr = CRYPTO_get_ex_data(ad, i);
            cbs[i].new_func(obj, ptr, ad, i, cbs[i].argl, cbs[i].argp);
        }
    }
    return 1;
}

extern "C" {

int CRYPTO_get_ex_new_index(int class_index, long argl, void *argp, CRYPTO_EX_new *new_func,
                            CRYPTO_EX_dup *dup_func, CRYPTO_EX_free *free_func)
{
    return crvn_ex_data_new_index(nullptr, class_index, argl, argp, new_func, dup_func, free_func);
}

int CRYPTO_free_ex_index(int class_index, int idx)
{
    crvn_ex_data_global *global = crvn_lib_ctx_get_ex_data_global(nullptr);
    ex_callbacks *list = get_and_lock(global, class_index);
    if (list == nullptr)
        return 0;
    int toret = 0;
    /* Indexes are never reused; a freed one keeps callbacks that do nothing. */
    if (idx > 0 && idx < list->num) {
        list->meth[idx].new_func = dummy_new;
        list->meth[idx].dup_func = dummy_dup;
        list->meth[idx].free_func = dummy_free;
        toret = 1;
    }
    CRYPTO_THREAD_unlock(global->ex_data_lock);
    return toret;
}

int CRYPTO_new_ex_data(int class_index, void *obj, CRYPTO_EX_DATA *ad)
{
    return crvn_ex_data_new(nullptr, class_index, obj, ad);
}

int CRYPTO_dup_ex_data(int class_index, CRYPTO_EX_DATA *to, const CRYPTO_EX_DATA *from)
{
    // With no values stored there is nothing to copy, and the destination is left as it was.
    if (from->data == nullptr)
        return 1;
    snapshot cbs(crvn_lib_ctx_get_ex_data_global(from->ctx), class_index);
    if (!cbs.valid())
        return 0;
    // Takes the smaller count: with 5 records and 3 stored values, slots 0 to 2 are copied. Slots
    // beyond a record have no callback to copy them.
    int mx = cbs.num() < from->num ? cbs.num() : from->num;
    if (mx <= 0)
        return 1;
    to->ctx = from->ctx;
    /* Size the destination first so that every set below succeeds. */
    if (!grow_values(to, mx)) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_MALLOC_FAILURE);
        return 0;
    }
    for (int i = 0; i < mx; i++) {
        // dup_func gets the address of this local and may replace the pointer, for instance with a
        // deep copy. Without a dup_func both objects share the pointer.
        void *ptr = CRYPTO_get_ex_data(from, i);
        if (cbs[i].dup_func != nullptr
            && !cbs[i].dup_func(to, from, &ptr, i, cbs[i].argl, cbs[i].argp))
            return 0;
        CRYPTO_set_ex_data(to, i, ptr);
    }
    return 1;
}

void CRYPTO_free_ex_data(int class_index, void *obj, CRYPTO_EX_DATA *ad)
{
    {
        snapshot cbs(crvn_lib_ctx_get_ex_data_global(ad->ctx), class_index);
        if (cbs.valid()) {
            for (int i = 0; i < cbs.num(); i++) {
                if (cbs[i].free_func != nullptr) {
                    // Callbacks run for every record that has one, even where the object holds no
                    // value, so they must cope with null.
                    void *ptr = CRYPTO_get_ex_data(ad, i);
                    cbs[i].free_func(obj, ptr, ad, i, cbs[i].argl, cbs[i].argp);
                }
            }
        }
    }
    // The array is released even if the snapshot was invalid, in which case no free callback has
    // run.
    CRVN_free(ad->data);
    ad->data = nullptr;
    ad->num = 0;
    ad->ctx = nullptr;
}

// Grows the array to reach idx: setting index 4 on an empty one makes five slots. The old value is
// overwritten without calling free_func.
int CRYPTO_set_ex_data(CRYPTO_EX_DATA *ad, int idx, void *val)
{
    if (idx < 0) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_PASSED_INVALID_ARGUMENT);
        return 0;
    }
    if (!grow_values(ad, idx + 1)) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_MALLOC_FAILURE);
        return 0;
    }
    ad->data[idx] = val;
    return 1;
}

void *CRYPTO_get_ex_data(const CRYPTO_EX_DATA *ad, int idx)
{
    // A slot never reached by a set reads as null, so callers cannot tell it from a stored null.
    if (ad->data == nullptr || idx < 0 || idx >= ad->num)
        return nullptr;
    return ad->data[idx];
}

// Runs new_func for one index on an object that has no value there yet, as when the index was
// registered after the object was made.
int CRYPTO_alloc_ex_data(int class_index, void *obj, CRYPTO_EX_DATA *ad, int idx)
{
    if (CRYPTO_get_ex_data(ad, idx) != nullptr)
        return 1;
    crvn_ex_data_global *global = crvn_lib_ctx_get_ex_data_global(ad->ctx);
    ex_callbacks *list = get_and_lock(global, class_index);
    if (list == nullptr)
        return 0;
    if (idx <= 0 || idx >= list->num) {
        CRYPTO_THREAD_unlock(global->ex_data_lock);
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_PASSED_INVALID_ARGUMENT);
        return 0;
    }
    // Copied out under the lock, as a snapshot does for a whole list, so the callback runs with
    // the lock released.
    ex_callback cb = list->meth[idx];
    CRYPTO_THREAD_unlock(global->ex_data_lock);
    if (cb.new_func != nullptr)
        cb.new_func(obj, nullptr, ad, idx, cb.argl, cb.argp);
    return 1;
}

}  // extern "C"
