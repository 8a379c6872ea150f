/*
 * Interning of property names and values (context slot 3): two tables, each
 * handing out numbers from 1 upwards in the order strings are first seen.
 */
#include <cstring>

#include <corvane/lhash.h>

#include "internal/property.h"

namespace {

// Gives equal strings the same number within one library context, so that other code can compare
// integers instead of text. The context slot holds one table for names and one for values; both
// public calls fetch it through strings_of and leave the work to table_intern, which uses that
// table's own lock. New tables are filled with the predefined strings before they are handed out,
// which fixes those numbers. Entries stay until the slot's data is freed.
struct prop_string {
    int idx;
    char s[1]; /* the string, allocated with the record */
};

DEFINE_LHASH_OF(prop_string);

// Hash and comparison read only s, so a lookup key needs no idx.
unsigned long prop_string_hash(const prop_string *a) { return CORVANE_LH_strhash(a->s); }
int prop_string_cmp(const prop_string *a, const prop_string *b) { return std::strcmp(a->s, b->s); }

struct string_table {
    LHASH_OF(prop_string) *table;
    CRYPTO_RWLOCK *lock;
    // The highest number given out. It starts at 0 because 0 means "not found", and interning
    // changes it only under the write lock.
    int last;
};

struct property_strings {
    string_table names;
    string_table values;
};

void free_entry(prop_string *e) { CRVN_free(e); }

// The records are freed before the table, which is the only way to reach them.
void table_free(string_table *t)
{
    if (t->table != nullptr) {
        lh_prop_string_doall(t->table, free_entry);
        lh_prop_string_free(t->table);
    }
    CRYPTO_THREAD_lock_free(t->lock);
}

bool table_init(string_table *t)
{
    t->table = lh_prop_string_new(prop_string_hash, prop_string_cmp);
    t->lock = CRYPTO_THREAD_lock_new();
    t->last = 0;
    return t->table != nullptr && t->lock != nullptr;
}

/*
 * Looks s up; with create, adds it when absent.  A lookup key is built on
 * the stack for short strings so that a read costs no allocation.
 */
int table_intern(string_table *t, const char *s, bool create)
{
    size_t len = std::strlen(s);
    union {
        prop_string rec;
        char bytes[sizeof(prop_string) + 128];
    } local;
    prop_string *key = &local.rec;
    // 127 characters and their zero fill 128 bytes, which the local buffer can hold; longer
    // strings need the heap.
    if (len >= 128) {
        // s[1] already has room for the zero, so len extra bytes are enough.
        key = static_cast<prop_string *>(CRVN_malloc(sizeof(prop_string) + len));
        if (key == nullptr)
            return 0;
    }
    std::memcpy(key->s, s, len + 1);

    int idx = 0;
    CRYPTO_THREAD_read_lock(t->lock);
    if (const prop_string *found = lh_prop_string_retrieve(t->table, key))
        idx = found->idx;
    CRYPTO_THREAD_unlock(t->lock);
    // A known string is answered under the shared read lock alone.
    if (idx != 0 || !create)
        goto done;

    CRYPTO_THREAD_write_lock(t->lock);
    // Another thread may have added s between the two locks. Without this second lookup one string
    // could get two numbers.
    if (const prop_string *found = lh_prop_string_retrieve(t->table, key)) {
        idx = found->idx;
    } else if (auto *e = static_cast<prop_string *>(CRVN_malloc(sizeof(prop_string) + len))) {
        std::memcpy(e->s, s, len + 1);
        e->idx = t->last + 1;
        lh_prop_string_insert(t->table, e);
        if (lh_prop_string_error(t->table)) {
            CRVN_free(e);
        } else {
            // Raised only after the insert worked, so a failed one leaves no gap in the numbering.
            t->last = e->idx;
            idx = e->idx;
        }
    }
    CRYPTO_THREAD_unlock(t->lock);
done:
    if (key != &local.rec)
        CRVN_free(key);
    return idx;
}

void property_strings_free(void *vdata)
{
    auto *d = static_cast<property_strings *>(vdata);
    if (d == nullptr)
        return;
    table_free(&d->names);
    table_free(&d->values);
    CRVN_free(d);
}

/* Every context numbers these the same way, so code may use the constants
 * of property.h without looking them up. */
constexpr const char *predefined_names[] = {"provider", "version", "fips", "output", "input", "structure"};
// The position decides the number: yes is 1 and no is 2. Reordering would break the match with the
// constants.
constexpr const char *predefined_values[] = {"yes", "no"};

void *property_strings_new(CRVN_LIB_CTX *)
{
    // Zeroed so that, if setting up the names fails, the cleanup finds a null values table and
    // skips it.
    auto *d = static_cast<property_strings *>(CRVN_zalloc(sizeof(property_strings)));
    if (d == nullptr)
        return nullptr;
    if (!table_init(&d->names) || !table_init(&d->values))
        goto err;
    // One failure gives up the whole set, since a skipped string would pass its number to the next
    // one.
    for (const char *n : predefined_names)
        if (table_intern(&d->names, n, true) == 0)
            goto err;
    for (const char *v : predefined_values)
        if (table_intern(&d->values, v, true) == 0)
            goto err;
    return d;
err:
    property_strings_free(d);
    return nullptr;
}

const CRVN_LIB_CTX_METHOD property_strings_method = {property_strings_new, property_strings_free};

property_strings *strings_of(CRVN_LIB_CTX *ctx)
{
    return static_cast<property_strings *>(
        crvn_lib_ctx_get_data(ctx, CRVN_LIB_CTX_PROPERTY_STRING_INDEX, &property_strings_method));
}

}  // namespace

// Returns 0 for a null string or missing context data too, so 0 does not prove that the name is
// unknown.
int crvn_propname_intern(CRVN_LIB_CTX *ctx, const char *s, int create)
{
    property_strings *d = strings_of(ctx);
    return d == nullptr || s == nullptr ? 0 : table_intern(&d->names, s, create != 0);
}

// Values are numbered apart from names: "provider" as a name and "yes" as a value are both 1.
int crvn_propvalue_intern(CRVN_LIB_CTX *ctx, const char *s, int create)
{
    property_strings *d = strings_of(ctx);
    return d == nullptr || s == nullptr ? 0 : table_intern(&d->values, s, create != 0);
}
