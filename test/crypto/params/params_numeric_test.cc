/*
 * The numeric conversion matrix: each source record shape (signed,
 * unsigned or real, of the native widths and of odd ones) read through
 * each getter width, and each setter written into each record shape, in
 * range and just out of range.
 */
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/params.h>

#include "testutil/testutil.h"

namespace {

// The first value above the int32_t range. Its negative is the lowest value still inside.
constexpr int64_t kTwo31 = INT64_C(1) << 31;
// The first value that no longer fits in 32 unsigned bits.
constexpr int64_t kTwo32 = INT64_C(1) << 32;
// Up to here a double represents every integer exactly. The conversions in this file accept
// magnitudes up to 2^53 - 1 and refuse 2^53 itself.
constexpr int64_t kTwo53 = INT64_C(1) << 53;
// The first value above the int64_t range, so the constant has to be unsigned.
constexpr uint64_t kTwo63 = UINT64_C(1) << 63;

/* A source record: its type and its bytes. */
struct source {
    unsigned int type;
    std::vector<unsigned char> bytes;
};

/* A signed record of `size` bytes holding v (sign-filled past 8 bytes). */
source S(size_t size, int64_t v)
{
    // The fill is the sign extension: S(16, -1) becomes sixteen ff bytes, and a positive value
    // gets zeros above its eighth byte.
    source s{CRVN_PARAM_TYPE_INT, std::vector<unsigned char>(size, v < 0 ? 0xFF : 0x00)};
    // Writes the low byte first, so S(4, -5) gives fb ff ff ff. The limit of 8 keeps the shift
    // below 64, beyond which it would be undefined. The cast makes the shift work on the plain bit
    // pattern of a negative value.
    for (size_t i = 0; i < size && i < 8; i++)
        s.bytes[i] = static_cast<unsigned char>(static_cast<uint64_t>(v) >> (8 * i));
    return s;
}

// Builds an unsigned little-endian record, with zeros above the eighth byte. A size below 8 keeps
// just the low bytes, so v has to fit: U(3, 0xFFFFFF) gives ff ff ff.
source U(size_t size, uint64_t v)
{
    source s{CRVN_PARAM_TYPE_UINT, std::vector<unsigned char>(size, 0)};
    for (size_t i = 0; i < size && i < 8; i++)
        s.bytes[i] = static_cast<unsigned char>(v >> (8 * i));
    return s;
}

// Copies the object bytes of the double, so the record has the byte order of the machine running
// the test.
source R(double d)
{
    source s{CRVN_PARAM_TYPE_REAL, std::vector<unsigned char>(8)};
    std::memcpy(s.bytes.data(), &d, 8);
    return s;
}

// Takes the record bytes as written, for shapes that S and U cannot make, such as 2^64 in 16
// bytes, where the ninth byte is 1, or a four-byte real.
source RAW(unsigned int type, const char *hex) { return {type, crvn_test::from_hex(hex)}; }

// Selects which getter, and so which output type, a row goes through.
enum class target { i32, u32, i64, u64, dbl };

// One read: the source record, the getter and the expected outcome. The expected number is used
// only when ok is true.
struct get_case {
    const char *what;
    source src;
    target to;
    bool ok;
    double expect; /* every expected value here is exact as a double... */
    // INT64_MAX has no exact double and would round up to 2^63, so such rows carry the integer
    // here. Zero means that expect applies instead.
    int64_t expect_i = 0; /* ...except those given exactly here when nonzero */
    uint64_t expect_u = 0;
};

void PrintTo(const get_case &c, std::ostream *os) { *os << c.what; }

class Getter : public ::testing::TestWithParam<get_case> {};

// Wraps the row's bytes in a record and reads them with the chosen getter. Each output starts with
// a marker value, so a failed conversion that still writes to it is caught.
TEST_P(Getter, ConvertsOrLeavesOutputUntouched)
{
    const get_case &c = GetParam();
    // The parameter is const while the record takes a plain data pointer, so the bytes are copied
    // first. The copy must stay alive while p is in use.
    source src = c.src;
    CRVN_PARAM p = {"k", src.type, src.bytes.data(), src.bytes.size(), CRVN_PARAM_NOT_SET};
    switch (c.to) {
    case target::i32: {
        int32_t v = 0x5A5A5A5A;
        ASSERT_EQ(CRVN_PARAM_get_int32(&p, &v), c.ok ? 1 : 0);
        // On failure the output must still hold the marker.
        EXPECT_EQ(v, c.ok ? static_cast<int32_t>(c.expect) : 0x5A5A5A5A);
        break;
    }
    case target::u32: {
        uint32_t v = 0x5A5A5A5A;
        ASSERT_EQ(CRVN_PARAM_get_uint32(&p, &v), c.ok ? 1 : 0);
        EXPECT_EQ(v, c.ok ? static_cast<uint32_t>(c.expect) : 0x5A5A5A5Au);
        break;
    }
    case target::i64: {
        int64_t v = 0x5A5A5A5A;
        ASSERT_EQ(CRVN_PARAM_get_int64(&p, &v), c.ok ? 1 : 0);
        // Three outcomes in order: the marker after a failure, the exact integer when it is
        // nonzero, otherwise the double. The row for INT64_MIN has expect 0 and takes the second
        // path.
        EXPECT_EQ(v, !c.ok ? 0x5A5A5A5A : c.expect_i != 0 ? c.expect_i : static_cast<int64_t>(c.expect));
        break;
    }
    case target::u64: {
        uint64_t v = 0x5A5A5A5A;
        ASSERT_EQ(CRVN_PARAM_get_uint64(&p, &v), c.ok ? 1 : 0);
        // The same choice with the unsigned field, which UINT64_MAX needs because it would round
        // to 2^64 as a double.
        EXPECT_EQ(v, !c.ok ? 0x5A5A5A5Au : c.expect_u != 0 ? c.expect_u : static_cast<uint64_t>(c.expect));
        break;
    }
    case target::dbl: {
        double v = 0.25;
        ASSERT_EQ(CRVN_PARAM_get_double(&p, &v), c.ok ? 1 : 0);
        // Exact equality is intended, since a conversion to double either keeps the value or
        // fails.
        EXPECT_EQ(v, c.ok ? c.expect : 0.25);
        break;
    }
    }
}

// Rows mostly come in pairs, the last value that fits and the first that does not. Wide records
// are judged by value: a 16-byte -1 fits an int32_t. In the "bad sign" row the low four bytes
// alone look like 2^31 - 1, but with the ff bytes above them the value is -2^31 - 1, so it is
// refused. Reals convert to integers only when whole, so 3.0 passes and 3.5 does not. Doubles
// accept integer records of 4 and 8 bytes, but not of 2.
const get_case kGetCases[] = {
    /* int32 */
    {"i32<-s4", S(4, -5), target::i32, true, -5},
    {"i32<-s8 min", S(8, -kTwo31), target::i32, true, static_cast<double>(-kTwo31)},
    {"i32<-s8 max", S(8, kTwo31 - 1), target::i32, true, static_cast<double>(kTwo31 - 1)},
    {"i32<-s8 over", S(8, kTwo31), target::i32, false, 0},
    {"i32<-s8 under", S(8, -kTwo31 - 1), target::i32, false, 0},
    {"i32<-u4 max", U(4, kTwo31 - 1), target::i32, true, static_cast<double>(kTwo31 - 1)},
    {"i32<-u4 over", U(4, kTwo31), target::i32, false, 0},
    {"i32<-u8 max", U(8, kTwo31 - 1), target::i32, true, static_cast<double>(kTwo31 - 1)},
    {"i32<-u8 high bits", U(8, kTwo32), target::i32, false, 0},
    {"i32<-s1", S(1, -128), target::i32, true, -128},
    {"i32<-s2", S(2, -2), target::i32, true, -2},
    {"i32<-u2", U(2, 0xFFFF), target::i32, true, 65535},
    {"i32<-s16", S(16, -1), target::i32, true, -1},
    {"i32<-s16 over", S(16, INT64_C(1) << 40), target::i32, false, 0},
    {"i32<-u16 top bit", U(16, kTwo31), target::i32, false, 0},
    {"i32<-s16 bad sign", RAW(CRVN_PARAM_TYPE_INT, "ffffff7fffffffffffffffffffffffff"), target::i32, false, 0},
    {"i32<-real min", R(-2147483648.0), target::i32, true, -2147483648.0},
    {"i32<-real over", R(2147483648.0), target::i32, false, 0},
    {"i32<-real 3.0", R(3.0), target::i32, true, 3},
    {"i32<-real 3.5", R(3.5), target::i32, false, 0},
    {"i32<-real nan", R(std::nan("")), target::i32, false, 0},
    /* uint32 */
    {"u32<-s4 -1", S(4, -1), target::u32, false, 0},
    {"u32<-s4", S(4, 7), target::u32, true, 7},
    {"u32<-s8 max", S(8, kTwo32 - 1), target::u32, true, 4294967295.0},
    {"u32<-s8 over", S(8, kTwo32), target::u32, false, 0},
    {"u32<-s8 -1", S(8, -1), target::u32, false, 0},
    {"u32<-u4", U(4, 0xFFFFFFFF), target::u32, true, 4294967295.0},
    {"u32<-u8 max", U(8, kTwo32 - 1), target::u32, true, 4294967295.0},
    {"u32<-u8 over", U(8, kTwo32), target::u32, false, 0},
    {"u32<-s2 -1", S(2, -1), target::u32, false, 0},
    {"u32<-u3", U(3, 0xFFFFFF), target::u32, true, 16777215},
    {"u32<-real 3.0", R(3.0), target::u32, true, 3},
    {"u32<-real 3.5", R(3.5), target::u32, false, 0},
    {"u32<-real -1", R(-1.0), target::u32, false, 0},
    {"u32<-real max", R(4294967295.0), target::u32, true, 4294967295.0},
    {"u32<-real over", R(4294967296.0), target::u32, false, 0},
    /* int64 */
    {"i64<-s4", S(4, -7), target::i64, true, -7},
    {"i64<-s8 min", S(8, INT64_MIN), target::i64, true, 0, INT64_MIN},
    {"i64<-u4", U(4, 0xFFFFFFFF), target::i64, true, 4294967295.0},
    {"i64<-u8 max", U(8, kTwo63 - 1), target::i64, true, 0, INT64_MAX},
    {"i64<-u8 over", U(8, kTwo63), target::i64, false, 0},
    {"i64<-s16 min", S(16, INT64_MIN), target::i64, true, 0, INT64_MIN},
    {"i64<-u16 2^64", RAW(CRVN_PARAM_TYPE_UINT, "00000000000000000100000000000000"), target::i64, false, 0},
    {"i64<-real min", R(-9223372036854775808.0), target::i64, true, 0, INT64_MIN},
    {"i64<-real 2^63", R(9223372036854775808.0), target::i64, false, 0},
    {"i64<-real 1e18", R(1e18), target::i64, true, 1e18},
    {"i64<-real 0.5", R(0.5), target::i64, false, 0},
    /* uint64 */
    {"u64<-s4 -1", S(4, -1), target::u64, false, 0},
    {"u64<-s8 -1", S(8, -1), target::u64, false, 0},
    {"u64<-s8 max", S(8, INT64_MAX), target::u64, true, 0, 0, static_cast<uint64_t>(INT64_MAX)},
    {"u64<-u4", U(4, 0xFFFFFFFF), target::u64, true, 4294967295.0},
    {"u64<-u8 max", U(8, UINT64_MAX), target::u64, true, 0, 0, UINT64_MAX},
    {"u64<-u16 max", RAW(CRVN_PARAM_TYPE_UINT, "ffffffffffffffff0000000000000000"), target::u64, true, 0, 0,
     UINT64_MAX},
    {"u64<-u16 2^64", RAW(CRVN_PARAM_TYPE_UINT, "00000000000000000100000000000000"), target::u64, false, 0},
    {"u64<-s3 -1", S(3, -1), target::u64, false, 0},
    {"u64<-real 2^63", R(9223372036854775808.0), target::u64, true, 0, 0, kTwo63},
    {"u64<-real 2^64", R(18446744073709551616.0), target::u64, false, 0},
    {"u64<-real -0", R(-0.0), target::u64, true, 0},
    /* double */
    {"dbl<-s4", S(4, -3), target::dbl, true, -3},
    {"dbl<-u4", U(4, 0xFFFFFFFF), target::dbl, true, 4294967295.0},
    {"dbl<-s8 2^53-1", S(8, kTwo53 - 1), target::dbl, true, static_cast<double>(kTwo53 - 1)},
    {"dbl<-s8 -(2^53-1)", S(8, -(kTwo53 - 1)), target::dbl, true, static_cast<double>(-(kTwo53 - 1))},
    {"dbl<-s8 2^53", S(8, kTwo53), target::dbl, false, 0},
    {"dbl<-s8 -2^53", S(8, -kTwo53), target::dbl, false, 0},
    {"dbl<-u8 2^53-1", U(8, kTwo53 - 1), target::dbl, true, static_cast<double>(kTwo53 - 1)},
    {"dbl<-u8 2^53", U(8, kTwo53), target::dbl, false, 0},
    {"dbl<-s2", S(2, 1), target::dbl, false, 0},
    {"dbl<-real", R(1.5), target::dbl, true, 1.5},
    {"dbl<-real4", RAW(CRVN_PARAM_TYPE_REAL, "0000c03f"), target::dbl, false, 0},
    /* types that hold no number */
    {"i32<-utf8", RAW(CRVN_PARAM_TYPE_UTF8_STRING, "31000000"), target::i32, false, 0},
    {"dbl<-octets", RAW(CRVN_PARAM_TYPE_OCTET_STRING, "0000000000000000"), target::dbl, false, 0},
};

// Test names may hold letters, digits and underscores, so other characters become "_". The index
// keeps them unique, and "i32<-s4" at index 0 becomes "0_i32__s4".
std::string case_name(const ::testing::TestParamInfo<get_case> &info)
{
    std::string s = std::to_string(info.index) + "_";
    // The cast matters because isalnum is undefined for negative char values.
    for (const char *p = info.param.what; *p; p++)
        s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return s;
}

INSTANTIATE_TEST_SUITE_P(Matrix, Getter, ::testing::ValuesIn(kGetCases), case_name);

/* ---- setters ---- */

enum class from { i32, u32, i64, u64, dbl };

// One write: the setter and its input, the record it goes into and the expected outcome. Just one
// of i, u and d is used, chosen by kind.
struct set_case {
    const char *what;
    from kind;
    int64_t i;        /* value for i32/i64 */
    uint64_t u;       /* value for u32/u64 */
    double d;         /* value for dbl */
    unsigned int type; /* record type */
    size_t size;       /* record size; SIZE_MAX: data NULL (a size query) */
    bool ok;
    // Expected after failures too. It is 0 when the value or type is refused outright, and a size
    // hint when the record cannot take the value.
    size_t return_size;
    const char *bytes; /* expected record bytes on success (hex) */
};

// Calls the setter that matches the row's kind, narrowing the stored 64-bit value for the 32-bit
// setters. Rows of those kinds must therefore hold values that fit in 32 bits.
int run_setter(const set_case &c, CRVN_PARAM *p)
{
    switch (c.kind) {
    case from::i32:
        return CRVN_PARAM_set_int32(p, static_cast<int32_t>(c.i));
    case from::u32:
        return CRVN_PARAM_set_uint32(p, static_cast<uint32_t>(c.u));
    case from::i64:
        return CRVN_PARAM_set_int64(p, c.i);
    case from::u64:
        return CRVN_PARAM_set_uint64(p, c.u);
    case from::dbl:
        return CRVN_PARAM_set_double(p, c.d);
    }
    // Reached for no listed kind. Since -1 is neither 0 nor 1, such a row would fail its result
    // check.
    return -1;
}

void PrintTo(const set_case &c, std::ostream *os) { *os << c.what; }

class Setter : public ::testing::TestWithParam<set_case> {};

// Performs one set and checks its result and reported size. A successful write must match the
// expected bytes, and a failure or size query must leave the buffer as it was.
TEST_P(Setter, StoresAndReportsSize)
{
    const set_case &c = GetParam();
    // Larger than the widest record in the table, 16 bytes, so the untouched check also covers
    // space beyond the record.
    unsigned char buf[24];
    std::memset(buf, 0xAA, sizeof(buf));
    // SIZE_MAX cannot be a real size in this buffer, so it marks a query. The record then has null
    // data and a nominal size of 8.
    const bool query = c.size == SIZE_MAX;
    CRVN_PARAM p = {"k", c.type, query ? nullptr : buf, query ? 8 : c.size, CRVN_PARAM_NOT_SET};
    EXPECT_EQ(run_setter(c, &p), c.ok ? 1 : 0);
    EXPECT_EQ(p.return_size, c.return_size);
    if (c.ok && !query) {
        EXPECT_EQ(crvn_test::to_hex(buf, c.size), c.bytes);
    } else {
        // Checks all 24 bytes, so a partial write before a refusal is found as well.
        for (unsigned char b : buf)
            ASSERT_EQ(b, 0xAA) << "a failed or size-only set wrote the record";
    }
}

// Short names for the record types keep each table row on one line.
constexpr unsigned I = CRVN_PARAM_TYPE_INT;
constexpr unsigned UT = CRVN_PARAM_TYPE_UINT;
constexpr unsigned RT = CRVN_PARAM_TYPE_REAL;
// Stands in the size column for a query with null data.
constexpr size_t Q = SIZE_MAX;

// A value that does not fit an integer record reports the width of its source type: i64 2^31 into
// four signed bytes gives 8, and i32 300 into one byte gives 4. Negative input to an unsigned
// record reports 0, even as a query. A double goes into an integer record only if it is whole and
// within 32 bits, whatever the record size: 2^32 into u8 is refused, though eight bytes could hold
// it. Real records must be eight bytes, and integers stored in them must stay below 2^53 in
// magnitude.
const set_case kSetCases[] = {
    /* int32 */
    {"i32 -1 -> s2", from::i32, -1, 0, 0, I, 2, true, 2, "ffff"},
    {"i32 -1 -> u4", from::i32, -1, 0, 0, UT, 4, false, 0, ""},
    {"i32 -1 -> u query", from::i32, -1, 0, 0, UT, Q, false, 0, ""},
    {"i32 5 -> s4", from::i32, 5, 0, 0, I, 4, true, 4, "05000000"},
    {"i32 -2 -> s8", from::i32, -2, 0, 0, I, 8, true, 8, "feffffffffffffff"},
    {"i32 5 -> u8", from::i32, 5, 0, 0, UT, 8, true, 8, "0500000000000000"},
    {"i32 7 -> real", from::i32, 7, 0, 0, RT, 8, true, 8, "0000000000001c40"},
    {"i32 7 -> real4", from::i32, 7, 0, 0, RT, 4, false, 8, ""},
    {"i32 300 -> s1", from::i32, 300, 0, 0, I, 1, false, 4, ""},
    {"i32 -128 -> s1", from::i32, -128, 0, 0, I, 1, true, 1, "80"},
    {"i32 -> s query", from::i32, 1, 0, 0, I, Q, true, 4, ""},
    /* uint32 */
    {"u32 2^31 -> s4", from::u32, 0, 0x80000000u, 0, I, 4, false, 4, ""},
    {"u32 2^31-1 -> s4", from::u32, 0, 0x7FFFFFFFu, 0, I, 4, true, 4, "ffffff7f"},
    {"u32 max -> s8", from::u32, 0, 0xFFFFFFFFu, 0, I, 8, true, 8, "ffffffff00000000"},
    {"u32 max -> u3", from::u32, 0, 0xFFFFFFu, 0, UT, 3, true, 3, "ffffff"},
    {"u32 2^24 -> u3", from::u32, 0, 0x1000000u, 0, UT, 3, false, 4, ""},
    /* int64 */
    {"i64 2^31 -> s4", from::i64, kTwo31, 0, 0, I, 4, false, 8, ""},
    {"i64 -2^31 -> s4", from::i64, -kTwo31, 0, 0, I, 4, true, 4, "00000080"},
    {"i64 -1 -> u8", from::i64, -1, 0, 0, UT, 8, false, 0, ""},
    {"i64 2^32-1 -> u4", from::i64, kTwo32 - 1, 0, 0, UT, 4, true, 4, "ffffffff"},
    {"i64 2^32 -> u4", from::i64, kTwo32, 0, 0, UT, 4, false, 8, ""},
    {"i64 -2 -> s16", from::i64, -2, 0, 0, I, 16, true, 16, "feffffffffffffffffffffffffffffff"},
    {"i64 2^53-1 -> real", from::i64, kTwo53 - 1, 0, 0, RT, 8, true, 8, "ffffffffffff3f43"},
    {"i64 -(2^53-1) -> real", from::i64, -(kTwo53 - 1), 0, 0, RT, 8, true, 8, "ffffffffffff3fc3"},
    {"i64 2^53 -> real", from::i64, kTwo53, 0, 0, RT, 8, false, 8, ""},
    /* uint64 */
    {"u64 2^31 -> s4", from::u64, 0, UINT64_C(1) << 31, 0, I, 4, false, 8, ""},
    {"u64 2^31-1 -> s4", from::u64, 0, (UINT64_C(1) << 31) - 1, 0, I, 4, true, 4, "ffffff7f"},
    {"u64 2^63 -> s8", from::u64, 0, kTwo63, 0, I, 8, false, 8, ""},
    {"u64 2^63-1 -> s8", from::u64, 0, kTwo63 - 1, 0, I, 8, true, 8, "ffffffffffffff7f"},
    {"u64 2^32 -> u4", from::u64, 0, UINT64_C(1) << 32, 0, UT, 4, false, 8, ""},
    {"u64 -> u16", from::u64, 0, UINT64_MAX, 0, UT, 16, true, 16, "ffffffffffffffff0000000000000000"},
    {"u64 2^53 -> real", from::u64, 0, UINT64_C(1) << 53, 0, RT, 8, false, 8, ""},
    {"u64 query s4", from::u64, 0, 1, 0, I, Q, true, 8, ""},
    {"u64 query u4", from::u64, 0, UINT64_MAX, 0, UT, Q, true, 8, ""},
    {"u64 query real", from::u64, 0, 1, 0, RT, Q, true, 8, ""},
    /* double */
    {"dbl 2^32 -> u8", from::dbl, 0, 0, 4294967296.0, UT, 8, false, 0, ""},
    {"dbl 2^32-1 -> u8", from::dbl, 0, 0, 4294967295.0, UT, 8, true, 8, "ffffffff00000000"},
    {"dbl 2^32-1 -> u4", from::dbl, 0, 0, 4294967295.0, UT, 4, true, 4, "ffffffff"},
    {"dbl -5 -> s4", from::dbl, 0, 0, -5.0, I, 4, true, 4, "fbffffff"},
    {"dbl -5 -> s8", from::dbl, 0, 0, -5.0, I, 8, true, 8, "fbffffffffffffff"},
    {"dbl 2^31 -> s8", from::dbl, 0, 0, 2147483648.0, I, 8, false, 0, ""},
    {"dbl 1.5 -> s4", from::dbl, 0, 0, 1.5, I, 4, false, 0, ""},
    {"dbl -1 -> u4", from::dbl, 0, 0, -1.0, UT, 4, false, 0, ""},
    {"dbl nan -> s4", from::dbl, 0, 0, std::nan(""), I, 4, false, 0, ""},
    {"dbl 2.5 -> real", from::dbl, 0, 0, 2.5, RT, 8, true, 8, "0000000000000440"},
    {"dbl -> real query", from::dbl, 0, 0, 2.5, RT, Q, true, 8, ""},
    {"dbl -> real4", from::dbl, 0, 0, 2.5, RT, 4, false, 8, ""},
    /* types that hold no number */
    {"i32 -> utf8", from::i32, 1, 0, 0, CRVN_PARAM_TYPE_UTF8_STRING, 8, false, 0, ""},
    {"dbl -> octets", from::dbl, 0, 0, 1.0, CRVN_PARAM_TYPE_OCTET_STRING, 8, false, 0, ""},
};

// The same naming scheme for the setter rows, which have a different parameter type: "i32 -1 ->
// s2" becomes "0_i32__1____s2".
std::string set_case_name(const ::testing::TestParamInfo<set_case> &info)
{
    std::string s = std::to_string(info.index) + "_";
    for (const char *p = info.param.what; *p; p++)
        s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return s;
}

INSTANTIATE_TEST_SUITE_P(Matrix, Setter, ::testing::ValuesIn(kSetCases), set_case_name);

// A null record or output makes the accessors return 0 instead of being dereferenced.
TEST(ParamNumeric, NullRecordOrOutputFails)
{
    int32_t v = 0;
    CRVN_PARAM p = CRVN_PARAM_construct_int32("k", &v);
    EXPECT_EQ(CRVN_PARAM_get_int32(nullptr, &v), 0);
    EXPECT_EQ(CRVN_PARAM_get_int32(&p, nullptr), 0);
    EXPECT_EQ(CRVN_PARAM_set_int32(nullptr, 1), 0);
    EXPECT_EQ(CRVN_PARAM_get_double(nullptr, nullptr), 0);
    // A record may have a size but no data. For a setter that would be a size query, but a getter
    // has nothing to read and fails.
    CRVN_PARAM nodata = {"k", CRVN_PARAM_TYPE_INT, nullptr, 4, CRVN_PARAM_NOT_SET};
    EXPECT_EQ(CRVN_PARAM_get_int32(&nodata, &v), 0);
}

/* long, unsigned long, size_t and time_t take the width they have on the target. */
TEST(ParamNumeric, NativeAccessorsFollowTheTargetWidths)
{
    // 2^40 needs more than 32 bits, so each getter below succeeds exactly when its type has eight
    // bytes. The expected results come from sizeof, which lets the test hold on targets with
    // either width.
    int64_t big = INT64_C(1) << 40;
    CRVN_PARAM p = CRVN_PARAM_construct_int64("k", &big);
    long l = 0;
    EXPECT_EQ(CRVN_PARAM_get_long(&p, &l), sizeof(long) == 8 ? 1 : 0);
    size_t z = 0;
    EXPECT_EQ(CRVN_PARAM_get_size_t(&p, &z), sizeof(size_t) == 8 ? 1 : 0);
    time_t t = 0;
    EXPECT_EQ(CRVN_PARAM_get_time_t(&p, &t), sizeof(time_t) == 8 ? 1 : 0);
    unsigned long ul = 0;
    EXPECT_EQ(CRVN_PARAM_get_ulong(&p, &ul), sizeof(unsigned long) == 8 ? 1 : 0);

    /* Setting a size_t reports its own width. */
    CRVN_PARAM q = {"k", CRVN_PARAM_TYPE_UINT, nullptr, 0, CRVN_PARAM_NOT_SET};
    // The record has no data, so this is a size query that succeeds although its size is 0.
    EXPECT_EQ(CRVN_PARAM_set_size_t(&q, 1), 1);
    EXPECT_EQ(q.return_size, sizeof(size_t));
    // The record is unsigned, so -1 is refused even though nothing would be stored.
    EXPECT_EQ(CRVN_PARAM_set_long(&q, -1), 0);
    EXPECT_EQ(CRVN_PARAM_set_ulong(&q, 1), 1);
    // The refused call in between went through the same record, so the size has to be reported
    // afresh by the last one.
    EXPECT_EQ(q.return_size, sizeof(unsigned long));

    /* int and unsigned int are 32-bit everywhere. */
    int i = 0;
    unsigned int u = 0;
    // Fits a 32-bit int but no unsigned type, so the first getter succeeds and the second fails.
    int64_t small = -3;
    CRVN_PARAM s = CRVN_PARAM_construct_int64("k", &small);
    EXPECT_EQ(CRVN_PARAM_get_int(&s, &i), 1);
    EXPECT_EQ(i, -3);
    EXPECT_EQ(CRVN_PARAM_get_uint(&s, &u), 0);
}

// Sets a value through a record built around a local variable and reads it back through the same
// record. This covers the native types whose width depends on the target.
TEST(ParamNumeric, RoundTripThroughConstructedRecords)
{
    long l = 0;
    CRVN_PARAM p = CRVN_PARAM_construct_long("l", &l);
    // The lowest long uses the sign bit at the full width of the type, so a narrower store would
    // lose it.
    ASSERT_EQ(CRVN_PARAM_set_long(&p, std::numeric_limits<long>::min()), 1);
    EXPECT_EQ(p.return_size, sizeof(long));
    EXPECT_EQ(l, std::numeric_limits<long>::min());
    long back = 0;
    ASSERT_EQ(CRVN_PARAM_get_long(&p, &back), 1);
    EXPECT_EQ(back, std::numeric_limits<long>::min());

    time_t t = 0;
    CRVN_PARAM pt = CRVN_PARAM_construct_time_t("t", &t);
    // Two billion is below 2^31 - 1 = 2147483647, so it also fits where time_t has 32 bits.
    ASSERT_EQ(CRVN_PARAM_set_time_t(&pt, static_cast<time_t>(2000000000LL)), 1);
    time_t tb = 0;
    ASSERT_EQ(CRVN_PARAM_get_time_t(&pt, &tb), 1);
    EXPECT_EQ(tb, static_cast<time_t>(2000000000LL));

    double d = 0;
    CRVN_PARAM pd = CRVN_PARAM_construct_double("d", &d);
    // -0.125 is a negative power of two and exact in binary, so the comparison below needs no
    // tolerance.
    ASSERT_EQ(CRVN_PARAM_set_double(&pd, -0.125), 1);
    double db = 0;
    ASSERT_EQ(CRVN_PARAM_get_double(&pd, &db), 1);
    EXPECT_EQ(db, -0.125);
}

}  // namespace
