/*
 * The name map.  Lookups take the lock for reading and additions for
 * writing; the highest number is atomic so that an emptiness check needs no
 * lock.
 */
#include <atomic>
#include <cstring>
#include <new>

#include <corvane/lhash.h>

#include "internal/lhash.h"
#include "internal/namemap.h"

namespace {

// Maps algorithm names to numbers, ignoring ASCII case, with several names able to share one
// number. Records sit in a hash table keyed by name, so finding a number is a hash lookup while
// going from a number to its names walks the whole table. Lookups fall back to the default
// context's map when given none, but additions need an explicit map. Adding a list of names takes
// two passes under one write lock: the first looks for conflicts, the second inserts. Records are
// not removed before the map itself is released.
struct namenum {
    int number;
    char name[1]; /* the name, allocated with the record */
};

DEFINE_LHASH_OF(namenum);

// Does not depend on the locale, so names compare the same way in every environment.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

int ascii_casecmp(const char *a, const char *b)
{
    for (;; a++, b++) {
        int d = static_cast<unsigned char>(ascii_lower(*a)) - static_cast<unsigned char>(ascii_lower(*b));
        if (d != 0 || *a == '\0')
            return d;
    }
}

// Hash and comparison must agree: names that differ only in ASCII case have to hash alike, or a
// lookup would miss them.
unsigned long namenum_hash(const namenum *n) { return crvn_lh_strcasehash(n->name); }
int namenum_cmp(const namenum *a, const namenum *b) { return ascii_casecmp(a->name, b->name); }

}  // namespace

struct crvn_namemap_st {
    bool stored; /* owned by a context, freed only with it */
    CRYPTO_RWLOCK *lock;
    LHASH_OF(namenum) *table;
    std::atomic<int> max_number;
};

namespace {

/* A lookup key holding the first len bytes of name: on the stack when
 * short, else allocated. */
class name_key {
public:
    // Up to 128 bytes fit in local_, and anything longer is allocated. If that fails, get()
    // returns null. The number field stays unset, as hashing and comparing use only the name.
    name_key(const char *name, size_t len)
    {
        if (len > sizeof(local_.bytes) - sizeof(namenum))
            key_ = static_cast<namenum *>(CRVN_malloc(sizeof(namenum) + len));
        if (key_ != nullptr) {
            std::memcpy(key_->name, name, len);
            key_->name[len] = '\0';
        }
    }
    ~name_key()
    {
        if (key_ != &local_.rec)
            CRVN_free(key_);
    }
    // key_ may point into the object's own local_, so a copy would point into the wrong object.
    name_key(const name_key &) = delete;
    name_key &operator=(const name_key &) = delete;
    const namenum *get() const { return key_; }

private:
    union {
        namenum rec;
        char bytes[sizeof(namenum) + 128];
    } local_;
    namenum *key_ = &local_.rec;
};

void namenum_free(namenum *n) { CRVN_free(n); }

// Frees the map whatever its stored flag says; callers decide whether that is allowed. It also
// cleans up a half-built map from namemap_create, hence the null check on the table.
void namemap_release(CRVN_NAMEMAP *nm)
{
    if (nm->table != nullptr) {
        lh_namenum_doall(nm->table, namenum_free);
        lh_namenum_free(nm->table);
    }
    CRYPTO_THREAD_lock_free(nm->lock);
    // The map was built by placement new in CRVN_zalloc memory, so its destructor is called by
    // hand before the memory is freed.
    nm->~crvn_namemap_st();
    CRVN_free(nm);
}

CRVN_NAMEMAP *namemap_create(bool stored)
{
    void *mem = CRVN_zalloc(sizeof(CRVN_NAMEMAP));
    if (mem == nullptr)
        return nullptr;
    auto *nm = new (mem) CRVN_NAMEMAP{};
    nm->stored = stored;
    nm->lock = CRYPTO_THREAD_lock_new();
    nm->table = lh_namenum_new(namenum_hash, namenum_cmp);
    if (nm->lock == nullptr || nm->table == nullptr) {
        namemap_release(nm);
        return nullptr;
    }
    return nm;
}

void *stored_namemap_new(CRVN_LIB_CTX *) { return namemap_create(true); }
void stored_namemap_free(void *vdata)
{
    if (vdata != nullptr)
        namemap_release(static_cast<CRVN_NAMEMAP *>(vdata));
}

const CRVN_LIB_CTX_METHOD stored_namemap_method = {stored_namemap_new, stored_namemap_free};

const CRVN_NAMEMAP *resolve(const CRVN_NAMEMAP *nm) { return nm != nullptr ? nm : crvn_namemap_stored(nullptr); }

/* Under a held lock. */
int lookup_locked(const CRVN_NAMEMAP *nm, const char *name, size_t len)
{
    name_key key(name, len);
    // A failed key allocation looks the same to the caller as an unknown name.
    if (key.get() == nullptr)
        return 0;
    const namenum *n = lh_namenum_retrieve(nm->table, key.get());
    return n != nullptr ? n->number : 0;
}

/* Under the write lock: the name's existing number, or a new entry.  The
 * new record doubles as the lookup key, so a lookup never fails apart from
 * the allocation itself. */
int add_locked(CRVN_NAMEMAP *nm, int number, const char *name, size_t len)
{
    // sizeof(namenum) already includes one name byte, which leaves room for the terminator.
    auto *n = static_cast<namenum *>(CRVN_malloc(sizeof(namenum) + len));
    if (n == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_MALLOC_FAILURE);
        return 0;
    }
    std::memcpy(n->name, name, len);
    n->name[len] = '\0';
    // The existing number is returned even if the caller asked for another one, so callers that
    // care must compare.
    if (const namenum *existing = lh_namenum_retrieve(nm->table, n)) {
        CRVN_free(n);
        return existing->number;
    }
    int max = nm->max_number.load(std::memory_order_relaxed);
    /* A number that was never handed out would later be handed out again. */
    if (number > max || (number == 0 && max >= CRVN_NAMEMAP_MAX_NUMBER)) {
        CRVN_free(n);
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_PASSED_INVALID_ARGUMENT);
        return 0;
    }
    n->number = number != 0 ? number : max + 1;
    lh_namenum_insert(nm->table, n);
    if (lh_namenum_error(nm->table)) {
        CRVN_free(n);
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_MALLOC_FAILURE);
        return 0;
    }
    // Raised only after the insert has succeeded, so a failed one does not use up a number. The
    // release store pairs with the acquire load in crvn_namemap_empty, which takes no lock.
    if (number == 0)
        nm->max_number.store(max + 1, std::memory_order_release);
    return n->number;
}

/* The names of a separator-delimited list, one at a time. */
class name_list {
public:
    name_list(const char *names, char sep) : p_(names), sep_(sep) {}
    /* False at the end; an empty name is returned as such. */
    bool next(const char **name, size_t *len)
    {
        if (done_)
            return false;
        // "A:B" yields "A" then "B"; "A:" yields "A" then an empty name, and an empty string
        // yields one empty name. check_names_locked rejects the empty ones.
        const char *end = std::strchr(p_, sep_);
        *name = p_;
        *len = end != nullptr ? static_cast<size_t>(end - p_) : std::strlen(p_);
        if (end == nullptr)
            done_ = true;
        else
            p_ = end + 1;
        return true;
    }

private:
    const char *p_;
    char sep_;
    bool done_ = false;
};

}  // namespace

// The map is created on first request and belongs to the context. Null means that the context or
// the map could not be set up.
CRVN_NAMEMAP *crvn_namemap_stored(CRVN_LIB_CTX *ctx)
{
    return static_cast<CRVN_NAMEMAP *>(crvn_lib_ctx_get_data(ctx, CRVN_LIB_CTX_NAMEMAP_INDEX, &stored_namemap_method));
}

CRVN_NAMEMAP *crvn_namemap_new(void) { return namemap_create(false); }

void crvn_namemap_free(CRVN_NAMEMAP *nm)
{
    // A map owned by a context is left alone here; its slot callback releases it.
    if (nm != nullptr && !nm->stored)
        namemap_release(nm);
}

int crvn_namemap_empty(CRVN_NAMEMAP *nm)
{
    // A null map counts as empty and is not replaced by the default one.
    return nm == nullptr || nm->max_number.load(std::memory_order_acquire) == 0;
}

// Returns 0 for an unknown name, which is unambiguous because numbers start at 1. The name need
// not be terminated, as name_len bounds it.
int crvn_namemap_name2num_n(const CRVN_NAMEMAP *nm, const char *name, size_t name_len)
{
    nm = resolve(nm);
    if (nm == nullptr || name == nullptr)
        return 0;
    CRYPTO_THREAD_read_lock(nm->lock);
    int number = lookup_locked(nm, name, name_len);
    CRYPTO_THREAD_unlock(nm->lock);
    return number;
}

int crvn_namemap_name2num(const CRVN_NAMEMAP *nm, const char *name)
{
    return name == nullptr ? 0 : crvn_namemap_name2num_n(nm, name, std::strlen(name));
}

namespace {

struct num2name_walk {
    int number;
    size_t idx;
    const char *found;
};

void num2name_one(namenum *n, void *arg)
{
    auto *w = static_cast<num2name_walk *>(arg);
    // idx counts down only on records with the wanted number, so idx 2 passes over two names and
    // takes the third. After the hit idx wraps around, but found is then set and stops further
    // matches.
    if (w->found == nullptr && n->number == w->number && w->idx-- == 0)
        w->found = n->name;
}

struct doall_walk {
    int number;
    void (*fn)(const char *, void *);
    void *data;
    bool any;
};

void doall_one(namenum *n, void *arg)
{
    auto *w = static_cast<doall_walk *>(arg);
    if (n->number == w->number) {
        w->fn(n->name, w->data);
        w->any = true;
    }
}

}  // namespace

// idx follows the table's walking order, not the order in which names were added. The returned
// string belongs to the map and stays valid after the unlock until the map is freed.
const char *crvn_namemap_num2name(const CRVN_NAMEMAP *nm, int number, size_t idx)
{
    nm = resolve(nm);
    if (nm == nullptr || number <= 0)
        return nullptr;
    num2name_walk w{number, idx, nullptr};
    CRYPTO_THREAD_read_lock(nm->lock);
    lh_namenum_doall_arg(nm->table, num2name_one, &w);
    CRYPTO_THREAD_unlock(nm->lock);
    return w.found;
}

int crvn_namemap_doall_names(const CRVN_NAMEMAP *nm, int number, void (*fn)(const char *name, void *data),
                             void *data)
{
    nm = resolve(nm);
    if (nm == nullptr || fn == nullptr || number <= 0)
        return 0;
    doall_walk w{number, fn, data, false};
    // fn runs with the read lock held, so it must not add names to the same map: that would wait
    // for the write lock forever.
    CRYPTO_THREAD_read_lock(nm->lock);
    lh_namenum_doall_arg(nm->table, doall_one, &w);
    CRYPTO_THREAD_unlock(nm->lock);
    return w.any ? 1 : 0;
}

// Invalid arguments give 0 without raising an error, unlike crvn_namemap_add_names. A name already
// in the map returns its existing number, even if it differs from the one asked for.
int crvn_namemap_add_name_n(CRVN_NAMEMAP *nm, int number, const char *name, size_t name_len)
{
    if (nm == nullptr || name == nullptr || name_len == 0 || number < 0 || number > CRVN_NAMEMAP_MAX_NUMBER)
        return 0;
    CRYPTO_THREAD_write_lock(nm->lock);
    int r = add_locked(nm, number, name, name_len);
    CRYPTO_THREAD_unlock(nm->lock);
    return r;
}

int crvn_namemap_add_name(CRVN_NAMEMAP *nm, int number, const char *name)
{
    return name == nullptr ? 0 : crvn_namemap_add_name_n(nm, number, name, std::strlen(name));
}

namespace {

/* The first pass: every name must be non-empty and agree with the working
 * number.  Returns false with the error raised. */
bool check_names_locked(CRVN_NAMEMAP *nm, const char *names, char sep, int *number)
{
    name_list list(names, sep);
    const char *name;
    size_t len;
    while (list.next(&name, &len)) {
        if (len == 0) {
            ERR_raise_data(ERR_LIB_CRYPTO, CRYPTO_R_BAD_ALGORITHM_NAME, "Bad name %s", names);
            return false;
        }
        int existing = lookup_locked(nm, name, len);
        // Unknown names are no conflict; the second pass adds them.
        if (existing == 0)
            continue;
        // The first known name sets the number for the whole list: if only the second of two names
        // exists, as 3, the first becomes another name for 3.
        if (*number == 0) {
            *number = existing;
        } else if (existing != *number) {
            ERR_raise_data(ERR_LIB_CRYPTO, CRYPTO_R_CONFLICTING_NAMES,
                           "\"%.*s\" has an existing different identity %d (from \"%s\")", static_cast<int>(len),
                           name, existing, names);
            return false;
        }
    }
    return true;
}

bool add_names_locked(CRVN_NAMEMAP *nm, const char *names, char sep, int *number)
{
    name_list list(names, sep);
    const char *name;
    size_t len;
    while (list.next(&name, &len)) {
        int got = add_locked(nm, *number, name, len);
        if (got == 0)
            return false;
        // When every name is new, the first insert hands out the number and the rest join it.
        if (*number == 0) {
            *number = got;
        } else if (got != *number) {
            // Known names were compared in the first pass, so a mismatch here means that a lookup
            // there failed for lack of memory.
            ERR_raise_data(ERR_LIB_CRYPTO, ERR_R_INTERNAL_ERROR, "Got number %d when expecting %d", got, *number);
            return false;
        }
    }
    return true;
}

}  // namespace

// Returns the number shared by all the names, or 0 on failure. Passing 0 lets the list find or
// create its number.
int crvn_namemap_add_names(CRVN_NAMEMAP *nm, int number, const char *names, const char separator)
{
    if (nm == nullptr || names == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    if (number < 0 || number > CRVN_NAMEMAP_MAX_NUMBER) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_PASSED_INVALID_ARGUMENT);
        return 0;
    }
    // One write lock covers both passes, so no other thread can add a conflicting name between the
    // check and the inserts.
    CRYPTO_THREAD_write_lock(nm->lock);
    bool ok = check_names_locked(nm, names, separator, &number) && add_names_locked(nm, names, separator, &number);
    CRYPTO_THREAD_unlock(nm->lock);
    return ok ? number : 0;
}
