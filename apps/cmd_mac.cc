/*
 * `corvane mac [-digest name] [-cipher name] [-macopt k:v ...] [-in file] MACNAME`:
 * prints the MAC of a file (standard input when none) in upper-case hex.
 * Each -macopt names one of the MAC's settable parameters; "hex" in front
 * of a name ("hexkey:00ff") gives its value in hexadecimal.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <corvane/crypto.h>
#include <corvane/err.h>
#include <corvane/evp.h>
#include <corvane/params.h>

#include "commands.h"

namespace {

// Computes a MAC over a file with settings given as text. The command parses the line into an
// options record, fetches the MAC by name and gives both to run. run converts the settings to
// parameter records, applies them to a new context, starts it, feeds the stream and prints the
// result; each step runs only if the previous one succeeded, and cleanup follows either way. The
// fetched MAC stays owned by the command, while run owns the context, records and stream.
void usage()
{
    std::fputs("usage: corvane mac [-digest name] [-cipher name] [-macopt k:v ...] [-in file] MACNAME\n"
               "  -digest name   the digest of a digest-based MAC (as -macopt digest:name)\n"
               "  -cipher name   the cipher of a cipher-based MAC (as -macopt cipher:name)\n"
               "  -macopt k:v    a MAC setting, e.g. key:text, hexkey:00ff, size:16, custom:text,\n"
               "                 hexcustom:.., iv:text, hexiv:..\n"
               "  -in file       the input (standard input when absent)\n",
               stderr);
}

struct options {
    std::vector<std::string> settings; /* "k:v", in order */
    // This and mac point into argv and are not freed. A null in means standard input; a null mac
    // after parsing is an error.
    const char *in = nullptr;
    const char *mac = nullptr;
};

/* false on a malformed command line (after printing why). */
bool parse(int argc, char **argv, options *o)
{
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        bool takes_value = std::strcmp(a, "-digest") == 0 || std::strcmp(a, "-cipher") == 0
                           || std::strcmp(a, "-macopt") == 0 || std::strcmp(a, "-in") == 0;
        // One check covers the four options that take a value, so each ++i below stays within
        // argv.
        if (takes_value && i + 1 >= argc) {
            std::fprintf(stderr, "corvane mac: %s needs a value\n", a);
            return false;
        }
        // "-digest X" is stored as "digest:X", which puts it in the same ordered list as the
        // -macopt settings.
        if (std::strcmp(a, "-digest") == 0 || std::strcmp(a, "-cipher") == 0)
            o->settings.push_back(std::string(a + 1) + ":" + argv[++i]);
        else if (std::strcmp(a, "-macopt") == 0)
            o->settings.push_back(argv[++i]);
        else if (std::strcmp(a, "-in") == 0)
            o->in = argv[++i];
        else if (a[0] == '-') {
            std::fprintf(stderr, "corvane mac: unknown option \"%s\"\n", a);
            return false;
        } else if (o->mac == nullptr)
            o->mac = a;
        else {
            std::fprintf(stderr, "corvane mac: unexpected argument \"%s\"\n", a);
            return false;
        }
    }
    if (o->mac == nullptr) {
        std::fputs("corvane mac: no MAC named\n", stderr);
        return false;
    }
    return true;
}

/* The settings as parameter records of the MAC's settable list; the caller
 * frees each record's data.  false after printing which setting failed. */
bool to_params(const EVP_MAC *mac, const std::vector<std::string> &settings, std::vector<CRVN_PARAM> *out)
{
    const CRVN_PARAM *defs = EVP_MAC_settable_ctx_params(mac);
    for (const std::string &s : settings) {
        // Only the first colon separates, so "custom:a:b" has the value "a:b". An empty name is
        // refused here, while an empty value goes on to the conversion.
        size_t colon = s.find(':');
        if (colon == std::string::npos || colon == 0) {
            std::fprintf(stderr, "corvane mac: setting \"%s\" is not name:value\n", s.c_str());
            return false;
        }
        std::string name = s.substr(0, colon), value = s.substr(colon + 1);
        CRVN_PARAM p{};
        int found = 0;
        if (defs == nullptr
            || !CRVN_PARAM_allocate_from_text(&p, defs, name.c_str(), value.c_str(), value.size(), &found)) {
            // found tells a known name with an unusable value from an unknown name.
            std::fprintf(stderr, found ? "corvane mac: bad value for \"%s\"\n"
                                       : "corvane mac: the MAC has no setting \"%s\"\n",
                         name.c_str());
            return false;
        }
        out->push_back(p);
    }
    // The end record closes the array for the library; it is missing after a failure, but run then
    // does not pass the array on.
    out->push_back(CRVN_PARAM_construct_end());
    return true;
}

void free_params(std::vector<CRVN_PARAM> &params)
{
    // Goes by the vector's size, so it also works on a list that a failure left without its end
    // record. The wipe matters because a record can hold the key.
    for (CRVN_PARAM &p : params)
        if (p.key != nullptr)
            CRVN_clear_free(p.data, p.data_size);
}

bool mac_stream(EVP_MAC_CTX *ctx, std::FILE *in)
{
    unsigned char buf[16384];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), in)) > 0)
        if (!EVP_MAC_update(ctx, buf, n))
            return false;
    return !std::ferror(in);
}

/* Longer outputs (an extendable-output KMAC can be asked for any size)
 * are not printed. */
constexpr size_t kMaxPrinted = size_t(1) << 20;

bool print_mac(EVP_MAC_CTX *ctx)
{
    size_t size = 0;
    // With a null buffer this asks for the output size only; the second call produces the MAC. A
    // size of zero counts as failure.
    if (!EVP_MAC_final(ctx, nullptr, &size, 0) || size == 0)
        return false;
    // The limit is applied before the allocation, as the size can come from a setting.
    if (size > kMaxPrinted) {
        std::fprintf(stderr, "corvane mac: an output of %lu bytes is more than this command prints\n",
                     static_cast<unsigned long>(size));
        return false;
    }
    std::vector<unsigned char> out(size);
    size_t n = 0;
    if (!EVP_MAC_final(ctx, out.data(), &n, out.size()))
        return false;
    for (size_t i = 0; i < n; i++)
        std::printf("%02X", out[i]);
    std::printf("\n");
    return true;
}

int run(const options &o, EVP_MAC *mac)
{
    std::vector<CRVN_PARAM> params;
    EVP_MAC_CTX *ctx = nullptr;
    std::FILE *in = nullptr;
    bool ok = to_params(mac, o.settings, &params);
    if (ok) {
        ctx = EVP_MAC_CTX_new(mac);
        // The settings, key included, go in before the MAC is started.
        ok = ctx != nullptr && EVP_MAC_CTX_set_params(ctx, params.data()) && EVP_MAC_init(ctx);
        if (!ok)
            std::fprintf(stderr, "corvane mac: cannot set up %s\n", o.mac);
    }
    if (ok) {
        in = o.in != nullptr ? std::fopen(o.in, "rb") : stdin;
        if (o.in == nullptr)
            use_binary_mode(stdin);
        if (in == nullptr)
            std::fprintf(stderr, "corvane mac: cannot open \"%s\"\n", o.in);
        // The MAC is printed only after the stream was read to its end without error.
        ok = in != nullptr && mac_stream(ctx, in) && print_mac(ctx);
        if (in != nullptr && !ok)
            std::fprintf(stderr, "corvane mac: cannot compute the MAC\n");
    }
    if (!ok)
        ERR_print_errors_fp(stderr);
    if (in != nullptr && in != stdin)
        std::fclose(in);
    EVP_MAC_CTX_free(ctx);
    // The records are kept until the context is gone.
    free_params(params);
    return ok ? 0 : 1;
}

}  // namespace

int cmd_mac(int argc, char **argv)
{
    // Help is recognised only as the sole argument; otherwise parse takes -h as an unknown option
    // or as another option's value.
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "-help") == 0)) {
        usage();
        return 0;
    }
    options o;
    if (!parse(argc, argv, &o)) {
        usage();
        return 1;
    }
    EVP_MAC *mac = EVP_MAC_fetch(nullptr, o.mac, nullptr);
    if (mac == nullptr) {
        std::fprintf(stderr, "corvane mac: unknown MAC \"%s\"\n", o.mac);
        ERR_clear_error();
        return 1;
    }
    int ret = run(o, mac);
    EVP_MAC_free(mac);
    return finish_output(ret);
}
