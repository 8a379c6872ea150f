/* The public headers are plain C: this file includes them from a C compiler
 * and calls a few entry points through the shared library. */
#include <stdio.h>
#include <string.h>

#include <corvane/crypto.h>
#include <corvane/err.h>

int main(void)
{
    char buf[256];
    unsigned long e;

    if (!CORVANE_init_crypto(CORVANE_INIT_ERROR_STRINGS, NULL))
        return 1;
    if (CORVANE_version_major() != 3 || Corvane_version_num() != 0x30000000UL)
        return 2;
    ERR_raise(ERR_LIB_EVP, ERR_R_UNSUPPORTED);
    e = ERR_get_error();
    ERR_error_string_n(e, buf, sizeof(buf));
    if (strcmp(buf, "error:0308010C:digital envelope routines::unsupported") != 0) {
        fprintf(stderr, "got %s\n", buf);
        return 3;
    }
    puts("abi ok");
    return 0;
}
