/* Byte substitution without tables.  Every S-box used here (AES, ARIA,
 * Camellia, SM4) is an inversion in GF(2^8) between two affine maps; any
 * representation of the field is isomorphic to the AES one, so each is
 * computed as post(S_AES(pre(x))) where S_AES is the Boyar-Peralta circuit
 * evaluated on bit planes and pre/post are affine maps over GF(2)^8.  No
 * step indexes memory with a secret, so the time is independent of the
 * data. */
#ifndef CRVN_INTERNAL_SBOX_CT_H
#define CRVN_INTERNAL_SBOX_CT_H

#include <cstddef>
#include <cstdint>

namespace corvane {

/* The AES S-box on eight bit planes: q[i] holds bit i of every byte. */
template <class W>
inline void sbox_planes(W q[8]) noexcept
{
    const W x0 = q[7], x1 = q[6], x2 = q[5], x3 = q[4], x4 = q[3], x5 = q[2], x6 = q[1], x7 = q[0];
    /* Top linear transformation. */
    const W y14 = x3 ^ x5, y13 = x0 ^ x6, y9 = x0 ^ x3, y8 = x0 ^ x5, t0 = x1 ^ x2;
    const W y1 = t0 ^ x7, y4 = y1 ^ x3, y12 = y13 ^ y14, y2 = y1 ^ x0, y5 = y1 ^ x6;
    const W y3 = y5 ^ y8, t1 = x4 ^ y12, y15 = t1 ^ x5, y20 = t1 ^ x1, y6 = y15 ^ x7;
    const W y10 = y15 ^ t0, y11 = y20 ^ y9, y7 = x7 ^ y11, y17 = y10 ^ y11, y19 = y10 ^ y8;
    const W y16 = t0 ^ y11, y21 = y13 ^ y16, y18 = x0 ^ y16;
    /* Shared non-linear middle: inversion in GF(2^4)^2. */
    const W t2 = y12 & y15, t3 = y3 & y6, t4 = t3 ^ t2, t5 = y4 & x7, t6 = t5 ^ t2;
    const W t7 = y13 & y16, t8 = y5 & y1, t9 = t8 ^ t7, t10 = y2 & y7, t11 = t10 ^ t7;
    const W t12 = y9 & y11, t13 = y14 & y17, t14 = t13 ^ t12, t15 = y8 & y10, t16 = t15 ^ t12;
    const W t17 = t4 ^ t14, t18 = t6 ^ t16, t19 = t9 ^ t14, t20 = t11 ^ t16;
    const W t21 = t17 ^ y20, t22 = t18 ^ y19, t23 = t19 ^ y21, t24 = t20 ^ y18;
    const W t25 = t21 ^ t22, t26 = t21 & t23, t27 = t24 ^ t26, t28 = t25 & t27, t29 = t28 ^ t22;
    const W t30 = t23 ^ t24, t31 = t22 ^ t26, t32 = t31 & t30, t33 = t32 ^ t24, t34 = t23 ^ t33;
    const W t35 = t27 ^ t33, t36 = t24 & t35, t37 = t36 ^ t34, t38 = t27 ^ t36, t39 = t29 & t38;
    const W t40 = t25 ^ t39;
    const W t41 = t40 ^ t37, t42 = t29 ^ t33, t43 = t29 ^ t40, t44 = t33 ^ t37, t45 = t42 ^ t41;
    const W z0 = t44 & y15, z1 = t37 & y6, z2 = t33 & x7, z3 = t43 & y16, z4 = t40 & y1;
    const W z5 = t29 & y7, z6 = t42 & y11, z7 = t45 & y17, z8 = t41 & y10, z9 = t44 & y12;
    const W z10 = t37 & y3, z11 = t33 & y4, z12 = t43 & y13, z13 = t40 & y5, z14 = t29 & y2;
    const W z15 = t42 & y9, z16 = t45 & y14, z17 = t41 & y8;
    /* Bottom linear transformation, with the affine constant 0x63. */
    const W t46 = z15 ^ z16, t47 = z10 ^ z11, t48 = z5 ^ z13, t49 = z9 ^ z10, t50 = z2 ^ z12;
    const W t51 = z2 ^ z5, t52 = z7 ^ z8, t53 = z0 ^ z3, t54 = z6 ^ z7, t55 = z16 ^ z17;
    const W t56 = z12 ^ t48, t57 = t50 ^ t53, t58 = z4 ^ t46, t59 = z3 ^ t54, t60 = t46 ^ t57;
    const W t61 = z14 ^ t57, t62 = t52 ^ t58, t63 = t49 ^ t58, t64 = z4 ^ t59, t65 = t61 ^ t62;
    const W t66 = z1 ^ t63;
    const W s0 = t59 ^ t63, s6 = t56 ^ ~t62, s7 = t48 ^ ~t60, t67 = t64 ^ t65;
    const W s3 = t53 ^ t66, s4 = t51 ^ t66, s5 = t47 ^ t65, s1 = t64 ^ ~s3, s2 = t55 ^ ~t67;
    q[7] = s0;
    q[6] = s1;
    q[5] = s2;
    q[4] = s3;
    q[3] = s4;
    q[2] = s5;
    q[1] = s6;
    q[0] = s7;
}

/* An affine map of GF(2)^8: x -> c ^ XOR of col[j] over the set bits j of x. */
struct affine8 {
    uint8_t col[8];
    uint8_t c;
};

/* x -> A^-1(x ^ 0x63), which turns the S-box output back into the plain
 * inverse, and is also the first step of the inverse S-box. */
inline constexpr affine8 kAesInvAffine = {{0x4a, 0x94, 0x29, 0x52, 0xa4, 0x49, 0x92, 0x25}, 0x05};

/* An affine map applied to bit planes. */
template <class W>
inline void affine_planes(W q[8], const affine8 &m) noexcept
{
    W r[8];
    for (int k = 0; k < 8; ++k) {
        W v = ((m.c >> k) & 1) ? ~W(0) : W(0);
        for (int j = 0; j < 8; ++j)
            if ((m.col[j] >> k) & 1)
                v ^= q[j];
        r[k] = v;
    }
    for (int k = 0; k < 8; ++k)
        q[k] = r[k];
}

/* Eight affine maps, one per byte of a 64-bit word (byte 0 least
 * significant), in the form that applies them all at once. */
struct lane_affine {
    uint64_t col[8];
    uint64_t c;
};

constexpr lane_affine make_lane_affine(const affine8 *const maps[8])
{
    lane_affine a{};
    for (int lane = 0; lane < 8; ++lane) {
        a.c |= uint64_t(maps[lane]->c) << (8 * lane);
        for (int j = 0; j < 8; ++j)
            a.col[j] |= uint64_t(maps[lane]->col[j]) << (8 * lane);
    }
    return a;
}

constexpr lane_affine make_lane_affine(const affine8 &m)
{
    const affine8 *maps[8] = {&m, &m, &m, &m, &m, &m, &m, &m};
    return make_lane_affine(maps);
}

inline uint64_t apply_lanes(const lane_affine &a, uint64_t x) noexcept
{
    uint64_t r = a.c;
    for (int j = 0; j < 8; ++j)
        r ^= (((x >> j) & 0x0101010101010101ULL) * 0xff) & a.col[j];
    return r;
}

/* Transposes the 8x8 bit matrix of a word: bit i of byte j <-> bit j of
 * byte i. */
inline uint64_t transpose8x8(uint64_t x) noexcept
{
    uint64_t t;
    t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAULL;
    x ^= t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCULL;
    x ^= t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ULL;
    x ^= t ^ (t << 28);
    return x;
}

/* Byte j of word i <-> byte i of word j, for eight words. */
inline void transpose_bytes8(uint64_t w[8]) noexcept
{
    auto swap = [](uint64_t &a, uint64_t &b, uint64_t mask, int n) {
        uint64_t t = ((a >> n) ^ b) & mask;
        b ^= t;
        a ^= t << n;
    };
    for (int i = 0; i < 8; i += 2)
        swap(w[i], w[i + 1], 0x00FF00FF00FF00FFULL, 8);
    for (int i = 0; i < 8; i += 4) {
        swap(w[i], w[i + 2], 0x0000FFFF0000FFFFULL, 16);
        swap(w[i + 1], w[i + 3], 0x0000FFFF0000FFFFULL, 16);
    }
    for (int i = 0; i < 4; ++i)
        swap(w[i], w[i + 4], 0x00000000FFFFFFFFULL, 32);
}

/* Bytes of eight words -> eight bit planes: afterwards bit 8i+k of w[j] is
 * bit j of byte k of the original word i. */
inline void bytes_to_planes(uint64_t w[8]) noexcept
{
    for (int i = 0; i < 8; ++i)
        w[i] = transpose8x8(w[i]);
    transpose_bytes8(w);
}

/* The inverse of bytes_to_planes. */
inline void planes_to_bytes(uint64_t w[8]) noexcept
{
    transpose_bytes8(w);
    for (int i = 0; i < 8; ++i)
        w[i] = transpose8x8(w[i]);
}

/* Substitutes every byte of N words (N <= 8): word i goes through
 * post[i] o S_AES o pre[i], each lane_affine giving the maps of its eight
 * bytes (NULL: the identity).  The post maps see the S-box output, so a
 * plain inversion needs kAesInvAffine folded into them. */
template <int N>
inline void sub_bytes_words(uint64_t *w, const lane_affine *pre, const lane_affine *post) noexcept
{
    static_assert(N >= 1 && N <= 8);
    uint64_t t[8] = {};
    for (int i = 0; i < N; ++i)
        t[i] = transpose8x8(pre != nullptr ? apply_lanes(pre[i], w[i]) : w[i]);
    if constexpr (N == 8) {
        transpose_bytes8(t);
        sbox_planes(t);
        transpose_bytes8(t);
    } else {
        /* Few words: gather the planes into the low bytes of N-byte words. */
        uint64_t q[8] = {};
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < N; ++i)
                q[j] |= ((t[i] >> (8 * j)) & 0xff) << (8 * i);
        sbox_planes(q);
        for (int i = 0; i < N; ++i) {
            t[i] = 0;
            for (int j = 0; j < 8; ++j)
                t[i] |= ((q[j] >> (8 * i)) & 0xff) << (8 * j);
        }
    }
    for (int i = 0; i < N; ++i) {
        uint64_t v = transpose8x8(t[i]);
        w[i] = post != nullptr ? apply_lanes(post[i], v) : v;
    }
}

}  // namespace corvane

#endif
