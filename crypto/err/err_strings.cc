/* The process-wide table of reason and library texts, keyed by packed code
 * and guarded by one lock. */
#include <cstdint>
#include <initializer_list>

#include "err_local.h"
#include "internal/cryptlib.h"

namespace corvane::err {
namespace {

/* Open addressing with linear probing: entries point into the registering
 * libraries' own (static) tables, so nothing but the slot array is owned. */
struct string_table {
    const ERR_STRING_DATA **slots;
    size_t cap; /* a power of two */
    size_t count;
};

constexpr size_t initial_cap = 256;

CRYPTO_ONCE strings_once = CRYPTO_ONCE_STATIC_INIT;
bool strings_inited = false;
CRYPTO_RWLOCK *string_lock = nullptr;
string_table table{};
int next_library = ERR_LIB_USER;

uint32_t hash_code(unsigned long code)
{
    auto c = static_cast<uint32_t>(code);
    uint32_t h = c ^ ((c & ERR_SYSTEM_FLAG) != 0 ? 2u : (c >> ERR_LIB_OFFSET) & ERR_LIB_MASK);
    return h ^ ((h % 19) * 13);
}

size_t home(const string_table &t, unsigned long code) { return hash_code(code) & (t.cap - 1); }

/* The slot holding `code`, or the empty slot where it would go. */
size_t probe(const string_table &t, unsigned long code)
{
    size_t i = home(t, code);
    while (t.slots[i] != nullptr && t.slots[i]->error != code)
        i = (i + 1) & (t.cap - 1);
    return i;
}

void create_strings()
{
    string_lock = CRYPTO_THREAD_lock_new();
    table.slots = static_cast<const ERR_STRING_DATA **>(CRVN_zalloc(initial_cap * sizeof(*table.slots)));
    table.cap = initial_cap;
    table.count = 0;
    strings_inited = string_lock != nullptr && table.slots != nullptr;
    if (!strings_inited)
        strings_cleanup();
}

bool grow(string_table &t)
{
    string_table bigger{static_cast<const ERR_STRING_DATA **>(CRVN_zalloc(2 * t.cap * sizeof(*t.slots))),
                        2 * t.cap, t.count};
    if (bigger.slots == nullptr)
        return false;
    for (size_t i = 0; i < t.cap; i++)
        if (t.slots[i] != nullptr)
            bigger.slots[probe(bigger, t.slots[i]->error)] = t.slots[i];
    CRVN_free(t.slots);
    t = bigger;
    return true;
}

bool insert(string_table &t, const ERR_STRING_DATA *entry)
{
    if (2 * (t.count + 1) > t.cap && !grow(t))
        return false;
    size_t i = probe(t, entry->error);
    if (t.slots[i] == nullptr)
        t.count++;
    t.slots[i] = entry; /* a later registration of the same code wins */
    return true;
}

/* Deletion by backward shift keeps every probe chain unbroken without
 * tombstones. */
void remove(string_table &t, unsigned long code)
{
    size_t hole = probe(t, code);
    if (t.slots[hole] == nullptr)
        return;
    size_t mask = t.cap - 1;
    for (size_t j = (hole + 1) & mask; t.slots[j] != nullptr; j = (j + 1) & mask) {
        size_t k = home(t, t.slots[j]->error);
        /* The entry at j may fill the hole only if its home is not
         * cyclically within (hole, j]. */
        bool stays = hole <= j ? (hole < k && k <= j) : (hole < k || k <= j);
        if (!stays) {
            t.slots[hole] = t.slots[j];
            hole = j;
        }
    }
    t.slots[hole] = nullptr;
    t.count--;
}

}  // namespace

bool strings_ready()
{
    return CORVANE_init_crypto(CORVANE_INIT_BASE_ONLY, nullptr)
           && CRYPTO_THREAD_run_once(&strings_once, create_strings) && strings_inited;
}

bool strings_register(const ERR_STRING_DATA *entries)
{
    if (!strings_ready())
        return false;
    bool ok = true;
    CRYPTO_THREAD_write_lock(string_lock);
    for (const ERR_STRING_DATA *p = entries; ok && p->error != 0; p++)
        ok = insert(table, p);
    CRYPTO_THREAD_unlock(string_lock);
    return ok;
}

namespace {

/* After CORVANE_cleanup the table is gone; the error library's own texts are
 * static, so the failures reported then still print readably. */
const char *static_lookup(unsigned long code)
{
    for (const ERR_STRING_DATA *t : {lib_names, common_reasons})
        for (const ERR_STRING_DATA *p = t; p->error != 0; p++)
            if (p->error == code)
                return p->string;
    return nullptr;
}

}  // namespace

bool strings_register_unless_known(std::initializer_list<const ERR_STRING_DATA *> tables)
{
    if (!strings_ready())
        return false;
    bool ok = true;
    /* One hold of the lock: no reader sees the first entry before the rest. */
    CRYPTO_THREAD_write_lock(string_lock);
    if (table.slots[probe(table, (*tables.begin())->error)] == nullptr)
        for (const ERR_STRING_DATA *t : tables)
            for (const ERR_STRING_DATA *p = t; ok && p->error != 0; p++)
                ok = insert(table, p);
    CRYPTO_THREAD_unlock(string_lock);
    return ok;
}

const char *strings_lookup(unsigned long code)
{
    if (!strings_ready())
        return crvn_init_cleanup_done() ? static_lookup(code) : nullptr;
    CRYPTO_THREAD_read_lock(string_lock);
    const ERR_STRING_DATA *hit = table.slots[probe(table, code)];
    CRYPTO_THREAD_unlock(string_lock);
    return hit != nullptr ? hit->string : nullptr;
}

void strings_cleanup()
{
    CRYPTO_THREAD_lock_free(string_lock);
    string_lock = nullptr;
    CRVN_free(table.slots);
    table = {};
    strings_inited = false;
}

}  // namespace corvane::err

using namespace corvane::err;

int ERR_load_strings(int lib, ERR_STRING_DATA *str)
{
    if (str == nullptr || !crvn_err_load_ERR_strings())
        return 0;
    constexpr unsigned long lib_bits = static_cast<unsigned long>(ERR_LIB_MASK) << ERR_LIB_OFFSET;
    unsigned long lib_part = static_cast<unsigned long>(lib & ERR_LIB_MASK) << ERR_LIB_OFFSET;
    for (ERR_STRING_DATA *p = str; p->error != 0; p++)
        p->error = (p->error & ~lib_bits) | lib_part;
    return strings_register(str) ? 1 : 0;
}

int ERR_load_strings_const(const ERR_STRING_DATA *str)
{
    if (str == nullptr || !crvn_err_load_ERR_strings())
        return 0;
    return strings_register(str) ? 1 : 0;
}

int ERR_unload_strings(int, ERR_STRING_DATA *str)
{
    if (str == nullptr || !strings_ready())
        return 0;
    CRYPTO_THREAD_write_lock(string_lock);
    for (const ERR_STRING_DATA *p = str; p->error != 0; p++)
        remove(table, p->error);
    CRYPTO_THREAD_unlock(string_lock);
    return 1;
}

const char *ERR_lib_error_string(unsigned long e)
{
    return strings_lookup(static_cast<unsigned long>(ERR_GET_LIB(e)) << ERR_LIB_OFFSET);
}

const char *ERR_reason_error_string(unsigned long e)
{
    if (ERR_SYSTEM_ERROR(e))
        return nullptr;
    const char *text = strings_lookup(e);
    return text != nullptr ? text : strings_lookup(e & ERR_REASON_MASK);
}

const char *ERR_func_error_string(unsigned long) { return nullptr; }

int ERR_get_next_error_library(void)
{
    if (!strings_ready())
        return 0;
    CRYPTO_THREAD_write_lock(string_lock);
    int lib = next_library++;
    CRYPTO_THREAD_unlock(string_lock);
    return lib;
}
