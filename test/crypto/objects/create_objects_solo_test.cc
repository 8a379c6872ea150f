/* Objects created from a channel stay for the life of the process. */
#include <gtest/gtest.h>

#include <corvane/bio.h>
#include <corvane/err.h>
#include <corvane/objects.h>

namespace {

// The -1 makes the length come from strlen. The buffer is used without copying, so the text must
// outlive the BIO, as string literals do.
BIO *text_channel(const char *text) { return BIO_new_mem_buf(text, -1); }

TEST(CreateObjects, ReadsLinesUntilTheFirstThatIsNotAnObject)
{
    BIO *in = text_channel(
        "1.3.6.1.4.1.99999.1 crvnTestA Corvane test object A\n"
        "1.3.6.1.4.1.99999.2\tcrvnTestB\r\n"
        "1.3.6.1.4.1.99999.3\n"
        "# a comment ends the list\n"
        "1.3.6.1.4.1.99999.4 crvnTestD\n");
    ASSERT_NE(in, nullptr);
    // Counts the objects created: both names and the long name are optional, and a tab or a CRLF
    // ending is accepted.
    EXPECT_EQ(OBJ_create_objects(in), 3);
    BIO_free(in);

    int a = OBJ_sn2nid("crvnTestA");
    ASSERT_NE(a, NID_undef);
    EXPECT_STREQ(OBJ_nid2ln(a), "Corvane test object A");
    int b = OBJ_sn2nid("crvnTestB");
    ASSERT_NE(b, NID_undef);
    EXPECT_EQ(OBJ_nid2ln(b), nullptr);
    EXPECT_NE(OBJ_txt2nid("1.3.6.1.4.1.99999.3"), NID_undef);
    // Reading stopped at the # line, so the valid line after it had no effect.
    EXPECT_EQ(OBJ_sn2nid("crvnTestD"), NID_undef);
}

TEST(CreateObjects, StopsAtAFailedCreation)
{
    BIO *in = text_channel(
        "1.3.6.1.4.1.99999.10 crvnTestE\n"
        "1.3.6.1.4.1.99999.11 crvnTestE\n" /* the short name is taken */
        "1.3.6.1.4.1.99999.12 crvnTestF\n");
    // The first line counts, the second fails on the duplicate name, and the third is never tried.
    EXPECT_EQ(OBJ_create_objects(in), 1);
    BIO_free(in);
    EXPECT_EQ(OBJ_sn2nid("crvnTestF"), NID_undef);
    ERR_clear_error();

    BIO *bad = text_channel("1.2.3x crvnTestG\n");
    EXPECT_EQ(OBJ_create_objects(bad), 0);
    BIO_free(bad);
    EXPECT_EQ(OBJ_sn2nid("crvnTestG"), NID_undef);
    ERR_clear_error();
}

}  // namespace
