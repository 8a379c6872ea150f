/*
 * Checks how big numbers travel through parameter records as unsigned little-endian bytes. The
 * first tests set a number into a caller's buffer and read it back, then try values and records
 * that must be refused. The last one pushes numbers through the builder, where a secure number
 * lands in the separate block described by the terminator. Numbers and arrays obtained on the way
 * belong to the test and are freed by it.
 */
#include <cstring>

#include <gtest/gtest.h>

#include <corvane/bn.h>
#include <corvane/err.h>
#include <corvane/param_build.h>
#include <corvane/params.h>

#include "testutil/testutil.h"

namespace {

struct bn_deleter {
    void operator()(BIGNUM *b) const { BN_free(b); }
};
using bn_ptr = std::unique_ptr<BIGNUM, bn_deleter>;

// BN_hex2bn allocates the number because b starts as null, and the returned pointer takes
// ownership of it.
bn_ptr from_hex(const char *hex)
{
    BIGNUM *b = nullptr;
    EXPECT_GT(BN_hex2bn(&b, hex), 0);
    return bn_ptr(b);
}

TEST(ParamsBN, SetWritesLittleEndianPaddedAndGetReadsBack)
{
    bn_ptr n = from_hex("0102030405");
    unsigned char buf[8];
    // The filler makes it visible that the unused high bytes are really written as zero.
    std::memset(buf, 0xEE, sizeof(buf));
    CRVN_PARAM p = CRVN_PARAM_construct_BN("n", buf, sizeof(buf));
    ASSERT_EQ(CRVN_PARAM_set_BN(&p, n.get()), 1);
    // The number needs five bytes, but the whole 8-byte buffer is filled and reported.
    EXPECT_EQ(p.return_size, 8u);
    EXPECT_EQ(crvn_test::to_hex(buf, sizeof(buf)), "0504030201000000");

    BIGNUM *back = nullptr;
    ASSERT_EQ(CRVN_PARAM_get_BN(&p, &back), 1);
    EXPECT_EQ(BN_cmp(back, n.get()), 0);
    /* An existing number is reused. */
    BIGNUM *same = back;
    ASSERT_EQ(CRVN_PARAM_get_BN(&p, &back), 1);
    EXPECT_EQ(back, same);
    BN_free(back);
}

TEST(ParamsBN, SetRefusesWhatDoesNotFit)
{
    bn_ptr n = from_hex("010203");
    unsigned char buf[2];
    CRVN_PARAM p = CRVN_PARAM_construct_BN("n", buf, sizeof(buf));
    EXPECT_EQ(CRVN_PARAM_set_BN(&p, n.get()), 0);
    // The refused set still reports the three bytes needed.
    EXPECT_EQ(p.return_size, 3u);

    /* A size query needs no buffer. */
    CRVN_PARAM q = CRVN_PARAM_construct_BN("n", nullptr, 0);
    EXPECT_EQ(CRVN_PARAM_set_BN(&q, n.get()), 1);
    EXPECT_EQ(q.return_size, 3u);

    BN_set_negative(n.get(), 1);
    // A negative number is refused even as a size query.
    EXPECT_EQ(CRVN_PARAM_set_BN(&q, n.get()), 0);
    EXPECT_EQ(CRVN_PARAM_set_BN(&q, nullptr), 0);
    int i = 0;
    CRVN_PARAM wrong = CRVN_PARAM_construct_int("n", &i);
    EXPECT_EQ(CRVN_PARAM_set_BN(&wrong, from_hex("01").get()), 0);
    BIGNUM *out = nullptr;
    EXPECT_EQ(CRVN_PARAM_get_BN(&wrong, &out), 0);
    EXPECT_EQ(CRVN_PARAM_get_BN(nullptr, &out), 0);
}

TEST(ParamBuildBN, PushesPlainPaddedAndSecureNumbers)
{
    CRVN_PARAM_BLD *bld = CRVN_PARAM_BLD_new();
    ASSERT_NE(bld, nullptr);
    bn_ptr a = from_hex("ABCDEF");
    bn_ptr b = from_hex("01");
    BIGNUM *s = BN_secure_new();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(BN_set_word(s, 0x1234), 1);
    ASSERT_EQ(CRVN_PARAM_BLD_push_BN(bld, "a", a.get()), 1);
    ASSERT_EQ(CRVN_PARAM_BLD_push_BN_pad(bld, "b", b.get(), 4), 1);
    ASSERT_EQ(CRVN_PARAM_BLD_push_BN(bld, "s", s), 1);
    // ABCDEF needs three bytes, so a width of 2 is refused and no "c" record appears.
    EXPECT_EQ(CRVN_PARAM_BLD_push_BN_pad(bld, "c", a.get(), 2), 0);
    ERR_clear_error();
    CRVN_PARAM *params = CRVN_PARAM_BLD_to_param(bld);
    ASSERT_NE(params, nullptr);

    EXPECT_EQ(params[0].data_size, 3u);
    EXPECT_EQ(crvn_test::to_hex(static_cast<unsigned char *>(params[0].data), 3), "efcdab");
    EXPECT_EQ(params[1].data_size, 4u);
    EXPECT_EQ(crvn_test::to_hex(static_cast<unsigned char *>(params[1].data), 4), "01000000");
    /* The secure number sits in the block the terminator describes. */
    const CRVN_PARAM &end = params[3];
    EXPECT_EQ(end.data_type, (unsigned int)CRVN_PARAM_TYPE_ALLOCATED_END);
    // The two-byte secure number takes one whole 8-byte block.
    EXPECT_EQ(end.data_size, 8u);
    EXPECT_EQ(params[2].data, end.data);

    BIGNUM *back = nullptr;
    ASSERT_EQ(CRVN_PARAM_get_BN(CRVN_PARAM_locate_const(params, "s"), &back), 1);
    EXPECT_EQ(BN_get_word(back), 0x1234u);
    BN_free(back);
    CRVN_PARAM_BLD_free_params(params);
    CRVN_PARAM_BLD_free(bld);
    BN_clear_free(s);
}

}  // namespace
