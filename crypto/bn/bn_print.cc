/* Printing to a C stream: one hex digit per four bits, leading zeros skipped. */
#include <cstdio>

#include "internal/bn.h"
#include "internal/cryptlib.h"

namespace {

const char hex_digits[] = "0123456789ABCDEF";

}  // namespace

extern "C" {

int BN_print_fp(FILE *fp, const BIGNUM *a)
{
    if (fp == nullptr || a == nullptr) {
        ERR_raise(ERR_LIB_BN, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    if (a->neg && std::fputc('-', fp) == EOF)
        return 0;
    if (BN_is_zero(a) && std::fputc('0', fp) == EOF)
        return 0;
    bool started = false;
    for (int i = a->top - 1; i >= 0; i--) {
        for (int j = BN_BITS2 - 4; j >= 0; j -= 4) {
            int v = static_cast<int>((a->d[i] >> j) & 0x0f);
            if (started || v != 0) {
                if (std::fputc(hex_digits[v], fp) == EOF)
                    return 0;
                started = true;
            }
        }
    }
    return 1;
}

}  // extern "C"
