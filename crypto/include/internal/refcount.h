/* Atomic reference counts for every reference-counted object. */
#ifndef CRVN_INTERNAL_REFCOUNT_H
#define CRVN_INTERNAL_REFCOUNT_H

#include <atomic>

namespace corvane {

class refcount {
public:
    explicit refcount(int initial = 1) noexcept : count_(initial) {}

    /* Returns the count after the increment. */
    int up() noexcept { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }

    /* Returns the count after the decrement; the caller frees the object
     * when it reaches zero.  Acquire-release ordering makes every write made
     * through other references visible to the thread that frees. */
    int down() noexcept { return count_.fetch_sub(1, std::memory_order_acq_rel) - 1; }

    int get() const noexcept { return count_.load(std::memory_order_acquire); }

    /* Takes a reference only while the object is still alive (count > 0),
     * for lookups that race with the last free. */
    bool up_if_alive() noexcept
    {
        int c = count_.load(std::memory_order_relaxed);
        while (c > 0) {
            if (count_.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel, std::memory_order_relaxed))
                return true;
        }
        return false;
    }

private:
    std::atomic<int> count_;
};

static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace corvane

#endif
