/*
 * An allocator for solo tests: it records the size of every request, can be
 * told to fail from the n-th request on, and checks that blocks are zero
 * when they are freed.  It must be installed before the library allocates.
 */
#ifndef CRVN_TEST_RECORDING_ALLOC_H
#define CRVN_TEST_RECORDING_ALLOC_H

#include <cstdlib>
#include <cstring>
#include <vector>

#include <corvane/crypto.h>

namespace recording_alloc {

struct State {
    std::vector<size_t> sizes; /* malloc and realloc requests, in order */
    long fail_in = -1;         /* requests left before they fail; -1: never */
    bool check_frees = false;
    std::vector<size_t> dirty_frees; /* sizes of blocks freed with a nonzero byte while checking */
    std::vector<size_t> clean_frees; /* sizes of blocks freed all zero while checking */
};
inline State state;

constexpr size_t header = 16; /* keeps the block's size; keeps alignment */

inline bool should_fail()
{
    if (state.fail_in < 0)
        return false;
    if (state.fail_in == 0)
        return true;
    state.fail_in--;
    return false;
}

inline void *hook_malloc(size_t n, const char *, int)
{
    state.sizes.push_back(n);
    if (should_fail())
        return nullptr;
    auto *p = static_cast<unsigned char *>(std::malloc(n + header));
    if (p == nullptr)
        return nullptr;
    std::memcpy(p, &n, sizeof(n));
    return p + header;
}

inline size_t block_size(void *p)
{
    size_t n;
    std::memcpy(&n, static_cast<unsigned char *>(p) - header, sizeof(n));
    return n;
}

inline void hook_free(void *p, const char *, int)
{
    if (p == nullptr)
        return;
    if (state.check_frees) {
        const auto *b = static_cast<const unsigned char *>(p);
        const size_t n = block_size(p);
        size_t i = 0;
        while (i < n && b[i] == 0)
            i++;
        (i == n ? state.clean_frees : state.dirty_frees).push_back(n);
    }
    std::free(static_cast<unsigned char *>(p) - header);
}

/* A moving realloc, so that a stale pointer to the old block is caught. */
inline void *hook_realloc(void *p, size_t n, const char *file, int line)
{
    if (p == nullptr)
        return hook_malloc(n, file, line);
    if (n == 0) {
        std::free(static_cast<unsigned char *>(p) - header);
        return nullptr;
    }
    void *q = hook_malloc(n, file, line);
    if (q == nullptr)
        return nullptr;
    size_t old = block_size(p);
    std::memcpy(q, p, old < n ? old : n);
    std::free(static_cast<unsigned char *>(p) - header);
    return q;
}

inline bool install()
{
    static const bool ok = CRYPTO_set_mem_functions(hook_malloc, hook_realloc, hook_free) == 1;
    return ok;
}

/* Resets the record; the next `n` requests succeed and later ones fail. */
inline void fail_after(long n)
{
    state.sizes.clear();
    state.fail_in = n;
}

inline void reset()
{
    state.sizes.clear();
    state.fail_in = -1;
    state.check_frees = false;
    state.dirty_frees.clear();
    state.clean_frees.clear();
}

}  // namespace recording_alloc

#endif
