/* The typed name registry: aliases and their hop limit, types with their own functions, walks. */
#include <string>
#include <vector>

#include "obj_test_util.h"

using namespace obj_test;

namespace {

/* Types private to these tests, so that other users of the registry do not interfere. */
int fresh_type()
{
    // With three null functions the type uses the registry's defaults, under which names match
    // regardless of case.
    int t = OBJ_NAME_new_index(nullptr, nullptr, nullptr);
    EXPECT_GE(t, OBJ_NAME_TYPE_NUM);
    return t;
}

// The walk passes arg through untouched; it must point to a vector of strings.
void collect(const OBJ_NAME *on, void *arg)
{
    static_cast<std::vector<std::string> *>(arg)->push_back(on->name);
}

// The free callback has no user argument, so it records into this global. A test clears it before
// counting on its contents.
std::vector<std::string> freed;
void note_free(const char *name, int, const char *) { freed.push_back(name); }

}  // namespace

TEST(ObjNames, AddGetRemoveIgnoringCase)
{
    ASSERT_EQ(OBJ_NAME_init(), 1);
    int t = fresh_type();
    EXPECT_EQ(OBJ_NAME_add("SHA256", t, "sha-256 method"), 1);
    EXPECT_STREQ(OBJ_NAME_get("sha256", t), "sha-256 method");
    // The same name under another type number is not found, because the type is part of the key.
    EXPECT_EQ(OBJ_NAME_get("sha256", t + 1), nullptr);
    EXPECT_EQ(OBJ_NAME_get(nullptr, t), nullptr);
    // Adding the name in a different case replaces the entry instead of adding a second one, so
    // the second remove below finds nothing.
    EXPECT_EQ(OBJ_NAME_add("Sha256", t, "replacement"), 1);
    EXPECT_STREQ(OBJ_NAME_get("SHA256", t), "replacement");
    EXPECT_EQ(OBJ_NAME_remove("sha256", t), 1);
    EXPECT_EQ(OBJ_NAME_remove("sha256", t), 0);
    EXPECT_EQ(OBJ_NAME_get("SHA256", t), nullptr);
}

TEST(ObjNames, AliasChainsStopAfterTenHops)
{
    int t = fresh_type();
    static const char *chain[] = {"n0", "n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8", "n9", "n10", "n11"};
    ASSERT_EQ(OBJ_NAME_add("n11", t, "the method"), 1);
    // Builds n0 -> n1 -> ... -> n11, eleven aliases ending at the one real entry, n11.
    for (int i = 0; i < 11; i++)
        ASSERT_EQ(OBJ_NAME_add(chain[i], t | OBJ_NAME_ALIAS, chain[i + 1]), 1);
    EXPECT_STREQ(OBJ_NAME_get("n1", t), "the method");  /* ten aliases */
    EXPECT_EQ(OBJ_NAME_get("n0", t), nullptr);          /* eleven */
    // With the alias flag the lookup returns the entry's own value without following it.
    EXPECT_STREQ(OBJ_NAME_get("n0", t | OBJ_NAME_ALIAS), "n1");
    EXPECT_STREQ(OBJ_NAME_get("n11", t | OBJ_NAME_ALIAS), "the method");
    /* An alias to nothing leads nowhere. */
    ASSERT_EQ(OBJ_NAME_add("dangling", t | OBJ_NAME_ALIAS, "missing"), 1);
    EXPECT_EQ(OBJ_NAME_get("dangling", t), nullptr);
    OBJ_NAME_cleanup(t);
    EXPECT_EQ(OBJ_NAME_get("n11", t), nullptr);
}

TEST(ObjNames, TypeFunctionsHashCompareAndFree)
{
    int t = OBJ_NAME_new_index(
        [](const char *) -> unsigned long { return 7; }, /* every name collides */
        [](const char *a, const char *b) { return std::string(a).compare(b); }, note_free);
    ASSERT_GE(t, OBJ_NAME_TYPE_NUM);
    // Type numbers are handed out consecutively.
    EXPECT_EQ(OBJ_NAME_new_index(nullptr, nullptr, nullptr), t + 1);
    freed.clear();
    ASSERT_EQ(OBJ_NAME_add("Alpha", t, "1"), 1);
    ASSERT_EQ(OBJ_NAME_add("alpha", t, "2"), 1); /* case matters for this type */
    // Both names share one hash, so only the compare function keeps them apart.
    EXPECT_STREQ(OBJ_NAME_get("Alpha", t), "1");
    EXPECT_STREQ(OBJ_NAME_get("alpha", t), "2");
    ASSERT_EQ(OBJ_NAME_add("Alpha", t, "3"), 1);
    // Replacing an entry passes the old one to the type's free function.
    EXPECT_EQ(freed, std::vector<std::string>{"Alpha"});
    EXPECT_EQ(OBJ_NAME_remove("alpha", t), 1);
    OBJ_NAME_cleanup(t);
    // In order: "Alpha" from the replacement, "alpha" from the remove, and the second "Alpha" from
    // the cleanup.
    EXPECT_EQ(freed, (std::vector<std::string>{"Alpha", "alpha", "Alpha"}));
}

TEST(ObjNames, WalksSeeOneTypeSortedWhenAsked)
{
    int t = fresh_type(), other = fresh_type();
    for (const char *n : {"delta", "alpha", "charlie", "bravo"})
        ASSERT_EQ(OBJ_NAME_add(n, t, n), 1);
    ASSERT_EQ(OBJ_NAME_add("echo", other, "e"), 1);
    std::vector<std::string> seen;
    OBJ_NAME_do_all(t, collect, &seen);
    // Only the count is checked, since a plain walk promises no order.
    EXPECT_EQ(seen.size(), 4u);
    seen.clear();
    OBJ_NAME_do_all_sorted(t, collect, &seen);
    EXPECT_EQ(seen, (std::vector<std::string>{"alpha", "bravo", "charlie", "delta"}));
    /* The callback may use the registry. */
    OBJ_NAME_do_all(other, [](const OBJ_NAME *on, void *) { OBJ_NAME_remove(on->name, on->type); }, nullptr);
    // The lambda removed the entry while the walk was still visiting it.
    EXPECT_EQ(OBJ_NAME_get("echo", other), nullptr);
    OBJ_NAME_cleanup(t);
    seen.clear();
    OBJ_NAME_do_all(t, collect, &seen);
    EXPECT_TRUE(seen.empty());
}
