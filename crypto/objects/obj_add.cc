/*
 * Objects added at run time.  Each added object has up to four index
 * entries in one hash table (by encoding, short name, long name and NID);
 * the copies themselves are kept on a list of their own so that cleanup
 * frees each exactly once, whatever entries later additions replaced.
 *
 * One lock guards the table, the list and the next-NID counter, so that
 * additions may race with each other and with lookups.
 */
#include <atomic>
#include <cstring>

#include <corvane/lhash.h>

#include "obj_local.h"

namespace {

using namespace corvane::obj;

struct added_entry {
    int kind;
    const ASN1_OBJECT *obj;
};

/* An object this table owns: a copy made by OBJ_add_object. */
struct owned_object {
    ASN1_OBJECT *obj;
    owned_object *next;
};

/* Created once under the write lock and read without it by lookups that
 * first need to know whether anything was added at all. */
std::atomic<CORVANE_LHASH *> added{nullptr};
owned_object *owned = nullptr;
int next_nid = kNumBuiltin;
CRYPTO_RWLOCK *added_lock = nullptr;
CRYPTO_ONCE added_lock_once = CRYPTO_ONCE_STATIC_INIT;

void make_lock() { added_lock = CRYPTO_THREAD_lock_new(); }

bool take_lock(bool write)
{
    if (!config_ready())
        return false;
    if (!CRYPTO_THREAD_run_once(&added_lock_once, make_lock) || added_lock == nullptr) {
        ERR_raise(ERR_LIB_OBJ, ERR_R_MALLOC_FAILURE);
        return false;
    }
    return (write ? CRYPTO_THREAD_write_lock(added_lock) : CRYPTO_THREAD_read_lock(added_lock)) != 0;
}

unsigned long added_hash(const void *p)
{
    const auto *e = static_cast<const added_entry *>(p);
    const ASN1_OBJECT *o = e->obj;
    unsigned long h = 0;
    switch (e->kind) {
    case kByData:
        h = static_cast<unsigned long>(o->length) << 20;
        for (int i = 0; i < o->length; i++)
            h ^= static_cast<unsigned long>(o->data[i]) << ((3 * i) % 24);
        break;
    case kBySn:
        h = CORVANE_LH_strhash(o->sn);
        break;
    case kByLn:
        h = CORVANE_LH_strhash(o->ln);
        break;
    case kByNid:
        h = static_cast<unsigned long>(o->nid);
        break;
    default:
        break;
    }
    return (static_cast<unsigned long>(e->kind) << 30) | (h & 0x3FFFFFFFUL);
}

/* A missing name never matches, not even another missing name. */
int compare_names(const char *a, const char *b)
{
    if (a == nullptr)
        return -1;
    if (b == nullptr)
        return 1;
    return std::strcmp(a, b);
}

int added_compare(const void *pa, const void *pb)
{
    const auto *ea = static_cast<const added_entry *>(pa);
    const auto *eb = static_cast<const added_entry *>(pb);
    if (ea->kind != eb->kind)
        return ea->kind - eb->kind;
    const ASN1_OBJECT *a = ea->obj, *b = eb->obj;
    switch (ea->kind) {
    case kByData:
        if (a->length != b->length)
            return a->length - b->length;
        return std::memcmp(a->data, b->data, static_cast<size_t>(a->length));
    case kBySn:
        return compare_names(a->sn, b->sn);
    case kByLn:
        return compare_names(a->ln, b->ln);
    case kByNid:
        return a->nid == b->nid ? 0 : (a->nid < b->nid ? -1 : 1);
    default:
        return 0;
    }
}

CORVANE_LHASH *table() { return added.load(std::memory_order_acquire); }

bool ensure_table()
{
    if (table() != nullptr)
        return true;
    CORVANE_LHASH *lh = CORVANE_LH_new(added_hash, added_compare);
    if (lh == nullptr) {
        ERR_raise(ERR_LIB_OBJ, ERR_R_MALLOC_FAILURE);
        return false;
    }
    added.store(lh, std::memory_order_release);
    return true;
}

/* Undoes the insertions of a failed addition, putting back the entries they replaced. */
void roll_back(CORVANE_LHASH *lh, added_entry **entries, added_entry **replaced, int inserted)
{
    for (int i = inserted - 1; i >= 0; i--) {
        CORVANE_LH_delete(lh, entries[i]);
        if (replaced[i] != nullptr && CORVANE_LH_insert(lh, replaced[i]) == nullptr && CORVANE_LH_error(lh))
            CRVN_free(replaced[i]);
    }
}

/* The index entries that apply to `copy` of `obj`: by data only with content octets, by name only with a name. */
bool make_entries(const ASN1_OBJECT *obj, const ASN1_OBJECT *copy, added_entry **entries, int *count)
{
    const bool kinds[4] = {copy->length != 0 && obj->data != nullptr, copy->sn != nullptr, copy->ln != nullptr,
                           true};
    *count = 0;
    for (int kind = 0; kind < 4; kind++) {
        if (!kinds[kind])
            continue;
        auto *e = static_cast<added_entry *>(CRVN_malloc(sizeof(added_entry)));
        if (e == nullptr)
            return false;
        *e = {kind, copy};
        entries[(*count)++] = e;
    }
    return true;
}

/* Inserts every entry; an entry that replaces an older one of the same key hands the older one back. */
bool insert_entries(CORVANE_LHASH *lh, added_entry **entries, int count, added_entry **replaced, int *inserted)
{
    for (*inserted = 0; *inserted < count; ++*inserted) {
        replaced[*inserted] = static_cast<added_entry *>(CORVANE_LH_insert(lh, entries[*inserted]));
        if (replaced[*inserted] == nullptr && CORVANE_LH_error(lh))
            return false;
    }
    return true;
}

/* OBJ_add_object with the write lock held. */
int add_object_locked(const ASN1_OBJECT *obj)
{
    if (!ensure_table())
        return 0;
    ASN1_OBJECT *copy = OBJ_dup(obj);
    if (copy == nullptr)
        return 0;
    /* A record that is not dynamic is indexed as it is and stays its owner's. */
    const bool take_ownership = copy != obj;
    owned_object *node = take_ownership ? static_cast<owned_object *>(CRVN_malloc(sizeof(owned_object))) : nullptr;
    added_entry *entries[4] = {}, *replaced[4] = {};
    int count = 0, inserted = 0;
    CORVANE_LHASH *lh = table();
    if ((take_ownership && node == nullptr) || !make_entries(obj, copy, entries, &count)
        || !insert_entries(lh, entries, count, replaced, &inserted)) {
        ERR_raise(ERR_LIB_OBJ, ERR_R_MALLOC_FAILURE);
        roll_back(lh, entries, replaced, inserted);
        for (added_entry *e : entries)
            CRVN_free(e);
        CRVN_free(node);
        if (take_ownership)
            ASN1_OBJECT_free(copy);
        return 0;
    }
    for (added_entry *e : replaced)
        CRVN_free(e);
    if (take_ownership) {
        /* The copy is permanent now: ASN1_OBJECT_free leaves it alone, cleanup frees it. */
        copy->flags &= ~(ASN1_OBJECT_FLAG_DYNAMIC | ASN1_OBJECT_FLAG_DYNAMIC_STRINGS | ASN1_OBJECT_FLAG_DYNAMIC_DATA);
        *node = {copy, owned};
        owned = node;
    }
    return copy->nid;
}

void free_entry(void *p) { CRVN_free(p); }

}  // namespace

namespace corvane::obj {

bool config_ready() { return CORVANE_init_crypto(CORVANE_INIT_CONFIG, nullptr) != 0; }
bool read_lock() { return take_lock(false); }
bool write_lock() { return take_lock(true); }
void unlock() { CRYPTO_THREAD_unlock(added_lock); }
bool any_added() { return table() != nullptr; }

const ASN1_OBJECT *added_find(added_kind kind, const ASN1_OBJECT *key)
{
    CORVANE_LHASH *lh = table();
    if (lh == nullptr)
        return nullptr;
    added_entry probe{kind, key};
    const auto *e = static_cast<const added_entry *>(CORVANE_LH_retrieve(lh, &probe));
    return e == nullptr ? nullptr : e->obj;
}

}  // namespace corvane::obj

int OBJ_new_nid(int num)
{
    if (!write_lock())
        return NID_undef;
    int nid = next_nid;
    next_nid += num;
    unlock();
    return nid;
}

int OBJ_add_object(const ASN1_OBJECT *obj)
{
    if (obj == nullptr) {
        ERR_raise(ERR_LIB_OBJ, ERR_R_PASSED_NULL_PARAMETER);
        return NID_undef;
    }
    if (!write_lock())
        return NID_undef;
    int nid = add_object_locked(obj);
    unlock();
    return nid;
}

int OBJ_create(const char *oid, const char *sn, const char *ln)
{
    if (oid == nullptr) {
        ERR_raise(ERR_LIB_OBJ, ERR_R_PASSED_NULL_PARAMETER);
        return NID_undef;
    }
    if (!write_lock())
        return NID_undef;
    int nid = NID_undef;
    ASN1_OBJECT *tmp = nullptr;
    if ((sn != nullptr && sn2nid(sn, false) != NID_undef) || (ln != nullptr && ln2nid(ln, false) != NID_undef)) {
        ERR_raise(ERR_LIB_OBJ, OBJ_R_OID_EXISTS);
    } else if ((tmp = txt2obj(oid, 1, false)) != nullptr) {
        if (obj2nid(tmp, false) != NID_undef) {
            ERR_raise(ERR_LIB_OBJ, OBJ_R_OID_EXISTS);
        } else {
            /* The NID is consumed even when adding fails. */
            tmp->nid = next_nid++;
            tmp->sn = sn;
            tmp->ln = ln;
            nid = add_object_locked(tmp);
            tmp->sn = tmp->ln = nullptr;
        }
    }
    unlock();
    ASN1_OBJECT_free(tmp);
    return nid;
}

void crvn_obj_cleanup_int(void)
{
    CORVANE_LHASH *lh = table();
    if (lh != nullptr) {
        CORVANE_LH_set_down_load(lh, 0);
        CORVANE_LH_doall(lh, free_entry);
        CORVANE_LH_free(lh);
        added.store(nullptr, std::memory_order_release);
    }
    while (owned != nullptr) {
        owned_object *next = owned->next;
        /* Restore the ownership flags so that the ordinary free releases everything. */
        owned->obj->flags |= ASN1_OBJECT_FLAG_DYNAMIC | ASN1_OBJECT_FLAG_DYNAMIC_STRINGS | ASN1_OBJECT_FLAG_DYNAMIC_DATA;
        ASN1_OBJECT_free(owned->obj);
        CRVN_free(owned);
        owned = next;
    }
    next_nid = kNumBuiltin;
    CRYPTO_THREAD_lock_free(added_lock);
    added_lock = nullptr;
}
