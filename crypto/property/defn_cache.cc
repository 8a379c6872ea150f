/*
 * The definition cache (context slot 2): each distinct definition string is
 * parsed once per context.  Implementations in the method stores point at
 * the cached lists, so the store's path never replaces an entry.
 */
#include <cstring>

#include <corvane/lhash.h>

#include "internal/property.h"

namespace {

// One cached definition. The record owns list, and propdef_free releases both together. In a
// lookup key only prop is filled in, since hashing and comparing read nothing else.
struct propdef {
    CRVN_PROP_LIST *list;
    char prop[1]; /* the definition string, allocated with the record */
};

DEFINE_LHASH_OF(propdef);

// Entries are keyed by the exact text, so two spellings of one definition, such as "a=1" and "a =
// 1", become two entries with separate lists.
unsigned long propdef_hash(const propdef *a) { return CORVANE_LH_strhash(a->prop); }
int propdef_cmp(const propdef *a, const propdef *b) { return std::strcmp(a->prop, b->prop); }

struct defn_cache {
    LHASH_OF(propdef) *table;
    // Guards the table and its entries, but not the use of a list after its pointer has been
    // handed out.
    CRYPTO_RWLOCK *lock;
};

void propdef_free(propdef *e)
{
    crvn_property_free(e->list);
    CRVN_free(e);
}

void defn_cache_free(void *vdata)
{
    auto *c = static_cast<defn_cache *>(vdata);
    if (c == nullptr)
        return;
    // The table is null here when defn_cache_new failed half-way. The entries go first because the
    // table holds only pointers to them.
    if (c->table != nullptr) {
        lh_propdef_doall(c->table, propdef_free);
        lh_propdef_free(c->table);
    }
    CRYPTO_THREAD_lock_free(c->lock);
    CRVN_free(c);
}

void *defn_cache_new(CRVN_LIB_CTX *)
{
    auto *c = static_cast<defn_cache *>(CRVN_zalloc(sizeof(defn_cache)));
    if (c == nullptr)
        return nullptr;
    c->table = lh_propdef_new(propdef_hash, propdef_cmp);
    c->lock = CRYPTO_THREAD_lock_new();
    if (c->table == nullptr || c->lock == nullptr) {
        defn_cache_free(c);
        return nullptr;
    }
    return c;
}

const CRVN_LIB_CTX_METHOD defn_cache_method = {defn_cache_new, defn_cache_free};

defn_cache *cache_of(CRVN_LIB_CTX *ctx)
{
    return static_cast<defn_cache *>(
        crvn_lib_ctx_get_data(ctx, CRVN_LIB_CTX_PROPERTY_DEFN_INDEX, &defn_cache_method));
}

/* A lookup key for s: on the stack when short, else allocated. */
class key_for {
public:
    explicit key_for(const char *s)
    {
        size_t len = std::strlen(s);
        // The first byte of prop lies inside sizeof(propdef), so a key fits in sizeof(propdef) +
        // len bytes with its terminator. A string of 159 characters stays on the stack and one of
        // 160 is allocated. A failed allocation leaves get() null, which callers must check.
        if (len >= sizeof(local_.bytes) - sizeof(propdef))
            key_ = static_cast<propdef *>(CRVN_malloc(sizeof(propdef) + len));
        if (key_ != nullptr)
            std::memcpy(key_->prop, s, len + 1);
    }
    ~key_for()
    {
        if (key_ != &local_.rec)
            CRVN_free(key_);
    }
    key_for(const key_for &) = delete;
    key_for &operator=(const key_for &) = delete;
    const propdef *get() const { return key_; }

private:
    union {
        propdef rec;
        char bytes[sizeof(propdef) + 160];
    } local_;
    propdef *key_ = &local_.rec;
};

propdef *new_entry(const char *defn, CRVN_PROP_LIST *list)
{
    size_t len = std::strlen(defn);
    auto *e = static_cast<propdef *>(CRVN_malloc(sizeof(propdef) + len));
    if (e == nullptr)
        return nullptr;
    std::memcpy(e->prop, defn, len + 1);
    e->list = list;
    return e;
}

/* Inserts e under the held write lock; the displaced entry, if any, is freed. */
bool insert_locked(defn_cache *c, propdef *e)
{
    propdef *old = lh_propdef_insert(c->table, e);
    // A null return means either a new key or a failed insertion, and only the table's error flag
    // tells them apart. On failure e still belongs to the caller.
    if (old == nullptr && lh_propdef_error(c->table))
        return false;
    if (old != nullptr)
        propdef_free(old);
    return true;
}

}  // namespace

// Looks up without parsing. The returned list is borrowed: it lasts only until
// crvn_propdef_cache_set replaces or removes the entry, or the cache is freed.
const CRVN_PROP_LIST *crvn_propdef_cache_get(CRVN_LIB_CTX *ctx, const char *defn)
{
    defn_cache *c = cache_of(ctx);
    if (c == nullptr || defn == nullptr)
        return nullptr;
    key_for key(defn);
    if (key.get() == nullptr)
        return nullptr;
    CRYPTO_THREAD_read_lock(c->lock);
    const propdef *e = lh_propdef_retrieve(c->table, key.get());
    const CRVN_PROP_LIST *list = e != nullptr ? e->list : nullptr;
    CRYPTO_THREAD_unlock(c->lock);
    return list;
}

// On success the cache owns list. A displaced or removed list is freed at once, so nobody may
// still be using it. A null list removes the entry, and removing an absent one also returns 1.
int crvn_propdef_cache_set(CRVN_LIB_CTX *ctx, const char *defn, CRVN_PROP_LIST *list)
{
    defn_cache *c = cache_of(ctx);
    if (c == nullptr || defn == nullptr)
        return 0;
    if (list == nullptr) {
        key_for key(defn);
        if (key.get() == nullptr)
            return 0;
        CRYPTO_THREAD_write_lock(c->lock);
        propdef *old = lh_propdef_delete(c->table, key.get());
        CRYPTO_THREAD_unlock(c->lock);
        if (old != nullptr)
            propdef_free(old);
        return 1;
    }
    propdef *e = new_entry(defn, list);
    if (e == nullptr)
        return 0;
    CRYPTO_THREAD_write_lock(c->lock);
    bool ok = insert_locked(c, e);
    CRYPTO_THREAD_unlock(c->lock);
    if (!ok)
        CRVN_free(e); /* the caller keeps its list */
    return ok ? 1 : 0;
}

const CRVN_PROP_LIST *crvn_propdef_cache_fetch(CRVN_LIB_CTX *ctx, const char *defn)
{
    if (defn == nullptr)
        defn = "";
    const CRVN_PROP_LIST *list = crvn_propdef_cache_get(ctx, defn);
    if (list != nullptr)
        return list;
    defn_cache *c = cache_of(ctx);
    if (c == nullptr)
        return nullptr;

    /* Parsing happens outside the cache lock (it takes the string tables'
     * locks); a thread that lost the race to insert keeps the winner's list. */
    CRVN_PROP_LIST *parsed = crvn_parse_property(ctx, defn);
    if (parsed == nullptr)
        return nullptr;
    // From here e owns parsed, so the one propdef_free at the end disposes of both whenever e did
    // not enter the table.
    propdef *e = new_entry(defn, parsed);
    if (e == nullptr) {
        crvn_property_free(parsed);
        return nullptr;
    }
    CRYPTO_THREAD_write_lock(c->lock);
    // Another thread may have added the same text since the lookup above. Its list must stay,
    // because implementations may already point at it and crvn_method_store_add finds duplicates
    // by comparing list pointers.
    const propdef *found = lh_propdef_retrieve(c->table, e);
    if (found != nullptr) {
        list = found->list;
    } else if (insert_locked(c, e)) {
        // Clearing e marks the record as the table's. If the insertion failed, list is still null
        // from the first lookup and e is freed below.
        list = parsed;
        e = nullptr;
    }
    CRYPTO_THREAD_unlock(c->lock);
    if (e != nullptr)
        propdef_free(e);
    return list;
}
