/* Reading the queue: the get (oldest, removing), peek (oldest) and
 * peek-last (newest) families. */
#include "err_local.h"

using namespace corvane::err;

namespace {

// Serves every public reader through read_entry, which takes an end of the queue and a set of
// output pointers. It first drops clear-on-read entries, then picks a slot, fills in the requested
// details and returns the code, or 0 when there is no queue or no entry. Only a get consumes the
// entry, by advancing bottom. Text is handed out as a pointer into the slot, not as a copy, so it
// lasts only until the slot is cleared or reused.
enum class which { get, peek, peek_last };

// The wrappers fill this by position, so the member order matters. A null member means the caller
// did not ask for that detail.
struct outputs {
    const char **file = nullptr;
    int *line = nullptr;
    const char **func = nullptr;
    const char **data = nullptr;
    int *flags = nullptr;
};

/* Entries marked clear-on-read count as absent: drop them from both ends
 * before looking at the queue. */
void drop_cleared(ERR_STATE *es)
{
    // Each pass drops one entry and then looks at both ends again. A marked entry between unmarked
    // ones stays: with entries in slots 1 to 4 and marks on 1 and 3, slot 1 goes, and 3 waits
    // until it reaches an end.
    while (!queue_empty(es)) {
        int oldest = next_slot(es->bottom);
        if ((es->err_flags[es->top] & ERR_FLAG_CLEAR) != 0) {
            clear_slot(es, es->top, false);
            es->top = prev_slot(es->top);
        } else if ((es->err_flags[oldest] & ERR_FLAG_CLEAR) != 0) {
            clear_slot(es, oldest, false);
            // bottom is the slot just before the oldest entry, so moving it onto that entry
            // removes it.
            es->bottom = oldest;
        } else {
            return;
        }
    }
}

void fill(const ERR_STATE *es, int i, const outputs &out)
{
    if (out.file != nullptr)
        *out.file = es->err_file[i] != nullptr ? es->err_file[i] : "";
    if (out.line != nullptr)
        *out.line = es->err_line[i];
    if (out.func != nullptr)
        *out.func = es->err_func[i] != nullptr ? es->err_func[i] : "";
    /* A slot's kept buffer, emptied when the slot was reused, is no text:
     * what a reader sees must not depend on what the slot held before. */
    const char *text = es->err_data[i];
    // Data not flagged as a string is never inspected and counts as present whenever the pointer
    // is set.
    bool has_text = text != nullptr && ((es->err_data_flags[i] & ERR_TXT_STRING) == 0 || text[0] != '\0');
    if (out.data != nullptr)
        *out.data = has_text ? es->err_data[i] : "";
    // Flags of 0 go with the empty string, so a caller testing ERR_TXT_STRING sees no text.
    if (out.flags != nullptr)
        *out.flags = has_text ? es->err_data_flags[i] : 0;
}

unsigned long read_entry(which w, const outputs &out)
{
    ERR_STATE *es = ERR_get_state();
    if (es == nullptr)
        return 0;
    drop_cleared(es);
    if (queue_empty(es))
        return 0;
    // The ring wraps here: with 16 slots and bottom at 15, the oldest entry is in slot 0.
    int i = w == which::peek_last ? es->top : next_slot(es->bottom);
    // The code is saved first because a get zeroes it in the slot.
    unsigned long code = es->err_buffer[i];
    if (w == which::get) {
        /* The slot stays readable (its text, file and function) until it is
         * reused by a later error. */
        es->bottom = i;
        es->err_buffer[i] = 0;
        // A caller that did not ask for the text cannot be holding a pointer to it, so it is
        // emptied now and its buffer kept for reuse.
        if (out.data == nullptr)
            clear_data(es, i, false);
    }
    fill(es, i, out);
    return code;
}

}  // namespace

unsigned long ERR_get_error(void) { return read_entry(which::get, {}); }

unsigned long ERR_get_error_line(const char **file, int *line)
{
    return read_entry(which::get, {file, line});
}

unsigned long ERR_get_error_line_data(const char **file, int *line, const char **data, int *flags)
{
    // The null in third place skips func, which sits between line and data.
    return read_entry(which::get, {file, line, nullptr, data, flags});
}

unsigned long ERR_get_error_all(const char **file, int *line, const char **func, const char **data,
                                int *flags)
{
    // ERR_print_errors_cb drains the queue through this call; because it asks for data, the text
    // survives the removal long enough to be printed.
    return read_entry(which::get, {file, line, func, data, flags});
}

unsigned long ERR_peek_error(void) { return read_entry(which::peek, {}); }

unsigned long ERR_peek_error_line(const char **file, int *line)
{
    return read_entry(which::peek, {file, line});
}

unsigned long ERR_peek_error_func(const char **func)
{
    return read_entry(which::peek, {nullptr, nullptr, func});
}

unsigned long ERR_peek_error_data(const char **data, int *flags)
{
    return read_entry(which::peek, {nullptr, nullptr, nullptr, data, flags});
}

unsigned long ERR_peek_error_line_data(const char **file, int *line, const char **data, int *flags)
{
    return read_entry(which::peek, {file, line, nullptr, data, flags});
}

unsigned long ERR_peek_error_all(const char **file, int *line, const char **func, const char **data,
                                 int *flags)
{
    return read_entry(which::peek, {file, line, func, data, flags});
}

// ERR_add_error_txt calls this for its side effect: once cleared entries are dropped, top is
// either a live entry or the queue is empty.
unsigned long ERR_peek_last_error(void) { return read_entry(which::peek_last, {}); }

unsigned long ERR_peek_last_error_line(const char **file, int *line)
{
    return read_entry(which::peek_last, {file, line});
}

unsigned long ERR_peek_last_error_func(const char **func)
{
    return read_entry(which::peek_last, {nullptr, nullptr, func});
}

unsigned long ERR_peek_last_error_data(const char **data, int *flags)
{
    return read_entry(which::peek_last, {nullptr, nullptr, nullptr, data, flags});
}

unsigned long ERR_peek_last_error_line_data(const char **file, int *line, const char **data, int *flags)
{
    return read_entry(which::peek_last, {file, line, nullptr, data, flags});
}

unsigned long ERR_peek_last_error_all(const char **file, int *line, const char **func, const char **data,
                                      int *flags)
{
    // ERR_add_error_txt uses this to measure the newest entry's text and to copy its code and
    // origin into a repeated entry.
    return read_entry(which::peek_last, {file, line, func, data, flags});
}
