/* The name table keeps no order, so the printed name comes from the provider's own list. */
#include "digest_names.h"

#include <corvane/core_dispatch.h>
#include <corvane/provider.h>

namespace {

// Finds the provider's algorithm entry that belongs to a digest and splits its colon-separated
// name list, keeping the declared order. When no entry matches, the names are collected through a
// callback from the name table instead.
std::vector<std::string> split_names(const char *list)
{
    std::vector<std::string> names;
    std::string cur;
    // The terminator is handled like a colon, so the last name is stored before the loop ends.
    // Empty pieces are dropped: "A::B" gives A and B.
    for (const char *p = list;; p++) {
        if (*p == ':' || *p == '\0') {
            if (!cur.empty())
                names.push_back(cur);
            cur.clear();
            if (*p == '\0')
                break;
        } else {
            cur += *p;
        }
    }
    return names;
}

void add_name(const char *name, void *data) { static_cast<std::vector<std::string> *>(data)->emplace_back(name); }

}  // namespace

std::vector<std::string> digest_names(const EVP_MD *md)
{
    int no_cache = 0;
    const CRVN_ALGORITHM *algs = CRVN_PROVIDER_query_operation(EVP_MD_provider(md), CRVN_OPERATION_DIGEST, &no_cache);
    for (; algs != nullptr && algs->algorithm_names != nullptr; algs++) {
        std::vector<std::string> names = split_names(algs->algorithm_names);
        // Testing the first name is enough to recognise the entry, because the names in one list
        // are aliases of one algorithm.
        if (!names.empty() && EVP_MD_is_a(md, names[0].c_str()))
            return names;
    }
    std::vector<std::string> names;
    EVP_MD_names_do_all(md, add_name, &names);
    return names;
}
