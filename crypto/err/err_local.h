/* Internals of the error queue shared by the files of crypto/err/. */
#ifndef CRVN_CRYPTO_ERR_LOCAL_H
#define CRVN_CRYPTO_ERR_LOCAL_H

#include <cstddef>
#include <initializer_list>

#include <corvane/err.h>

/* One thread's queue: a ring of ERR_NUM_ERRORS slots.  It is empty when
 * top == bottom; entries occupy bottom+1 .. top, so at most 15 are held. */
struct err_state_st {
    int err_flags[ERR_NUM_ERRORS];
    int err_marks[ERR_NUM_ERRORS];
    unsigned long err_buffer[ERR_NUM_ERRORS];
    char *err_data[ERR_NUM_ERRORS];
    size_t err_data_size[ERR_NUM_ERRORS];
    int err_data_flags[ERR_NUM_ERRORS];
    const char *err_file[ERR_NUM_ERRORS];
    int err_line[ERR_NUM_ERRORS];
    const char *err_func[ERR_NUM_ERRORS];
    int top, bottom;
};

namespace corvane::err {

constexpr int txt_owned_string = ERR_TXT_MALLOCED | ERR_TXT_STRING;

constexpr int next_slot(int i) { return (i + 1) % ERR_NUM_ERRORS; }
constexpr int prev_slot(int i) { return i > 0 ? i - 1 : ERR_NUM_ERRORS - 1; }
inline bool queue_empty(const ERR_STATE *es) { return es->top == es->bottom; }

/* Packs a library and reason as the queue stores them. */
unsigned long pack(int lib, int reason);

/* Empties slot i's text.  An owned buffer is kept as an empty string so the
 * next error in the slot can reuse it, unless `release` asks to free it. */
void clear_data(ERR_STATE *es, int i, bool release);
/* Resets slot i to "no error", with the text handled as clear_data does. */
void clear_slot(ERR_STATE *es, int i, bool release);
/* Appends n bytes of s to the newest entry's text, taking over an owned
 * string buffer or starting a new one.  On allocation failure the entry is
 * left without text and false is returned. */
[[nodiscard]] bool append_text(ERR_STATE *es, const char *s, size_t n);

/* ---- string table ------------------------------------------------------- */
/* True once the process-wide table and its lock exist. */
[[nodiscard]] bool strings_ready();
/* Registers every entry of a table that ends with a zero code. */
[[nodiscard]] bool strings_register(const ERR_STRING_DATA *table);
/* Registers the tables unless the first entry of the first is known. */
[[nodiscard]] bool strings_register_unless_known(std::initializer_list<const ERR_STRING_DATA *> tables);
/* The text registered under exactly this code, or NULL. */
const char *strings_lookup(unsigned long code);
/* True while this thread runs the error-strings stage: a loader that raises
 * an error then must not request the stage again (it would wait on itself). */
bool loading_strings_on_this_thread();
/* Frees the table and its lock (process teardown). */
void strings_cleanup();

/* The error library's own tables (library names, common reasons). */
extern const ERR_STRING_DATA lib_names[];
extern const ERR_STRING_DATA common_reasons[];

/* Writes the text of a packed code ("error:%08lX:lib:func:reason") into
 * buf, switching to the short form when the long one fills buf exactly. */
void code_text(unsigned long e, const char *func, char *buf, size_t len);

}  // namespace corvane::err

#endif
