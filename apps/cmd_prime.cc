/* `corvane prime [-hex] [-checks N] [-generate -bits N [-safe]] [number...]`:
 * tests numbers for primality or generates a prime. */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <corvane/bn.h>
#include <corvane/err.h>

#include "commands.h"

namespace {

// Parses leading options by hand, then either generates one prime and prints it, or tests each
// remaining argument and prints a verdict line per number. A single BIGNUM and one BN_CTX serve
// the whole run and are released at one exit point. The exit code gathers failures in ret, and
// finish_output turns a success into 1 when standard output cannot be written.
void usage()
{
    std::fputs("usage: corvane prime [-hex] [-checks N] [-generate -bits N [-safe]] [number...]\n"
               "  -hex       numbers are read and written in hexadecimal\n"
               "  -checks N  Miller-Rabin rounds (at least the default for the size)\n"
               "  -generate  generate a prime of -bits N bits (-safe: (p-1)/2 prime too)\n",
               stderr);
}

void print_number(const BIGNUM *b, bool hex)
{
    char *s = hex ? BN_bn2hex(b) : BN_bn2dec(b);
    if (s != nullptr)
        std::printf("%s", s);
    CRYPTO_free(s, __FILE__, __LINE__);
}

}  // namespace

int cmd_prime(int argc, char **argv)
{
    bool hex = false, generate = false, safe = false;
    int bits = 0, checks = 0, i = 1;
    for (; i < argc && argv[i][0] == '-'; i++) {
        if (std::strcmp(argv[i], "-hex") == 0) {
            hex = true;
        } else if (std::strcmp(argv[i], "-generate") == 0) {
            generate = true;
        } else if (std::strcmp(argv[i], "-safe") == 0) {
            safe = true;
        } else if (std::strcmp(argv[i], "-bits") == 0 && i + 1 < argc) {
            bits = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "-checks") == 0 && i + 1 < argc) {
            checks = std::atoi(argv[++i]);
        } else {
            usage();
            return 1;
        }
    }
    BN_CTX *ctx = BN_CTX_new();
    BIGNUM *bn = BN_new();
    int ret = 0;
    if (ctx == nullptr || bn == nullptr) {
        ret = 1;
    } else if (generate) {
        // Generation takes no positional numbers, so i must have reached argc, and -bits must have
        // given a positive size.
        if (bits <= 0 || i != argc) {
            usage();
            ret = 1;
        } else if (!BN_generate_prime_ex2(bn, bits, safe ? 1 : 0, nullptr, nullptr, nullptr, ctx)) {
            std::fprintf(stderr, "corvane prime: failed to generate a prime\n");
            ERR_print_errors_fp(stderr);
            ret = 1;
        } else {
            print_number(bn, hex);
            std::printf("\n");
        }
    } else if (i == argc) {
        usage();
        ret = 1;
    } else {
        for (; i < argc; i++) {
            // The parser is handed a pointer to the existing BIGNUM, so every number is read into
            // bn, which is freed once after the loop.
            BIGNUM *v = bn;
            const char *text = argv[i];
            size_t len = std::strlen(text);
            int n = hex ? BN_hex2bn(&v, text) : BN_dec2bn(&v, text);
            // The parser returns how many characters it used. For "12x" that is 2 of 3, so the
            // argument is refused rather than tested as 12. The loop goes on with the next
            // argument, but the exit code stays 1.
            if (n <= 0 || static_cast<size_t>(n) != len) {
                std::fprintf(stderr, "corvane prime: \"%s\" is not a %s number\n", text, hex ? "hexadecimal" : "decimal");
                ret = 1;
                continue;
            }
            // Negative means the test itself failed, zero composite, positive prime. Without
            // -checks the round count passed is 0. A composite number is an answer, not an error,
            // so it leaves ret alone.
            int r = BN_is_prime_ex(v, checks, ctx, nullptr);
            if (r < 0) {
                ERR_print_errors_fp(stderr);
                ret = 1;
                continue;
            }
            // The value is shown in hexadecimal whatever -hex says, followed by the text as it was
            // typed.
            char *h = BN_bn2hex(v);
            std::printf("%s (%s) %s prime\n", h != nullptr ? h : "?", text, r ? "is" : "is not");
            CRYPTO_free(h, __FILE__, __LINE__);
        }
    }
    BN_free(bn);
    BN_CTX_free(ctx);
    return finish_output(ret);
}
