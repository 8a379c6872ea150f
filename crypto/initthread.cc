/*
 * Thread-stop handlers.  Each thread keeps its own list of handlers behind
 * one thread-local key; a process-wide registry of those lists lets a
 * provider being torn down remove its handlers from every thread.
 */
#include "internal/cryptlib.h"
#include "internal/init.h"

namespace {

struct thread_stop_handler {
    const void *index;
    void *arg;
    CRVN_thread_stop_handler_fn handfn;
    thread_stop_handler *next;
};

/* The per-thread list head, also linked into the process registry. */
struct thread_handlers {
    thread_stop_handler *head;
    thread_handlers *next_in_registry;
};

CRYPTO_THREAD_LOCAL handler_key;
bool handler_key_live = false;
CRYPTO_RWLOCK *registry_lock = nullptr;
thread_handlers *registry = nullptr;

void registry_remove(thread_handlers *hands)
{
    for (thread_handlers **pp = &registry; *pp != nullptr; pp = &(*pp)->next_in_registry) {
        if (*pp == hands) {
            *pp = hands->next_in_registry;
            return;
        }
    }
}

thread_handlers *thread_list(bool create)
{
    if (!handler_key_live)
        return nullptr;
    auto *hands = static_cast<thread_handlers *>(CRYPTO_THREAD_get_local(&handler_key));
    if (hands != nullptr || !create)
        return hands;
    hands = static_cast<thread_handlers *>(CRVN_zalloc(sizeof(*hands)));
    if (hands == nullptr)
        return nullptr;
    if (!CRYPTO_THREAD_set_local(&handler_key, hands)) {
        CRVN_free(hands);
        return nullptr;
    }
    CRYPTO_THREAD_write_lock(registry_lock);
    hands->next_in_registry = registry;
    registry = hands;
    CRYPTO_THREAD_unlock(registry_lock);
    return hands;
}

}  // namespace

int crvn_thread_stop_setup(void)
{
    registry_lock = CRYPTO_THREAD_lock_new();
    if (registry_lock == nullptr)
        return 0;
    if (!CRYPTO_THREAD_init_local(&handler_key, nullptr)) {
        CRYPTO_THREAD_lock_free(registry_lock);
        registry_lock = nullptr;
        return 0;
    }
    handler_key_live = true;
    return 1;
}

int crvn_init_thread_start(const void *index, void *arg, CRVN_thread_stop_handler_fn handfn)
{
    thread_handlers *hands = thread_list(true);
    if (hands == nullptr)
        return 0;
    auto *h = static_cast<thread_stop_handler *>(CRVN_malloc(sizeof(thread_stop_handler)));
    if (h == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_MALLOC_FAILURE);
        return 0;
    }
    *h = {index, arg, handfn, hands->head};
    hands->head = h;
    return 1;
}

void crvn_thread_stop_all(void)
{
    thread_handlers *hands = thread_list(false);
    if (hands == nullptr)
        return;
    CRYPTO_THREAD_set_local(&handler_key, nullptr);
    /* Leave the registry before running anything, so that a deregistration
     * on another thread never walks a list that is being freed here. */
    CRYPTO_THREAD_write_lock(registry_lock);
    registry_remove(hands);
    CRYPTO_THREAD_unlock(registry_lock);
    for (thread_stop_handler *h = hands->head, *next; h != nullptr; h = next) {
        next = h->next;
        h->handfn(h->arg);
        CRVN_free(h);
    }
    CRVN_free(hands);
}

void crvn_thread_stop_ctx(CRVN_LIB_CTX *ctx)
{
    thread_handlers *hands = thread_list(false);
    if (hands == nullptr)
        return;
    /* Handlers may register or remove other handlers of this thread, so the
     * list is walked afresh after every call. */
    thread_stop_handler **pp = &hands->head;
    while (*pp != nullptr) {
        thread_stop_handler *h = *pp;
        if (h->arg != ctx) {
            pp = &h->next;
            continue;
        }
        *pp = h->next;
        CRVN_thread_stop_handler_fn fn = h->handfn;
        void *arg = h->arg;
        CRVN_free(h);
        fn(arg);
        pp = &hands->head;
    }
}

int crvn_init_thread_deregister(void *index)
{
    if (!handler_key_live)
        return 1;
    CRYPTO_THREAD_write_lock(registry_lock);
    for (thread_handlers *hands = registry; hands != nullptr; hands = hands->next_in_registry) {
        thread_stop_handler **pp = &hands->head;
        while (*pp != nullptr) {
            thread_stop_handler *h = *pp;
            if (h->index == index) {
                *pp = h->next;
                CRVN_free(h);
            } else {
                pp = &h->next;
            }
        }
    }
    CRYPTO_THREAD_unlock(registry_lock);
    return 1;
}

void crvn_thread_stop_cleanup(void)
{
    if (!handler_key_live)
        return;
    /* Other threads' remaining handlers are freed without being run. */
    CRYPTO_THREAD_write_lock(registry_lock);
    for (thread_handlers *hands = registry, *next; hands != nullptr; hands = next) {
        next = hands->next_in_registry;
        for (thread_stop_handler *h = hands->head, *hn; h != nullptr; h = hn) {
            hn = h->next;
            CRVN_free(h);
        }
        CRVN_free(hands);
    }
    registry = nullptr;
    CRYPTO_THREAD_unlock(registry_lock);
    CRYPTO_THREAD_set_local(&handler_key, nullptr);
    CRYPTO_THREAD_cleanup_local(&handler_key);
    handler_key_live = false;
    CRYPTO_THREAD_lock_free(registry_lock);
    registry_lock = nullptr;
}
