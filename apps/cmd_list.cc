/* `corvane list -digest-algorithms | -cipher-algorithms`: lists what the
 * loaded providers offer. */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <corvane/core_dispatch.h>
#include <corvane/err.h>
#include <corvane/evp.h>
#include <corvane/provider.h>

#include "commands.h"
#include "digest_names.h"

namespace {

// Lists the digests or ciphers the loaded providers offer, one line each with names and provider.
// The library calls a collector per algorithm; the collector gathers names without duplicates, and
// add_line formats them into a vector reached through the untyped argument. print_lines then sorts
// by first name and prints. The argument given to the library must be a vector of digest_line,
// since add_line casts it back to that type.
void usage(std::FILE *out)
{
    std::fputs("usage: corvane list -digest-algorithms | -cipher-algorithms\n"
               "  -digest-algorithms  every provided digest, with its names and provider\n"
               "  -cipher-algorithms  every provided cipher, with its names and provider\n",
               out);
}

// Used for ciphers as well as digests. The sort key is kept apart because text starts with a brace
// when there are several names.
struct digest_line {
    std::string first; /* the sort key */
    std::string text;
};

void add_name(const char *name, void *data)
{
    auto *names = static_cast<std::vector<std::string> *>(data);
    // The search keeps the order of first arrival, so names from the provider's list stay ahead of
    // those added later.
    if (std::find(names->begin(), names->end(), name) == names->end())
        names->emplace_back(name);
}

/* "{ A, B, C } @ provider", or "A @ provider" for an algorithm with one name. */
void add_line(const std::vector<std::string> &names, const CRVN_PROVIDER *provider, void *arg)
{
    if (names.empty())
        return;
    const char *prov = CRVN_PROVIDER_name(provider);
    std::string text = names.size() == 1 ? names[0] : "{ " + names[0];
    for (size_t i = 1; i < names.size(); i++)
        text += ", " + names[i];
    if (names.size() > 1)
        text += " }";
    text += " @ ";
    text += prov != nullptr ? prov : "?";
    static_cast<std::vector<digest_line> *>(arg)->push_back({names[0], text});
}

void collect_digest(EVP_MD *md, void *arg)
{
    std::vector<std::string> names = digest_names(md);
    EVP_MD_names_do_all(md, add_name, &names); /* any name the provider's list leaves out */
    add_line(names, EVP_MD_provider(md), arg);
}

/* The cipher's names in the order its provider lists them. */
void collect_cipher(EVP_CIPHER *c, void *arg)
{
    std::vector<std::string> names;
    int no_cache = 0;
    const CRVN_ALGORITHM *algs =
        CRVN_PROVIDER_query_operation(EVP_CIPHER_provider(c), CRVN_OPERATION_CIPHER, &no_cache);
    // Looks for the provider entry that describes this cipher by testing the first name of each;
    // the loop ends once names were collected.
    for (; algs != nullptr && algs->algorithm_names != nullptr && names.empty(); algs++) {
        std::string list = algs->algorithm_names;
        std::string first = list.substr(0, list.find(':'));
        if (!EVP_CIPHER_is_a(c, first.c_str()))
            continue;
        // Splits at colons and skips empty pieces. For "A:B" the ends are 1 and 3, and pos then
        // becomes 4, past the size, which stops the loop.
        for (size_t pos = 0; pos <= list.size();) {
            size_t end = std::min(list.find(':', pos), list.size());
            if (end > pos)
                add_name(list.substr(pos, end - pos).c_str(), &names);
            pos = end + 1;
        }
    }
    // Adds names the entry lacked, and is the sole source when no entry matched.
    EVP_CIPHER_names_do_all(c, add_name, &names);
    add_line(names, EVP_CIPHER_provider(c), arg);
}

int print_lines(std::vector<digest_line> &lines)
{
    // The comparison is by character value, so in ASCII upper-case names come before lower-case
    // ones.
    std::sort(lines.begin(), lines.end(),
              [](const digest_line &a, const digest_line &b) { return a.first < b.first; });
    std::printf("Provided:\n");
    for (const digest_line &l : lines)
        std::printf("  %s\n", l.text.c_str());
    return 0;
}

int list_digests()
{
    std::vector<digest_line> lines;
    EVP_MD_do_all_provided(nullptr, collect_digest, &lines);
    return print_lines(lines);
}

int list_ciphers()
{
    std::vector<digest_line> lines;
    EVP_CIPHER_do_all_provided(nullptr, collect_cipher, &lines);
    return print_lines(lines);
}

}  // namespace

int cmd_list(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "-digest-algorithms") == 0)
        return finish_output(list_digests());
    if (argc == 2 && std::strcmp(argv[1], "-cipher-algorithms") == 0)
        return finish_output(list_ciphers());
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "-help") == 0)) {
        usage(stdout);
        return finish_output(0);
    }
    usage(stderr);
    return 1;
}
