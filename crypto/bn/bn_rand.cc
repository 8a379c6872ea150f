/* Random numbers of a given size and in a range. */
#include <cstring>

#include <corvane/rand.h>

#include "internal/bn.h"
#include "internal/cryptlib.h"

using namespace corvane;

namespace {

/* The library context's public or private generator (or the installed
 * legacy method); requests above what one call takes go in pieces. */
int hierarchy_source(CRVN_LIB_CTX *libctx, int priv, unsigned char *buf, size_t len, unsigned int) noexcept
{
    // RAND_bytes_ex and RAND_priv_bytes_ex are given the length as an int, so one piece is at most
    // the largest 32-bit int. A zero len asks for nothing and succeeds.
    constexpr size_t kMaxCall = 0x7FFFFFFF;
    while (len > 0) {
        int num = static_cast<int>(len > kMaxCall ? kMaxCall : len);
        if ((priv ? RAND_priv_bytes_ex(libctx, buf, num) : RAND_bytes_ex(libctx, buf, num)) != 1)
            return 0;
        buf += num;
        len -= static_cast<size_t>(num);
    }
    return 1;
}

// Shared by the whole process and read on each draw without a lock. It starts at the built-in
// source and the setter replaces null with that source, so get_bytes can call it without a null
// test.
crvn_bn_rand_fn rand_source = hierarchy_source;

int get_bytes(bool priv, CRVN_LIB_CTX *libctx, unsigned char *buf, size_t len, unsigned int strength) noexcept
{
    return rand_source(libctx, priv ? 1 : 0, buf, len, strength);
}

}  // namespace

void crvn_bn_set_rand_source(crvn_bn_rand_fn fn)
{
    // Null restores the default instead of being stored, which keeps the pointer callable.
    rand_source = fn != nullptr ? fn : hierarchy_source;
}

crvn_bn_rand_fn crvn_bn_get_rand_source(void)
{
    return rand_source;
}

namespace corvane {

// Draws whole bytes, most significant first, then forces and clears bits in the buffer before
// converting it. A negative top leaves the high bits random, so the result may be shorter than
// bits; 0 sets the highest bit; a positive value sets the two highest. A nonzero bottom makes the
// number odd.
int bn_rand_kind_bits(bn_rand_kind kind, BIGNUM *rnd, int bits, int top, int bottom, unsigned int strength,
                      BN_CTX *ctx) noexcept
{
    if (bits == 0) {
        if (top != BN_RAND_TOP_ANY || bottom != BN_RAND_BOTTOM_ANY) {
            ERR_raise(ERR_LIB_BN, BN_R_BITS_TOO_SMALL);
            return 0;
        }
        BN_zero(rnd);
        return 1;
    }
    // One bit cannot hold two set top bits. Refusing that pair also guarantees a second byte when
    // buf[1] is written below.
    if (bits < 0 || (bits == 1 && top > 0)) {
        ERR_raise(ERR_LIB_BN, BN_R_BITS_TOO_SMALL);
        return 0;
    }
    CRVN_LIB_CTX *libctx = bn_get_libctx(ctx);
    int bytes = (bits + 7) / 8;
    // Position of the highest wanted bit inside buf[0]. For bits = 12, bytes is 2, bit is 3 and
    // the low byte of mask is 0xf0, so the final AND keeps the low four bits of buf[0].
    int bit = (bits - 1) % 8;
    unsigned mask = 0xffu << (bit + 1);
    auto *buf = static_cast<unsigned char *>(CRVN_malloc(static_cast<size_t>(bytes)));
    int ret = 0;
    if (buf == nullptr) {
        ERR_raise(ERR_LIB_BN, ERR_R_MALLOC_FAILURE);
        return 0;
    }
    // Testing numbers take this draw from the private generator too, since only the normal kind
    // selects the public one.
    if (!get_bytes(kind != bn_rand_kind::normal, libctx, buf, static_cast<size_t>(bytes), strength))
        goto err;
    if (kind == bn_rand_kind::testing) {
        /* Long runs of zero and one bits, and repeated bytes, for arithmetic tests. */
        for (int i = 0; i < bytes; i++) {
            unsigned char c;
            if (!get_bytes(false, libctx, &c, 1, strength))
                goto err;
            // The first byte has no predecessor to repeat, so a c of 128 or more leaves it as
            // drawn. So does a c from 84 to 127 at any position.
            if (c >= 128 && i > 0)
                buf[i] = buf[i - 1];
            else if (c < 42)
                buf[i] = 0;
            else if (c < 84)
                buf[i] = 255;
        }
    }
    if (top >= 0) {
        if (top) {
            // With bit 0 the top byte holds a single wanted bit, so the second one falls in the
            // next byte. For bits = 9 this gives 1 in buf[0] and 0x80 set in buf[1], a value of at
            // least 0x180.
            if (bit == 0) {
                buf[0] = 1;
                buf[1] |= 0x80;
            } else {
                buf[0] |= static_cast<unsigned char>(3u << (bit - 1));
            }
        } else {
            buf[0] |= static_cast<unsigned char>(1u << bit);
        }
    }
    buf[0] &= static_cast<unsigned char>(~mask);
    // The buffer is big-endian, so the lowest bit of the number is in the last byte.
    if (bottom)
        buf[bytes - 1] |= 1;
    if (BN_bin2bn(buf, bytes, rnd) == nullptr)
        goto err;
    ret = 1;
err:
    // Success and failure both pass here, so the drawn bytes are wiped before the memory is
    // released.
    CRVN_clear_free(buf, static_cast<size_t>(bytes));
    return ret;
}

// Leaves a value from 0 up to but excluding range in r. Values that do not fit are drawn again,
// because simply reducing them would favour small results.
int bn_rand_kind_range(bn_rand_kind kind, BIGNUM *r, const BIGNUM *range, unsigned int strength,
                       BN_CTX *ctx) noexcept
{
    if (r == nullptr) {
        ERR_raise(ERR_LIB_BN, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    if (range->neg || BN_is_zero(range)) {
        ERR_raise(ERR_LIB_BN, BN_R_INVALID_RANGE);
        return 0;
    }
    int n = BN_num_bits(range);
    // A one-bit range is 1, and 0 is the only value below it.
    if (n == 1) {
        BN_zero(r);
        return 1;
    }
    int count = 100;
    // For range = 8, n is 4 and five bits give 0 to 31. Draws 0 to 23 come down to 0 to 7 with
    // three sources for each result, and 24 to 31 are drawn again. A plain four-bit draw would be
    // rejected half the time.
    if (!BN_is_bit_set(range, n - 2) && !BN_is_bit_set(range, n - 3)) {
        /* range = 100..._2: n+1 bits, reduced by at most two subtractions,
         * keeps the odds even and costs fewer than two draws on average. */
        do {
            if (!bn_rand_kind_bits(kind, r, n + 1, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY, strength, ctx))
                return 0;
            if (BN_cmp(r, range) >= 0) {
                if (!BN_sub(r, r, range))
                    return 0;
                if (BN_cmp(r, range) >= 0 && !BN_sub(r, r, range))
                    return 0;
            }
            // The limit is a failure only if the hundredth draw is also out of range.
            if (--count == 0 && BN_cmp(r, range) >= 0) {
                ERR_raise(ERR_LIB_BN, BN_R_TOO_MANY_ITERATIONS);
                return 0;
            }
        } while (BN_cmp(r, range) >= 0);
    } else {
        do {
            if (!bn_rand_kind_bits(kind, r, n, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY, strength, ctx))
                return 0;
            if (--count == 0 && BN_cmp(r, range) >= 0) {
                ERR_raise(ERR_LIB_BN, BN_R_TOO_MANY_ITERATIONS);
                return 0;
            }
        } while (BN_cmp(r, range) >= 0);
    }
    return 1;
}

}  // namespace corvane

extern "C" {

int BN_rand_ex(BIGNUM *rnd, int bits, int top, int bottom, unsigned int strength, BN_CTX *ctx)
{
    return bn_rand_kind_bits(bn_rand_kind::normal, rnd, bits, top, bottom, strength, ctx);
}

int BN_rand(BIGNUM *rnd, int bits, int top, int bottom)
{
    return bn_rand_kind_bits(bn_rand_kind::normal, rnd, bits, top, bottom, 0, nullptr);
}

int BN_bntest_rand(BIGNUM *rnd, int bits, int top, int bottom)
{
    return bn_rand_kind_bits(bn_rand_kind::testing, rnd, bits, top, bottom, 0, nullptr);
}

int BN_priv_rand_ex(BIGNUM *rnd, int bits, int top, int bottom, unsigned int strength, BN_CTX *ctx)
{
    return bn_rand_kind_bits(bn_rand_kind::priv, rnd, bits, top, bottom, strength, ctx);
}

int BN_priv_rand(BIGNUM *rnd, int bits, int top, int bottom)
{
    return bn_rand_kind_bits(bn_rand_kind::priv, rnd, bits, top, bottom, 0, nullptr);
}

// Same generator and same guarantees as BN_rand.
int BN_pseudo_rand(BIGNUM *rnd, int bits, int top, int bottom)
{
    return BN_rand(rnd, bits, top, bottom);
}

int BN_rand_range_ex(BIGNUM *r, const BIGNUM *range, unsigned int strength, BN_CTX *ctx)
{
    return bn_rand_kind_range(bn_rand_kind::normal, r, range, strength, ctx);
}

int BN_rand_range(BIGNUM *r, const BIGNUM *range)
{
    return bn_rand_kind_range(bn_rand_kind::normal, r, range, 0, nullptr);
}

int BN_priv_rand_range_ex(BIGNUM *r, const BIGNUM *range, unsigned int strength, BN_CTX *ctx)
{
    return bn_rand_kind_range(bn_rand_kind::priv, r, range, strength, ctx);
}

int BN_priv_rand_range(BIGNUM *r, const BIGNUM *range)
{
    return bn_rand_kind_range(bn_rand_kind::priv, r, range, 0, nullptr);
}

int BN_pseudo_rand_range(BIGNUM *r, const BIGNUM *range)
{
    return BN_rand_range(r, range);
}

}  // extern "C"
