/* The seed file: raw random bytes, read back into the generators with
 * RAND_add and written from the private generator. */
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <corvane/err.h>
#include <corvane/rand.h>
#include <corvane/randerr.h>

#include "internal/cryptlib.h"
#include "internal/fileutil.h"
#include "internal/platform_fileinfo.h"

namespace {

constexpr size_t kReadPiece = 1280;   /* the largest piece read at once */
constexpr size_t kReadLarge = 1024;   /* pieces while more than kReadPiece remain */
constexpr long kUnsizedDefault = 256; /* bytes taken from a device or pipe */
constexpr int kWriteBytes = 1024;

/* fread that retries after an interrupted read. */
size_t read_piece(std::FILE *in, unsigned char *buf, size_t n)
{
    for (;;) {
        size_t got = std::fread(buf, 1, n, in);
        if (got > 0 || !std::ferror(in) || errno != EINTR)
            return got;
        std::clearerr(in);
    }
}

}  // namespace

int RAND_load_file(const char *file, long max_bytes)
{
    if (max_bytes == 0)
        return 0;
    if (file == nullptr) {
        ERR_raise(ERR_LIB_RAND, ERR_R_PASSED_NULL_PARAMETER);
        return -1;
    }
    std::FILE *in = crvn_fopen(file, "rb");
    if (in == nullptr) {
        ERR_raise_data(ERR_LIB_RAND, RAND_R_CANNOT_OPEN_FILE, "Filename=%s", file);
        return -1;
    }
    bool regular = false;
    uint64_t size = 0;
    if (!corvane::platform::stream_info(in, &regular, &size)) {
        ERR_raise_data(ERR_LIB_RAND, ERR_R_INTERNAL_ERROR, "Filename=%s", file);
        std::fclose(in);
        return -1;
    }
    if (max_bytes < 0)
        max_bytes = regular ? static_cast<long>(size > 0x7FFFFFFF ? 0x7FFFFFFF : size) : kUnsizedDefault;
    /* Unbuffered, so that no more of a device is consumed than is used. */
    std::setvbuf(in, nullptr, _IONBF, 0);

    unsigned char buf[kReadPiece];
    long total = 0;
    while (total < max_bytes) {
        size_t left = static_cast<size_t>(max_bytes - total);
        size_t want = left > kReadPiece ? kReadLarge : left;
        size_t got = read_piece(in, buf, want);
        if (got == 0)
            break;
        RAND_add(buf, static_cast<int>(got), static_cast<double>(got));
        total += static_cast<long>(got);
    }
    CRYPTO_cleanse(buf, sizeof(buf));
    std::fclose(in);
    if (!RAND_status()) {
        ERR_raise_data(ERR_LIB_RAND, RAND_R_RESEED_ERROR, "Filename=%s", file);
        return -1;
    }
    return static_cast<int>(total);
}

int RAND_write_file(const char *file)
{
    if (file == nullptr) {
        ERR_raise(ERR_LIB_RAND, ERR_R_PASSED_NULL_PARAMETER);
        return -1;
    }
    if (corvane::platform::file_kind_of(file) == corvane::platform::file_kind::other) {
        ERR_raise_data(ERR_LIB_RAND, RAND_R_NOT_A_REGULAR_FILE, "Filename=%s", file);
        return -1;
    }
    unsigned char buf[kWriteBytes];
    if (RAND_priv_bytes(buf, kWriteBytes) != 1)
        return -1;
    std::FILE *out = corvane::platform::file_create_private(file);
    if (out == nullptr) {
        CRYPTO_cleanse(buf, sizeof(buf));
        ERR_raise_data(ERR_LIB_RAND, RAND_R_CANNOT_OPEN_FILE, "Filename=%s", file);
        return -1;
    }
    size_t written = std::fwrite(buf, 1, sizeof(buf), out);
    CRYPTO_cleanse(buf, sizeof(buf));
    /* A short or failed write is no seed file; say so rather than count it. */
    if (std::fclose(out) != 0 || written != sizeof(buf)) {
        ERR_raise_data(ERR_LIB_RAND, RAND_R_CANNOT_OPEN_FILE, "Filename=%s", file);
        return -1;
    }
    return static_cast<int>(written);
}

const char *RAND_file_name(char *buf, size_t size)
{
    if (buf == nullptr || size == 0)
        return nullptr;
    long n = corvane::platform::getenv_utf8("RANDFILE", buf, size);
    if (n > 0)
        return buf;
    if (n == -2)
        return nullptr;
    /* An empty RANDFILE names no file: the home directory's is used. */
    static const char *const kHomes[] = {"HOME", "USERPROFILE", "SYSTEMROOT"};
    static const char kSuffix[] = "/.rnd";
    for (const char *var : kHomes) {
        n = corvane::platform::getenv_utf8(var, buf, size);
        if (n == -1)
            continue;
        if (n < 0 || static_cast<size_t>(n) + sizeof(kSuffix) > size) {
            buf[0] = '\0';
            return nullptr;
        }
        std::memcpy(buf + n, kSuffix, sizeof(kSuffix));
        return buf;
    }
    buf[0] = '\0';
    return nullptr;
}
