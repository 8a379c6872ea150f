/*
 * Renders a hash table's counters, chain lengths and load averages as text and hands each line to
 * a callback. The three printers taking a callback do the work through emit and stop with 0 at the
 * first line that cannot be delivered; lines already sent stay sent. The FILE functions are thin
 * wrappers that supply to_stream as the callback. The table is only read, without locking here, so
 * it must not change while its chains are walked.
 */
#include <cstdarg>
#include <cstdio>

#include "internal/lhash.h"
#include "lhash_local.h"

namespace {

// The callback reports success with a nonzero value and must not keep the pointer, since the line
// lives on this stack frame. Text beyond 127 characters is cut and still counts as success.
[[gnu::format(printf, 3, 4)]] bool emit(crvn_lh_sink_fn out, void *sink, const char *fmt, ...)
{
    char line[128];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(line, sizeof(line), fmt, ap);
    va_end(ap);
    return n >= 0 && out(sink, line) != 0;
}

unsigned long chain_length(const crvn_lhash_node *n)
{
    unsigned long len = 0;
    for (; n != nullptr; n = n->next)
        len++;
    return len;
}

// Pairing a format with a pointer to member lets one loop print all the rows. The member type is
// unsigned long, so each format must use %lu.
struct counter_row {
    const char *format;
    unsigned long corvane_lhash_st::*field;
};

/* After num_items, num_nodes and num_alloc_nodes, in print order. */
constexpr counter_row counter_rows[] = {
    {"num_expands           = %lu\n", &corvane_lhash_st::num_expands},
    {"num_expand_reallocs   = %lu\n", &corvane_lhash_st::num_expand_reallocs},
    {"num_contracts         = %lu\n", &corvane_lhash_st::num_contracts},
    {"num_contract_reallocs = %lu\n", &corvane_lhash_st::num_contract_reallocs},
    {"num_hash_calls        = %lu\n", &corvane_lhash_st::num_hash_calls},
    {"num_comp_calls        = %lu\n", &corvane_lhash_st::num_comp_calls},
    {"num_insert            = %lu\n", &corvane_lhash_st::num_insert},
    {"num_replace           = %lu\n", &corvane_lhash_st::num_replace},
    {"num_delete            = %lu\n", &corvane_lhash_st::num_delete},
    {"num_no_delete         = %lu\n", &corvane_lhash_st::num_no_delete},
    {"num_retrieve          = %lu\n", &corvane_lhash_st::num_retrieve},
    {"num_retrieve_miss     = %lu\n", &corvane_lhash_st::num_retrieve_miss},
    {"num_hash_comps        = %lu\n", &corvane_lhash_st::num_hash_comps},
};

int to_stream(void *sink, const char *line)
{
    // fputs signals failure with a negative value, which is turned here into the zero that emit
    // expects.
    return std::fputs(line, static_cast<FILE *>(sink)) >= 0;
}

}  // namespace

int crvn_lh_stats_to(const CORVANE_LHASH *lh, crvn_lh_sink_fn out, void *sink)
{
    if (lh == nullptr || out == nullptr)
        return 0;
    // These three stay outside the table because num_nodes and num_alloc_nodes are unsigned int
    // and need %u.
    if (!emit(out, sink, "num_items             = %lu\n", lh->num_items)
        || !emit(out, sink, "num_nodes             = %u\n", lh->num_nodes)
        || !emit(out, sink, "num_alloc_nodes       = %u\n", lh->num_alloc_nodes))
        return 0;
    for (const counter_row &row : counter_rows)
        if (!emit(out, sink, row.format, lh->*row.field))
            return 0;
    return 1;
}

int crvn_lh_node_stats_to(const CORVANE_LHASH *lh, crvn_lh_sink_fn out, void *sink)
{
    if (lh == nullptr || out == nullptr)
        return 0;
    // Stops at num_nodes, since slots beyond it are allocated but are not buckets in use.
    for (unsigned int i = 0; i < lh->num_nodes; i++)
        if (!emit(out, sink, "node %6u -> %3u\n", i, static_cast<unsigned int>(chain_length(lh->b[i]))))
            return 0;
    return 1;
}

int crvn_lh_node_usage_stats_to(const CORVANE_LHASH *lh, crvn_lh_sink_fn out, void *sink)
{
    if (lh == nullptr || out == nullptr)
        return 0;
    // Items are counted from the chains themselves, not taken from num_items.
    unsigned long used = 0, items = 0;
    for (unsigned int i = 0; i < lh->num_nodes; i++) {
        unsigned long len = chain_length(lh->b[i]);
        items += len;
        if (len != 0)
            used++;
    }
    if (!emit(out, sink, "%lu nodes used out of %u\n", used, lh->num_nodes)
        || !emit(out, sink, "%lu items\n", items))
        return 0;
    // An empty table succeeds after two lines, as the averages below would divide by zero.
    if (used == 0)
        return 1;
    const unsigned long nodes = lh->num_nodes;
    // Integer arithmetic gives two decimals, rounded down. Ten items in 8 buckets, 6 of them used,
    // print load 1.25 and actual load 1.66.
    return emit(out, sink, "load %d.%02d  actual load %d.%02d\n", static_cast<int>(items / nodes),
                static_cast<int>((items % nodes) * 100 / nodes), static_cast<int>(items / used),
                static_cast<int>((items % used) * 100 / used));
}

extern "C" {

int CORVANE_LH_stats(const CORVANE_LHASH *lh, FILE *fp)
{
    // The stream is checked here because the shared printer tests only the table and the callback,
    // not the sink.
    return fp == nullptr ? 0 : crvn_lh_stats_to(lh, to_stream, fp);
}

int CORVANE_LH_node_stats(const CORVANE_LHASH *lh, FILE *fp)
{
    return fp == nullptr ? 0 : crvn_lh_node_stats_to(lh, to_stream, fp);
}

int CORVANE_LH_node_usage_stats(const CORVANE_LHASH *lh, FILE *fp)
{
    return fp == nullptr ? 0 : crvn_lh_node_usage_stats_to(lh, to_stream, fp);
}

}  // extern "C"
