/*
 * The sparse array: a radix tree of 4096-slot nodes indexed by a 32-bit
 * number, holding untyped pointers.  It grows upwards as larger indices are
 * set (at most three levels) and walks its values in increasing index order.
 * It locks nothing; its owner does.
 */
#ifndef CRVN_INTERNAL_SPARSE_ARRAY_H
#define CRVN_INTERNAL_SPARSE_ARRAY_H

#include <cstddef>
#include <cstdint>

typedef struct crvn_sparse_array_st CRVN_SPARSE_ARRAY;

typedef void (*crvn_sa_doall_fn)(uint32_t index, void *value);
typedef void (*crvn_sa_doall_arg_fn)(uint32_t index, void *value, void *arg);

CRVN_SPARSE_ARRAY *crvn_sa_new(void);
/* Frees the nodes only. */
void crvn_sa_free(CRVN_SPARSE_ARRAY *sa);
/* Also frees every stored value with the library allocator. */
void crvn_sa_free_leaves(CRVN_SPARSE_ARRAY *sa);
/* The number of non-NULL entries. */
size_t crvn_sa_num(const CRVN_SPARSE_ARRAY *sa);
void *crvn_sa_get(const CRVN_SPARSE_ARRAY *sa, uint32_t index);
/* Stores value at index (NULL clears it).  0 when a node cannot be allocated;
 * the stored values are then unchanged. */
[[nodiscard]] int crvn_sa_set(CRVN_SPARSE_ARRAY *sa, uint32_t index, void *value);
/* Visit every non-NULL value in increasing index order; the callback must
 * not change the array. */
void crvn_sa_doall(const CRVN_SPARSE_ARRAY *sa, crvn_sa_doall_fn fn);
void crvn_sa_doall_arg(const CRVN_SPARSE_ARRAY *sa, crvn_sa_doall_arg_fn fn, void *arg);

/* A typed view: corvane::sparse_array_of<T> holds T * and hands callbacks
 * their real type. */
namespace corvane {

template <typename T>
class sparse_array_of {
public:
    static sparse_array_of *create() { return from(crvn_sa_new()); }
    static void destroy(sparse_array_of *sa) { crvn_sa_free(raw(sa)); }
    static void destroy_with_leaves(sparse_array_of *sa) { crvn_sa_free_leaves(raw(sa)); }

    size_t num() const { return crvn_sa_num(raw(this)); }
    T *get(uint32_t index) const { return static_cast<T *>(crvn_sa_get(raw(this), index)); }
    [[nodiscard]] int set(uint32_t index, T *value) { return crvn_sa_set(raw(this), index, value); }

    /* fn(uint32_t index, T *value), in increasing index order. */
    template <typename Fn>
    void for_each(Fn fn) const
    {
        crvn_sa_doall_arg(raw(this), call<Fn>, &fn);
    }

private:
    sparse_array_of() = delete;
    template <typename Fn>
    static void call(uint32_t index, void *value, void *fn)
    {
        (*static_cast<Fn *>(fn))(index, static_cast<T *>(value));
    }
    static sparse_array_of *from(CRVN_SPARSE_ARRAY *sa) { return reinterpret_cast<sparse_array_of *>(sa); }
    static CRVN_SPARSE_ARRAY *raw(const sparse_array_of *sa)
    {
        return reinterpret_cast<CRVN_SPARSE_ARRAY *>(const_cast<sparse_array_of *>(sa));
    }
};

}  // namespace corvane

#endif
