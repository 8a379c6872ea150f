/*
 * The Keccak-f[1600] permutation (FIPS 202, section 3) in two lane
 * representations: plain 64-bit lanes, and bit-interleaved lanes for 32-bit
 * processors, where a 64-bit rotation becomes two 32-bit rotations.
 */
#include "internal/keccak.h"

#include "internal/md_bytes.h"

namespace corvane {
namespace {

constexpr uint64_t kRoundConstants[24] = {
    0x0000000000000001, 0x0000000000008082, 0x800000000000808a, 0x8000000080008000, 0x000000000000808b,
    0x0000000080000001, 0x8000000080008081, 0x8000000000008009, 0x000000000000008a, 0x0000000000000088,
    0x0000000080008009, 0x000000008000000a, 0x000000008000808b, 0x800000000000008b, 0x8000000000008089,
    0x8000000000008003, 0x8000000000008002, 0x8000000000000080, 0x000000000000800a, 0x800000008000000a,
    0x8000000080008081, 0x8000000000008080, 0x0000000080000001, 0x8000000080008008,
};

/* Rotation offsets of rho, indexed by lane x + 5y. */
constexpr unsigned kRho[25] = {0, 1, 62, 28, 27, 36, 44, 6, 55, 20, 3, 10, 43, 25, 39, 41, 45, 15, 21, 8, 18, 2, 61, 56, 14};

/* Destination of lane x + 5y under pi: (x, y) -> (y, 2x + 3y). */
constexpr unsigned pi_dest(unsigned i) { return (i / 5) + 5 * ((2 * (i % 5) + 3 * (i / 5)) % 5); }
/* The lane that pi moves to X + 5Y: ((X + 3Y) mod 5, X). */
constexpr unsigned pi_source(unsigned i) { return ((i % 5) + 3 * (i / 5)) % 5 + 5 * (i % 5); }
static_assert(pi_dest(pi_source(7)) == 7 && pi_dest(pi_source(23)) == 23 && pi_source(1) == 6);

/* ---- bit interleaving ---- */

/* Gathers the even bits of x into the low half and the odd bits into the high half. */
constexpr uint64_t interleave(uint64_t x)
{
    uint64_t t;
    t = (x ^ (x >> 1)) & 0x2222222222222222;
    x ^= t ^ (t << 1);
    t = (x ^ (x >> 2)) & 0x0c0c0c0c0c0c0c0c;
    x ^= t ^ (t << 2);
    t = (x ^ (x >> 4)) & 0x00f000f000f000f0;
    x ^= t ^ (t << 4);
    t = (x ^ (x >> 8)) & 0x0000ff000000ff00;
    x ^= t ^ (t << 8);
    t = (x ^ (x >> 16)) & 0x00000000ffff0000;
    x ^= t ^ (t << 16);
    return x;
}

constexpr uint64_t deinterleave(uint64_t x)
{
    uint64_t t;
    t = (x ^ (x >> 16)) & 0x00000000ffff0000;
    x ^= t ^ (t << 16);
    t = (x ^ (x >> 8)) & 0x0000ff000000ff00;
    x ^= t ^ (t << 8);
    t = (x ^ (x >> 4)) & 0x00f000f000f000f0;
    x ^= t ^ (t << 4);
    t = (x ^ (x >> 2)) & 0x0c0c0c0c0c0c0c0c;
    x ^= t ^ (t << 2);
    t = (x ^ (x >> 1)) & 0x2222222222222222;
    x ^= t ^ (t << 1);
    return x;
}

struct interleaved_constants {
    uint32_t even[24], odd[24];
    constexpr interleaved_constants() : even(), odd()
    {
        for (int i = 0; i < 24; i++) {
            uint64_t v = interleave(kRoundConstants[i]);
            even[i] = (uint32_t)v;
            odd[i] = (uint32_t)(v >> 32);
        }
    }
};
constexpr interleaved_constants kInterleavedRc;

static_assert(deinterleave(interleave(0x0123456789abcdef)) == 0x0123456789abcdef);
static_assert(interleave(0x5555555555555555) == 0x00000000ffffffff);
static_assert(interleave(1ULL << 2) == 1ULL << 1 && interleave(1ULL << 3) == 1ULL << 33);
static_assert(interleave(1ULL << 62) == 1ULL << 31 && interleave(1ULL << 63) == 1ULL << 63);

template <class Xor>
void xor_lanes(uint64_t A[25], const unsigned char *in, size_t len, Xor &&lane)
{
    size_t i = 0;
    for (; i + 8 <= len; i += 8)
        lane(A[i / 8], load_le64(in + i));
    if (i < len) {
        unsigned char tail[8] = {0};
        std::memcpy(tail, in + i, len - i);
        lane(A[i / 8], load_le64(tail));
    }
}

template <class Get>
void extract_lanes(const uint64_t A[25], unsigned char *out, size_t len, Get &&lane)
{
    size_t i = 0;
    for (; i + 8 <= len; i += 8)
        store_le64(out + i, lane(A[i / 8]));
    if (i < len) {
        unsigned char tail[8];
        store_le64(tail, lane(A[i / 8]));
        std::memcpy(out + i, tail, len - i);
    }
}

}  // namespace

namespace keccak_lanes {

/*
 * One round from `a` into `e`.  Theta's column parities first; then each
 * output row takes its five lanes through theta, rho and pi and combines
 * them with chi at once, so only five rotated lanes are live at a time.
 */
[[gnu::always_inline]] inline void lanes_round(const uint64_t a[25], uint64_t e[25], uint64_t rc)
{
    uint64_t c[5], d[5];
#pragma GCC unroll 5
    for (int x = 0; x < 5; x++)
        c[x] = a[x] ^ a[x + 5] ^ a[x + 10] ^ a[x + 15] ^ a[x + 20];
#pragma GCC unroll 5
    for (int x = 0; x < 5; x++)
        d[x] = c[(x + 4) % 5] ^ rotl64(c[(x + 1) % 5], 1);
#pragma GCC unroll 5
    for (unsigned y = 0; y < 5; y++) {
        uint64_t b[5];
#pragma GCC unroll 5
        for (unsigned x = 0; x < 5; x++) {
            unsigned src = pi_source(x + 5 * y);
            b[x] = rotl64(a[src] ^ d[src % 5], kRho[src]);
        }
#pragma GCC unroll 5
        for (unsigned x = 0; x < 5; x++)
            e[x + 5 * y] = b[x] ^ (~b[(x + 1) % 5] & b[(x + 2) % 5]);
    }
    e[0] ^= rc;
}

void permute(uint64_t A[25]) noexcept
{
    uint64_t a[25], e[25];
    std::memcpy(a, A, sizeof(a));
    for (int round = 0; round < 24; round += 2) {
        lanes_round(a, e, kRoundConstants[round]);
        lanes_round(e, a, kRoundConstants[round + 1]);
    }
    std::memcpy(A, a, sizeof(a));
}

void xor_bytes(uint64_t A[25], const unsigned char *in, size_t len) noexcept
{
    xor_lanes(A, in, len, [](uint64_t &l, uint64_t v) { l ^= v; });
}

void extract_bytes(const uint64_t A[25], unsigned char *out, size_t len) noexcept
{
    extract_lanes(A, out, len, [](uint64_t l) { return l; });
}

}  // namespace keccak_lanes

namespace keccak_interleaved {

/* A lane as its even-bit and odd-bit words. */
struct split {
    uint32_t e[25], o[25];
};

/* Rotating a lane left by r: for even r both words rotate by r/2; for odd
 * r the odd bits become even bits and the words swap places. */
[[gnu::always_inline]] inline void rot_lane(uint32_t le, uint32_t lo, unsigned r, uint32_t &re, uint32_t &ro)
{
    unsigned k = r / 2;
    if (r % 2 == 0) {
        re = rotl32(le, k);
        ro = rotl32(lo, k);
    } else {
        re = rotl32(lo, k + 1);
        ro = rotl32(le, k);
    }
}

/* One round from `a` into `out`, row by row as in the plain version. */
[[gnu::always_inline]] inline void interleaved_round(const split &a, split &out, int round)
{
    uint32_t ce[5], co[5], de[5], dodd[5];
#pragma GCC unroll 5
    for (int x = 0; x < 5; x++) {
        ce[x] = a.e[x] ^ a.e[x + 5] ^ a.e[x + 10] ^ a.e[x + 15] ^ a.e[x + 20];
        co[x] = a.o[x] ^ a.o[x + 5] ^ a.o[x + 10] ^ a.o[x + 15] ^ a.o[x + 20];
    }
#pragma GCC unroll 5
    for (int x = 0; x < 5; x++)
        rot_lane(ce[(x + 1) % 5], co[(x + 1) % 5], 1, de[x], dodd[x]);
#pragma GCC unroll 5
    for (int x = 0; x < 5; x++) {
        de[x] ^= ce[(x + 4) % 5];
        dodd[x] ^= co[(x + 4) % 5];
    }
#pragma GCC unroll 5
    for (unsigned y = 0; y < 5; y++) {
        uint32_t be[5], bo[5];
#pragma GCC unroll 5
        for (unsigned x = 0; x < 5; x++) {
            unsigned src = pi_source(x + 5 * y);
            rot_lane(a.e[src] ^ de[src % 5], a.o[src] ^ dodd[src % 5], kRho[src], be[x], bo[x]);
        }
#pragma GCC unroll 5
        for (unsigned x = 0; x < 5; x++) {
            out.e[x + 5 * y] = be[x] ^ (~be[(x + 1) % 5] & be[(x + 2) % 5]);
            out.o[x + 5 * y] = bo[x] ^ (~bo[(x + 1) % 5] & bo[(x + 2) % 5]);
        }
    }
    out.e[0] ^= kInterleavedRc.even[round];
    out.o[0] ^= kInterleavedRc.odd[round];
}

void permute(uint64_t A[25]) noexcept
{
    split a, t;
    for (int i = 0; i < 25; i++) {
        a.e[i] = (uint32_t)A[i];
        a.o[i] = (uint32_t)(A[i] >> 32);
    }
    for (int round = 0; round < 24; round += 2) {
        interleaved_round(a, t, round);
        interleaved_round(t, a, round + 1);
    }
    for (int i = 0; i < 25; i++)
        A[i] = (uint64_t)a.o[i] << 32 | a.e[i];
}

void xor_bytes(uint64_t A[25], const unsigned char *in, size_t len) noexcept
{
    xor_lanes(A, in, len, [](uint64_t &l, uint64_t v) { l ^= interleave(v); });
}

void extract_bytes(const uint64_t A[25], unsigned char *out, size_t len) noexcept
{
    extract_lanes(A, out, len, [](uint64_t l) { return deinterleave(l); });
}

}  // namespace keccak_interleaved

}  // namespace corvane
