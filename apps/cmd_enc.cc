/* `corvane enc -<cipher> -e|-d -K hex -iv hex [-in f] [-out f] [-nopad]`:
 * encrypts or decrypts a file with a raw key and IV. */
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <corvane/err.h>
#include <corvane/evp.h>

#include "commands.h"

namespace {

// Streams a file through one cipher under a raw key and IV given in hex. The command parses its
// arguments, and run decodes the hex, fetches the cipher, opens both files and initialises the
// context twice: once to learn the lengths the cipher wants, then with the key and IV.
// check_lengths belongs between those two steps, and stream after the second. run owns the cipher,
// context and files and releases them at its end.
void usage(std::FILE *out)
{
    std::fputs("usage: corvane enc -<cipher> -e|-d -K hex [-iv hex] [-in file] [-out file] [-nopad]\n"
               "  -<cipher>  any cipher name or alias (see \"corvane list -cipher-algorithms\")\n"
               "  -e, -d     encrypt (the default) or decrypt\n"
               "  -K, -iv    the raw key and IV in hex\n"
               "  -nopad     no padding: the input must be whole blocks\n"
               "without -in or -out, reads standard input or writes standard output\n",
               out);
}

struct options {
    std::string cipher, key_hex, iv_hex, in, out;
    // have_iv records that -iv was given at all, since an empty iv_hex alone cannot tell a missing
    // option from an empty value.
    bool have_iv = false, encrypt = true, pad = true;
};

// Turns "0aFF" into the bytes 0A and FF. An odd length or a non-hex character fails; an empty
// string succeeds with no bytes, which lets a missing -iv through run.
bool parse_hex(const std::string &hex, std::vector<unsigned char> &out)
{
    if (hex.size() % 2 != 0)
        return false;
    out.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        auto hi = static_cast<unsigned char>(hex[i]), lo = static_cast<unsigned char>(hex[i + 1]);
        // Both characters are tested first because std::stoi would accept "+1" or " 1" and throws
        // when it finds no digit.
        if (!std::isxdigit(hi) || !std::isxdigit(lo))
            return false;
        out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return true;
}

/* 1 parsed, 0 help asked, -1 bad arguments. */
int parse(int argc, char **argv, options &o)
{
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        bool has_value = i + 1 < argc;
        if (a == "-h" || a == "-help")
            return 0;
        if (a == "-e" || a == "-d")
            o.encrypt = a == "-e";
        else if (a == "-nopad")
            o.pad = false;
        else if ((a == "-K" || a == "-iv" || a == "-in" || a == "-out") && has_value) {
            // The next argument is taken whatever it looks like, and a repeated option replaces
            // the earlier value.
            std::string v = argv[++i];
            if (a == "-K")
                o.key_hex = v;
            else if (a == "-iv")
                o.iv_hex = v, o.have_iv = true;
            else
                (a == "-in" ? o.in : o.out) = v;
        } else if (a.size() > 1 && a[0] == '-' && o.cipher.empty() && a != "-K" && a != "-iv" && a != "-in"
                   && a != "-out") {
            // The first otherwise unclaimed dash word names the cipher. A second one, a lone dash
            // or a value option without its value ends in the error branch.
            o.cipher = a.substr(1);
        } else {
            std::fprintf(stderr, "corvane enc: unexpected argument \"%s\"\n", a.c_str());
            return -1;
        }
    }
    if (o.cipher.empty() || o.key_hex.empty()) {
        std::fputs("corvane enc: a cipher and -K are required\n", stderr);
        return -1;
    }
    return 1;
}

/* The provider method of the name, or the one its legacy name leads to. */
EVP_CIPHER *find_cipher(const std::string &name)
{
    // The mark lets the errors of failed lookups be dropped, so a name found on the second try
    // leaves nothing for run to print.
    ERR_set_mark();
    EVP_CIPHER *c = EVP_CIPHER_fetch(nullptr, name.c_str(), nullptr);
    if (c == nullptr) {
        const EVP_CIPHER *legacy = EVP_get_cipherbyname(name.c_str());
        const char *sn = legacy != nullptr ? EVP_CIPHER_name(legacy) : nullptr;
        if (sn != nullptr)
            c = EVP_CIPHER_fetch(nullptr, sn, nullptr);
    }
    ERR_pop_to_mark();
    return c;
}

bool check_lengths(EVP_CIPHER_CTX *ctx, const std::vector<unsigned char> &key, const std::vector<unsigned char> &iv,
                   bool have_iv)
{
    // A different key size is offered to the cipher before it is refused, which serves ciphers
    // with a variable key length.
    if (int(key.size()) != EVP_CIPHER_CTX_key_length(ctx) && !EVP_CIPHER_CTX_set_key_length(ctx, int(key.size()))) {
        std::fprintf(stderr, "corvane enc: the key must be %d bytes\n", EVP_CIPHER_CTX_key_length(ctx));
        return false;
    }
    int ivlen = EVP_CIPHER_CTX_iv_length(ctx);
    if (ivlen > 0 && (!have_iv || int(iv.size()) != ivlen)) {
        std::fprintf(stderr, "corvane enc: the IV must be %d bytes\n", ivlen);
        return false;
    }
    if (ivlen == 0 && have_iv && !iv.empty()) {
        std::fputs("corvane enc: this cipher takes no IV\n", stderr);
        return false;
    }
    return true;
}

bool stream(EVP_CIPHER_CTX *ctx, std::FILE *in, std::FILE *out)
{
    // An update may release bytes held from an earlier call, so the output buffer is larger than
    // the input buffer by more than a block.
    std::vector<unsigned char> buf(16384), res(16384 + EVP_MAX_BLOCK_LENGTH + 16);
    size_t n;
    int outl = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), in)) > 0) {
        if (!EVP_CipherUpdate(ctx, res.data(), &outl, buf.data(), int(n)))
            return false;
        if (std::fwrite(res.data(), 1, size_t(outl), out) != size_t(outl))
            return false;
    }
    // A read error must be caught before the final call, or the truncated input would be finished
    // as if complete.
    if (std::ferror(in) || !EVP_CipherFinal_ex(ctx, res.data(), &outl))
        return false;
    return std::fwrite(res.data(), 1, size_t(outl), out) == size_t(outl);
}

int run(const options &o)
{
    std::vector<unsigned char> key, iv;
    // The hex and the cipher name are settled before the files open, so mistakes in them do not
    // truncate an existing output file.
    if (!parse_hex(o.key_hex, key) || !parse_hex(o.iv_hex, iv)) {
        std::fputs("corvane enc: -K and -iv take an even number of hex digits\n", stderr);
        return 1;
    }
    EVP_CIPHER *cipher = find_cipher(o.cipher);
    if (cipher == nullptr) {
        std::fprintf(stderr, "corvane enc: unknown cipher \"%s\"\n", o.cipher.c_str());
        return 1;
    }
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    std::FILE *in = o.in.empty() ? stdin : std::fopen(o.in.c_str(), "rb");
    std::FILE *out = o.out.empty() ? stdout : std::fopen(o.out.c_str(), "wb");
    if (o.in.empty())
        use_binary_mode(stdin);
    if (o.out.empty())
        use_binary_mode(stdout);
    int code = 1;
    if (in == nullptr || out == nullptr) {
        std::fprintf(stderr, "corvane enc: cannot open \"%s\"\n", in == nullptr ? o.in.c_str() : o.out.c_str());
    } else if (ctx != nullptr && EVP_CipherInit_ex(ctx, cipher, nullptr, nullptr, nullptr, o.encrypt ? 1 : 0)
               && check_lengths(ctx, key, iv, o.have_iv)) {
        // The null cipher and the -1 keep the cipher and direction set by the first
        // initialisation.
        if (EVP_CipherInit_ex(ctx, nullptr, nullptr, key.data(), iv.empty() ? nullptr : iv.data(), -1)
            && EVP_CIPHER_CTX_set_padding(ctx, o.pad ? 1 : 0) && stream(ctx, in, out))
            code = 0;
        else
            std::fprintf(stderr, "corvane enc: %s failed\n", o.encrypt ? "encryption" : "decryption");
    }
    ERR_print_errors_fp(stderr);
    if (in != nullptr && in != stdin)
        std::fclose(in);
    // Closing flushes buffered output, so its failure turns a success into code 1.
    if (out != nullptr && out != stdout && std::fclose(out) != 0)
        code = 1;
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
    return code;
}

}  // namespace

int cmd_enc(int argc, char **argv)
{
    options o;
    int p = parse(argc, argv, o);
    if (p <= 0) {
        usage(p == 0 ? stdout : stderr);
        return p == 0 ? finish_output(0) : 1;
    }
    return finish_output(run(o));
}
