/* `corvane list -digest-algorithms`: lists what the loaded providers offer. */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <corvane/err.h>
#include <corvane/evp.h>
#include <corvane/provider.h>

#include "commands.h"
#include "digest_names.h"

namespace {

void usage(std::FILE *out)
{
    std::fputs("usage: corvane list -digest-algorithms\n"
               "  -digest-algorithms  every provided digest, with its names and provider\n",
               out);
}

struct digest_line {
    std::string first; /* the sort key */
    std::string text;
};

void add_name(const char *name, void *data)
{
    auto *names = static_cast<std::vector<std::string> *>(data);
    if (std::find(names->begin(), names->end(), name) == names->end())
        names->emplace_back(name);
}

/* "{ A, B, C } @ provider", or "A @ provider" for a digest with one name. */
void collect_digest(EVP_MD *md, void *arg)
{
    std::vector<std::string> names = digest_names(md);
    EVP_MD_names_do_all(md, add_name, &names); /* any name the provider's list leaves out */
    if (names.empty())
        return;
    const char *prov = CRVN_PROVIDER_name(EVP_MD_provider(md));
    std::string text = names.size() == 1 ? names[0] : "{ " + names[0];
    for (size_t i = 1; i < names.size(); i++)
        text += ", " + names[i];
    if (names.size() > 1)
        text += " }";
    text += " @ ";
    text += prov != nullptr ? prov : "?";
    static_cast<std::vector<digest_line> *>(arg)->push_back({names[0], text});
}

int list_digests()
{
    std::vector<digest_line> lines;
    EVP_MD_do_all_provided(nullptr, collect_digest, &lines);
    std::sort(lines.begin(), lines.end(),
              [](const digest_line &a, const digest_line &b) { return a.first < b.first; });
    std::printf("Provided:\n");
    for (const digest_line &l : lines)
        std::printf("  %s\n", l.text.c_str());
    return 0;
}

}  // namespace

int cmd_list(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "-digest-algorithms") == 0)
        return finish_output(list_digests());
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "-help") == 0)) {
        usage(stdout);
        return finish_output(0);
    }
    usage(stderr);
    return 1;
}
