/*
 * The typed name registry: records {type, alias flag, name, data} keyed by
 * (type, name), where an alias's data is the name it stands for.  Each type
 * may bring its own hash, comparison and free function; the others compare
 * names without regard to ASCII case.
 */
#include <cstdlib>
#include <cstring>

#include <corvane/lhash.h>
#include <corvane/stack.h>

#include "internal/lhash.h"
#include "obj_local.h"

namespace {

/* Alias records followed by one lookup before it gives up. */
constexpr int kMaxAliasHops = 10;

// One type's functions. Names that cmp_func calls equal must get the same hash from hash_func, or
// lookups miss them. Only free_func may be null.
struct name_funcs {
    unsigned long (*hash_func)(const char *name);
    int (*cmp_func)(const char *a, const char *b);
    void (*free_func)(const char *name, int type, const char *data);
};

// Owns the OBJ_NAME records, but holds names and data just as the pointers it was given.
CORVANE_LHASH *names_lh = nullptr;
CORVANE_STACK *name_funcs_stack = nullptr; /* indexed by type */
// Guards the table, the function stack and names_type_num.
CRYPTO_RWLOCK *names_lock = nullptr;
CRYPTO_ONCE names_once = CRYPTO_ONCE_STATIC_INIT;
// The number the next OBJ_NAME_new_index call hands out.
int names_type_num = OBJ_NAME_TYPE_NUM;

int ascii_lower(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

int name_casecmp(const char *a, const char *b)
{
    for (;; a++, b++) {
        // The unsigned char casts keep bytes above 127 from becoming negative and sorting before
        // ASCII.
        int ca = ascii_lower(static_cast<unsigned char>(*a)), cb = ascii_lower(static_cast<unsigned char>(*b));
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

// Null means the defaults apply. The stack can grow or be freed, so callers hold the lock.
const name_funcs *funcs_of(int type)
{
    if (name_funcs_stack == nullptr || type < 0 || type >= CORVANE_sk_num(name_funcs_stack))
        return nullptr;
    return static_cast<const name_funcs *>(CORVANE_sk_value(name_funcs_stack, type));
}

unsigned long name_hash(const void *p)
{
    const auto *on = static_cast<const OBJ_NAME *>(p);
    const name_funcs *f = funcs_of(on->type);
    unsigned long h = f != nullptr ? f->hash_func(on->name) : crvn_lh_strcasehash(on->name);
    // Mixing in the type spreads equal names of different types; it cannot split equal records,
    // because name_compare requires equal types too.
    return h ^ static_cast<unsigned long>(on->type);
}

int name_compare(const void *pa, const void *pb)
{
    const auto *a = static_cast<const OBJ_NAME *>(pa);
    const auto *b = static_cast<const OBJ_NAME *>(pb);
    // Types are settled first, so a type's cmp_func only sees names of its own type.
    if (a->type != b->type)
        return a->type - b->type;
    const name_funcs *f = funcs_of(a->type);
    return f != nullptr ? f->cmp_func(a->name, b->name) : name_casecmp(a->name, b->name);
}

void names_setup()
{
    names_lock = CRYPTO_THREAD_lock_new();
    names_lh = CORVANE_LH_new(name_hash, name_compare);
    // Leaves either both objects or neither, which lets ready() test names_lh alone.
    if (names_lock == nullptr || names_lh == nullptr) {
        CRYPTO_THREAD_lock_free(names_lock);
        CORVANE_LH_free(names_lh);
        names_lock = nullptr;
        names_lh = nullptr;
    }
}

// The once call can succeed although names_setup failed to allocate, hence the second test.
bool ready() { return CRYPTO_THREAD_run_once(&names_once, names_setup) && names_lh != nullptr; }

/* Releases a record that left the table, through its type's free function. */
void release(OBJ_NAME *on)
{
    // Runs under the write lock in every caller, so a free_func must not call back into the
    // registry.
    const name_funcs *f = funcs_of(on->type);
    if (f != nullptr && f->free_func != nullptr)
        f->free_func(on->name, on->type, on->data);
    CRVN_free(on);
}

/*
 * The records of one type (every record when type is negative), copied out
 * of the table: walks hand out the copies, so that their callbacks may
 * change the registry.  Names and data are the callers' and stay valid.
 */
struct collected {
    // Shallow copies; whoever collected them frees the array.
    OBJ_NAME *items = nullptr;
    int num = 0;
    int type = 0;
    // Matches counted by the first walk, then the capacity for the second.
    int room = 0;
};

void count_of_type(void *p, void *arg)
{
    auto *c = static_cast<collected *>(arg);
    if (c->type < 0 || static_cast<OBJ_NAME *>(p)->type == c->type)
        c->room++;
}

void collect_of_type(void *p, void *arg)
{
    auto *c = static_cast<collected *>(arg);
    const auto *on = static_cast<const OBJ_NAME *>(p);
    // The bound matters when OBJ_NAME_cleanup offers room for one record: the first match is
    // copied and the rest skipped.
    if ((c->type < 0 || on->type == c->type) && c->num < c->room)
        c->items[c->num++] = *on;
}

/* Collects under the read lock so that callers may then use the registry freely. */
bool collect(int type, collected *c)
{
    c->type = type;
    if (!ready() || !CRYPTO_THREAD_read_lock(names_lock))
        return false;
    // Counting and copying happen under one lock hold, so the count still fits at the second walk.
    CORVANE_LH_doall_arg(names_lh, count_of_type, c);
    bool ok = true;
    // A type without records is a success with no array.
    if (c->room > 0) {
        c->items = static_cast<OBJ_NAME *>(CRVN_malloc(sizeof(*c->items) * static_cast<size_t>(c->room)));
        if (c->items == nullptr) {
            ERR_raise(ERR_LIB_OBJ, ERR_R_MALLOC_FAILURE);
            ok = false;
        } else {
            CORVANE_LH_doall_arg(names_lh, collect_of_type, c);
        }
    }
    CRYPTO_THREAD_unlock(names_lock);
    return ok;
}

int by_name(const void *a, const void *b)
{
    // Byte order, so upper case sorts before lower case even for types that compare without regard
    // to case.
    return std::strcmp(static_cast<const OBJ_NAME *>(a)->name, static_cast<const OBJ_NAME *>(b)->name);
}

}  // namespace

int OBJ_NAME_init(void) { return ready() ? 1 : 0; }

// Returns the new type number, or 0 on failure. A null function leaves the default in place.
int OBJ_NAME_new_index(unsigned long (*hash_func)(const char *), int (*cmp_func)(const char *, const char *),
                       void (*free_func)(const char *, int, const char *))
{
    if (!ready() || !CRYPTO_THREAD_write_lock(names_lock))
        return 0;
    int ret = 0;
    if (name_funcs_stack == nullptr)
        name_funcs_stack = CORVANE_sk_new_null();
    bool ok = name_funcs_stack != nullptr;
    int type = names_type_num;
    // Fills every index up to type: with type 5 and an empty stack, six entries are pushed and
    // index 5 is the new one. Lower types get the same defaults funcs_of's callers use without an
    // entry, so existing records keep their hashes. Entries pushed before a failure stay for the
    // next call.
    while (ok && CORVANE_sk_num(name_funcs_stack) <= type) {
        auto *f = static_cast<name_funcs *>(CRVN_malloc(sizeof(name_funcs)));
        ok = f != nullptr;
        if (ok) {
            *f = {crvn_lh_strcasehash, name_casecmp, nullptr};
            if (!CORVANE_sk_push(name_funcs_stack, f)) {
                CRVN_free(f);
                ok = false;
            }
        }
    }
    if (!ok) {
        ERR_raise(ERR_LIB_OBJ, ERR_R_MALLOC_FAILURE);
    } else {
        auto *f = static_cast<name_funcs *>(CORVANE_sk_value(name_funcs_stack, type));
        if (hash_func != nullptr)
            f->hash_func = hash_func;
        if (cmp_func != nullptr)
            f->cmp_func = cmp_func;
        if (free_func != nullptr)
            f->free_func = free_func;
        // Advanced only on success, so a failed call uses up no number.
        names_type_num++;
        ret = type;
    }
    CRYPTO_THREAD_unlock(names_lock);
    return ret;
}

// If "a" is an alias of "b" and b's data is D, looking up "a" gives D, but with OBJ_NAME_ALIAS in
// type it gives "b". The result is the pointer given to OBJ_NAME_add, not a copy.
const char *OBJ_NAME_get(const char *name, int type)
{
    if (name == nullptr || !ready() || !CRYPTO_THREAD_read_lock(names_lock))
        return nullptr;
    const bool want_alias = (type & OBJ_NAME_ALIAS) != 0;
    OBJ_NAME key{type & ~OBJ_NAME_ALIAS, 0, name, nullptr};
    const char *value = nullptr;
    for (int hops = 0;;) {
        const auto *on = static_cast<const OBJ_NAME *>(CORVANE_LH_retrieve(names_lh, &key));
        if (on == nullptr)
            break;
        if (on->alias && !want_alias) {
            // Ten aliases may be followed; the eleventh ends the lookup with null, which also
            // stops a loop such as a to b to a.
            if (++hops > kMaxAliasHops)
                break;
            // Only the name changes, so an alias resolves within its own type.
            key.name = on->data;
        } else {
            value = on->data;
            break;
        }
    }
    CRYPTO_THREAD_unlock(names_lock);
    return value;
}

// Stores the pointers without copying, so name and data must outlive the record. An existing
// record with the same type and name is replaced, alias or not.
int OBJ_NAME_add(const char *name, int type, const char *data)
{
    if (name == nullptr || !ready())
        return 0;
    auto *on = static_cast<OBJ_NAME *>(CRVN_malloc(sizeof(OBJ_NAME)));
    if (on == nullptr) {
        ERR_raise(ERR_LIB_OBJ, ERR_R_MALLOC_FAILURE);
        return 0;
    }
    *on = {type & ~OBJ_NAME_ALIAS, type & OBJ_NAME_ALIAS, name, data};
    if (!CRYPTO_THREAD_write_lock(names_lock)) {
        CRVN_free(on);
        return 0;
    }
    int ok = 1;
    auto *old = static_cast<OBJ_NAME *>(CORVANE_LH_insert(names_lh, on));
    if (old != nullptr) {
        release(old);
    } else if (CORVANE_LH_error(names_lh)) {
        // Frees just the record, not through release(), so name and data stay with the caller.
        CRVN_free(on);
        ok = 0;
    }
    CRYPTO_THREAD_unlock(names_lock);
    return ok;
}

int OBJ_NAME_remove(const char *name, int type)
{
    if (name == nullptr || !ready() || !CRYPTO_THREAD_write_lock(names_lock))
        return 0;
    // The alias flag is no part of the key, so this removes an alias and a plain record alike.
    OBJ_NAME key{type & ~OBJ_NAME_ALIAS, 0, name, nullptr};
    auto *on = static_cast<OBJ_NAME *>(CORVANE_LH_delete(names_lh, &key));
    if (on != nullptr)
        release(on);
    CRYPTO_THREAD_unlock(names_lock);
    return on != nullptr ? 1 : 0;
}

void OBJ_NAME_do_all(int type, void (*fn)(const OBJ_NAME *, void *arg), void *arg)
{
    collected c;
    // A negative type would make collect take every record, so it is refused here.
    if (fn == nullptr || type < 0 || !collect(type, &c))
        return;
    for (int i = 0; i < c.num; i++)
        fn(&c.items[i], arg);
    CRVN_free(c.items);
}

void OBJ_NAME_do_all_sorted(int type, void (*fn)(const OBJ_NAME *, void *arg), void *arg)
{
    collected c;
    if (fn == nullptr || type < 0 || !collect(type, &c))
        return;
    if (c.num > 1)
        std::qsort(c.items, static_cast<size_t>(c.num), sizeof(*c.items), by_name);
    for (int i = 0; i < c.num; i++)
        fn(&c.items[i], arg);
    CRVN_free(c.items);
}

// A negative type removes all records and then the table, functions and lock as well.
void OBJ_NAME_cleanup(int type)
{
    if (names_lh == nullptr || !CRYPTO_THREAD_write_lock(names_lock))
        return;
    /* Remove without walking and deleting at once: collect first, one by one if memory is short. */
    unsigned long down_load = CORVANE_LH_get_down_load(names_lh);
    // A zero down load keeps the table from shrinking during the deletions; the old value is put
    // back afterwards.
    CORVANE_LH_set_down_load(names_lh, 0);
    // With enough memory one pass removes all matches and the next counts none and stops; without
    // it each pass removes one.
    for (;;) {
        collected c;
        c.type = type;
        CORVANE_LH_doall_arg(names_lh, count_of_type, &c);
        if (c.room == 0)
            break;
        OBJ_NAME one;
        c.items = static_cast<OBJ_NAME *>(CRVN_malloc(sizeof(*c.items) * static_cast<size_t>(c.room)));
        if (c.items == nullptr) {
            c.items = &one;
            c.room = 1;
        }
        CORVANE_LH_doall_arg(names_lh, collect_of_type, &c);
        int removed = 0;
        for (int i = 0; i < c.num; i++) {
            if (auto *on = static_cast<OBJ_NAME *>(CORVANE_LH_delete(names_lh, &c.items[i]))) {
                release(on);
                removed++;
            }
        }
        if (c.items != &one)
            CRVN_free(c.items);
        if (removed == 0) /* a type whose comparison cannot find its own records */
            break;
    }
    CORVANE_LH_set_down_load(names_lh, down_load);
    if (type >= 0) {
        CRYPTO_THREAD_unlock(names_lock);
        return;
    }
    /* Whatever a broken comparison kept from being removed goes with the table. */
    CORVANE_LH_doall(names_lh, [](void *p) { release(static_cast<OBJ_NAME *>(p)); });
    CORVANE_LH_free(names_lh);
    names_lh = nullptr;
    // Must follow the releases above, which still look up each type's free_func here.
    CORVANE_sk_pop_free(name_funcs_stack, [](void *p) { CRVN_free(p); });
    name_funcs_stack = nullptr;
    CRYPTO_THREAD_unlock(names_lock);
    // The lock is released before it is freed. names_once is not reset, so ready() stays false
    // from here on.
    CRYPTO_THREAD_lock_free(names_lock);
    names_lock = nullptr;
}
