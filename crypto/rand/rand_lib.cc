/*
 * The RAND_ entry points.  The legacy method table comes first: while one
 * other than the built-in method is installed, every call goes to it; the
 * built-in method draws on the library context's generator hierarchy.
 */
#include <atomic>

#include <corvane/err.h>
#include <corvane/evp_rand.h>
#include <corvane/rand.h>
#include <corvane/randerr.h>

#include "internal/cryptlib.h"
#include "internal/rand.h"
#include "internal/rand_pool.h"

namespace {

// Passes buf in the last argument pair of the reseed and nullptr for the pair before it; the
// caller's randomness estimate is dropped. The num check also stops a negative count from becoming
// a huge size_t.
int builtin_add(const void *buf, int num, double)
{
    EVP_RAND_CTX *primary = RAND_get0_primary(nullptr);
    if (primary == nullptr || num <= 0)
        return 0;
    return EVP_RAND_reseed(primary, 0, nullptr, 0, static_cast<const unsigned char *>(buf),
                           static_cast<size_t>(num));
}

int builtin_seed(const void *buf, int num) { return builtin_add(buf, num, num); }

// Reached through the method table, as from RAND_pseudo_bytes. generate() does not use it for the
// built-in method, because this signature can carry neither a libctx nor the choice of the private
// generator.
int builtin_bytes(unsigned char *buf, int num)
{
    if (num < 0)
        return 0;
    EVP_RAND_CTX *pub = RAND_get0_public(nullptr);
    return pub != nullptr && EVP_RAND_generate(pub, buf, static_cast<size_t>(num), 0, 0, nullptr, 0) ? 1 : 0;
}

int builtin_status(void)
{
    EVP_RAND_CTX *primary = RAND_get0_primary(nullptr);
    return primary != nullptr && EVP_RAND_state(primary) == EVP_RAND_STATE_READY ? 1 : 0;
}

void builtin_cleanup(void) {}

// Filled by position, so the order must follow RAND_METHOD. builtin_bytes appears twice:
// pseudo-random requests get the same generator output as ordinary ones.
const RAND_METHOD builtin_method = {builtin_seed, builtin_bytes, builtin_cleanup,
                                    builtin_add,  builtin_bytes, builtin_status};

/* NULL while the built-in method is in use.  Read on every request without
 * a lock; replaced under the lock. */
std::atomic<const RAND_METHOD *> installed{nullptr};
// Serialises writers of installed only. Created once by method_setup and freed by
// crvn_rand_cleanup_int.
CRYPTO_RWLOCK *method_lock = nullptr;
CRYPTO_ONCE method_once = CRYPTO_ONCE_STATIC_INIT;
// Kept apart from the once result, which tells that method_setup ran but not that the lock was
// allocated.
bool method_lock_ok = false;

void method_setup() { method_lock_ok = (method_lock = CRYPTO_THREAD_lock_new()) != nullptr; }

bool setup()
{
    return CRYPTO_THREAD_run_once(&method_once, method_setup) && method_lock_ok;
}

const RAND_METHOD *current()
{
    // The acquire pairs with the release store in RAND_set_rand_method, so a reader that sees a
    // new pointer also sees the table contents written before it was installed.
    const RAND_METHOD *m = installed.load(std::memory_order_acquire);
    return m != nullptr ? m : &builtin_method;
}

int generate(CRVN_LIB_CTX *libctx, unsigned char *buf, int num, bool priv)
{
    const RAND_METHOD *meth = current();
    if (meth != &builtin_method) {
        // An installed method receives buf and num unchecked, and libctx and priv are lost here:
        // public and private requests look the same to it.
        if (meth->bytes != nullptr)
            return meth->bytes(buf, num);
        ERR_raise(ERR_LIB_RAND, RAND_R_FUNC_NOT_IMPLEMENTED);
        // A missing function gives -1, while bad arguments and an unavailable generator give 0, so
        // callers should test for 1 rather than for nonzero.
        return -1;
    }
    // A null buf is accepted only with num 0. The sign must be checked before the cast to size_t
    // below.
    if (num < 0 || (buf == nullptr && num > 0)) {
        ERR_raise(ERR_LIB_RAND, ERR_R_PASSED_INVALID_ARGUMENT);
        return 0;
    }
    EVP_RAND_CTX *drbg = priv ? RAND_get0_private(libctx) : RAND_get0_public(libctx);
    if (drbg == nullptr)
        return 0;
    return EVP_RAND_generate(drbg, buf, static_cast<size_t>(num), 0, 0, nullptr, 0);
}

}  // namespace

bool crvn_rand_is_builtin(const RAND_METHOD *meth) { return meth == &builtin_method; }

const RAND_METHOD *RAND_Corvane(void) { return &builtin_method; }

const RAND_METHOD *RAND_get_rand_method(void)
{
    if (!setup())
        return nullptr;
    /* The engine family plugs its default random engine in here. */
    return current();
}

int RAND_set_rand_method(const RAND_METHOD *meth)
{
    if (!setup())
        return 0;
    CRYPTO_THREAD_write_lock(method_lock);
    // The built-in method is stored as nullptr, so installing it and passing nullptr have the same
    // effect. Only the pointer is kept: the caller's table must stay valid while it is installed.
    installed.store(meth == &builtin_method ? nullptr : meth, std::memory_order_release);
    CRYPTO_THREAD_unlock(method_lock);
    return 1;
}

void RAND_keep_random_devices_open(int) { (void)setup(); }

int RAND_bytes_ex(CRVN_LIB_CTX *libctx, unsigned char *buf, int num) { return generate(libctx, buf, num, false); }
int RAND_priv_bytes_ex(CRVN_LIB_CTX *libctx, unsigned char *buf, int num) { return generate(libctx, buf, num, true); }
int RAND_bytes(unsigned char *buf, int num) { return generate(nullptr, buf, num, false); }
int RAND_priv_bytes(unsigned char *buf, int num) { return generate(nullptr, buf, num, true); }

int RAND_pseudo_bytes(unsigned char *buf, int num)
{
    const RAND_METHOD *meth = current();
    if (meth->pseudorand != nullptr)
        return meth->pseudorand(buf, num);
    ERR_raise(ERR_LIB_RAND, RAND_R_FUNC_NOT_IMPLEMENTED);
    return -1;
}

void RAND_seed(const void *buf, int num)
{
    const RAND_METHOD *meth = current();
    // The result is dropped because RAND_seed returns nothing; a caller can ask RAND_status
    // afterwards.
    if (meth->seed != nullptr)
        (void)meth->seed(buf, num);
}

void RAND_add(const void *buf, int num, double randomness)
{
    const RAND_METHOD *meth = current();
    if (meth->add != nullptr)
        (void)meth->add(buf, num, randomness);
}

int RAND_status(void)
{
    const RAND_METHOD *meth = current();
    return meth->status != nullptr ? meth->status() : 0;
}

int RAND_poll(void)
{
    const RAND_METHOD *meth = current();
    // With the built-in method this reports success at once, without touching a generator.
    if (meth == &builtin_method)
        return 1;
    /* Another method gets fresh system entropy through its add function. */
    corvane::rand_pool *pool = corvane::rand_pool_new(256, true, 32, corvane::kRandPoolMaxLength);
    if (pool == nullptr)
        return 0;
    // The pool counts entropy in bits and add takes bytes, so 256 bits are passed as 32.0. A
    // method without an add function makes the poll fail.
    int ok = corvane::rand_pool_acquire_entropy(pool) != 0 && meth->add != nullptr
             && meth->add(corvane::rand_pool_buffer(pool), static_cast<int>(corvane::rand_pool_length(pool)),
                          static_cast<double>(corvane::rand_pool_entropy(pool)) / 8.0) != 0;
    // The add function was given a pointer into the pool, which is invalid from here on.
    corvane::rand_pool_free(pool);
    return ok;
}

int RAND_event(unsigned int, uintptr_t, intptr_t) { return RAND_poll(); }
void RAND_screen(void) { (void)RAND_poll(); }

// Takes no lock, so no other thread may still be using the RAND_ functions. The method's own
// cleanup runs before it is uninstalled.
void crvn_rand_cleanup_int(void)
{
    const RAND_METHOD *meth = installed.load(std::memory_order_acquire);
    if (meth != nullptr && meth->cleanup != nullptr)
        meth->cleanup();
    installed.store(nullptr, std::memory_order_release);
    CRYPTO_THREAD_lock_free(method_lock);
    method_lock = nullptr;
    method_lock_ok = false;
    // Rearms the once, so that a later setup() allocates a new lock instead of finding the freed
    // one.
    method_once = CRYPTO_ONCE_STATIC_INIT;
}
