#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "internal/lhash.h"

namespace {

/* Keys are pointers to unsigned longs hashed by their value, so that the
 * bucket of every key is known: hash mod pmax, or mod the doubled range once
 * that bucket has been split. */
unsigned long ident_hash(const void *p)
{
    return *static_cast<const unsigned long *>(p);
}
int ident_cmp(const void *a, const void *b)
{
    unsigned long x = *static_cast<const unsigned long *>(a), y = *static_cast<const unsigned long *>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

struct Table {
    CORVANE_LHASH *lh = CORVANE_LH_new(ident_hash, ident_cmp);
    std::map<unsigned long, unsigned long *> keys;
    ~Table()
    {
        CORVANE_LH_free(lh);
        for (auto &k : keys)
            delete k.second;
    }
    unsigned long *key(unsigned long v)
    {
        auto it = keys.find(v);
        if (it == keys.end())
            it = keys.emplace(v, new unsigned long(v)).first;
        return it->second;
    }
    void insert(unsigned long v) { ASSERT_EQ(CORVANE_LH_insert(lh, key(v)), nullptr) << v; }
    void remove(unsigned long v) { ASSERT_EQ(CORVANE_LH_delete(lh, key(v)), key(v)) << v; }
    bool has(unsigned long v)
    {
        unsigned long probe = v;
        return CORVANE_LH_retrieve(lh, &probe) == key(v);
    }
};

int append_line(void *sink, const char *line)
{
    static_cast<std::string *>(sink)->append(line);
    return 1;
}
std::string stats(const CORVANE_LHASH *lh)
{
    std::string s;
    EXPECT_EQ(crvn_lh_stats_to(lh, append_line, &s), 1);
    return s;
}
std::string node_stats(const CORVANE_LHASH *lh)
{
    std::string s;
    EXPECT_EQ(crvn_lh_node_stats_to(lh, append_line, &s), 1);
    return s;
}
std::string usage_stats(const CORVANE_LHASH *lh)
{
    std::string s;
    EXPECT_EQ(crvn_lh_node_usage_stats_to(lh, append_line, &s), 1);
    return s;
}
/* One counter from the stats text, by its name. */
unsigned long counter(const CORVANE_LHASH *lh, const std::string &name)
{
    std::string s = stats(lh);
    size_t at = s.find(name + " ");
    EXPECT_NE(at, std::string::npos) << name;
    return std::strtoul(s.c_str() + s.find("= ", at) + 2, nullptr, 10);
}

void collect(void *data, void *arg)
{
    static_cast<std::vector<unsigned long> *>(arg)->push_back(*static_cast<unsigned long *>(data));
}
std::vector<unsigned long> doall_order(CORVANE_LHASH *lh)
{
    std::vector<unsigned long> out;
    CORVANE_LH_doall_arg(lh, collect, &out);
    return out;
}

/* ---- hashing -------------------------------------------------------------- */

/*
 * Worked by hand from the definition (v = 256 i | c, r = (v ^ v >> 2) & 15,
 * h = rotl(h, r) ^ v * v, result h ^ h >> 16):
 *  "a":    v = 0x161, r = 9, h = 0x161^2 = 0x1E6C1, result 0x1E6C1 ^ 0x1 = 0x1E6C0.
 *  "ab":   then v = 0x262, r = 10, h = rotl(0x1E6C1, 10) ^ 0x5AD84 = 0x079EA984,
 *          result 0x079EA984 ^ 0x079E = 0x079EAE1A.
 *  "\x80": c = -128, v = 0xFFFFFF80, r = 0, h = v * v mod 2^32 = 0x4000, result 0x4000.
 */
TEST(LhashStrhash, KnownValues)
{
    EXPECT_EQ(CORVANE_LH_strhash(nullptr), 0ul);
    EXPECT_EQ(CORVANE_LH_strhash(""), 0ul);
    EXPECT_EQ(CORVANE_LH_strhash("a"), 0x1E6C0ul);
    EXPECT_EQ(CORVANE_LH_strhash("ab"), 0x079EAE1Aul);
    EXPECT_EQ(CORVANE_LH_strhash("\x80"), 0x4000ul);
}

TEST(LhashStrhash, CaseInsensitiveTwinFoldsAsciiOnly)
{
    EXPECT_EQ(crvn_lh_strcasehash(""), 0ul);
    EXPECT_EQ(crvn_lh_strcasehash("A"), 0x1E6C0ul);
    EXPECT_EQ(crvn_lh_strcasehash("SHA2-256"), CORVANE_LH_strhash("sha2-256"));
    EXPECT_EQ(crvn_lh_strcasehash("aB\xC3\x89"), CORVANE_LH_strhash("ab\xC3\x89"));
    EXPECT_NE(crvn_lh_strcasehash("\xC3\x89"), CORVANE_LH_strhash("\xC3\xA9"));
    EXPECT_NE(CORVANE_LH_strhash("A"), CORVANE_LH_strhash("a"));
}

/* ---- growth and shrinking -------------------------------------------------- */

struct GrowthCase {
    unsigned long items;
    unsigned long nodes, alloc, expands, reallocs;
};

class LhashGrowth : public ::testing::TestWithParam<GrowthCase> {};

/*
 * An insert first splits a bucket when the items already present are at
 * least twice the buckets; 8 buckets in 16 slots at the start.  The 17th
 * insert finds 16 items over 8 buckets and splits; the array doubles when
 * the buckets reach 16 and 32.
 */
TEST_P(LhashGrowth, ExpandsOneBucketPerInsertAtTheLoadLimit)
{
    const GrowthCase &c = GetParam();
    Table t;
    for (unsigned long i = 0; i < c.items; i++)
        t.insert(i * 7 + 3);
    EXPECT_EQ(CORVANE_LH_num_items(t.lh), c.items);
    EXPECT_EQ(counter(t.lh, "num_nodes"), c.nodes);
    EXPECT_EQ(counter(t.lh, "num_alloc_nodes"), c.alloc);
    EXPECT_EQ(counter(t.lh, "num_expands"), c.expands);
    EXPECT_EQ(counter(t.lh, "num_expand_reallocs"), c.reallocs);
    for (unsigned long i = 0; i < c.items; i++)
        ASSERT_TRUE(t.has(i * 7 + 3)) << i;
}

INSTANTIATE_TEST_SUITE_P(Points, LhashGrowth,
                         ::testing::Values(GrowthCase{0, 8, 16, 0, 0}, GrowthCase{16, 8, 16, 0, 0},
                                           GrowthCase{17, 9, 16, 1, 0}, GrowthCase{18, 9, 16, 1, 0},
                                           GrowthCase{19, 10, 16, 2, 0}, GrowthCase{30, 15, 16, 7, 0},
                                           GrowthCase{31, 16, 32, 8, 1}, GrowthCase{33, 17, 32, 9, 1},
                                           GrowthCase{63, 32, 64, 24, 2}, GrowthCase{65, 33, 64, 25, 2},
                                           GrowthCase{1001, 501, 512, 493, 5}));

/*
 * From 65 items over 33 buckets, each delete that leaves no more items than
 * buckets merges the last bucket into its partner, down to 16 buckets.  At
 * 33 items the split point steps back to 0; at 32 the array halves.
 */
TEST(Lhash, DeletesContractDownToSixteenBuckets)
{
    Table t;
    for (unsigned long i = 0; i < 65; i++)
        t.insert(i);
    struct Point {
        unsigned long items, nodes, alloc, contracts, reallocs;
    };
    const Point points[] = {{34, 33, 64, 0, 0}, {33, 32, 64, 1, 0}, {32, 31, 32, 2, 1},
                            {17, 16, 32, 17, 1}, {16, 16, 32, 17, 1}, {0, 16, 32, 17, 1}};
    unsigned long next = 64;
    for (const Point &p : points) {
        while (CORVANE_LH_num_items(t.lh) > p.items)
            t.remove(next--);
        EXPECT_EQ(counter(t.lh, "num_nodes"), p.nodes) << p.items;
        EXPECT_EQ(counter(t.lh, "num_alloc_nodes"), p.alloc) << p.items;
        EXPECT_EQ(counter(t.lh, "num_contracts"), p.contracts) << p.items;
        EXPECT_EQ(counter(t.lh, "num_contract_reallocs"), p.reallocs) << p.items;
        for (unsigned long i = 0; i < p.items; i++)
            ASSERT_TRUE(t.has(i)) << i;
        EXPECT_FALSE(t.has(p.items));
    }
    /* Growing again after shrinking works from the contracted state. */
    for (unsigned long i = 0; i < 40; i++)
        t.insert(i);
    EXPECT_EQ(counter(t.lh, "num_nodes"), 20ul);
    for (unsigned long i = 0; i < 40; i++)
        ASSERT_TRUE(t.has(i));
}

/* ---- the order doall exposes ---------------------------------------------- */

/*
 * Bucket 0 holds 0, 8, 16, 24, 40 (all 0 mod 8), eleven fillers sit in
 * buckets 1-7.  The 17th insert splits bucket 0 by hash mod 16: 8, 24 and 40
 * move, each to the front of bucket 8, which reverses them.  13 then goes
 * to bucket 5.  doall walks buckets 8 down to 0, each chain from its head.
 */
TEST(Lhash, DoallOrderAfterASplit)
{
    Table t;
    using list = std::vector<unsigned long>;
    for (unsigned long v : list{0, 8, 16, 24, 40, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12})
        t.insert(v);
    EXPECT_EQ(doall_order(t.lh), (list{7, 6, 5, 4, 12, 3, 11, 2, 10, 1, 9, 0, 8, 16, 24, 40}));
    t.insert(13);
    EXPECT_EQ(doall_order(t.lh), (list{40, 24, 8, 7, 6, 5, 13, 4, 12, 3, 11, 2, 10, 1, 9, 0, 16}));
}

/*
 * 0, 16, 32, 48 go in first, then 29 keys that are not 0 mod 8.  The first
 * split of bucket 0 (mod 16) moves none of them; the split that makes the
 * 17th bucket (mod 32, before the 33rd insert) moves 16 and 48 to bucket 16
 * as [48, 16].  With the shrink threshold raised, the next delete merges
 * bucket 16 back onto the end of bucket 0.
 */
TEST(Lhash, ContractionAppendsTheLastBucketToItsPartner)
{
    Table t;
    for (unsigned long v : {0ul, 16ul, 32ul, 48ul})
        t.insert(v);
    std::vector<unsigned long> fillers;
    for (unsigned long v = 1; fillers.size() < 29; v++)
        if (v % 8 != 0)
            fillers.push_back(v);
    for (unsigned long v : fillers)
        t.insert(v);
    ASSERT_EQ(counter(t.lh, "num_nodes"), 17ul);
    std::vector<unsigned long> before = doall_order(t.lh);
    ASSERT_EQ(before.size(), 33u);
    using list = std::vector<unsigned long>;
    EXPECT_EQ(list(before.begin(), before.begin() + 2), (list{48, 16}));
    EXPECT_EQ(list(before.end() - 2, before.end()), (list{0, 32}));

    CORVANE_LH_set_down_load(t.lh, 256 * 100);
    EXPECT_EQ(CORVANE_LH_get_down_load(t.lh), 256ul * 100);
    t.remove(fillers.back());
    EXPECT_EQ(counter(t.lh, "num_nodes"), 16ul);
    std::vector<unsigned long> after = doall_order(t.lh);
    ASSERT_EQ(after.size(), 32u);
    EXPECT_EQ(list(after.end() - 4, after.end()), (list{0, 32, 48, 16}));
}

/* ---- operations and statistics -------------------------------------------- */

/*
 * 1 and 9 share bucket 1.  Hash comparisons count every chain node looked
 * at, comparator calls only nodes whose stored hash matched.
 */
TEST(Lhash, OperationsAndTheirCounters)
{
    Table t;
    unsigned long one_again = 1, seventeen = 17;
    t.insert(1);                                               /* empty bucket: 0 hash comps */
    t.insert(9);                                               /* passes 1: 1 hash comp */
    EXPECT_EQ(CORVANE_LH_insert(t.lh, &one_again), t.key(1));  /* replaces: 1 comp, 1 call */
    EXPECT_EQ(CORVANE_LH_retrieve(t.lh, t.key(9)), t.key(9));  /* 2 comps, 1 call */
    EXPECT_EQ(CORVANE_LH_retrieve(t.lh, &seventeen), nullptr); /* 2 comps */
    EXPECT_EQ(CORVANE_LH_delete(t.lh, t.key(1)), &one_again);  /* 1 comp, 1 call */
    EXPECT_EQ(CORVANE_LH_delete(t.lh, t.key(5)), nullptr);     /* empty bucket */
    EXPECT_EQ(CORVANE_LH_error(t.lh), 0);
    EXPECT_EQ(stats(t.lh), "num_items             = 1\n"
                           "num_nodes             = 8\n"
                           "num_alloc_nodes       = 16\n"
                           "num_expands           = 0\n"
                           "num_expand_reallocs   = 0\n"
                           "num_contracts         = 0\n"
                           "num_contract_reallocs = 0\n"
                           "num_hash_calls        = 7\n"
                           "num_comp_calls        = 3\n"
                           "num_insert            = 2\n"
                           "num_replace           = 1\n"
                           "num_delete            = 1\n"
                           "num_no_delete         = 1\n"
                           "num_retrieve          = 1\n"
                           "num_retrieve_miss     = 1\n"
                           "num_hash_comps        = 7\n");
}

TEST(Lhash, NodeStatisticsTexts)
{
    Table t;
    EXPECT_EQ(usage_stats(t.lh), "0 nodes used out of 8\n0 items\n");
    for (unsigned long v : {1ul, 9ul, 2ul})
        t.insert(v);
    EXPECT_EQ(node_stats(t.lh), "node      0 ->   0\n"
                                "node      1 ->   2\n"
                                "node      2 ->   1\n"
                                "node      3 ->   0\n"
                                "node      4 ->   0\n"
                                "node      5 ->   0\n"
                                "node      6 ->   0\n"
                                "node      7 ->   0\n");
    /* 3 items over 8 buckets is 0.375, over the 2 used ones 1.5; both truncated to two places. */
    EXPECT_EQ(usage_stats(t.lh), "2 nodes used out of 8\n3 items\nload 0.37  actual load 1.50\n");
}

TEST(Lhash, StreamPrintersWriteTheSameTexts)
{
    Table t;
    t.insert(3);
    std::FILE *fp = std::tmpfile();
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(CORVANE_LH_stats(t.lh, fp), 1);
    EXPECT_EQ(CORVANE_LH_node_stats(t.lh, fp), 1);
    EXPECT_EQ(CORVANE_LH_node_usage_stats(t.lh, fp), 1);
    std::rewind(fp);
    std::string got;
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), fp)) > 0)
        got.append(buf, n);
    std::fclose(fp);
    EXPECT_EQ(got, stats(t.lh) + node_stats(t.lh) + usage_stats(t.lh));
    EXPECT_EQ(CORVANE_LH_stats(t.lh, nullptr), 0);
    EXPECT_EQ(CORVANE_LH_node_usage_stats(nullptr, stdout), 0);
}

TEST(Lhash, DefaultsHashAndCompareStrings)
{
    CORVANE_LHASH *lh = CORVANE_LH_new(nullptr, nullptr);
    ASSERT_NE(lh, nullptr);
    char a[] = "alpha", b[] = "beta";
    std::string probe = "alpha";
    EXPECT_EQ(CORVANE_LH_insert(lh, a), nullptr);
    EXPECT_EQ(CORVANE_LH_insert(lh, b), nullptr);
    EXPECT_EQ(CORVANE_LH_retrieve(lh, probe.c_str()), a);
    EXPECT_EQ(CORVANE_LH_retrieve(lh, "gamma"), nullptr);
    CORVANE_LH_flush(lh);
    EXPECT_EQ(CORVANE_LH_num_items(lh), 0ul);
    EXPECT_EQ(CORVANE_LH_retrieve(lh, "alpha"), nullptr);
    EXPECT_EQ(CORVANE_LH_insert(lh, a), nullptr); /* usable after a flush */
    EXPECT_EQ(CORVANE_LH_retrieve(lh, "alpha"), a);
    CORVANE_LH_free(lh);
    CORVANE_LH_free(nullptr);
}

TEST(Lhash, ConcurrentRetrievalsCountExactly)
{
    Table t;
    for (unsigned long i = 0; i < 100; i++)
        t.insert(i);
    constexpr int threads = 4, rounds = 20000;
    std::vector<std::thread> pool;
    for (int n = 0; n < threads; n++)
        pool.emplace_back([&t, n] {
            for (int i = 0; i < rounds; i++) {
                unsigned long probe = static_cast<unsigned long>(i % 150);
                void *got = CORVANE_LH_retrieve(t.lh, &probe);
                if ((got != nullptr) != (probe < 100))
                    std::abort();
            }
            (void)n;
        });
    for (std::thread &th : pool)
        th.join();
    unsigned long hits = 0;
    for (int i = 0; i < rounds; i++)
        hits += (i % 150) < 100;
    EXPECT_EQ(counter(t.lh, "num_retrieve"), hits * threads);
    EXPECT_EQ(counter(t.lh, "num_retrieve_miss"), (rounds - hits) * threads);
    EXPECT_EQ(counter(t.lh, "num_hash_calls"), 100ul + rounds * threads);
}

/* ---- typed tables ---------------------------------------------------------- */
struct entry {
    const char *name;
    int value;
};
typedef struct entry ENTRY;
DEFINE_LHASH_OF(ENTRY)
DEFINE_LHASH_DOALL_ARG(ENTRY, int)

int strcasecmp_ascii(const char *a, const char *b)
{
    for (;; a++, b++) {
        int x = (*a >= 'A' && *a <= 'Z') ? *a + 32 : *a;
        int y = (*b >= 'A' && *b <= 'Z') ? *b + 32 : *b;
        if (x != y || x == 0)
            return x - y;
    }
}

unsigned long entry_hash(const ENTRY *e)
{
    return crvn_lh_strcasehash(e->name);
}
int entry_cmp(const ENTRY *a, const ENTRY *b)
{
    return strcasecmp_ascii(a->name, b->name);
}
void add_value(ENTRY *e, int *sum)
{
    *sum += e->value;
}
int entries_seen;
void count_entry(ENTRY *)
{
    entries_seen++;
}

TEST(Lhash, TypedWrappersCallTypedCallbacks)
{
    LHASH_OF(ENTRY) *lh = lh_ENTRY_new(entry_hash, entry_cmp);
    ASSERT_NE(lh, nullptr);
    ENTRY e1{"SHA256", 1}, e2{"md5", 2}, probe{"sha256", 0};
    EXPECT_EQ(lh_ENTRY_insert(lh, &e1), nullptr);
    EXPECT_EQ(lh_ENTRY_insert(lh, &e2), nullptr);
    EXPECT_EQ(lh_ENTRY_retrieve(lh, &probe), &e1);
    int sum = 0;
    lh_ENTRY_doall_int(lh, add_value, &sum);
    EXPECT_EQ(sum, 3);
    entries_seen = 0;
    lh_ENTRY_doall(lh, count_entry);
    EXPECT_EQ(entries_seen, 2);
    EXPECT_EQ(lh_ENTRY_delete(lh, &probe), &e1);
    EXPECT_EQ(lh_ENTRY_num_items(lh), 1ul);
    lh_ENTRY_free(lh);
}

}  // namespace
