/* The name map: numbers, aliases, case-insensitivity and conflicts. */
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/crypto.h>

#include "../property/raised_errors.h"
#include "internal/namemap.h"

namespace {

using crvn_test::drain_raised;
using crvn_test::raised;

// Gives each TEST_F a new, empty map, so numbering restarts at 1 and a test may expect literal
// numbers such as 1 and 2. The map belongs to the fixture and to no library context, so TearDown
// has to free it.
class Namemap : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Errors left by an earlier test would otherwise turn up in drain_raised() and break the
        // exact comparisons below.
        ERR_clear_error();
        nm_ = crvn_namemap_new();
        ASSERT_NE(nm_, nullptr);
    }
    void TearDown() override { crvn_namemap_free(nm_); }
    CRVN_NAMEMAP *nm_ = nullptr;
};

TEST_F(Namemap, NamesGetNumbersFromOneAndKeepThem)
{
    EXPECT_TRUE(crvn_namemap_empty(nm_));
    EXPECT_EQ(crvn_namemap_add_name(nm_, 0, "SHA2-256"), 1);
    EXPECT_EQ(crvn_namemap_add_name(nm_, 0, "SHA2-512"), 2);
    EXPECT_FALSE(crvn_namemap_empty(nm_));
    /* An existing name keeps its number whatever is asked for. */
    EXPECT_EQ(crvn_namemap_add_name(nm_, 0, "sha2-256"), 1);
    EXPECT_EQ(crvn_namemap_add_name(nm_, 2, "Sha2-256"), 1);
    // SHA256 is new here, so the explicit number 1 makes it an alias of SHA2-256.
    EXPECT_EQ(crvn_namemap_add_name(nm_, 1, "SHA256"), 1);
    EXPECT_EQ(crvn_namemap_name2num(nm_, "sha256"), 1);
    EXPECT_EQ(crvn_namemap_name2num(nm_, "SHA2-512"), 2);
    EXPECT_EQ(crvn_namemap_name2num(nm_, "SHA3-256"), 0);
    // The length cuts the text to its first 8 characters, "sha2-512", so ":extra" plays no part.
    // Six characters give "sha2-5", which only begins a stored name and is therefore unknown.
    EXPECT_EQ(crvn_namemap_name2num_n(nm_, "sha2-512:extra", 8), 2);
    EXPECT_EQ(crvn_namemap_name2num_n(nm_, "sha2-5", 6), 0);
    /* A number never handed out cannot be given. */
    EXPECT_EQ(crvn_namemap_add_name(nm_, 3, "SHA3-256"), 0);
    EXPECT_EQ(crvn_namemap_add_name(nm_, 0, ""), 0);
    // The refused additions may have queued errors; this test does not fix which ones, so they are
    // dropped unchecked.
    drain_raised();
}

TEST_F(Namemap, NamesOfANumber)
{
    ASSERT_EQ(crvn_namemap_add_names(nm_, 0, "SHA2-256:SHA-256:SHA256", ':'), 1);
    ASSERT_EQ(crvn_namemap_add_names(nm_, 0, "MD5", ':'), 2);
    // A multiset keeps duplicates, so a name visited twice makes the comparison fail, while the
    // order of visits stays free.
    std::multiset<std::string> names;
    ASSERT_TRUE(crvn_namemap_doall_names(
        nm_, 1, [](const char *n, void *d) { static_cast<std::multiset<std::string> *>(d)->insert(n); }, &names));
    EXPECT_EQ(names, (std::multiset<std::string>{"SHA2-256", "SHA-256", "SHA256"}));
    EXPECT_FALSE(crvn_namemap_doall_names(nm_, 9, [](const char *, void *) {}, nullptr));

    std::multiset<std::string> by_index;
    // The null pointer after the last name ends the loop: indexes 0, 1 and 2 give names and index
    // 3 stops it.
    for (size_t i = 0; const char *n = crvn_namemap_num2name(nm_, 1, i); i++)
        by_index.insert(n);
    EXPECT_EQ(by_index, names);
    EXPECT_STREQ(crvn_namemap_num2name(nm_, 2, 0), "MD5");
    EXPECT_EQ(crvn_namemap_num2name(nm_, 2, 1), nullptr);
    // Zero stands for "no number", so it has no names either.
    EXPECT_EQ(crvn_namemap_num2name(nm_, 0, 0), nullptr);
}

TEST_F(Namemap, ListsJoinTheNumberOfAnyKnownName)
{
    int ab = crvn_namemap_add_names(nm_, 0, "A:B", ':');
    ASSERT_GT(ab, 0);
    // The b matches the stored B whatever its case, so C joins that number although 0 was passed.
    EXPECT_EQ(crvn_namemap_add_names(nm_, 0, "b:C", ':'), ab);
    EXPECT_EQ(crvn_namemap_name2num(nm_, "C"), ab);
    int x = crvn_namemap_add_names(nm_, 0, "X", ':');
    EXPECT_NE(x, ab);
    /* An explicit number is used for the new names. */
    EXPECT_EQ(crvn_namemap_add_names(nm_, x, "Y,Z", ','), x);
    EXPECT_EQ(crvn_namemap_name2num(nm_, "Z"), x);
    EXPECT_TRUE(drain_raised().empty());
}

TEST_F(Namemap, ConflictingNamesAddNothing)
{
    // In a fresh map A gets 1 and X gets 2; the literal numbers in the messages below depend on
    // this order.
    int a = crvn_namemap_add_names(nm_, 0, "A", ':');
    int x = crvn_namemap_add_names(nm_, 0, "X", ':');
    // A ties the list to 1, then X turns out to hold 2. New stands before the conflict, so its
    // absence afterwards shows that nothing is added until the whole list has been checked.
    EXPECT_EQ(crvn_namemap_add_names(nm_, 0, "New:A:X", ':'), 0);
    EXPECT_EQ(drain_raised(), (std::vector<raised>{{ERR_LIB_CRYPTO, CRYPTO_R_CONFLICTING_NAMES,
                                                     "\"X\" has an existing different identity 2 (from \"New:A:X\")"}}));
    EXPECT_EQ(crvn_namemap_name2num(nm_, "New"), 0);

    // Here the clash is with the explicit number: x is 2 but a already has 1. The message quotes
    // the name as spelled in the list, not as stored.
    EXPECT_EQ(crvn_namemap_add_names(nm_, x, "Other:a", ':'), 0);
    EXPECT_EQ(drain_raised(), (std::vector<raised>{{ERR_LIB_CRYPTO, CRYPTO_R_CONFLICTING_NAMES,
                                                     "\"a\" has an existing different identity 1 (from \"Other:a\")"}}));
    EXPECT_EQ(crvn_namemap_name2num(nm_, "Other"), 0);
    EXPECT_EQ(crvn_namemap_name2num(nm_, "A"), a);
}

TEST_F(Namemap, EmptyNamesAreRefused)
{
    // Puts an empty element in each position: alone, on both sides of a separator, first, last and
    // in the middle.
    for (const char *bad : {"", ":", ":A", "A:", "A::B"}) {
        EXPECT_EQ(crvn_namemap_add_names(nm_, 0, bad, ':'), 0) << bad;
        std::vector<raised> errs = drain_raised();
        // Must be an ASSERT, because errs[0] is read next.
        ASSERT_EQ(errs.size(), 1u) << bad;
        EXPECT_EQ(errs[0].lib, ERR_LIB_CRYPTO);
        EXPECT_EQ(errs[0].reason, CRYPTO_R_BAD_ALGORITHM_NAME);
    }
    // Three of the lists also held the valid name A, which must not survive the refusal.
    EXPECT_TRUE(crvn_namemap_empty(nm_));
    EXPECT_EQ(crvn_namemap_name2num(nm_, "A"), 0);
}

TEST_F(Namemap, LongNames)
{
    // Checks that a 300-character name is stored whole and still matches regardless of case.
    std::string longer(300, 'q');
    int n = crvn_namemap_add_names(nm_, 0, (longer + ":short").c_str(), ':');
    ASSERT_GT(n, 0);
    std::string upper(300, 'Q');
    EXPECT_EQ(crvn_namemap_name2num(nm_, upper.c_str()), n);
}

TEST(NamemapStored, OnePerContext)
{
    CRVN_LIB_CTX *a = CRVN_LIB_CTX_new();
    CRVN_LIB_CTX *b = CRVN_LIB_CTX_new();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    CRVN_NAMEMAP *na = crvn_namemap_stored(a);
    ASSERT_NE(na, nullptr);
    EXPECT_EQ(crvn_namemap_stored(a), na);
    // Each context has a map of its own, so a name added through one is unknown in the other.
    EXPECT_NE(crvn_namemap_stored(b), na);
    int n = crvn_namemap_add_names(na, 0, "only-in-a", ':');
    ASSERT_GT(n, 0);
    EXPECT_EQ(crvn_namemap_name2num(crvn_namemap_stored(b), "only-in-a"), 0);
    /* A context's map is freed with the context, never on its own. */
    crvn_namemap_free(na);
    // Reading through na after the free call shows that the call left the stored map usable.
    EXPECT_EQ(crvn_namemap_name2num(na, "ONLY-IN-A"), n);
    CRVN_LIB_CTX_free(a);
    CRVN_LIB_CTX_free(b);
}

TEST_F(Namemap, ConcurrentRegistrationAgreesOnNumbers)
{
    std::vector<std::thread> threads;
    // Sized before the threads start, so the outer vector never moves and each thread appends only
    // to its own element.
    std::vector<std::vector<int>> got(8);
    for (int t = 0; t < 8; t++)
        threads.emplace_back([this, t, &got] {
            for (int i = 0; i < 40; i++) {
                std::string list = "alg" + std::to_string(i) + ":alias" + std::to_string(i);
                /* Half the threads see the alias first. */
                if (t % 2 == 1)
                    list = "ALIAS" + std::to_string(i) + ":ALG" + std::to_string(i);
                got[t].push_back(crvn_namemap_add_names(nm_, 0, list.c_str(), ':'));
            }
        });
    for (auto &th : threads)
        th.join();
    // Entry i of each row is the number for pair i, so equal rows mean all threads got the same
    // answers.
    for (int t = 1; t < 8; t++)
        EXPECT_EQ(got[t], got[0]);
    std::set<int> distinct(got[0].begin(), got[0].end());
    EXPECT_EQ(distinct.size(), 40u);
    // Which pair gets which number depends on the race. Since numbers start at 1, 40 distinct
    // values with a maximum of 40 are exactly 1 to 40, so no number was wasted.
    EXPECT_EQ(*distinct.rbegin(), 40);
}

}  // namespace
