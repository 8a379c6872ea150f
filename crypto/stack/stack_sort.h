/* Sorting of a stack's pointer array; shared by the stack and its tests. */
#ifndef CRVN_STACK_SORT_H
#define CRVN_STACK_SORT_H

#include <corvane/stack.h>

namespace corvane {

/* Calls a stack comparator with pointers to two element pointers. */
struct stack_comparator {
    CORVANE_sk_compfunc cmp;
    CORVANE_sk_cmp_thunk thunk;

    int operator()(const void *const *a, const void *const *b) const
    {
        return thunk != nullptr ? thunk(cmp, a, b) : cmp(a, b);
    }
};

/*
 * Sorts n pointers in place.  Equal elements may end in any order.  Every
 * index stays in range whatever the comparator answers, so an inconsistent
 * comparator yields some order but never a stray access.
 */
void stack_sort(const void **a, int n, const stack_comparator &cmp) noexcept;

}  // namespace corvane

#endif
