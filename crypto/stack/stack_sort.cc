#include "stack_sort.h"

#include <utility>

/*
 * Quicksort with a median-of-three pivot, insertion sort for short runs and
 * a heap-sort fallback when partitioning stops making progress.  The
 * library's own sort, rather than the C run time's, keeps the order of equal
 * elements (which find_ex exposes) the same on every platform, and it can
 * call typed comparators through their thunks.
 */

namespace corvane {
namespace {

constexpr int small_run = 16;

void insertion_sort(const void **a, int n, const stack_comparator &cmp) noexcept
{
    for (int i = 1; i < n; i++) {
        const void *v = a[i];
        int j = i;
        while (j > 0 && cmp(&v, &a[j - 1]) < 0) {
            a[j] = a[j - 1];
            j--;
        }
        a[j] = v;
    }
}

void sift_down(const void **a, int root, int n, const stack_comparator &cmp) noexcept
{
    for (;;) {
        int child = 2 * root + 1;
        if (child >= n)
            return;
        if (child + 1 < n && cmp(&a[child], &a[child + 1]) < 0)
            child++;
        if (cmp(&a[root], &a[child]) >= 0)
            return;
        std::swap(a[root], a[child]);
        root = child;
    }
}

void heap_sort(const void **a, int n, const stack_comparator &cmp) noexcept
{
    for (int i = n / 2 - 1; i >= 0; i--)
        sift_down(a, i, n, cmp);
    for (int end = n - 1; end > 0; end--) {
        std::swap(a[0], a[end]);
        sift_down(a, 0, end, cmp);
    }
}

/* Hoare partition around the median of the first, middle and last element.
 * Returns the size of the left part; both loops are bounded by the array. */
int partition(const void **a, int n, const stack_comparator &cmp) noexcept
{
    int mid = n / 2;
    if (cmp(&a[mid], &a[0]) < 0)
        std::swap(a[mid], a[0]);
    if (cmp(&a[n - 1], &a[mid]) < 0) {
        std::swap(a[n - 1], a[mid]);
        if (cmp(&a[mid], &a[0]) < 0)
            std::swap(a[mid], a[0]);
    }
    const void *pivot = a[mid];
    int i = 0, j = n - 1;
    for (;;) {
        while (i < n - 1 && cmp(&a[i], &pivot) < 0)
            i++;
        while (j > 0 && cmp(&pivot, &a[j]) < 0)
            j--;
        if (i >= j)
            return j + 1;
        std::swap(a[i], a[j]);
        i++;
        j--;
    }
}

}  // namespace

void stack_sort(const void **a, int n, const stack_comparator &cmp) noexcept
{
    int depth = 0;
    for (int m = n; m > 1; m >>= 1)
        depth += 2;
    while (n > small_run) {
        if (depth-- == 0) {
            heap_sort(a, n, cmp);
            return;
        }
        int left = partition(a, n, cmp);
        if (left <= 0 || left >= n) {
            /* Only an inconsistent comparator gets here; the depth limit
             * still ends the loop, but heap sort ends it at once. */
            heap_sort(a, n, cmp);
            return;
        }
        /* Recurse into the smaller part, loop on the larger. */
        if (left < n - left) {
            stack_sort(a, left, cmp);
            a += left;
            n -= left;
        } else {
            stack_sort(a + left, n - left, cmp);
            n = left;
        }
    }
    insertion_sort(a, n, cmp);
}

}  // namespace corvane
