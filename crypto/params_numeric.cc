/*
 * Numeric getters and setters.  Every native type is served by one of four
 * shapes: 4- or 8-byte, signed or unsigned.  Integer records of any width
 * convert through one rule (read little-endian, sign-fill or check the
 * surplus bytes), which for 4- and 8-byte records gives exactly the range
 * checks one expects; reals convert only when the value survives exactly.
 */
#include <bit>
#include <cmath>
#include <cstring>

#include <corvane/params.h>

static_assert(std::endian::native == std::endian::little, "records hold numbers little-endian");
static_assert(sizeof(int) == 4 && sizeof(unsigned int) == 4, "int accessors are the 32-bit ones");
static_assert(sizeof(long) == 4 || sizeof(long) == 8, "long must be 4 or 8 bytes");
static_assert(sizeof(size_t) == 4 || sizeof(size_t) == 8, "size_t must be 4 or 8 bytes");
static_assert(sizeof(time_t) == 4 || sizeof(time_t) == 8, "time_t must be 4 or 8 bytes");
static_assert(sizeof(double) == 8, "reals are IEEE doubles");

namespace {

/* A native value in one of the four shapes. */
struct shape {
    size_t width;
    bool is_signed;
};

template <typename T>
constexpr shape shape_of()
{
    return {sizeof(T), static_cast<T>(-1) < static_cast<T>(0)};
}

/*
 * Copies a little-endian integer of src_len bytes into dest_len bytes.
 * A shorter source is filled with its sign byte; a longer one must carry
 * only sign bytes in its surplus, and the kept top bit must agree with the
 * sign when the target is signed.  A negative source never reaches an
 * unsigned target.
 */
bool copy_integer(unsigned char *dest, size_t dest_len, bool dest_signed, const unsigned char *src,
                  size_t src_len, bool src_signed)
{
    if (dest_len == 0)
        return false;
    const bool neg = src_signed && src_len > 0 && (src[src_len - 1] & 0x80) != 0;
    if (neg && !dest_signed)
        return false;
    const unsigned char fill = neg ? 0xFF : 0x00;
    if (src_len <= dest_len) {
        if (src_len == dest_len && dest_signed && !src_signed && (src[src_len - 1] & 0x80) != 0)
            return false;
        if (src_len > 0)
            std::memcpy(dest, src, src_len);
        std::memset(dest + src_len, fill, dest_len - src_len);
        return true;
    }
    for (size_t i = dest_len; i < src_len; i++)
        if (src[i] != fill)
            return false;
    if (dest_signed && ((src[dest_len - 1] & 0x80) != 0) != neg)
        return false;
    std::memcpy(dest, src, dest_len);
    return true;
}

bool is_integer_type(unsigned int type)
{
    return type == CRVN_PARAM_TYPE_INT || type == CRVN_PARAM_TYPE_UINT;
}

/* The value of a 4- or 8-byte integer in the given shape, widened to 64 bits. */
struct wide {
    bool is_signed;
    int64_t s;
    uint64_t u;
};

wide widen(const void *val, shape sh)
{
    wide w{sh.is_signed, 0, 0};
    if (sh.is_signed) {
        if (sh.width == 4) {
            int32_t v;
            std::memcpy(&v, val, 4);
            w.s = v;
        } else {
            std::memcpy(&w.s, val, 8);
        }
    } else if (sh.width == 4) {
        uint32_t v;
        std::memcpy(&v, val, 4);
        w.u = v;
    } else {
        std::memcpy(&w.u, val, 8);
    }
    return w;
}

bool below_two53(const wide &w)
{
    return w.is_signed ? (w.s > -(INT64_C(1) << 53) && w.s < (INT64_C(1) << 53)) : w.u < (UINT64_C(1) << 53);
}

double to_double(const wide &w)
{
    return w.is_signed ? static_cast<double>(w.s) : static_cast<double>(w.u);
}

/* A real converts to an integer shape when it is integral and in range. */
bool real_to_integer(double d, void *val, shape sh)
{
    if (!(std::trunc(d) == d))
        return false;
    const int bits = static_cast<int>(sh.width * 8);
    const double hi = std::ldexp(1.0, sh.is_signed ? bits - 1 : bits);
    const double lo = sh.is_signed ? -hi : 0.0;
    if (!(d >= lo && d < hi))
        return false;
    if (sh.is_signed) {
        const int64_t v = static_cast<int64_t>(d);
        if (sh.width == 4) {
            const int32_t v32 = static_cast<int32_t>(v);
            std::memcpy(val, &v32, 4);
        } else {
            std::memcpy(val, &v, 8);
        }
    } else {
        const uint64_t v = static_cast<uint64_t>(d);
        if (sh.width == 4) {
            const uint32_t v32 = static_cast<uint32_t>(v);
            std::memcpy(val, &v32, 4);
        } else {
            std::memcpy(val, &v, 8);
        }
    }
    return true;
}

int get_integer(const CRVN_PARAM *p, void *val, shape sh)
{
    if (p == nullptr || val == nullptr || p->data == nullptr)
        return 0;
    if (is_integer_type(p->data_type)) {
        /* The usual case: the record has the caller's own shape. */
        if (p->data_size == sh.width && (p->data_type == CRVN_PARAM_TYPE_INT) == sh.is_signed) {
            if (sh.width == 4)
                std::memcpy(val, p->data, 4);
            else
                std::memcpy(val, p->data, 8);
            return 1;
        }
        unsigned char tmp[8];
        if (!copy_integer(tmp, sh.width, sh.is_signed, static_cast<const unsigned char *>(p->data),
                          p->data_size, p->data_type == CRVN_PARAM_TYPE_INT))
            return 0;
        std::memcpy(val, tmp, sh.width);
        return 1;
    }
    if (p->data_type == CRVN_PARAM_TYPE_REAL && p->data_size == sizeof(double)) {
        double d;
        std::memcpy(&d, p->data, sizeof(d));
        return real_to_integer(d, val, sh) ? 1 : 0;
    }
    return 0;
}

int get_double(const CRVN_PARAM *p, double *val)
{
    if (p == nullptr || val == nullptr || p->data == nullptr)
        return 0;
    if (p->data_type == CRVN_PARAM_TYPE_REAL) {
        if (p->data_size != sizeof(double))
            return 0;
        std::memcpy(val, p->data, sizeof(double));
        return 1;
    }
    if (!is_integer_type(p->data_type) || (p->data_size != 4 && p->data_size != 8))
        return 0;
    const wide w = widen(p->data, {p->data_size, p->data_type == CRVN_PARAM_TYPE_INT});
    if (!below_two53(w))
        return 0;
    *val = to_double(w);
    return 1;
}

int set_integer(CRVN_PARAM *p, const void *val, shape sh)
{
    if (p == nullptr)
        return 0;
    p->return_size = 0;
    const wide w = widen(val, sh);
    switch (p->data_type) {
    case CRVN_PARAM_TYPE_INT:
    case CRVN_PARAM_TYPE_UINT:
        if (p->data_type == CRVN_PARAM_TYPE_UINT && w.is_signed && w.s < 0)
            return 0;
        p->return_size = sh.width;
        if (p->data == nullptr)
            return 1;
        if (!copy_integer(static_cast<unsigned char *>(p->data), p->data_size,
                          p->data_type == CRVN_PARAM_TYPE_INT, static_cast<const unsigned char *>(val),
                          sh.width, sh.is_signed))
            return 0;
        p->return_size = p->data_size;
        return 1;
    case CRVN_PARAM_TYPE_REAL: {
        p->return_size = sizeof(double);
        if (p->data == nullptr)
            return 1;
        if (p->data_size != sizeof(double) || !below_two53(w))
            return 0;
        const double d = to_double(w);
        std::memcpy(p->data, &d, sizeof(d));
        return 1;
    }
    default:
        return 0;
    }
}

int set_double(CRVN_PARAM *p, double val)
{
    if (p == nullptr)
        return 0;
    p->return_size = 0;
    switch (p->data_type) {
    case CRVN_PARAM_TYPE_REAL:
        p->return_size = sizeof(double);
        if (p->data == nullptr)
            return 1;
        if (p->data_size != sizeof(double))
            return 0;
        std::memcpy(p->data, &val, sizeof(val));
        return 1;
    case CRVN_PARAM_TYPE_INT: {
        /* Only values a 32-bit integer holds exactly cross to integer records. */
        int32_t v32;
        if (!real_to_integer(val, &v32, shape_of<int32_t>()))
            return 0;
        const int64_t v = v32;
        return set_integer(p, &v, shape_of<int64_t>());
    }
    case CRVN_PARAM_TYPE_UINT: {
        uint32_t v32;
        if (!real_to_integer(val, &v32, shape_of<uint32_t>()))
            return 0;
        const uint64_t v = v32;
        return set_integer(p, &v, shape_of<uint64_t>());
    }
    default:
        return 0;
    }
}

}  // namespace

extern "C" {

#define CRVN_PARAM_NUMERIC(name, type)                                                        \
    int CRVN_PARAM_get_##name(const CRVN_PARAM *p, type *val)                                 \
    {                                                                                          \
        return get_integer(p, val, shape_of<type>());                                          \
    }                                                                                          \
    int CRVN_PARAM_set_##name(CRVN_PARAM *p, type val) { return set_integer(p, &val, shape_of<type>()); }

CRVN_PARAM_NUMERIC(int, int)
CRVN_PARAM_NUMERIC(uint, unsigned int)
CRVN_PARAM_NUMERIC(long, long)
CRVN_PARAM_NUMERIC(ulong, unsigned long)
CRVN_PARAM_NUMERIC(int32, int32_t)
CRVN_PARAM_NUMERIC(uint32, uint32_t)
CRVN_PARAM_NUMERIC(int64, int64_t)
CRVN_PARAM_NUMERIC(uint64, uint64_t)
CRVN_PARAM_NUMERIC(size_t, size_t)
CRVN_PARAM_NUMERIC(time_t, time_t)

#undef CRVN_PARAM_NUMERIC

int CRVN_PARAM_get_double(const CRVN_PARAM *p, double *val) { return get_double(p, val); }

int CRVN_PARAM_set_double(CRVN_PARAM *p, double val) { return set_double(p, val); }

}  // extern "C"
