/*
 * The secure heap: a buddy allocator over one arena that is locked into
 * physical memory, kept out of core dumps and fenced by a no-access page on
 * each side.  Blocks are minsize x 2^k bytes.  Two bit tables indexed like a
 * binary heap (bit 1 is the whole arena, bits 2-3 its halves, and so on)
 * record which blocks exist and which of those are handed out; the blocks
 * that exist partition the arena, so exactly one bit is set on the path from
 * any smallest block up to the root.  Each free block carries the links of
 * its free list in its first eight bytes.
 *
 * Its lock is a platform mutex created under a run-once rather than a
 * library lock, because the heap may be set up before CORVANE_init_crypto.
 */
#include <cstdint>
#include <cstring>

#include "internal/cryptlib.h"
#include "internal/platform.h"

namespace plat = corvane::platform;

namespace {

/* Free-list links stored as unit numbers (offset / minsize) plus one, so
 * that 0 means "none" and the links fit the smallest block even where
 * pointers take eight bytes each. */
struct free_links {
    uint32_t next;
    uint32_t prev;
};
constexpr size_t kMinBlock = sizeof(free_links);
static_assert(kMinBlock == 8, "the smallest secure block is eight bytes");

/* Unit numbers plus one must fit 32 bits. */
constexpr size_t kMaxUnits = size_t{1} << 31;

struct secure_heap {
    unsigned char *map;   /* the whole reservation, guard pages included */
    size_t map_size;
    unsigned char *arena; /* the usable part, one page into the reservation */
    size_t arena_size;
    bool locked;
    size_t minsize;
    size_t list_count;        /* free lists; list i holds blocks of arena_size >> i */
    unsigned char *bittable;  /* block exists (free or handed out) */
    unsigned char *bitmalloc; /* block is handed out */
    uint32_t *free_heads;     /* first free block of each list, as unit + 1 */
    size_t used;              /* bytes handed out, by block size */
};

secure_heap sh;

plat::mutex sh_lock;
CRYPTO_ONCE sh_lock_once = CRYPTO_ONCE_STATIC_INIT;
bool sh_lock_ok = false;

void create_lock() { sh_lock_ok = plat::mutex_init(&sh_lock); }

/* Holds the secure-heap lock for a scope.  Without a lock there can be no
 * heap, so callers treat a guard that failed as "not initialised". */
class heap_guard {
public:
    heap_guard() : held_(CRYPTO_THREAD_run_once(&sh_lock_once, create_lock) && sh_lock_ok)
    {
        if (held_)
            plat::mutex_lock(&sh_lock);
    }
    ~heap_guard()
    {
        if (held_)
            plat::mutex_unlock(&sh_lock);
    }
    heap_guard(const heap_guard &) = delete;
    heap_guard &operator=(const heap_guard &) = delete;
    bool heap_ready() const { return held_ && sh.arena != nullptr; }

private:
    bool held_;
};

/* ---- bit tables ---- */

bool test_bit(const unsigned char *table, size_t bit)
{
    return ((table[bit >> 3] >> (bit & 7)) & 1) != 0;
}
void set_bit(unsigned char *table, size_t bit) { table[bit >> 3] |= static_cast<unsigned char>(1u << (bit & 7)); }
void clear_bit(unsigned char *table, size_t bit)
{
    table[bit >> 3] &= static_cast<unsigned char>(~(1u << (bit & 7)));
}

size_t block_size(size_t list) { return sh.arena_size >> list; }

size_t bit_of(const unsigned char *block, size_t list)
{
    return (size_t{1} << list) + static_cast<size_t>(block - sh.arena) / block_size(list);
}

bool in_arena(const void *ptr)
{
    auto p = reinterpret_cast<uintptr_t>(ptr);
    auto a = reinterpret_cast<uintptr_t>(sh.arena);
    return sh.arena != nullptr && p >= a && p - a < sh.arena_size;
}

/* The list of the block that starts at ptr, or false when ptr is not the
 * start of an existing block. */
bool find_block(const void *ptr, size_t *list_out)
{
    size_t off = static_cast<size_t>(static_cast<const unsigned char *>(ptr) - sh.arena);
    if (off % sh.minsize != 0)
        return false;
    size_t list = sh.list_count - 1;
    size_t bit = (size_t{1} << list) + off / sh.minsize;
    while (!test_bit(sh.bittable, bit)) {
        if (list == 0)
            return false;
        bit >>= 1;
        --list;
    }
    if (off % block_size(list) != 0)
        return false;
    *list_out = list;
    return true;
}

/* ---- free lists ---- */

free_links read_links(const unsigned char *block)
{
    free_links l;
    std::memcpy(&l, block, sizeof l);
    return l;
}

void write_links(unsigned char *block, free_links l) { std::memcpy(block, &l, sizeof l); }

uint32_t unit_of(const unsigned char *block)
{
    return static_cast<uint32_t>(static_cast<size_t>(block - sh.arena) / sh.minsize + 1);
}

unsigned char *block_at(uint32_t unit) { return sh.arena + (static_cast<size_t>(unit) - 1) * sh.minsize; }

void list_push(size_t list, unsigned char *block)
{
    uint32_t me = unit_of(block);
    uint32_t head = sh.free_heads[list];
    write_links(block, free_links{head, 0});
    if (head != 0) {
        free_links h = read_links(block_at(head));
        h.prev = me;
        write_links(block_at(head), h);
    }
    sh.free_heads[list] = me;
}

/* Unlinks a free block and wipes its links, so that every byte of a block
 * that leaves the free lists is zero. */
void list_remove(size_t list, unsigned char *block)
{
    free_links l = read_links(block);
    if (l.prev != 0) {
        free_links p = read_links(block_at(l.prev));
        p.next = l.next;
        write_links(block_at(l.prev), p);
    } else {
        sh.free_heads[list] = l.next;
    }
    if (l.next != 0) {
        free_links n = read_links(block_at(l.next));
        n.prev = l.prev;
        write_links(block_at(l.next), n);
    }
    std::memset(block, 0, sizeof l);
}

/* ---- allocation ---- */

/* The deepest list whose blocks hold n bytes (n <= arena_size). */
size_t list_for(size_t n)
{
    size_t list = sh.list_count - 1;
    for (size_t size = sh.minsize; size < n; size <<= 1)
        --list;
    return list;
}

void *heap_malloc(size_t n)
{
    if (n > sh.arena_size)
        return nullptr;
    size_t want = list_for(n);
    size_t list = want;
    while (sh.free_heads[list] == 0) {
        if (list == 0)
            return nullptr;
        --list;
    }
    /* Split down to the wanted size; the lower half goes first so that
     * allocation fills the arena from its start. */
    while (list < want) {
        unsigned char *block = block_at(sh.free_heads[list]);
        list_remove(list, block);
        clear_bit(sh.bittable, bit_of(block, list));
        ++list;
        unsigned char *upper = block + block_size(list);
        set_bit(sh.bittable, bit_of(block, list));
        set_bit(sh.bittable, bit_of(upper, list));
        list_push(list, upper);
        list_push(list, block);
    }
    unsigned char *block = block_at(sh.free_heads[want]);
    list_remove(want, block);
    set_bit(sh.bitmalloc, bit_of(block, want));
    sh.used += block_size(want);
    return block;
}

/* Frees a block handed out by heap_malloc.  A pointer that is not the start
 * of a block in use (a second free, a pointer into a block) changes nothing:
 * acting on it would corrupt the lists. */
void heap_free(void *ptr)
{
    size_t list;
    if (!find_block(ptr, &list))
        return;
    size_t bit = bit_of(static_cast<unsigned char *>(ptr), list);
    if (!test_bit(sh.bitmalloc, bit))
        return;
    auto *block = static_cast<unsigned char *>(ptr);
    plat::secure_zero(block, block_size(list));
    clear_bit(sh.bitmalloc, bit);
    sh.used -= block_size(list);

    while (list > 0) {
        size_t buddy = bit ^ 1;
        if (!test_bit(sh.bittable, buddy) || test_bit(sh.bitmalloc, buddy))
            break;
        unsigned char *other = (buddy & 1) != 0 ? block + block_size(list) : block - block_size(list);
        list_remove(list, other);
        clear_bit(sh.bittable, bit);
        clear_bit(sh.bittable, buddy);
        if (other < block)
            block = other;
        bit >>= 1;
        --list;
        set_bit(sh.bittable, bit);
    }
    list_push(list, block);
}

/* ---- set-up and teardown ---- */

void heap_release()
{
    if (sh.map != nullptr) {
        if (sh.locked)
            plat::vm_unlock(sh.arena, sh.arena_size);
        plat::vm_release(sh.map, sh.map_size);
    }
    CRVN_free(sh.bittable);
    CRVN_free(sh.bitmalloc);
    CRVN_free(sh.free_heads);
    sh = secure_heap{};
}

bool power_of_two(size_t n) { return n != 0 && (n & (n - 1)) == 0; }

size_t log2_of(size_t n)
{
    size_t k = 0;
    while ((n >>= 1) != 0)
        ++k;
    return k;
}

int heap_init(size_t size, size_t minsize)
{
    if (!power_of_two(size))
        return 0;
    if (minsize < kMinBlock)
        minsize = kMinBlock;
    else if (!power_of_two(minsize))
        return 0;
    /* The bit table has 2 x size / minsize bits and needs at least 8. */
    if (minsize > size / 4)
        return 0;
    size_t units = size / minsize;
    if (units > kMaxUnits)
        return 0;
    size_t bits = 2 * units;
    size_t page = plat::page_size();
    size_t span = (size + page - 1) & ~(page - 1);
    if (span < size || span > SIZE_MAX - 2 * page)
        return 0;

    sh.arena_size = size;
    sh.minsize = minsize;
    sh.list_count = log2_of(bits);
    sh.bittable = static_cast<unsigned char *>(CRVN_zalloc(bits / 8));
    sh.bitmalloc = static_cast<unsigned char *>(CRVN_zalloc(bits / 8));
    sh.free_heads = static_cast<uint32_t *>(CRVN_zalloc(sh.list_count * sizeof(uint32_t)));
    sh.map_size = span + 2 * page;
    sh.map = static_cast<unsigned char *>(plat::vm_reserve(sh.map_size));
    if (sh.bittable == nullptr || sh.bitmalloc == nullptr || sh.free_heads == nullptr || sh.map == nullptr) {
        heap_release();
        return 0;
    }
    sh.arena = sh.map + page;

    int ret = 1;
    if (!plat::vm_guard(sh.map, page))
        ret = 2;
    if (!plat::vm_guard(sh.arena + span, page))
        ret = 2;
    sh.locked = plat::vm_lock(sh.arena, size);
    if (!sh.locked)
        ret = 2;
    plat::vm_dont_dump(sh.arena, span);

    set_bit(sh.bittable, 1);
    list_push(0, sh.arena);
    return ret;
}

}  // namespace

extern "C" {

int CRYPTO_secure_malloc_init(size_t size, size_t minsize)
{
    heap_guard g;
    if (!g.heap_ready() && sh_lock_ok)
        return heap_init(size, minsize);
    return 0;
}

int CRYPTO_secure_malloc_done(void)
{
    heap_guard g;
    if (sh.used != 0)
        return 0;
    if (g.heap_ready())
        heap_release();
    return 1;
}

int CRYPTO_secure_malloc_initialized(void)
{
    heap_guard g;
    return g.heap_ready() ? 1 : 0;
}

void *CRYPTO_secure_malloc(size_t num, const char *file, int line)
{
    {
        heap_guard g;
        if (g.heap_ready())
            return num == 0 ? nullptr : heap_malloc(num);
    }
    return CRYPTO_malloc(num, file, line);
}

void *CRYPTO_secure_zalloc(size_t num, const char *file, int line)
{
    void *p = CRYPTO_secure_malloc(num, file, line);
    if (p != nullptr)
        std::memset(p, 0, num);
    return p;
}

void CRYPTO_secure_free(void *ptr, const char *file, int line)
{
    if (ptr == nullptr)
        return;
    {
        heap_guard g;
        if (g.heap_ready() && in_arena(ptr)) {
            heap_free(ptr);
            return;
        }
    }
    CRYPTO_free(ptr, file, line);
}

void CRYPTO_secure_clear_free(void *ptr, size_t num, const char *file, int line)
{
    if (ptr == nullptr)
        return;
    {
        heap_guard g;
        if (g.heap_ready() && in_arena(ptr)) {
            heap_free(ptr); /* cleanses the whole block */
            return;
        }
    }
    CRYPTO_cleanse(ptr, num);
    CRYPTO_free(ptr, file, line);
}

int CRYPTO_secure_allocated(const void *ptr)
{
    heap_guard g;
    return g.heap_ready() && in_arena(ptr) ? 1 : 0;
}

size_t CRYPTO_secure_actual_size(void *ptr)
{
    heap_guard g;
    size_t list;
    if (!g.heap_ready() || !in_arena(ptr) || !find_block(ptr, &list))
        return 0;
    return block_size(list);
}

size_t CRYPTO_secure_used(void)
{
    heap_guard g;
    return sh.used;
}

}  // extern "C"
