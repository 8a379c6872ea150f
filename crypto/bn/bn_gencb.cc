/* Progress callbacks of prime generation and testing. */
#include "internal/bn.h"
#include "internal/cryptlib.h"

extern "C" {

// Stores one callback in either of two shapes and calls it through BN_GENCB_call, with ver
// recording which member of the union is valid; a zeroed object has ver 0, for which the call
// returns 0 until a setter has run.
BN_GENCB *BN_GENCB_new(void)
{
    auto *ret = static_cast<BN_GENCB *>(CRVN_zalloc(sizeof(BN_GENCB)));
    if (ret == nullptr)
        ERR_raise(ERR_LIB_BN, ERR_R_MALLOC_FAILURE);
    return ret;
}

void BN_GENCB_free(BN_GENCB *cb)
{
    CRVN_free(cb);
}

void BN_GENCB_set_old(BN_GENCB *gencb, void (*callback)(int, int, void *), void *cb_arg)
{
    gencb->ver = 1;
    gencb->arg = cb_arg;
    gencb->cb.cb_1 = callback;
}

void BN_GENCB_set(BN_GENCB *gencb, int (*callback)(int, int, BN_GENCB *), void *cb_arg)
{
    gencb->ver = 2;
    gencb->arg = cb_arg;
    gencb->cb.cb_2 = callback;
}

void *BN_GENCB_get_arg(BN_GENCB *cb)
{
    return cb->arg;
}

int BN_GENCB_call(BN_GENCB *cb, int a, int b)
{
    if (cb == nullptr)
        return 1;
    switch (cb->ver) {
    case 1:
        // This shape returns nothing, so it cannot ask for a stop and the result is 1.
        if (cb->cb.cb_1 != nullptr)
            cb->cb.cb_1(a, b, cb->arg);
        return 1;
    case 2:
        return cb->cb.cb_2 != nullptr ? cb->cb.cb_2(a, b, cb) : 1;
    default:
        return 0;
    }
}

}  // extern "C"
