/* Printing: one upper-case hex digit per four bits, leading zeros skipped,
 * to a C stream or a channel. */
#include <cstdio>

#include <corvane/bio.h>

#include "internal/bn.h"
#include "internal/cryptlib.h"

namespace {

const char hex_digits[] = "0123456789ABCDEF";

/* Walks the digits into sink(ctx, char); stops at the first failed write. */
template <typename Sink>
int print_digits(const BIGNUM *a, Sink sink)
{
    if (a->neg && !sink('-'))
        return 0;
    if (BN_is_zero(a))
        return sink('0') ? 1 : 0;
    bool started = false;
    for (int i = a->top - 1; i >= 0; i--) {
        for (int j = BN_BITS2 - 4; j >= 0; j -= 4) {
            int v = static_cast<int>((a->d[i] >> j) & 0x0f);
            if (started || v != 0) {
                if (!sink(hex_digits[v]))
                    return 0;
                started = true;
            }
        }
    }
    return 1;
}

}  // namespace

extern "C" {

int BN_print_fp(FILE *fp, const BIGNUM *a)
{
    if (fp == nullptr || a == nullptr) {
        ERR_raise(ERR_LIB_BN, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    return print_digits(a, [fp](char c) { return std::fputc(c, fp) != EOF; });
}

int BN_print(BIO *bp, const BIGNUM *a)
{
    if (bp == nullptr || a == nullptr) {
        ERR_raise(ERR_LIB_BN, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    return print_digits(a, [bp](char c) { return BIO_write(bp, &c, 1) == 1; });
}

}  // extern "C"
