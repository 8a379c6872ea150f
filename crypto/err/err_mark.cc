/* Marks: speculative work sets a mark on the newest error and, if it fails
 * in a way the caller does not care about, pops back to it. */
#include "err_local.h"

using namespace corvane::err;

int ERR_set_mark(void)
{
    ERR_STATE *es = ERR_get_state();
    if (es == nullptr || queue_empty(es))
        return 0;
    es->err_marks[es->top]++;
    return 1;
}

int ERR_pop_to_mark(void)
{
    ERR_STATE *es = ERR_get_state();
    if (es == nullptr)
        return 0;
    while (!queue_empty(es) && es->err_marks[es->top] == 0) {
        clear_slot(es, es->top, false);
        es->top = prev_slot(es->top);
    }
    if (queue_empty(es))
        return 0;
    es->err_marks[es->top]--;
    return 1;
}

int ERR_clear_last_mark(void)
{
    ERR_STATE *es = ERR_get_state();
    if (es == nullptr)
        return 0;
    for (int i = es->top; i != es->bottom; i = prev_slot(i)) {
        if (es->err_marks[i] > 0) {
            es->err_marks[i]--;
            return 1;
        }
    }
    return 0;
}
