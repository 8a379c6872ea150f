/*
 * The property parsers over fuzzed text: the input is split at the first
 * NUL into a definition and a query.  Whatever parses must be sorted by
 * name, and scoring and merging the lists must stay within their bounds.
 */
#include <cstdint>
#include <cstdlib>
#include <string>

#include <corvane/crypto.h>
#include <corvane/err.h>

#include "internal/property.h"

namespace {

void check_sorted(const CRVN_PROP_LIST *l)
{
    for (int i = 1; i < l->num_properties; i++)
        if (l->properties[i - 1].name_idx > l->properties[i].name_idx)
            abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static CRVN_LIB_CTX *ctx = CRVN_LIB_CTX_new();
    std::string in(reinterpret_cast<const char *>(data), size);
    size_t nul = in.find('\0');
    std::string defn = in.substr(0, nul);
    std::string query = nul == std::string::npos ? defn : in.substr(nul + 1);

    CRVN_PROP_LIST *d = crvn_parse_property(ctx, defn.c_str());
    CRVN_PROP_LIST *q = crvn_parse_query(ctx, query.c_str());
    if (d != nullptr)
        check_sorted(d);
    if (q != nullptr) {
        check_sorted(q);
        if (d != nullptr) {
            int score = crvn_propq_score(q, d);
            if (score < -1 || score > q->num_properties)
                abort();
            CRVN_PROP_LIST *m = crvn_propq_merge(q, d);
            if (m == nullptr || m->num_properties > q->num_properties + d->num_properties)
                abort();
            check_sorted(m);
            crvn_property_free(m);
        }
        (void)crvn_propq_is_enabled(ctx, "fips", q);
    }
    crvn_property_free(d);
    crvn_property_free(q);
    ERR_clear_error();
    return 0;
}
