#include <corvane/buffer.h>
#include <corvane/err.h>

/* The BUF library has no reasons of its own; its name comes with the
 * library-name table and its failures use the common reasons. */
extern "C" int ERR_load_BUF_strings(void)
{
    return 1;
}
