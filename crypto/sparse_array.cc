/*
 * Maps 32-bit indices to pointers through a tree of 4096-slot nodes that gets deeper as larger
 * indices are stored. A set deepens the tree if needed, creates missing nodes on the way down and
 * keeps the count of entries; a get follows the same digits and stops at the first empty slot.
 * Storing NULL removes an entry, while the nodes themselves stay until the whole array is freed.
 * Visiting and freeing are recursive descents that call a function on each stored pointer.
 */
#include "internal/sparse_array.h"

#include <corvane/crypto.h>
#include <corvane/err.h>

/*
 * Each level takes 12 bits of the index, most significant first; a tree of
 * `levels` levels covers indices below 2^(12 x levels).  Growing adds a new
 * root whose slot 0 is the old root, which leaves every stored index where
 * it was.
 */

struct crvn_sparse_array_st {
    int levels;
    // Not lowered when entries are removed, so it is an upper bound for lookups and not the
    // largest index in use.
    uint32_t top; /* the largest index ever set */
    size_t nelem; /* non-NULL entries */
    void **nodes; /* the root, NULL while nothing was stored */
};

namespace {

constexpr int bits_per_level = 12;
constexpr uint32_t node_slots = 1u << bits_per_level;
constexpr uint32_t slot_mask = node_slots - 1;
constexpr int max_levels = 3;

// Index 4095 needs one level, 4096 two and 0x1000000 three. Three levels give 36 bits, enough for
// any uint32_t.
int levels_for(uint32_t index)
{
    int levels = 1;
    for (; index > slot_mask && levels < max_levels; index >>= bits_per_level)
        levels++;
    return levels;
}

// Level 0 is the bottom: index 0x12345 has digit 0x345 there and 0x12 at level 1.
uint32_t digit(uint32_t index, int level_from_bottom)
{
    return (index >> (bits_per_level * level_from_bottom)) & slot_mask;
}

// Zeroed memory matters here, as a null slot is what marks an absent entry or subtree.
void **new_node()
{
    return static_cast<void **>(CRVN_zalloc(sizeof(void *) * node_slots));
}

/* Post-order walk: leaves of the bottom level before the nodes holding them. */
template <typename Leaf>
void free_nodes(void **node, int level_from_bottom, Leaf leaf)
{
    // Also covers an array that never stored anything, for which the callers pass a null root and
    // level -1.
    if (node == nullptr)
        return;
    for (uint32_t i = 0; i < node_slots; i++) {
        if (node[i] == nullptr)
            continue;
        if (level_from_bottom == 0)
            leaf(node[i]);
        else
            free_nodes(static_cast<void **>(node[i]), level_from_bottom - 1, leaf);
    }
    CRVN_free(node);
}

template <typename Visit>
void walk(void **node, int level_from_bottom, uint32_t prefix, Visit &visit)
{
    // Slots are scanned upwards, so entries are visited in increasing index order.
    for (uint32_t i = 0; i < node_slots; i++) {
        if (node[i] == nullptr)
            continue;
        uint32_t index = (prefix << bits_per_level) | i;
        if (level_from_bottom == 0)
            visit(index, node[i]);
        else
            walk(static_cast<void **>(node[i]), level_from_bottom - 1, index, visit);
    }
}

template <typename Visit>
void visit_all(const CRVN_SPARSE_ARRAY *sa, Visit visit)
{
    if (sa != nullptr && sa->nodes != nullptr)
        walk(sa->nodes, sa->levels - 1, 0, visit);
}

/* Adds roots until the tree has `levels` levels.  On failure the roots
 * added so far stay: they only hold the old tree in slot 0. */
bool grow_to(CRVN_SPARSE_ARRAY *sa, int levels)
{
    // The level count rises together with each new root, so the tree is consistent even when a
    // later allocation fails.
    while (sa->levels < levels) {
        void **root = new_node();
        if (root == nullptr)
            return false;
        root[0] = sa->nodes;
        sa->nodes = root;
        sa->levels++;
    }
    return true;
}

}  // namespace

CRVN_SPARSE_ARRAY *crvn_sa_new(void)
{
    auto *sa = static_cast<CRVN_SPARSE_ARRAY *>(CRVN_zalloc(sizeof(CRVN_SPARSE_ARRAY)));
    if (sa == nullptr)
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_MALLOC_FAILURE);
    return sa;
}

void crvn_sa_free(CRVN_SPARSE_ARRAY *sa)
{
    if (sa == nullptr)
        return;
    free_nodes(sa->nodes, sa->levels - 1, [](void *) {});
    CRVN_free(sa);
}

// Releases the stored pointers too, so each must come from the CRVN allocator and be stored under
// one index only.
void crvn_sa_free_leaves(CRVN_SPARSE_ARRAY *sa)
{
    if (sa == nullptr)
        return;
    free_nodes(sa->nodes, sa->levels - 1, [](void *leaf) { CRVN_free(leaf); });
    CRVN_free(sa);
}

size_t crvn_sa_num(const CRVN_SPARSE_ARRAY *sa)
{
    return sa == nullptr ? 0 : sa->nelem;
}

void *crvn_sa_get(const CRVN_SPARSE_ARRAY *sa, uint32_t index)
{
    // The check against top is needed for correctness: digit() drops high bits, so in a one-level
    // tree index 4096 would otherwise read slot 0.
    if (sa == nullptr || sa->nelem == 0 || index > sa->top)
        return nullptr;
    void **node = sa->nodes;
    for (int level = sa->levels - 1; level > 0 && node != nullptr; level--)
        node = static_cast<void **>(node[digit(index, level)]);
    return node == nullptr ? nullptr : node[digit(index, 0)];
}

int crvn_sa_set(CRVN_SPARSE_ARRAY *sa, uint32_t index, void *value)
{
    if (sa == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    const int levels = levels_for(index);
    if (value == nullptr && (sa->nodes == nullptr || levels > sa->levels))
        return 1; /* nothing is stored that far out */
    if (sa->nodes == nullptr) {
        if ((sa->nodes = new_node()) == nullptr) {
            ERR_raise(ERR_LIB_CRYPTO, ERR_R_MALLOC_FAILURE);
            return 0;
        }
        sa->levels = levels;
    } else if (!grow_to(sa, levels)) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_MALLOC_FAILURE);
        return 0;
    }

    void **node = sa->nodes;
    for (int level = sa->levels - 1; level > 0; level--) {
        void *&child = node[digit(index, level)];
        if (child == nullptr) {
            // Clearing an entry whose branch does not exist succeeds without allocating. When
            // storing, nodes created before a failed allocation stay linked and empty, which
            // lookups treat as absent.
            if (value == nullptr)
                return 1;
            if ((child = new_node()) == nullptr) {
                ERR_raise(ERR_LIB_CRYPTO, ERR_R_MALLOC_FAILURE);
                return 0;
            }
        }
        node = static_cast<void **>(child);
    }

    void *&slot = node[digit(index, 0)];
    // Only a change between null and non-null alters the count. Replacing one pointer by another
    // leaves it, and the old pointer is neither freed nor returned.
    if (slot == nullptr && value != nullptr)
        sa->nelem++;
    else if (slot != nullptr && value == nullptr)
        sa->nelem--;
    slot = value;
    if (index > sa->top)
        sa->top = index;
    return 1;
}

void crvn_sa_doall(const CRVN_SPARSE_ARRAY *sa, crvn_sa_doall_fn fn)
{
    if (fn != nullptr)
        visit_all(sa, [fn](uint32_t i, void *v) { fn(i, v); });
}

void crvn_sa_doall_arg(const CRVN_SPARSE_ARRAY *sa, crvn_sa_doall_arg_fn fn, void *arg)
{
    if (fn != nullptr)
        visit_all(sa, [fn, arg](uint32_t i, void *v) { fn(i, v, arg); });
}
