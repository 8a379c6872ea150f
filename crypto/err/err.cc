/* The per-thread error state and raising errors into it. */
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "err_local.h"
#include "internal/cryptlib.h"
#include "internal/platform.h"

namespace corvane::err {
namespace {

CRYPTO_ONCE key_once = CRYPTO_ONCE_STATIC_INIT;
CRYPTO_THREAD_LOCAL state_key;
bool key_ready = false;

/* Stored in the key while this thread's state is being built: anything
 * raised meanwhile (an allocation failure, say) is dropped instead of
 * recursing into a second construction. */
ERR_STATE *const creating = reinterpret_cast<ERR_STATE *>(~static_cast<uintptr_t>(0));

void create_key() { key_ready = CRYPTO_THREAD_init_local(&state_key, nullptr) != 0; }

void free_state(ERR_STATE *es)
{
    if (es == nullptr || es == creating)
        return;
    for (int i = 0; i < ERR_NUM_ERRORS; i++)
        clear_slot(es, i, true);
    CRVN_free(es);
}

/* Thread-stop handler: the state lives until the thread calls
 * CORVANE_thread_stop (or CORVANE_cleanup). */
void delete_thread_state(void *)
{
    if (!key_ready)
        return;
    auto *es = static_cast<ERR_STATE *>(CRYPTO_THREAD_get_local(&state_key));
    if (es == nullptr || es == creating)
        return;
    CRYPTO_THREAD_set_local(&state_key, nullptr);
    free_state(es);
}

ERR_STATE *create_state()
{
    if (!CRYPTO_THREAD_set_local(&state_key, creating))
        return nullptr;
    auto *es = static_cast<ERR_STATE *>(CRVN_zalloc(sizeof(ERR_STATE)));
    if (es != nullptr && crvn_init_thread_start(nullptr, nullptr, delete_thread_state)
        && CRYPTO_THREAD_set_local(&state_key, es)
        && (loading_strings_on_this_thread() || CORVANE_init_crypto(CORVANE_INIT_ERROR_STRINGS, nullptr)))
        return es;
    free_state(es);
    CRYPTO_THREAD_set_local(&state_key, nullptr);
    return nullptr;
}

}  // namespace

unsigned long pack(int lib, int reason)
{
    if (lib == ERR_LIB_SYS)
        return ERR_SYSTEM_FLAG | (static_cast<unsigned long>(reason) & ERR_SYSTEM_MASK);
    return (static_cast<unsigned long>(lib) & ERR_LIB_MASK) << ERR_LIB_OFFSET
           | (static_cast<unsigned long>(reason) & ERR_REASON_MASK);
}

void clear_data(ERR_STATE *es, int i, bool release)
{
    if ((es->err_data_flags[i] & ERR_TXT_MALLOCED) != 0 && es->err_data[i] != nullptr) {
        if (!release) {
            es->err_data[i][0] = '\0';
            es->err_data_flags[i] = txt_owned_string;
            if (es->err_data_size[i] == 0)
                es->err_data_size[i] = 1;
            return;
        }
        CRVN_free(es->err_data[i]);
    }
    es->err_data[i] = nullptr;
    es->err_data_size[i] = 0;
    es->err_data_flags[i] = 0;
}

void clear_slot(ERR_STATE *es, int i, bool release)
{
    clear_data(es, i, release);
    es->err_flags[i] = 0;
    es->err_marks[i] = 0;
    es->err_buffer[i] = 0;
    es->err_file[i] = nullptr;
    es->err_line[i] = -1;
    es->err_func[i] = nullptr;
}

}  // namespace corvane::err

using namespace corvane::err;

namespace {

/* After CORVANE_cleanup the thread-local key is gone, yet the calls that
 * follow must still be able to report why they fail ("init fail").  Each
 * thread then records into a plain thread-local state of its own, released
 * when the thread ends. */
struct late_state {
    ERR_STATE es{};
    ~late_state()
    {
        for (int i = 0; i < ERR_NUM_ERRORS; i++)
            clear_slot(&es, i, true);
    }
};

ERR_STATE *late_thread_state()
{
    thread_local late_state late;
    return &late.es;
}

ERR_STATE *thread_state()
{
    if (!CORVANE_init_crypto(CORVANE_INIT_BASE_ONLY, nullptr))
        return crvn_init_cleanup_done() ? late_thread_state() : nullptr;
    if (!CRYPTO_THREAD_run_once(&key_once, create_key) || !key_ready)
        return nullptr;
    auto *es = static_cast<ERR_STATE *>(CRYPTO_THREAD_get_local(&state_key));
    if (es == creating)
        return nullptr;
    return es != nullptr ? es : create_state();
}

}  // namespace

/* Recording an error must not change the system error code the caller is
 * about to look at, whatever happens on the way. */
ERR_STATE *ERR_get_state(void)
{
    int saved = corvane::platform::last_error();
    ERR_STATE *es = thread_state();
    corvane::platform::set_last_error(saved);
    return es;
}

void ERR_new(void)
{
    ERR_STATE *es = ERR_get_state();
    if (es == nullptr)
        return;
    es->top = next_slot(es->top);
    if (es->top == es->bottom)
        es->bottom = next_slot(es->bottom);
    clear_slot(es, es->top, false);
}

void ERR_set_debug(const char *file, int line, const char *func)
{
    ERR_STATE *es = ERR_get_state();
    if (es == nullptr)
        return;
    es->err_file[es->top] = file;
    es->err_line[es->top] = line;
    es->err_func[es->top] = func;
}

namespace {

struct text_buffer {
    char *data = nullptr;
    size_t size = 0;
};

/* Formats into the slot's own buffer (grown to ERR_MAX_DATA_SIZE first) and
 * shrinks the result to fit, so that a slot reused in a loop does not
 * allocate each time it is cleared and refilled. */
text_buffer format_text(ERR_STATE *es, int i, const char *fmt, va_list args)
{
    text_buffer t;
    if ((es->err_data_flags[i] & ERR_TXT_MALLOCED) != 0) {
        t.data = es->err_data[i];
        t.size = t.data != nullptr ? es->err_data_size[i] : 0;
        es->err_data[i] = nullptr;
        es->err_data_size[i] = 0;
        es->err_data_flags[i] = 0;
    }
    if (t.size < ERR_MAX_DATA_SIZE) {
        auto *grown = static_cast<char *>(CRVN_realloc(t.data, ERR_MAX_DATA_SIZE));
        if (grown != nullptr) {
            t.data = grown;
            t.size = ERR_MAX_DATA_SIZE;
        }
    }
    if (t.data == nullptr || t.size == 0) {
        CRVN_free(t.data);
        return {};
    }
    int n = std::vsnprintf(t.data, t.size, fmt, args);
    size_t len = n < 0 ? 0 : static_cast<size_t>(n) < t.size ? static_cast<size_t>(n) : t.size - 1;
    t.data[len] = '\0';
    if (auto *shrunk = static_cast<char *>(CRVN_realloc(t.data, len + 1)); shrunk != nullptr) {
        t.data = shrunk;
        t.size = len + 1;
    }
    return t;
}

}  // namespace

void ERR_vset_error(int lib, int reason, const char *fmt, va_list args)
{
    ERR_STATE *es = ERR_get_state();
    if (es == nullptr)
        return;
    int top = es->top;
    text_buffer t;
    if (fmt != nullptr)
        t = format_text(es, top, fmt, args);
    clear_data(es, top, false);
    es->err_buffer[top] = pack(lib, reason);
    if (t.data != nullptr) {
        es->err_data[top] = t.data;
        es->err_data_size[top] = t.size;
        es->err_data_flags[top] = txt_owned_string;
    }
}

void ERR_set_error(int lib, int reason, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    ERR_vset_error(lib, reason, fmt, args);
    va_end(args);
}

void ERR_set_error_data(char *data, int flags)
{
    ERR_STATE *es = ERR_get_state();
    if (es == nullptr) {
        /* Ownership was handed over; nothing can hold it. */
        if (data != nullptr && (flags & ERR_TXT_MALLOCED) != 0)
            CRVN_free(data);
        return;
    }
    int top = es->top;
    clear_data(es, top, true);
    if (data == nullptr)
        return;
    es->err_data[top] = data;
    es->err_data_flags[top] = flags;
    /* A string's buffer is at least its length; other buffers are of unknown
     * size and are never appended to in place. */
    es->err_data_size[top] = (flags & txt_owned_string) == txt_owned_string ? std::strlen(data) + 1 : 0;
}

void err_clear_last_constant_time(int clear)
{
    ERR_STATE *es = ERR_get_state();
    if (es == nullptr)
        return;
    /* Both outcomes do the same read-modify-write: no branch on `clear`. */
    unsigned int mask = 0u - (static_cast<unsigned int>(clear) & 1u);
    es->err_flags[es->top] |= static_cast<int>(ERR_FLAG_CLEAR & mask);
}

void ERR_clear_error(void)
{
    ERR_STATE *es = ERR_get_state();
    if (es == nullptr)
        return;
    for (int i = 0; i < ERR_NUM_ERRORS; i++)
        clear_slot(es, i, false);
    es->top = es->bottom = 0;
}

void ERR_remove_state(unsigned long) {}
void ERR_remove_thread_state(void *) {}

void crvn_err_cleanup(void)
{
    if (key_ready) {
        CRYPTO_THREAD_cleanup_local(&state_key);
        key_ready = false;
    }
    strings_cleanup();
}
