/*
 * Arcs of any size, between decimal text and base-128 content octets.
 * Values that fit 64 bits take a fast path; longer ones are carried in
 * 32-bit limbs allocated for the occasion.
 */
#ifndef CRVN_OBJ_ARCS_H
#define CRVN_OBJ_ARCS_H

#include <cstddef>

namespace corvane::obj {

/*
 * Base-128 octets of the decimal number digits[0..ndigits) plus `add` (each
 * digit '0'-'9'; an empty run is 0), most significant group first, every
 * octet but the last with bit 0x80 set.  Writes to `out` when it is not NULL
 * and has room for them.  Returns the number of octets, or -1 when memory
 * ran out (raised); `*too_small` tells that `out` could not hold them.
 */
long arc_to_base128(const char *digits, size_t ndigits, unsigned add, unsigned char *out, size_t out_room,
                    bool *too_small);

/*
 * Decimal text of the sub-identifier in octets[0..n) (bit 0x80 set on all
 * but the last), less `sub` (which must not exceed it).  Calls
 * `emit(arg, text, len)` once with the digits; returns false when memory
 * ran out (raised).
 */
bool base128_to_decimal(const unsigned char *octets, size_t n, unsigned sub,
                        void (*emit)(void *arg, const char *text, size_t len), void *arg);

/* The value of a sub-identifier when it fits 64 bits. */
bool base128_small(const unsigned char *octets, size_t n, unsigned long long *value);

}  // namespace corvane::obj

#endif
