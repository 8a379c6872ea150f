/*
 * The generator hierarchy of a library context: a seed source at the top,
 * one shared primary DRBG below it, and a public and a private DRBG for
 * each thread below that.  Threads reach their own generators through one
 * thread-local record; the context keeps a list of those records so that
 * freeing it frees every thread's generators, not only the caller's.
 */
#include <atomic>
#include <cstring>
#include <ctime>

#include <corvane/err.h>
#include <corvane/evp.h>
#include <corvane/evp_rand.h>
#include <corvane/params.h>
#include <corvane/randerr.h>

#include "internal/cryptlib.h"
#include "internal/evp_rand.h"
#include "internal/rand.h"

namespace {

// Builds the generators of a library context on first use and hands them out. A request for a
// thread's generator tries the thread-local cache, then the thread's record under thread_key, and
// at last creates what is missing, including the primary and its seed source. The context's lock
// is taken to build the primary and to change the list of thread records. Settings are read as
// generators are created, so RAND_set_DRBG_type and RAND_set_seed_source_type refuse once the
// primary exists. A stopping thread frees its own record; freeing the context frees those that
// remain.
constexpr unsigned int kPrimaryReseedRequests = 256;
constexpr time_t kPrimaryReseedSeconds = 3600;
constexpr unsigned int kChildReseedRequests = 65536;
constexpr time_t kChildReseedSeconds = 420;

struct rand_global;

/* One thread's generators in one context. */
struct rand_thread {
    EVP_RAND_CTX *pub;
    EVP_RAND_CTX *priv;
    rand_thread *prev, *next;
};

/* The configured choices, in the order of the configuration keys. */
enum rand_setting { kDrbgName, kCipher, kDigest, kProperties, kSeedName, kSeedProperties, kSettings };

struct rand_global {
    CRYPTO_RWLOCK *lock;
    EVP_RAND_CTX *seed;
    EVP_RAND_CTX *primary;
    CRYPTO_THREAD_LOCAL thread_key;
    // Says that thread_key was created, so that a half-built object is not asked to delete a key
    // it never had.
    bool key_live;
    rand_thread *threads;
    char *settings[kSettings];
};

/*
 * The calling thread's record of the context it used last, so that a
 * request needs neither the context's slot locks nor a key lookup.  Any
 * context's random data being freed moves the epoch on and so invalidates
 * every thread's cache, also for a new context at a freed one's address.
 */
struct thread_cache {
    CRVN_LIB_CTX *ctx;
    unsigned long epoch;
    rand_thread *t;
};
// The cache starts at epoch 0 and cache_epoch at 1, so an unused cache does not match.
thread_local thread_cache tcache = {nullptr, 0, nullptr};
std::atomic<unsigned long> cache_epoch{1};

void free_thread(rand_thread *t)
{
    EVP_RAND_CTX_free(t->pub);
    EVP_RAND_CTX_free(t->priv);
    CRVN_free(t);
}

// The caller holds the write lock. A record without prev is the head, so the list head moves on to
// its successor.
void unlink_thread(rand_global *g, rand_thread *t)
{
    if (t->prev != nullptr)
        t->prev->next = t->next;
    else
        g->threads = t->next;
    if (t->next != nullptr)
        t->next->prev = t->prev;
}

void rand_global_free(void *vdata)
{
    auto *g = static_cast<rand_global *>(vdata);
    if (g == nullptr)
        return;
    // The epoch moves before anything is freed, so a cache filled earlier no longer matches by the
    // time its record is gone.
    cache_epoch.fetch_add(1, std::memory_order_acq_rel);
    /* Threads that never stopped keep no handler pointing at this context. */
    (void)crvn_init_thread_deregister(g);
    for (rand_thread *t = g->threads, *next; t != nullptr; t = next) {
        next = t->next;
        free_thread(t);
    }
    if (g->key_live)
        CRYPTO_THREAD_cleanup_local(&g->thread_key);
    // Children go before their parents: the thread generators are gone by now, then comes the
    // primary, then the seed source it draws from.
    EVP_RAND_CTX_free(g->primary);
    EVP_RAND_CTX_free(g->seed);
    for (char *s : g->settings)
        CRVN_free(s);
    CRYPTO_THREAD_lock_free(g->lock);
    CRVN_free(g);
}

void *rand_global_new(CRVN_LIB_CTX *)
{
    auto *g = static_cast<rand_global *>(CRVN_zalloc(sizeof(rand_global)));
    if (g == nullptr)
        return nullptr;
    g->lock = CRYPTO_THREAD_lock_new();
    // The key is created only if there is a lock; on either failure rand_global_free takes the
    // partly filled object apart, relying on the zeroed memory.
    g->key_live = g->lock != nullptr && CRYPTO_THREAD_init_local(&g->thread_key, nullptr);
    if (!g->key_live) {
        rand_global_free(g);
        return nullptr;
    }
    return g;
}

const CRVN_LIB_CTX_METHOD rand_global_method = {rand_global_new, rand_global_free};

rand_global *global_of(CRVN_LIB_CTX *ctx)
{
    return static_cast<rand_global *>(crvn_lib_ctx_get_data(ctx, CRVN_LIB_CTX_DRBG_INDEX, &rand_global_method));
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_text(const char *a, const char *b)
{
    for (; *a != '\0' && *b != '\0'; a++, b++)
        if (lower(*a) != lower(*b))
            return false;
    // Equal only if both strings ended together, so "seed" does not match "seed_properties".
    return *a == *b;
}

/* TEST-RAND replays what it is given: never a default generator. */
bool refuse_test_generator(const char *name)
{
    if (name == nullptr || !same_text(name, "TEST-RAND"))
        return false;
    ERR_raise_data(ERR_LIB_RAND, RAND_R_TEST_GENERATOR_NOT_ALLOWED, "name=%s", name);
    return true;
}

EVP_RAND *fetch_default(CRVN_LIB_CTX *ctx, const char *name, const char *propq)
{
    EVP_RAND *rand = EVP_RAND_fetch(ctx, name, propq);
    if (rand == nullptr) {
        ERR_raise(ERR_LIB_RAND, RAND_R_UNABLE_TO_FETCH_DRBG);
        return nullptr;
    }
    // Asks the fetched object as well, since a name that differs in spelling could still lead to
    // the test generator.
    if (EVP_RAND_is_a(rand, "TEST-RAND")) {
        ERR_raise_data(ERR_LIB_RAND, RAND_R_TEST_GENERATOR_NOT_ALLOWED, "name=%s", name);
        EVP_RAND_free(rand);
        return nullptr;
    }
    return rand;
}

EVP_RAND_CTX *new_seed(CRVN_LIB_CTX *ctx, rand_global *g)
{
    const char *name = g->settings[kSeedName] != nullptr ? g->settings[kSeedName] : "SEED-SRC";
    EVP_RAND *rand = fetch_default(ctx, name, g->settings[kSeedProperties]);
    if (rand == nullptr)
        return nullptr;
    EVP_RAND_CTX *seed = EVP_RAND_CTX_new(rand, nullptr);
    EVP_RAND_free(rand);
    if (seed == nullptr) {
        ERR_raise(ERR_LIB_RAND, RAND_R_UNABLE_TO_CREATE_DRBG);
        return nullptr;
    }
    if (!EVP_RAND_instantiate(seed, 0, 0, nullptr, 0)) {
        ERR_raise(ERR_LIB_RAND, RAND_R_ERROR_INSTANTIATING_DRBG);
        EVP_RAND_CTX_free(seed);
        return nullptr;
    }
    return seed;
}

EVP_RAND_CTX *new_drbg(CRVN_LIB_CTX *ctx, rand_global *g, EVP_RAND_CTX *parent, unsigned int requests,
                       time_t seconds)
{
    const char *name = g->settings[kDrbgName] != nullptr ? g->settings[kDrbgName] : "CTR-DRBG";
    EVP_RAND *rand = fetch_default(ctx, name, g->settings[kProperties]);
    if (rand == nullptr)
        return nullptr;
    EVP_RAND_CTX *drbg = EVP_RAND_CTX_new(rand, parent);
    EVP_RAND_free(rand);
    if (drbg == nullptr) {
        ERR_raise(ERR_LIB_RAND, RAND_R_UNABLE_TO_CREATE_DRBG);
        return nullptr;
    }
    // The cipher name stands in when none is configured. A digest and properties are sent only if
    // set, while the MAC name is sent in any case.
    char cipher[] = "AES-256-CTR", mac[] = "HMAC";
    // At most six records and the end marker are written, 7 of the 8 slots.
    CRVN_PARAM params[8], *p = params;
    *p++ = CRVN_PARAM_construct_utf8_string(CRVN_DRBG_PARAM_CIPHER,
                                            g->settings[kCipher] != nullptr ? g->settings[kCipher] : cipher, 0);
    if (g->settings[kDigest] != nullptr)
        *p++ = CRVN_PARAM_construct_utf8_string(CRVN_DRBG_PARAM_DIGEST, g->settings[kDigest], 0);
    if (g->settings[kProperties] != nullptr)
        *p++ = CRVN_PARAM_construct_utf8_string(CRVN_DRBG_PARAM_PROPERTIES, g->settings[kProperties], 0);
    *p++ = CRVN_PARAM_construct_utf8_string(CRVN_DRBG_PARAM_MAC, mac, 0);
    *p++ = CRVN_PARAM_construct_uint(CRVN_DRBG_PARAM_RESEED_REQUESTS, &requests);
    *p++ = CRVN_PARAM_construct_time_t(CRVN_DRBG_PARAM_RESEED_TIME_INTERVAL, &seconds);
    *p = CRVN_PARAM_construct_end();
    // The parameters go in before instantiation, so that the cipher, digest and reseed limits are
    // in place when the generator is seeded.
    if (!EVP_RAND_set_ctx_params(drbg, params)) {
        ERR_raise(ERR_LIB_RAND, RAND_R_ERROR_INITIALISING_DRBG);
        EVP_RAND_CTX_free(drbg);
        return nullptr;
    }
    if (!EVP_RAND_instantiate(drbg, 0, 0, nullptr, 0)) {
        ERR_raise(ERR_LIB_RAND, RAND_R_ERROR_INSTANTIATING_DRBG);
        EVP_RAND_CTX_free(drbg);
        return nullptr;
    }
    return drbg;
}

EVP_RAND_CTX *primary_of(CRVN_LIB_CTX *ctx, rand_global *g)
{
    CRYPTO_THREAD_read_lock(g->lock);
    EVP_RAND_CTX *primary = g->primary;
    CRYPTO_THREAD_unlock(g->lock);
    if (primary != nullptr)
        return primary;

    CRYPTO_THREAD_write_lock(g->lock);
    // Checked again, because another thread may have built the primary between the two locks.
    if (g->primary == nullptr) {
        if (g->seed == nullptr) {
            /* Without a seed source the primary draws on the core itself. */
            ERR_set_mark();
            g->seed = new_seed(ctx, g);
            ERR_pop_to_mark();
        }
        g->primary = new_drbg(ctx, g, g->seed, kPrimaryReseedRequests, kPrimaryReseedSeconds);
        // Locking is enabled before another thread can see the primary, as children on several
        // threads draw from it. If that fails the primary is dropped, and the next call tries
        // again.
        if (g->primary != nullptr && !EVP_RAND_enable_locking(g->primary)) {
            ERR_raise(ERR_LIB_EVP, EVP_R_UNABLE_TO_ENABLE_PARENT_LOCKING);
            EVP_RAND_CTX_free(g->primary);
            g->primary = nullptr;
        }
    }
    primary = g->primary;
    CRYPTO_THREAD_unlock(g->lock);
    return primary;
}

/* Runs when a thread stops, or when its context is freed on it. */
void thread_stopped(void *arg)
{
    rand_global *g = global_of(static_cast<CRVN_LIB_CTX *>(arg));
    if (g == nullptr)
        return;
    // Null if this thread has no record in the context, for instance when thread_record registered
    // the handler but could not store the record.
    auto *t = static_cast<rand_thread *>(CRYPTO_THREAD_get_local(&g->thread_key));
    if (t == nullptr)
        return;
    CRYPTO_THREAD_set_local(&g->thread_key, nullptr);
    // The cache would otherwise keep a pointer to the record that is freed below.
    if (tcache.t == t)
        tcache = {nullptr, 0, nullptr};
    CRYPTO_THREAD_write_lock(g->lock);
    unlink_thread(g, t);
    CRYPTO_THREAD_unlock(g->lock);
    free_thread(t);
}

rand_thread *thread_record(CRVN_LIB_CTX *ctx, rand_global *g)
{
    auto *t = static_cast<rand_thread *>(CRYPTO_THREAD_get_local(&g->thread_key));
    if (t != nullptr)
        return t;
    t = static_cast<rand_thread *>(CRVN_zalloc(sizeof(rand_thread)));
    if (t == nullptr) {
        ERR_raise(ERR_LIB_RAND, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    // g is the handle that rand_global_free deregisters by, ctx the argument thread_stopped
    // receives. Registering comes first, so that a stored record has a handler to free it.
    if (!crvn_init_thread_start(g, ctx, thread_stopped)) {
        CRVN_free(t);
        return nullptr;
    }
    if (!CRYPTO_THREAD_set_local(&g->thread_key, t)) {
        ERR_raise(ERR_LIB_RAND, ERR_R_INTERNAL_ERROR);
        CRVN_free(t);
        return nullptr;
    }
    CRYPTO_THREAD_write_lock(g->lock);
    t->next = g->threads;
    if (t->next != nullptr)
        t->next->prev = t;
    g->threads = t;
    CRYPTO_THREAD_unlock(g->lock);
    return t;
}

EVP_RAND_CTX *thread_drbg(CRVN_LIB_CTX *ctx, bool priv)
{
    ctx = crvn_lib_ctx_get_concrete(ctx);
    const unsigned long epoch = cache_epoch.load(std::memory_order_acquire);
    if (tcache.ctx == ctx && tcache.epoch == epoch && ctx != nullptr) {
        // The record is present whenever context and epoch match, but one of its two generators
        // may not exist yet; the slower path below then creates it.
        EVP_RAND_CTX *drbg = priv ? tcache.t->priv : tcache.t->pub;
        if (drbg != nullptr)
            return drbg;
    }
    rand_global *g = global_of(ctx);
    if (g == nullptr)
        return nullptr;
    auto *t = static_cast<rand_thread *>(CRYPTO_THREAD_get_local(&g->thread_key));
    EVP_RAND_CTX *drbg = t == nullptr ? nullptr : priv ? t->priv : t->pub;
    if (drbg == nullptr) {
        EVP_RAND_CTX *primary = primary_of(ctx, g);
        if (primary == nullptr || (t = thread_record(ctx, g)) == nullptr)
            return nullptr;
        drbg = new_drbg(ctx, g, primary, kChildReseedRequests, kChildReseedSeconds);
        (priv ? t->priv : t->pub) = drbg;
    }
    // Stores the epoch read at the start, not a new one, so a context freed meanwhile makes the
    // entry stale at once. After a failed creation drbg is null, and the next request finds no
    // generator and tries again.
    tcache = {ctx, epoch, t};
    return drbg;
}

// Same order as rand_setting, because the index of a matching key is used directly as the index of
// the setting.
constexpr const char *kSettingKeys[kSettings] = {"random", "cipher", "digest", "properties", "seed",
                                                 "seed_properties"};

/* Replaces the setting; an empty value is kept as given. */
bool set_setting(rand_global *g, int which, const char *value)
{
    char *copy = nullptr;
    // The copy is made before the old value is freed, so a failed allocation leaves the setting as
    // it was. A null value clears the setting.
    if (value != nullptr && (copy = CRVN_strdup(value)) == nullptr) {
        ERR_raise(ERR_LIB_RAND, ERR_R_MALLOC_FAILURE);
        return false;
    }
    CRVN_free(g->settings[which]);
    g->settings[which] = copy;
    return true;
}

/* Before the hierarchy is built, under its lock. */
rand_global *unbuilt_global(CRVN_LIB_CTX *ctx)
{
    rand_global *g = global_of(ctx);
    if (g == nullptr)
        return nullptr;
    // On success the lock stays held for the caller, which must unlock it; a null return holds no
    // lock.
    CRYPTO_THREAD_write_lock(g->lock);
    if (g->primary != nullptr) {
        CRYPTO_THREAD_unlock(g->lock);
        ERR_raise(ERR_LIB_RAND, RAND_R_ALREADY_INSTANTIATED);
        return nullptr;
    }
    return g;
}

}  // namespace

EVP_RAND_CTX *RAND_get0_primary(CRVN_LIB_CTX *libctx)
{
    libctx = crvn_lib_ctx_get_concrete(libctx);
    rand_global *g = global_of(libctx);
    return g != nullptr ? primary_of(libctx, g) : nullptr;
}

// Both return a generator that belongs to the calling thread's record; the caller must not free
// it, nor use it after that thread stops or the context is freed.
EVP_RAND_CTX *RAND_get0_public(CRVN_LIB_CTX *libctx) { return thread_drbg(libctx, false); }
EVP_RAND_CTX *RAND_get0_private(CRVN_LIB_CTX *libctx) { return thread_drbg(libctx, true); }

int RAND_set_DRBG_type(CRVN_LIB_CTX *libctx, const char *drbg, const char *propq, const char *cipher,
                       const char *digest)
{
    if (refuse_test_generator(drbg))
        return 0;
    rand_global *g = unbuilt_global(libctx);
    if (g == nullptr)
        return 0;
    bool ok = set_setting(g, kDrbgName, drbg) && set_setting(g, kProperties, propq)
              && set_setting(g, kCipher, cipher) && set_setting(g, kDigest, digest);
    CRYPTO_THREAD_unlock(g->lock);
    return ok ? 1 : 0;
}

int RAND_set_seed_source_type(CRVN_LIB_CTX *libctx, const char *seed, const char *propq)
{
    if (refuse_test_generator(seed))
        return 0;
    rand_global *g = unbuilt_global(libctx);
    if (g == nullptr)
        return 0;
    bool ok = set_setting(g, kSeedName, seed) && set_setting(g, kSeedProperties, propq);
    CRYPTO_THREAD_unlock(g->lock);
    return ok ? 1 : 0;
}

// Returns 1 if the value was stored, 0 if it was refused or could not be stored, and -1 for a null
// or unknown key, so a caller can tell a foreign key from a failure.
int crvn_rand_config_set(CRVN_LIB_CTX *ctx, const char *key, const char *value)
{
    if (key == nullptr)
        return -1;
    for (int i = 0; i < kSettings; i++) {
        if (!same_text(key, kSettingKeys[i]))
            continue;
        if ((i == kDrbgName || i == kSeedName) && refuse_test_generator(value))
            return 0;
        rand_global *g = global_of(ctx);
        if (g == nullptr)
            return 0;
        CRYPTO_THREAD_write_lock(g->lock);
        bool ok = set_setting(g, i, value);
        CRYPTO_THREAD_unlock(g->lock);
        return ok ? 1 : 0;
    }
    return -1;
}
