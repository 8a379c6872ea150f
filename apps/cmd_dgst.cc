/* `corvane dgst -<digest> [file...]`: prints the digest of each file (standard input when none). */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <corvane/err.h>
#include <corvane/evp.h>

#include "commands.h"
#include "digest_names.h"

namespace {

// Hashes one or more streams with a single named digest. The command fetches the digest, creates
// one context and passes both to digest_one for each path, or once with a null path for standard
// input. digest_one opens the stream, runs digest_stream and then print_digest, which finishes
// what the first has fed. The shared context is reused from file to file.
void usage()
{
    std::fputs("usage: corvane dgst -<digest> [file...]\n"
               "  -<digest>  any digest name or alias (see \"corvane list -digest-algorithms\")\n"
               "with no file, reads standard input\n",
               stderr);
}

/* Feeds the whole stream into a fresh digest; false on a read or digest failure. */
bool digest_stream(EVP_MD_CTX *ctx, const EVP_MD *md, std::FILE *in)
{
    // Initialising per stream lets one context serve file after file without carrying over bytes
    // of the previous one.
    if (!EVP_DigestInit_ex(ctx, md, nullptr))
        return false;
    unsigned char buf[16384];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), in)) > 0)
        if (!EVP_DigestUpdate(ctx, buf, n))
            return false;
    return !std::ferror(in);
}

/* Finishes the digest at its default output length, XOF digests included. */
bool print_digest(EVP_MD_CTX *ctx, const EVP_MD *md, const char *label)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    int size = EVP_MD_size(md);
    // The size is checked before finishing because out is a fixed array of EVP_MAX_MD_SIZE bytes.
    if (size <= 0 || size > EVP_MAX_MD_SIZE || !EVP_DigestFinal_ex(ctx, out, &len))
        return false;
    std::vector<std::string> names = digest_names(md);
    std::printf("%s(%s)= ", names.empty() ? "?" : names[0].c_str(), label);
    for (unsigned int i = 0; i < len; i++)
        std::printf("%02x", out[i]);
    std::printf("\n");
    return true;
}

bool digest_one(EVP_MD_CTX *ctx, const EVP_MD *md, const char *path)
{
    std::FILE *in = path != nullptr ? std::fopen(path, "rb") : stdin;
    if (path == nullptr)
        use_binary_mode(stdin);
    if (in == nullptr) {
        std::fprintf(stderr, "corvane dgst: cannot open \"%s\"\n", path);
        return false;
    }
    // print_digest runs only after the whole stream was read, so a read error leaves no digest of
    // partial data on the output.
    bool ok = digest_stream(ctx, md, in) && print_digest(ctx, md, path != nullptr ? path : "stdin");
    if (in != stdin)
        std::fclose(in);
    if (!ok) {
        std::fprintf(stderr, "corvane dgst: cannot digest \"%s\"\n", path != nullptr ? path : "stdin");
        ERR_print_errors_fp(stderr);
    }
    return ok;
}

}  // namespace

int cmd_dgst(int argc, char **argv)
{
    if (argc < 2 || argv[1][0] != '-' || argv[1][1] == '\0') {
        usage();
        return 1;
    }
    if (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "-help") == 0) {
        usage();
        return 0;
    }
    // Skips the dash: "-sha256" asks for "sha256".
    EVP_MD *md = EVP_MD_fetch(nullptr, argv[1] + 1, nullptr);
    if (md == nullptr) {
        std::fprintf(stderr, "corvane dgst: unknown digest \"%s\"\n", argv[1] + 1);
        ERR_clear_error();
        return 1;
    }
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    int ret = ctx == nullptr ? 1 : 0;
    if (ctx != nullptr && argc == 2)
        ret = digest_one(ctx, md, nullptr) ? 0 : 1;
    // A failing file sets the result to 1 but the remaining files are still processed; with no
    // context the loop does not run.
    for (int i = 2; ctx != nullptr && i < argc; i++)
        if (!digest_one(ctx, md, argv[i]))
            ret = 1;
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md);
    return finish_output(ret);
}
