/* Appending text to the newest error: plain strings, and long texts split
 * over several copies of the error so each printed line stays bounded. */
#include <cstdarg>
#include <cstring>

#include "err_local.h"
#include "internal/cryptlib.h"

using namespace corvane::err;

namespace corvane::err {

bool append_text(ERR_STATE *es, const char *s, size_t n)
{
    int top = es->top;
    char *buf = nullptr;
    size_t size = 0;
    if ((es->err_data_flags[top] & txt_owned_string) == txt_owned_string && es->err_data[top] != nullptr) {
        buf = es->err_data[top];
        size = es->err_data_size[top];
        es->err_data[top] = nullptr;
        es->err_data_size[top] = 0;
        es->err_data_flags[top] = 0;
    } else {
        clear_data(es, top, true);
        if ((buf = static_cast<char *>(CRVN_malloc(81))) == nullptr)
            return false;
        buf[0] = '\0';
        size = 81;
    }
    size_t len = std::strlen(buf);
    if (len + n >= size) {
        auto *grown = static_cast<char *>(CRVN_realloc(buf, len + n + 20));
        if (grown == nullptr) {
            CRVN_free(buf);
            return false;
        }
        buf = grown;
        size = len + n + 20;
    }
    std::memcpy(buf + len, s, n);
    buf[len + n] = '\0';
    es->err_data[top] = buf;
    es->err_data_size[top] = size;
    es->err_data_flags[top] = txt_owned_string;
    return true;
}

}  // namespace corvane::err

int ERR_add_error_vdata(int num, va_list args)
{
    ERR_STATE *es = ERR_get_state();
    if (es == nullptr)
        return 0;
    for (int i = 0; i < num; i++) {
        const char *s = va_arg(args, const char *);
        if (s == nullptr)
            s = "<NULL>";
        if (!append_text(es, s, std::strlen(s)))
            return 0;
    }
    return 1;
}

void ERR_add_error_data(int num, ...)
{
    va_list args;
    va_start(args, num);
    ERR_add_error_vdata(num, args);
    va_end(args);
}

namespace {

/* A printed error line is built in 4096 bytes; this much text leaves room
 * for the thread id, code, library, function and reason around it. */
constexpr size_t max_text = 3995;

struct newest {
    unsigned long code;
    const char *file;
    int line;
    const char *func;
    size_t text_len; /* 0 when the entry has no text yet */
};

newest peek_newest()
{
    newest n{};
    const char *data;
    int flags;
    n.code = ERR_peek_last_error_all(&n.file, &n.line, &n.func, &data, &flags);
    n.text_len = (flags & ERR_TXT_STRING) != 0 ? std::strlen(data) : 0;
    return n;
}

size_t room_after(size_t text_len, size_t lead_len)
{
    if (text_len > max_text || lead_len > max_text - text_len)
        return 0;
    return max_text - text_len - lead_len;
}

/* Where to cut `txt` so that the part before fits in `room`: just after the
 * last separator that ends within it.  nullptr when everything fits. */
const char *find_cut(const char *txt, size_t len, const char *sep, size_t sep_len, size_t room, bool fresh)
{
    if (len <= room)
        return nullptr;
    if (sep_len == 0)
        return txt + room;
    const char *cut = nullptr;
    for (const char *q = std::strstr(txt, sep); q != nullptr && q + sep_len <= txt + room;
         q = std::strstr(q + sep_len, sep))
        cut = q + sep_len;
    if (cut != nullptr)
        return cut;
    /* No separator fits.  Move on to a fresh copy of the error first; only a
     * piece too long even for an empty entry is cut in the middle. */
    return fresh ? txt + room : txt;
}

bool ends_with(const char *s, size_t len, const char *suffix, size_t suffix_len)
{
    return suffix_len > 0 && len >= suffix_len && std::memcmp(s + len - suffix_len, suffix, suffix_len) == 0;
}

/* Appends `lead` then `n` bytes of `s`, when there is anything to add. */
bool append_piece(ERR_STATE *es, const char *lead, size_t lead_len, const char *s, size_t n)
{
    if (n == 0)
        return true;
    return append_text(es, lead, lead_len) && append_text(es, s, n);
}

void repeat_newest(ERR_STATE *es, const newest &n)
{
    ERR_new();
    es->err_buffer[es->top] = n.code;
    es->err_file[es->top] = n.file;
    es->err_line[es->top] = n.line;
    es->err_func[es->top] = n.func;
}

}  // namespace

void ERR_add_error_txt(const char *separator, const char *txt)
{
    ERR_STATE *es = ERR_get_state();
    if (es == nullptr || txt == nullptr)
        return;
    const char *sep = separator != nullptr ? separator : "";
    size_t sep_len = std::strlen(sep);
    ERR_peek_last_error();
    if (queue_empty(es)) {
        ERR_new();
        ERR_set_debug("", 0, nullptr);
        ERR_set_error(ERR_LIB_NONE, 0, nullptr);
    }
    for (;;) {
        newest n = peek_newest();
        /* The separator goes between texts, never in front of the first. */
        size_t lead_len = n.text_len > 0 ? sep_len : 0;
        size_t room = room_after(n.text_len, lead_len);
        size_t len = std::strlen(txt);
        const char *cut = find_cut(txt, len, sep, sep_len, room, n.text_len == 0);
        if (cut == nullptr) {
            if (ends_with(txt, len, sep, sep_len))
                len -= sep_len;
            (void)append_piece(es, sep, lead_len, txt, len);
            return;
        }
        size_t piece = static_cast<size_t>(cut - txt);
        if (ends_with(txt, piece, sep, sep_len))
            piece -= sep_len;
        if (!append_piece(es, sep, lead_len, txt, piece))
            return;
        repeat_newest(es, n);
        txt = cut;
    }
}
