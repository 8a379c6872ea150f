/* The hash table's statistics printers that write to a channel. */
#include <cstring>

#include <corvane/bio.h>

#include "internal/lhash.h"

namespace {

int to_bio(void *sink, const char *line)
{
    int n = static_cast<int>(strlen(line));
    // A partial write counts as failure, so the printer stops rather than continuing after a
    // broken line.
    return BIO_write(static_cast<BIO *>(sink), line, n) == n;
}

}  // namespace

int CORVANE_LH_stats_bio(const CORVANE_LHASH *lh, BIO *out)
{
    // A null channel is refused here, as the shared printer does not check its sink argument.
    return out == nullptr ? 0 : crvn_lh_stats_to(lh, to_bio, out);
}

int CORVANE_LH_node_stats_bio(const CORVANE_LHASH *lh, BIO *out)
{
    return out == nullptr ? 0 : crvn_lh_node_stats_to(lh, to_bio, out);
}

int CORVANE_LH_node_usage_stats_bio(const CORVANE_LHASH *lh, BIO *out)
{
    return out == nullptr ? 0 : crvn_lh_node_usage_stats_to(lh, to_bio, out);
}
