/*
 * Converts a single arc between decimal digits and base-128 octets, in both directions. Encoding
 * parses the digits into a 64-bit integer or, past 19 digits, into a limbs number; both feed the
 * same group writer through a callable that yields the seven bits at a given position. Decoding
 * tries base128_small first and otherwise ORs the groups into limbs, subtracts, and divides out
 * nine digits at a time. No state is kept between calls.
 */
#include "obj_arcs.h"

#include <cstdint>
#include <cstring>

#include "internal/cryptlib.h"

namespace {

constexpr uint32_t kChunk = 1000000000U; /* nine decimal digits per step */

/* Little-endian 32-bit limbs of a number under construction. */
struct limbs {
    // Freed by the destructor, so a limbs must not be copied: both copies would free the same
    // array.
    uint32_t *v = nullptr;
    size_t n = 0;

    bool alloc(size_t count)
    {
        v = static_cast<uint32_t *>(CRVN_zalloc(count * sizeof(uint32_t)));
        n = count;
        if (v == nullptr)
            ERR_raise(ERR_LIB_OBJ, ERR_R_MALLOC_FAILURE);
        return v != nullptr;
    }
    ~limbs() { CRVN_free(v); }

    // The carry out of the top limb is dropped, so the caller must allocate enough limbs for the
    // final value.
    void mul_add(uint32_t mul, uint32_t add)
    {
        uint64_t carry = add;
        for (size_t i = 0; i < n; i++) {
            uint64_t t = static_cast<uint64_t>(v[i]) * mul + carry;
            v[i] = static_cast<uint32_t>(t);
            carry = t >> 32;
        }
    }
    // Subtracts with borrow: a limb smaller than s wraps and passes 1 upward. Limbs {5, 1} less 80
    // become {4294967221, 0}.
    void sub(uint32_t s)
    {
        for (size_t i = 0; i < n && s != 0; i++) {
            uint32_t before = v[i];
            v[i] -= s;
            s = before < s ? 1 : 0;
        }
    }
    /* Divides in place and returns the remainder. */
    uint32_t div(uint32_t d)
    {
        uint64_t rem = 0;
        for (size_t i = n; i-- > 0;) {
            uint64_t t = (rem << 32) | v[i];
            v[i] = static_cast<uint32_t>(t / d);
            rem = t % d;
        }
        return static_cast<uint32_t>(rem);
    }
    bool is_zero() const
    {
        for (size_t i = 0; i < n; i++)
            if (v[i] != 0)
                return false;
        return true;
    }
    size_t bit_length() const
    {
        // The zero test also guards __builtin_clz, which is undefined for 0.
        for (size_t i = n; i-- > 0;)
            if (v[i] != 0)
                return i * 32 + 32 - static_cast<size_t>(__builtin_clz(v[i]));
        return 0;
    }
    unsigned group7(size_t g) const
    {
        // Seven bits can straddle two limbs: group 4 starts at bit 28 and takes four bits from
        // limb 0 and three from limb 1.
        size_t bit = g * 7, w = bit / 32, s = bit % 32;
        uint64_t pair = v[w];
        if (w + 1 < n)
            pair |= static_cast<uint64_t>(v[w + 1]) << 32;
        return static_cast<unsigned>(pair >> s) & 0x7F;
    }
};

/* Writes `groups` base-128 groups, most significant first, when there is room. */
template <typename Group>
long write_groups(size_t groups, Group group, unsigned char *out, size_t room, bool *too_small)
{
    *too_small = false;
    if (out != nullptr) {
        if (groups > room) {
            *too_small = true;
        } else {
            for (size_t i = 0; i < groups; i++) {
                // Group 0 comes last and alone lacks the 0x80 mark: 311 is groups 2 and 55,
                // written as 0x82 0x37.
                size_t g = groups - 1 - i;
                out[i] = static_cast<unsigned char>(group(g) | (g != 0 ? 0x80 : 0));
            }
        }
    }
    return static_cast<long>(groups);
}

/* The significant octets of a sub-identifier: leading 0x80 octets only add zero groups. */
void skip_zero_groups(const unsigned char *&octets, size_t &n)
{
    while (n > 1 && octets[0] == 0x80) {
        octets++;
        n--;
    }
}

void emit_u64(unsigned long long v, void (*emit)(void *, const char *, size_t), void *arg)
{
    char text[24];
    size_t pos = sizeof(text);
    // Runs at least once so that 0 yields a digit; the largest 64-bit value needs 20 characters.
    do {
        text[--pos] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    emit(arg, text + pos, sizeof(text) - pos);
}

}  // namespace

namespace corvane::obj {

long arc_to_base128(const char *digits, size_t ndigits, unsigned add, unsigned char *out, size_t out_room,
                    bool *too_small)
{
    // Nineteen digits stay below 10^19, so the value plus a small `add` cannot overflow 64 bits.
    if (ndigits <= 19) {
        unsigned long long v = 0;
        for (size_t i = 0; i < ndigits; i++)
            v = v * 10 + static_cast<unsigned>(digits[i] - '0');
        v += add;
        size_t groups = 1;
        for (unsigned long long t = v >> 7; t != 0; t >>= 7)
            groups++;
        return write_groups(groups, [v](size_t g) { return static_cast<unsigned>(v >> (7 * g)) & 0x7F; }, out,
                            out_room, too_small);
    }
    limbs big;
    // Nine digits need at most 30 bits, so one limb per nine digits plus two spare ones also
    // covers a partial run and `add`.
    if (!big.alloc(ndigits / 9 + 2))
        return -1;
    // The odd-sized run goes first so that each later one is nine digits: 20 digits split into 2,
    // 9 and 9.
    size_t first = ndigits % 9 == 0 ? 9 : ndigits % 9;
    for (size_t pos = 0; pos < ndigits;) {
        size_t len = pos == 0 ? first : 9;
        uint32_t chunk = 0, scale = 1;
        for (size_t i = 0; i < len; i++, scale *= 10)
            chunk = chunk * 10 + static_cast<uint32_t>(digits[pos + i] - '0');
        big.mul_add(scale, chunk);
        pos += len;
    }
    big.mul_add(1, add);
    size_t bits = big.bit_length();
    size_t groups = bits == 0 ? 1 : (bits + 6) / 7;
    return write_groups(groups, [&big](size_t g) { return big.group7(g); }, out, out_room, too_small);
}

bool base128_small(const unsigned char *octets, size_t n, unsigned long long *value)
{
    skip_zero_groups(octets, n);
    // Nine groups are 63 bits; a tenth could pass 64.
    if (n > 9)
        return false;
    unsigned long long v = 0;
    for (size_t i = 0; i < n; i++)
        v = (v << 7) | (octets[i] & 0x7F);
    *value = v;
    return true;
}

bool base128_to_decimal(const unsigned char *octets, size_t n, unsigned sub,
                        void (*emit)(void *arg, const char *text, size_t len), void *arg)
{
    unsigned long long small;
    if (base128_small(octets, n, &small)) {
        emit_u64(small - sub, emit, arg);
        return true;
    }
    // base128_small advanced its own copies of the arguments, so the zero groups are skipped again
    // here.
    skip_zero_groups(octets, n);
    limbs big;
    if (!big.alloc((n * 7 + 31) / 32))
        return false;
    for (size_t i = 0; i < n; i++) {
        size_t bit = (n - 1 - i) * 7, w = bit / 32, s = bit % 32;
        uint64_t g = static_cast<uint64_t>(octets[i] & 0x7F) << s;
        big.v[w] |= static_cast<uint32_t>(g);
        if (w + 1 < big.n)
            big.v[w + 1] |= static_cast<uint32_t>(g >> 32);
    }
    big.sub(sub);
    size_t room = big.n * 10 + 20; /* nine digits per division step */
    char *text = static_cast<char *>(CRVN_malloc(room));
    if (text == nullptr) {
        ERR_raise(ERR_LIB_OBJ, ERR_R_MALLOC_FAILURE);
        return false;
    }
    size_t pos = room;
    do {
        uint32_t rem = big.div(kChunk);
        for (int i = 0; i < 9; i++) {
            text[--pos] = static_cast<char>('0' + rem % 10);
            rem /= 10;
        }
    } while (!big.is_zero());
    // Each division writes nine digits, zeros included, so the padding of the top step is dropped,
    // keeping at least one digit.
    while (pos < room - 1 && text[pos] == '0')
        pos++;
    emit(arg, text + pos, room - pos);
    CRVN_free(text);
    return true;
}

}  // namespace corvane::obj
