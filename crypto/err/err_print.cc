/* Turning packed codes into text, and printing the queue line by line. */
#include <cstdio>
#include <cstring>

#include "err_local.h"
#include "internal/cryptlib.h"
#include "internal/platform.h"

namespace corvane::err {

void code_text(unsigned long e, const char *func, char *buf, size_t len)
{
    if (len == 0)
        return;
    unsigned long lib = static_cast<unsigned long>(ERR_GET_LIB(e));
    unsigned long reason = static_cast<unsigned long>(ERR_GET_REASON(e));
    char lib_buf[32];
    char reason_buf[256];
    const char *ls = ERR_lib_error_string(e);
    if (ls == nullptr) {
        std::snprintf(lib_buf, sizeof(lib_buf), "lib(%lu)", lib);
        ls = lib_buf;
    }
    const char *rs = nullptr;
    if (ERR_SYSTEM_ERROR(e)) {
        if (corvane::platform::error_message(reason, reason_buf, sizeof(reason_buf)))
            rs = reason_buf;
    } else {
        rs = ERR_reason_error_string(e);
    }
    if (rs == nullptr) {
        std::snprintf(reason_buf, sizeof(reason_buf), "reason(%lu)", reason);
        rs = reason_buf;
    }
    std::snprintf(buf, len, "error:%08lX:%s:%s:%s", e, ls, func != nullptr ? func : "", rs);
    /* A text that fills the buffer exactly was probably cut: the short form
     * at least keeps the numbers. */
    if (std::strlen(buf) == len - 1)
        std::snprintf(buf, len, "err:%lx:%lx:%lx:%lx", e, lib, 0ul, reason);
}

}  // namespace corvane::err

using namespace corvane::err;

void ERR_error_string_n(unsigned long e, char *buf, size_t len)
{
    if (buf != nullptr)
        code_text(e, "", buf, len);
}

char *ERR_error_string(unsigned long e, char *buf)
{
    static char shared[256];
    if (buf == nullptr)
        buf = shared;
    code_text(e, "", buf, 256);
    return buf;
}

namespace {

/* The thread id as its four bytes, least significant first, two upper-case
 * hex digits each: the same text on every platform for the same id. */
void thread_id_text(char out[9])
{
    static const char digits[] = "0123456789ABCDEF";
    unsigned long id = CRYPTO_THREAD_get_current_id();
    for (int i = 0; i < 4; i++) {
        unsigned int byte = static_cast<unsigned int>(id >> (8 * i)) & 0xFFu;
        out[2 * i] = digits[byte >> 4];
        out[2 * i + 1] = digits[byte & 15];
    }
    out[8] = '\0';
}

}  // namespace

void ERR_print_errors_cb(int (*cb)(const char *str, size_t len, void *u), void *u)
{
    if (cb == nullptr)
        return;
    char tid[9];
    thread_id_text(tid);
    const char *file, *func, *data;
    int line, flags;
    unsigned long e;
    while ((e = ERR_get_error_all(&file, &line, &func, &data, &flags)) != 0) {
        char buf[4096];
        int n = std::snprintf(buf, sizeof(buf), "%s:", tid);
        code_text(e, func, buf + n, sizeof(buf) - n);
        size_t used = std::strlen(buf);
        std::snprintf(buf + used, sizeof(buf) - used, ":%s:%d:%s\n", file, line,
                      (flags & ERR_TXT_STRING) != 0 ? data : "");
        if (cb(buf, std::strlen(buf), u) <= 0)
            break;
    }
}

namespace {

int write_to_file(const char *str, size_t len, void *fp)
{
    return static_cast<int>(std::fwrite(str, 1, len, static_cast<std::FILE *>(fp)));
}

}  // namespace

void ERR_print_errors_fp(FILE *fp)
{
    if (fp != nullptr)
        ERR_print_errors_cb(write_to_file, fp);
}
