/* The hash table's statistics printers that write to a channel. */
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include <corvane/bio.h>
#include <corvane/lhash.h>

#include "testutil/testutil.h"

namespace {

// Fills a small hash table and checks that each statistics printer writes the same text to a
// memory channel as its counterpart writes to a stdio stream. One helper copies a channel's bytes
// into a string, the other captures stream output through a temporary file.
std::string contents(BIO *mem)
{
    char *p = nullptr;
    long n = BIO_get_mem_data(mem, &p);
    return n > 0 ? std::string(p, static_cast<size_t>(n)) : std::string();
}

std::string via_stream(int (*print)(const CORVANE_LHASH *, FILE *), const CORVANE_LHASH *lh)
{
    FILE *fp = std::tmpfile();
    if (fp == nullptr)
        return "<no temporary file>";
    // Rewinding between writing and reading is required by stdio and puts the reader at the start.
    print(lh, fp);
    std::rewind(fp);
    std::string out;
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), fp)) > 0)
        out.append(buf, n);
    std::fclose(fp);
    return out;
}

TEST(LhashStatsBio, ChannelTextsEqualTheStreamTexts)
{
    CORVANE_LHASH *lh = CORVANE_LH_new(nullptr, nullptr);
    ASSERT_NE(lh, nullptr);
    // The second "alpha" has its own address but equal text, so it replaces the first: five
    // inserts, four items.
    static char words[][8] = {"alpha", "beta", "gamma", "delta", "alpha"};
    for (auto &w : words)
        CORVANE_LH_insert(lh, w);
    // A lookup that misses, so the retrieval counters have something to show.
    CORVANE_LH_retrieve(lh, "zeta");

    struct {
        int (*to_bio)(const struct corvane_lhash_st *, BIO *);
        int (*to_fp)(const CORVANE_LHASH *, FILE *);
        const char *first_line;
    } printers[] = {
        {CORVANE_LH_stats_bio, CORVANE_LH_stats, "num_items             = 4\n"},
        {CORVANE_LH_node_stats_bio, CORVANE_LH_node_stats, "node      0 -> "},
        {CORVANE_LH_node_usage_stats_bio, CORVANE_LH_node_usage_stats, " nodes used out of "},
    };
    for (const auto &p : printers) {
        BIO *mem = BIO_new(BIO_s_mem());
        EXPECT_EQ(p.to_bio(lh, mem), 1);
        std::string text = contents(mem);
        EXPECT_NE(text.find(p.first_line), std::string::npos) << text;
        EXPECT_EQ(text, via_stream(p.to_fp, lh));
        BIO_free(mem);
    }
    /* A channel that refuses writes stops the printer. */
    BIO *ro = BIO_new_mem_buf("x", 1);
    EXPECT_EQ(CORVANE_LH_stats_bio(lh, ro), 0);
    BIO_free(ro);
    crvn_test::drain_errors();
    CORVANE_LH_free(lh);
}

}  // namespace
