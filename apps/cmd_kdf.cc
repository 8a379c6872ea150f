/* `corvane kdf -keylen N [-kdfopt k:v ...] [-digest name] [-cipher name] [-mac name] KDFNAME`:
 * derives N bytes with a provided KDF and prints them in hexadecimal. */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <corvane/crypto.h>
#include <corvane/err.h>
#include <corvane/evp.h>
#include <corvane/evp_kdf.h>
#include <corvane/params.h>

#include "commands.h"

namespace {

// Derives key bytes from settings given as text and prints them as colon-separated hex. The
// command gathers -kdfopt, -digest, -cipher and -mac into one ordered list of settings, fetches
// the KDF named by the last argument and creates a context. derive_and_print then has build_params
// turn the text into parameter records, applies them, frees them and derives.
void usage()
{
    std::fputs("usage: corvane kdf -keylen N [-kdfopt k:v ...] [-digest name] [-cipher name] [-mac name] KDFNAME\n"
               "  -keylen N    bytes to derive\n"
               "  -kdfopt k:v  a setting of the KDF (\"hexk:v\" gives the value in hexadecimal)\n"
               "  -digest, -cipher, -mac  the digest, cipher or MAC the KDF runs on\n",
               stderr);
}

/* One setting as name and value text, in the order given. */
struct setting {
    std::string key, value;
};

/* Converts the settings through the KDF's own descriptors; false (with a
 * message) for a name it does not know or a value that does not convert. */
bool build_params(EVP_KDF_CTX *ctx, const std::vector<setting> &in, std::vector<CRVN_PARAM> &out)
{
    const CRVN_PARAM *defs = EVP_KDF_CTX_settable_params(ctx);
    for (const setting &s : in) {
        CRVN_PARAM p;
        int found = 0;
        // found stays 0 when the KDF has no descriptors, so that case is reported as an unknown
        // option.
        if (defs == nullptr
            || !CRVN_PARAM_allocate_from_text(&p, defs, s.key.c_str(), s.value.c_str(), s.value.size(), &found)) {
            std::fprintf(stderr, "corvane kdf: %s \"%s\"\n", found ? "bad value for" : "unknown option",
                         s.key.c_str());
            return false;
        }
        // The record's data now belongs to out. When a later setting fails, the earlier ones stay
        // there for derive_and_print to free.
        out.push_back(p);
    }
    out.push_back(CRVN_PARAM_construct_end());
    return true;
}

void free_params(std::vector<CRVN_PARAM> &params)
{
    // The end record has a null key and no data to free; the others may hold secrets, so they are
    // wiped as they are freed.
    for (CRVN_PARAM &p : params)
        if (p.key != nullptr)
            CRYPTO_clear_free(p.data, p.data_size, __FILE__, __LINE__);
    params.clear();
}

bool derive_and_print(EVP_KDF_CTX *ctx, const std::vector<setting> &settings, size_t keylen)
{
    std::vector<CRVN_PARAM> params;
    bool ok = build_params(ctx, settings, params) && EVP_KDF_CTX_set_params(ctx, params.data()) == 1;
    // Runs on success and failure alike, before any return below.
    free_params(params);
    if (!ok)
        return false;
    std::vector<unsigned char> key(keylen);
    if (EVP_KDF_derive(ctx, key.data(), key.size()) != 1)
        return false;
    for (size_t i = 0; i < key.size(); i++)
        std::printf("%02X%s", key[i], i + 1 < key.size() ? ":" : "\n");
    // Wipes the derived bytes before the vector gives its memory back.
    CRYPTO_cleanse(key.data(), key.size());
    return true;
}

/* The value of an option that needs one, or NULL (with the usage) when it is missing. */
const char *option_value(int argc, char **argv, int *i)
{
    if (*i + 1 >= argc) {
        usage();
        return nullptr;
    }
    // Moves the caller's index onto the value, so the loop's own increment then steps past it.
    return argv[++*i];
}

}  // namespace

int cmd_kdf(int argc, char **argv)
{
    std::vector<setting> settings;
    long keylen = -1;
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; i++) {
        const char *opt = argv[i];
        if (std::strcmp(opt, "-h") == 0 || std::strcmp(opt, "-help") == 0) {
            usage();
            return 0;
        }
        const char *v = option_value(argc, argv, &i);
        if (v == nullptr)
            return 1;
        if (std::strcmp(opt, "-keylen") == 0) {
            char *end = nullptr;
            keylen = std::strtol(v, &end, 10);
            // "32x" stops at the x and is refused; an empty value reads as 0 and fails the range,
            // which runs from 1 to 2^30. A number too large for long becomes LONG_MAX, also out of
            // range.
            if (*end != '\0' || keylen <= 0 || keylen > (1L << 30)) {
                std::fprintf(stderr, "corvane kdf: bad key length \"%s\"\n", v);
                return 1;
            }
        } else if (std::strcmp(opt, "-kdfopt") == 0) {
            const char *colon = std::strchr(v, ':');
            if (colon == nullptr) {
                std::fprintf(stderr, "corvane kdf: option \"%s\" is not of the form k:v\n", v);
                return 1;
            }
            // Splits at the first colon, so "salt:a:b" gives the name "salt" and the value "a:b".
            settings.push_back({std::string(v, colon), std::string(colon + 1)});
        } else if (std::strcmp(opt, "-digest") == 0 || std::strcmp(opt, "-cipher") == 0
                   || std::strcmp(opt, "-mac") == 0) {
            // "-digest X" becomes the setting "digest" with value X, the same as "-kdfopt
            // digest:X".
            settings.push_back({std::string(opt + 1), std::string(v)});
        } else {
            usage();
            return 1;
        }
    }
    // Exactly one argument must remain after the options; keylen is still -1 if it was never
    // given.
    if (i + 1 != argc || keylen <= 0) {
        usage();
        return 1;
    }
    EVP_KDF *kdf = EVP_KDF_fetch(nullptr, argv[i], nullptr);
    if (kdf == nullptr) {
        std::fprintf(stderr, "corvane kdf: unknown KDF \"%s\"\n", argv[i]);
        ERR_clear_error();
        return 1;
    }
    EVP_KDF_CTX *ctx = EVP_KDF_CTX_new(kdf);
    EVP_KDF_free(kdf);
    bool ok = ctx != nullptr && derive_and_print(ctx, settings, static_cast<size_t>(keylen));
    EVP_KDF_CTX_free(ctx);
    if (!ok) {
        std::fprintf(stderr, "corvane kdf: cannot derive with \"%s\"\n", argv[i]);
        ERR_print_errors_fp(stderr);
    }
    return finish_output(ok ? 0 : 1);
}
