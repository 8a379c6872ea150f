/*
 * Tests the pointer stack, its typed wrappers and the sort beneath it. Stacks hold bare pointers,
 * so most tests allocate their ints through a local owner that outlives the stack and then read
 * the pointed-to values back for comparison. Searching a stack that has a comparator sorts it as a
 * side effect, which is why many expectations depend on the order of calls. The callbacks for
 * freeing receive only an element, so they report through namespace-level variables that a test
 * must reset before the call it measures. The last tests call the sort directly on arrays of
 * pointers.
 */
#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/err.h>
#include <corvane/stack.h>

#include "../../../crypto/stack/stack_sort.h"
#include "testutil/testutil.h"

namespace {

/* Elements are pointers to ints; the comparator orders by the pointed-to value. */
int int_cmp(const void *a, const void *b)
{
    // The comparator receives the addresses of two stack slots, not the elements themselves, hence
    // the double dereference. A null element would crash here, so stacks that are sorted with it
    // must hold none.
    int x = **static_cast<const int *const *>(a);
    int y = **static_cast<const int *const *>(b);
    // Comparing instead of subtracting gives the right sign for any pair of ints, since x - y
    // could overflow.
    return x < y ? -1 : x > y ? 1 : 0;
}

/* Owns the ints a stack points at, so that keys equal in value can be
 * distinct pointers. */
struct Ints {
    // Holding pointers rather than ints keeps each address valid when the vector grows, because
    // only the pointers are moved.
    std::vector<int *> owned;
    ~Ints()
    {
        // Stacks are released with CORVANE_sk_free, which leaves the elements alone, so each int
        // is deleted exactly once, here.
        for (int *p : owned)
            delete p;
    }
    int *make(int v)
    {
        owned.push_back(new int(v));
        return owned.back();
    }
};

// Dereferences every element, so it must not be used on a stack that holds null pointers.
std::vector<int> values_of(const CORVANE_STACK *sk)
{
    std::vector<int> out;
    for (int i = 0; i < CORVANE_sk_num(sk); i++)
        out.push_back(*static_cast<int *>(CORVANE_sk_value(sk, i)));
    return out;
}

struct SearchCase {
    const char *name;
    std::vector<int> contents; /* in push order */
    int key;
    // Index of the first equal element, or -1. For {10, 20, 20, 20, 30} and key 20 that is 1,
    // although the search hits index 2 first.
    int find;
    // Index of the probe where the search stopped. With {10, 20, 30} and key 25 it compares index
    // 1 (20), then index 2 (30), and reports 2; with key 15 it goes from index 1 to index 0 and
    // reports 0. Only an empty stack gives -1, as nothing was compared.
    int find_ex;
};

class StackSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(StackSearch, FindAndFindExFollowTheBinarySearch)
{
    const SearchCase &c = GetParam();
    Ints ints;
    // Each function gets a fresh stack in push order, because the first search would leave the
    // stack sorted for the second.
    for (int use_ex = 0; use_ex < 2; use_ex++) {
        CORVANE_STACK *sk = CORVANE_sk_new(int_cmp);
        ASSERT_NE(sk, nullptr);
        for (int v : c.contents)
            ASSERT_GT(CORVANE_sk_push(sk, ints.make(v)), 0);
        // The key is a new allocation that is never pushed, so a hit can only come from the
        // comparator and not from pointer equality.
        int *key = ints.make(c.key);
        int got = use_ex ? CORVANE_sk_find_ex(sk, key) : CORVANE_sk_find(sk, key);
        EXPECT_EQ(got, use_ex ? c.find_ex : c.find) << (use_ex ? "find_ex" : "find");
        /* Searching sorted the stack. */
        std::vector<int> sorted = c.contents;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(values_of(sk), sorted);
        // With no elements the search does not set the flag, so an empty stack still reports 0
        // here.
        EXPECT_EQ(CORVANE_sk_is_sorted(sk), c.contents.empty() ? 0 : 1);
        CORVANE_sk_free(sk);
    }
}

/* find_ex reports the last element the binary search compared when nothing
 * is equal, and the first probe that matched otherwise. */
INSTANTIATE_TEST_SUITE_P(
    Cases, StackSearch,
    ::testing::Values(SearchCase{"UnsortedIsSortedFirst", {3, 1, 2}, 2, 1, 1},
                      SearchCase{"BetweenLastTwo", {10, 20, 30}, 25, -1, 2},
                      SearchCase{"AboveAll", {10, 20, 30}, 35, -1, 2},
                      SearchCase{"BelowAll", {10, 20, 30}, 5, -1, 0},
                      SearchCase{"BetweenFirstTwo", {10, 20, 30}, 15, -1, 0},
                      SearchCase{"DuplicatesFindFirst", {10, 20, 20, 20, 30}, 20, 1, 2},
                      SearchCase{"AllEqual", {7, 7, 7, 7}, 7, 0, 2},
                      SearchCase{"DuplicatesAtEnd", {1, 2, 9, 9}, 9, 2, 2},
                      SearchCase{"Single", {4}, 4, 0, 0},
                      SearchCase{"SingleMiss", {4}, 5, -1, 0},
                      SearchCase{"Empty", {}, 1, -1, -1}),
    [](const ::testing::TestParamInfo<SearchCase> &info) { return info.param.name; });

TEST(Stack, WithoutComparatorSearchesByPointer)
{
    Ints ints;
    // a and same_value both hold 1 but are different pointers, which separates a search by value
    // from a search by address.
    int *a = ints.make(1), *b = ints.make(2), *same_value = ints.make(1);
    CORVANE_STACK *sk = CORVANE_sk_new_null();
    ASSERT_NE(sk, nullptr);
    CORVANE_sk_push(sk, b);
    CORVANE_sk_push(sk, a);
    CORVANE_sk_push(sk, b);
    // b is stored at indexes 0 and 2, and the linear search returns the first of them.
    EXPECT_EQ(CORVANE_sk_find(sk, b), 0);
    EXPECT_EQ(CORVANE_sk_find_ex(sk, b), 0);
    EXPECT_EQ(CORVANE_sk_find(sk, a), 1);
    EXPECT_EQ(CORVANE_sk_find(sk, same_value), -1);
    EXPECT_EQ(CORVANE_sk_find(sk, nullptr), -1);
    /* No comparator: the order is left alone and the stack is not sorted. */
    EXPECT_EQ(CORVANE_sk_is_sorted(sk), 0);
    EXPECT_EQ(CORVANE_sk_value(sk, 0), b);
    CORVANE_sk_free(sk);
}

TEST(Stack, NullKeyWithComparatorSortsAndFindsNothing)
{
    Ints ints;
    CORVANE_STACK *sk = CORVANE_sk_new(int_cmp);
    CORVANE_sk_push(sk, ints.make(2));
    CORVANE_sk_push(sk, ints.make(1));
    // The call returns -1 and yet reorders {2, 1} to {1, 2}, which the last expectation checks.
    EXPECT_EQ(CORVANE_sk_find(sk, nullptr), -1);
    EXPECT_EQ(CORVANE_sk_find_ex(sk, nullptr), -1);
    EXPECT_EQ(values_of(sk), (std::vector<int>{1, 2}));
    CORVANE_sk_free(sk);
}

TEST(Stack, SortedFlagFollowsChanges)
{
    Ints ints;
    CORVANE_STACK *sk = CORVANE_sk_new(int_cmp);
    for (int v : {3, 1, 2})
        CORVANE_sk_push(sk, ints.make(v));
    EXPECT_EQ(CORVANE_sk_is_sorted(sk), 0);
    CORVANE_sk_sort(sk);
    EXPECT_EQ(CORVANE_sk_is_sorted(sk), 1);
    EXPECT_EQ(values_of(sk), (std::vector<int>{1, 2, 3}));

    // Leaves {2, 3}.
    CORVANE_sk_delete(sk, 0); /* removing keeps the order */
    EXPECT_EQ(CORVANE_sk_is_sorted(sk), 1);
    // 9 belongs at the end of {2, 3} anyway, so the values are still in order. The flag is cleared
    // all the same: it records what was done to the stack, not what the elements look like.
    CORVANE_sk_push(sk, ints.make(9)); /* every insertion clears it */
    EXPECT_EQ(CORVANE_sk_is_sorted(sk), 0);
    // Sets the flag again, so that the next check shows the effect of CORVANE_sk_set alone.
    CORVANE_sk_sort(sk);
    CORVANE_sk_set(sk, 0, ints.make(0));
    EXPECT_EQ(CORVANE_sk_is_sorted(sk), 0);
    CORVANE_sk_sort(sk);

    /* Setting the same comparator keeps the flag; another one clears it. */
    EXPECT_EQ(CORVANE_sk_set_cmp_func(sk, int_cmp), int_cmp);
    EXPECT_EQ(CORVANE_sk_is_sorted(sk), 1);
    EXPECT_EQ(CORVANE_sk_set_cmp_func(sk, nullptr), int_cmp);
    EXPECT_EQ(CORVANE_sk_is_sorted(sk), 0);
    CORVANE_sk_sort(sk); /* no comparator: nothing to sort by */
    EXPECT_EQ(CORVANE_sk_is_sorted(sk), 0);
    CORVANE_sk_free(sk);
}

TEST(Stack, InsertPositionsAndRemovals)
{
    Ints ints;
    // v[i] holds the value i, so the final contents read as 0 to 5 if each insertion landed in the
    // right place.
    int *v[6];
    for (int i = 0; i < 6; i++)
        v[i] = ints.make(i);
    CORVANE_STACK *sk = CORVANE_sk_new_null();
    // Insertions return the new element count, not the index used.
    EXPECT_EQ(CORVANE_sk_push(sk, v[2]), 1);
    EXPECT_EQ(CORVANE_sk_insert(sk, v[3], -5), 2); /* negative appends */
    EXPECT_EQ(CORVANE_sk_insert(sk, v[4], 99), 3); /* past the end appends */
    // The stack holds 2, 3, 4 at this point; putting 0 in front and then 1 at index 1 fills the
    // gap at the start.
    EXPECT_EQ(CORVANE_sk_unshift(sk, v[0]), 4);
    EXPECT_EQ(CORVANE_sk_insert(sk, v[1], 1), 5);
    EXPECT_EQ(CORVANE_sk_insert(sk, v[5], 5), 6); /* at the end appends */
    EXPECT_EQ(values_of(sk), (std::vector<int>{0, 1, 2, 3, 4, 5}));

    EXPECT_EQ(CORVANE_sk_value(sk, -1), nullptr);
    EXPECT_EQ(CORVANE_sk_value(sk, 6), nullptr);
    EXPECT_EQ(CORVANE_sk_delete(sk, 6), nullptr);
    EXPECT_EQ(CORVANE_sk_delete(sk, -1), nullptr);
    // From 0..5, pop and shift leave 1, 2, 3, 4. Deleting index 1 removes 2, and deleting by
    // pointer removes 4, so 1 and 3 remain.
    EXPECT_EQ(CORVANE_sk_pop(sk), v[5]);
    EXPECT_EQ(CORVANE_sk_shift(sk), v[0]);
    EXPECT_EQ(CORVANE_sk_delete(sk, 1), v[2]);
    EXPECT_EQ(CORVANE_sk_delete_ptr(sk, v[4]), v[4]);
    // The pointer is no longer in the stack, so the second removal finds nothing.
    EXPECT_EQ(CORVANE_sk_delete_ptr(sk, v[4]), nullptr);
    EXPECT_EQ(values_of(sk), (std::vector<int>{1, 3}));

    // ERR_peek_error returns the oldest queued error, so earlier entries must go before the
    // failing call.
    crvn_test::drain_errors();
    // Index 2 equals the element count. Setting replaces an existing element only and does not
    // append, unlike an insertion at that position.
    EXPECT_EQ(CORVANE_sk_set(sk, 2, v[0]), nullptr);
    EXPECT_EQ(ERR_GET_REASON(ERR_peek_error()), ERR_GET_REASON(ERR_R_PASSED_INVALID_ARGUMENT));
    crvn_test::drain_errors();
    EXPECT_EQ(CORVANE_sk_set(sk, 1, v[5]), v[5]);
    EXPECT_EQ(values_of(sk), (std::vector<int>{1, 5}));

    CORVANE_sk_zero(sk);
    EXPECT_EQ(CORVANE_sk_num(sk), 0);
    EXPECT_EQ(CORVANE_sk_pop(sk), nullptr);
    EXPECT_EQ(CORVANE_sk_shift(sk), nullptr);
    EXPECT_EQ(CORVANE_sk_push(sk, v[3]), 1); /* still usable */
    CORVANE_sk_free(sk);
}

TEST(Stack, NullStackConventions)
{
    // A null stack gives -1, which keeps it distinct from an empty one, whose count is 0.
    EXPECT_EQ(CORVANE_sk_num(nullptr), -1);
    EXPECT_EQ(CORVANE_sk_value(nullptr, 0), nullptr);
    EXPECT_EQ(CORVANE_sk_push(nullptr, nullptr), -1);
    EXPECT_EQ(CORVANE_sk_is_sorted(nullptr), 1);
    EXPECT_EQ(CORVANE_sk_find(nullptr, nullptr), -1);
    EXPECT_EQ(CORVANE_sk_find_ex(nullptr, nullptr), -1);
    EXPECT_EQ(CORVANE_sk_pop(nullptr), nullptr);
    EXPECT_EQ(CORVANE_sk_delete_ptr(nullptr, nullptr), nullptr);
    // Insertion reports failure as 0 while push reports -1, so callers have to test for a result
    // greater than 0 to cover both.
    EXPECT_EQ(CORVANE_sk_insert(nullptr, nullptr, 0), 0);
    EXPECT_EQ(CORVANE_sk_reserve(nullptr, 1), 0);
    EXPECT_EQ(CORVANE_sk_dup(nullptr), nullptr);
    CORVANE_sk_zero(nullptr);
    CORVANE_sk_sort(nullptr);
    CORVANE_sk_free(nullptr);
    CORVANE_sk_pop_free(nullptr, nullptr);
    // Whatever these calls queued is removed, so that it cannot affect a later test.
    crvn_test::drain_errors();
}

TEST(Stack, ReserveLimits)
{
    CORVANE_STACK *sk = CORVANE_sk_new_reserve(nullptr, 10);
    ASSERT_NE(sk, nullptr);
    // A request for no extra room, or a negative one, succeeds and does nothing visible.
    EXPECT_EQ(CORVANE_sk_reserve(sk, -1), 1);
    EXPECT_EQ(CORVANE_sk_reserve(sk, 0), 1);
    /* More than 2^30 - 1 elements can never be held. */
    EXPECT_EQ(CORVANE_sk_reserve(sk, 0x40000000), 0);
    EXPECT_NE(ERR_peek_error(), 0u);
    crvn_test::drain_errors();
    EXPECT_EQ(CORVANE_sk_new_reserve(nullptr, 0x40000000), nullptr);
    crvn_test::drain_errors();
    int x = 0;
    // Returns 1 because reserved room does not count as elements. It also shows that the refused
    // reservation left the stack usable.
    EXPECT_EQ(CORVANE_sk_push(sk, &x), 1);
    CORVANE_sk_free(sk);
}

std::vector<int> freed_order;
void record_free(void *p)
{
    // Only records the value; the int itself still belongs to the test's Ints.
    freed_order.push_back(*static_cast<int *>(p));
}

TEST(Stack, PopFreeVisitsNonNullElementsInOrder)
{
    Ints ints;
    CORVANE_STACK *sk = CORVANE_sk_new_null();
    CORVANE_sk_push(sk, ints.make(5));
    CORVANE_sk_push(sk, nullptr);
    CORVANE_sk_push(sk, ints.make(6));
    CORVANE_sk_push(sk, ints.make(7));
    // The vector outlives a single test run, so old entries are dropped first.
    freed_order.clear();
    CORVANE_sk_pop_free(sk, record_free);
    EXPECT_EQ(freed_order, (std::vector<int>{5, 6, 7}));
}

TEST(Stack, DupIsShallowAndKeepsComparatorAndFlag)
{
    Ints ints;
    CORVANE_STACK *sk = CORVANE_sk_new(int_cmp);
    for (int v : {2, 1})
        CORVANE_sk_push(sk, ints.make(v));
    CORVANE_sk_sort(sk);
    CORVANE_STACK *d = CORVANE_sk_dup(sk);
    ASSERT_NE(d, nullptr);
    // Both stacks hold the same pointer, so neither may free the elements on its own.
    EXPECT_EQ(CORVANE_sk_value(d, 0), CORVANE_sk_value(sk, 0));
    EXPECT_EQ(CORVANE_sk_is_sorted(d), 1);
    EXPECT_EQ(CORVANE_sk_set_cmp_func(d, int_cmp), int_cmp);
    // Grows only the duplicate; the count of 2 on the original shows that the slot arrays are
    // separate.
    CORVANE_sk_push(d, ints.make(0));
    EXPECT_EQ(CORVANE_sk_num(sk), 2);
    // The push left 1, 2, 0 in the duplicate. The search sorts it with the inherited comparator
    // and finds 0 at index 0.
    EXPECT_EQ(CORVANE_sk_find(d, ints.make(0)), 0);
    CORVANE_sk_free(d);

    CORVANE_STACK *empty = CORVANE_sk_new_null();
    CORVANE_STACK *d2 = CORVANE_sk_dup(empty);
    ASSERT_NE(d2, nullptr);
    EXPECT_EQ(CORVANE_sk_num(d2), 0);
    // A duplicate of an empty stack must be able to allocate its slots on first use.
    EXPECT_EQ(CORVANE_sk_push(d2, ints.make(1)), 1);
    CORVANE_sk_free(d2);
    CORVANE_sk_free(empty);
    CORVANE_sk_free(sk);
}

/* Copies fail on the value 13; frees count what they release. */
int copies_freed;
void *copy_int(const void *p)
{
    // Dereferences its argument, so the deep copy has to carry null elements over without calling
    // this.
    int v = *static_cast<const int *>(p);
    return v == 13 ? nullptr : new int(v * 10);
}
void free_int(void *p)
{
    copies_freed++;
    delete static_cast<int *>(p);
}

TEST(Stack, DeepCopyCopiesEachElementAndUndoesOnFailure)
{
    Ints ints;
    CORVANE_STACK *sk = CORVANE_sk_new(int_cmp);
    CORVANE_sk_push(sk, ints.make(1));
    CORVANE_sk_push(sk, nullptr);
    CORVANE_sk_push(sk, ints.make(2));
    // The copy owns new ints, so it is released with pop_free and free_int, whereas the original
    // needs only CORVANE_sk_free.
    CORVANE_STACK *copy = CORVANE_sk_deep_copy(sk, copy_int, free_int);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(CORVANE_sk_num(copy), 3);
    EXPECT_EQ(*static_cast<int *>(CORVANE_sk_value(copy, 0)), 10);
    EXPECT_EQ(CORVANE_sk_value(copy, 1), nullptr);
    EXPECT_EQ(*static_cast<int *>(CORVANE_sk_value(copy, 2)), 20);
    EXPECT_EQ(CORVANE_sk_set_cmp_func(copy, nullptr), int_cmp);
    copies_freed = 0;
    CORVANE_sk_pop_free(copy, free_int);
    // Three elements but two calls, because the null one is skipped.
    EXPECT_EQ(copies_freed, 2);

    CORVANE_sk_push(sk, ints.make(13));
    CORVANE_sk_push(sk, ints.make(4));
    copies_freed = 0;
    // The source is now 1, null, 2, 13, 4. Copying stops at 13, the two finished copies are freed,
    // and 4 is never copied.
    EXPECT_EQ(CORVANE_sk_deep_copy(sk, copy_int, free_int), nullptr);
    EXPECT_EQ(copies_freed, 2); /* the copies of 1 and 2 */

    CORVANE_STACK *empty = CORVANE_sk_new_null();
    CORVANE_STACK *empty_copy = CORVANE_sk_deep_copy(empty, copy_int, free_int);
    ASSERT_NE(empty_copy, nullptr);
    EXPECT_EQ(CORVANE_sk_num(empty_copy), 0);
    CORVANE_sk_free(empty_copy);
    CORVANE_sk_free(empty);
    CORVANE_sk_free(sk);
}

/* ---- typed stacks: the callbacks keep their element type ---------------- */
struct widget {
    int id;
};
typedef struct widget WIDGET;
// Generates the sk_WIDGET_ functions used below, which take callbacks with WIDGET parameters
// instead of void pointers.
DEFINE_STACK_OF(WIDGET)

int widget_cmp(const WIDGET *const *a, const WIDGET *const *b)
{
    // The difference has the right sign as long as it fits in an int, which holds for the small
    // ids used here.
    return (*a)->id - (*b)->id;
}
int widgets_freed;
void widget_free(WIDGET *w)
{
    widgets_freed++;
    delete w;
}
WIDGET *widget_dup(const WIDGET *w)
{
    // Adding 100 makes a copied widget distinguishable from its source.
    return new WIDGET{w->id + 100};
}

TEST(Stack, TypedWrappersCallTypedCallbacks)
{
    STACK_OF(WIDGET) *sk = sk_WIDGET_new(widget_cmp);
    ASSERT_NE(sk, nullptr);
    for (int id : {30, 10, 20})
        sk_WIDGET_push(sk, new WIDGET{id});
    WIDGET key{20};
    // The search sorts 30, 10, 20 into 10, 20, 30, so id 20 is at index 1. The key lives on the
    // test's own stack and is never pushed, so it must not be freed.
    EXPECT_EQ(sk_WIDGET_find(sk, &key), 1);
    EXPECT_EQ(sk_WIDGET_value(sk, 0)->id, 10);

    STACK_OF(WIDGET) *copy = sk_WIDGET_deep_copy(sk, widget_dup, widget_free);
    ASSERT_NE(copy, nullptr);
    // The copy is taken after the sort and keeps that order: 110, 120, 130.
    EXPECT_EQ(sk_WIDGET_value(copy, 2)->id, 130);
    WIDGET key2{110};
    EXPECT_EQ(sk_WIDGET_find(copy, &key2), 0);

    EXPECT_EQ(sk_WIDGET_set_cmp_func(copy, widget_cmp), widget_cmp);
    widgets_freed = 0;
    sk_WIDGET_pop_free(copy, widget_free);
    sk_WIDGET_pop_free(sk, widget_free);
    // Three originals and three copies.
    EXPECT_EQ(widgets_freed, 6);
}

/* ---- the sort itself ---------------------------------------------------- */
TEST(StackSort, SortsLargeInputsWithDuplicates)
{
    // The fixed seed gives the same inputs on every run.
    std::mt19937 rng(7);
    for (int n : {2, 3, 16, 17, 100, 5000}) {
        std::vector<int> vals(n);
        // Only 50 different values occur, so the sizes 100 and 5000 are certain to contain
        // duplicates.
        for (int &v : vals)
            v = static_cast<int>(rng() % 50);
        // Points into vals, which must not be resized while these pointers are in use.
        std::vector<const void *> ptrs;
        for (int &v : vals)
            ptrs.push_back(&v);
        // Rearranges only the pointers. vals keeps its order and can serve afterwards as the
        // source of the expected result.
        corvane::stack_sort(ptrs.data(), n, corvane::stack_comparator{int_cmp, nullptr});
        std::vector<int> got;
        for (const void *p : ptrs)
            got.push_back(*static_cast<const int *>(p));
        std::vector<int> want = vals;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << n;
    }
}

int random_answer(const void *, const void *)
{
    // Answers -1, 0 or 1 without looking at the arguments, so the same pair may compare
    // differently each time. Passing this to std::sort would be undefined behaviour.
    static std::mt19937 rng(11);
    return static_cast<int>(rng() % 3) - 1;
}

TEST(StackSort, InconsistentComparatorKeepsEveryElement)
{
    std::vector<int> vals(3000);
    for (int i = 0; i < 3000; i++)
        vals[i] = i;
    std::vector<const void *> ptrs;
    for (int &v : vals)
        ptrs.push_back(&v);
    // No particular order can be expected; what must hold is that no pointer is lost, repeated or
    // read from outside the array.
    corvane::stack_sort(ptrs.data(), 3000, corvane::stack_comparator{random_answer, nullptr});
    std::vector<const void *> sorted_ptrs = ptrs;
    // The elements of vals lie at rising addresses, so sorting by address must give back &vals[0],
    // &vals[1] and so on.
    std::sort(sorted_ptrs.begin(), sorted_ptrs.end());
    for (int i = 0; i < 3000; i++)
        ASSERT_EQ(sorted_ptrs[i], &vals[i]);
}

}  // namespace
