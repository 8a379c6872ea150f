/*
 * The library's binary search over a sorted array: lo = 0, hi = num, probe
 * the middle until the key compares equal or the range is empty.
 */
#include "obj_local.h"

const void *OBJ_bsearch_ex_(const void *key, const void *base, int num, int size,
                            int (*cmp)(const void *, const void *), int flags)
{
    if (num <= 0 || size <= 0 || base == nullptr || cmp == nullptr)
        return nullptr;
    const auto *elems = static_cast<const unsigned char *>(base);
    auto at = [elems, size](int i) { return elems + static_cast<size_t>(i) * static_cast<size_t>(size); };
    int lo = 0, hi = num, mid = 0, c = 1;
    while (lo < hi) {
        mid = lo + (hi - lo) / 2;
        c = cmp(key, at(mid));
        if (c < 0)
            hi = mid;
        else if (c > 0)
            lo = mid + 1;
        else
            break;
    }
    if (c != 0)
        return (flags & OBJ_BSEARCH_VALUE_ON_NOMATCH) != 0 ? at(mid) : nullptr;
    if ((flags & OBJ_BSEARCH_FIRST_VALUE_ON_MATCH) != 0) {
        while (mid > 0 && cmp(key, at(mid - 1)) == 0)
            mid--;
    }
    return at(mid);
}

const void *OBJ_bsearch_(const void *key, const void *base, int num, int size,
                         int (*cmp)(const void *, const void *))
{
    return OBJ_bsearch_ex_(key, base, num, size, cmp, 0);
}
