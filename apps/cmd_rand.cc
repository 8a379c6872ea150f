/* `corvane rand [-hex|-base64] [-out file] N`: writes N random bytes from
 * the public generator, raw or encoded. */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <corvane/err.h>
#include <corvane/rand.h>

#include "commands.h"

namespace {

// Reads options and a byte count, then draws random bytes in chunks of at most 4096 and writes
// each chunk raw, as hexadecimal or through a base64 encoder. The encoder keeps its state between
// chunks, so the chunk size does not show in the output. Failures of the generator or of closing
// the output file lead to exit code 1.
void usage()
{
    std::fputs("usage: corvane rand [-hex|-base64] [-out file] N\n"
               "  -hex       write the bytes in hexadecimal, on one line\n"
               "  -base64    write them in base64, 64 characters a line\n"
               "  -out file  write to file instead of standard output\n",
               stderr);
}

enum class format { raw, hex, base64 };

/* Base64 of whole groups, carried over between chunks, broken into lines. */
class base64_writer {
public:
    explicit base64_writer(std::FILE *out) : out_(out) {}

    // Up to two bytes stay in group_ until the next call. A 4096-byte chunk makes 1365 groups and
    // leaves one byte, which the next chunk completes, so padding never appears in the middle of
    // the output.
    void write(const unsigned char *p, size_t n)
    {
        for (size_t i = 0; i < n; i++) {
            group_[have_++] = p[i];
            if (have_ == 3)
                emit_group(3);
        }
    }

    // Must be called once after the last write, or leftover bytes are lost. The newline is skipped
    // when the last line was just ended at 64 characters: 48 bytes give one full line and one
    // newline, not two.
    void finish()
    {
        if (have_ > 0)
            emit_group(have_);
        if (column_ > 0)
            std::fputc('\n', out_);
    }

private:
    void emit_group(int n)
    {
        static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        // Packs the group into 24 bits, with absent bytes as zero, because group_ may still hold
        // bytes of an earlier group. A lone 0xFF gives 0xFF0000, whose first two six-bit values
        // are 63 and 48, so the text is "/w==".
        unsigned v = (unsigned{group_[0]} << 16) | (n > 1 ? unsigned{group_[1]} << 8 : 0) | (n > 2 ? group_[2] : 0);
        char text[4] = {kAlphabet[(v >> 18) & 63], kAlphabet[(v >> 12) & 63], n > 1 ? kAlphabet[(v >> 6) & 63] : '=',
                        n > 2 ? kAlphabet[v & 63] : '='};
        for (char c : text) {
            std::fputc(c, out_);
            if (++column_ == 64) {
                std::fputc('\n', out_);
                column_ = 0;
            }
        }
        have_ = 0;
    }

    std::FILE *out_;
    unsigned char group_[3] = {0, 0, 0};
    // Bytes waiting in group_; between calls it is 0, 1 or 2.
    int have_ = 0;
    int column_ = 0;
};

bool parse_count(const char *s, long *n)
{
    // strtol would skip leading blanks and accept a sign; requiring a digit first refuses those,
    // and the empty string too.
    if (*s < '0' || *s > '9')
        return false;
    char *end = nullptr;
    long v = std::strtol(s, &end, 10);
    // Zero, trailing characters as in "12k", and values above 2147483647 are refused, and *n is
    // then left unchanged.
    if (*end != '\0' || v <= 0 || v > 0x7FFFFFFF)
        return false;
    *n = v;
    return true;
}

bool emit(std::FILE *out, format fmt, long count)
{
    unsigned char buf[4096];
    base64_writer b64(out);
    for (long left = count; left > 0;) {
        // RAND_bytes takes an int length, so the chunk is narrowed after it has been capped by the
        // buffer size. A count of 10000 is drawn as 4096, 4096 and 1808.
        int chunk = static_cast<int>(left > static_cast<long>(sizeof(buf)) ? sizeof(buf) : left);
        if (RAND_bytes(buf, chunk) != 1)
            return false;
        if (fmt == format::raw)
            std::fwrite(buf, 1, static_cast<size_t>(chunk), out);
        else if (fmt == format::hex)
            for (int i = 0; i < chunk; i++)
                std::fprintf(out, "%02x", buf[i]);
        else
            b64.write(buf, static_cast<size_t>(chunk));
        left -= chunk;
    }
    // Line ends come only after the last chunk, which keeps the hexadecimal form on one line.
    if (fmt == format::hex)
        std::fputc('\n', out);
    else if (fmt == format::base64)
        b64.finish();
    return true;
}

}  // namespace

int cmd_rand(int argc, char **argv)
{
    format fmt = format::raw;
    const char *out_path = nullptr;
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; i++) {
        if (std::strcmp(argv[i], "-hex") == 0) {
            fmt = format::hex;
        } else if (std::strcmp(argv[i], "-base64") == 0) {
            fmt = format::base64;
        } else if (std::strcmp(argv[i], "-out") == 0 && i + 1 < argc) {
            out_path = argv[++i];
        } else if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "-help") == 0) {
            usage();
            return 0;
        } else {
            usage();
            return 1;
        }
    }
    long count = 0;
    // Exactly one argument must remain. The position is compared first, so parse_count is not
    // reached when the count is absent.
    if (i + 1 != argc || !parse_count(argv[i], &count)) {
        usage();
        return 1;
    }
    // The file is opened only after the count has been accepted, so a usage error does not
    // truncate an existing file.
    std::FILE *out = out_path != nullptr ? std::fopen(out_path, fmt == format::raw ? "wb" : "w") : stdout;
    if (out_path == nullptr && fmt == format::raw)
        use_binary_mode(stdout);
    if (out == nullptr) {
        std::fprintf(stderr, "corvane rand: cannot open \"%s\"\n", out_path);
        return 1;
    }
    bool ok = emit(out, fmt, count);
    // fclose writes out what is still buffered, so its failure counts as a failed write. Standard
    // output is left open here for finish_output to flush.
    if (out != stdout && std::fclose(out) != 0)
        ok = false;
    if (!ok) {
        std::fputs("corvane rand: cannot produce the random bytes\n", stderr);
        ERR_print_errors_fp(stderr);
        return 1;
    }
    return finish_output(0);
}
