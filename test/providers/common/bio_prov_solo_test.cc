/* The providers' channel upcalls and the "BIO to Core filter" channels.
 * The upcall slots are process-wide, so this runs in a process of its own
 * and the first test relies on nothing having offered the upcalls yet. */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <corvane/bio.h>
#include <corvane/core_dispatch.h>
#include <corvane/err.h>

#include "prov/bio.h"
#include "prov/provider_ctx.h"

namespace {

CRVN_LIB_CTX *fake_libctx(const CRVN_CORE_HANDLE *) { return nullptr; }

int stub_reads = 0;
int stub_read_ex(BIO *, void *, size_t, size_t *bytes_read)
{
    stub_reads++;
    *bytes_read = 0;
    return 0;
}

template <typename Fn>
CRVN_DISPATCH entry(int id, Fn *f)
{
    return {id, reinterpret_cast<void (*)(void)>(f)};
}

/* A core table: the library's own channel calls, with a counting read_ex
 * placed after the real one to show the first entry of an id counts. */
const CRVN_DISPATCH core_table[] = {
    entry<CRVN_FUNC_core_get_libctx_fn>(CRVN_FUNC_CORE_GET_LIBCTX, fake_libctx),
    entry<CRVN_FUNC_BIO_new_membuf_fn>(CRVN_FUNC_BIO_NEW_MEMBUF, BIO_new_mem_buf),
    entry<CRVN_FUNC_BIO_read_ex_fn>(CRVN_FUNC_BIO_READ_EX, BIO_read_ex),
    entry<CRVN_FUNC_BIO_read_ex_fn>(CRVN_FUNC_BIO_READ_EX, stub_read_ex),
    entry<CRVN_FUNC_BIO_write_ex_fn>(CRVN_FUNC_BIO_WRITE_EX, BIO_write_ex),
    entry<CRVN_FUNC_BIO_free_fn>(CRVN_FUNC_BIO_FREE, BIO_free),
    entry<CRVN_FUNC_BIO_puts_fn>(CRVN_FUNC_BIO_PUTS, BIO_puts),
    entry<CRVN_FUNC_BIO_gets_fn>(CRVN_FUNC_BIO_GETS, BIO_gets),
    entry<CRVN_FUNC_BIO_ctrl_fn>(CRVN_FUNC_BIO_CTRL, BIO_ctrl),
    {0, nullptr},
};

TEST(CoreBio, MissingUpcallsGiveFailureValues)
{
    BIO *mem = BIO_new(BIO_s_mem());
    ASSERT_NE(mem, nullptr);
    char buf[8];
    size_t n = 99;
    EXPECT_EQ(prov_bio_read_ex(mem, buf, sizeof(buf), &n), 0);
    EXPECT_EQ(prov_bio_write_ex(mem, "x", 1, &n), 0);
    EXPECT_EQ(prov_bio_puts(mem, "x"), -1);
    EXPECT_EQ(prov_bio_gets(mem, buf, sizeof(buf)), -1);
    EXPECT_EQ(prov_bio_ctrl(mem, BIO_CTRL_PENDING, 0, nullptr), -1);
    EXPECT_EQ(prov_bio_new_membuf("x", 1), nullptr);
    EXPECT_EQ(BIO_pending(mem), 0);
    BIO_free(mem);
}

TEST(CoreBio, ContextNeedsTheLibraryContextUpcall)
{
    const CRVN_DISPATCH no_libctx[] = {core_table[1], {0, nullptr}};
    EXPECT_EQ(prov_builtin_ctx_new(nullptr, no_libctx), nullptr);
    EXPECT_EQ(prov_builtin_ctx_new(nullptr, nullptr), nullptr);
}

TEST(CoreBio, FilterForwardsToTheCoreChannel)
{
    PROVIDER_CONTEXT *provctx = prov_builtin_ctx_new(nullptr, core_table);
    ASSERT_NE(provctx, nullptr);
    BIO *core = BIO_new(BIO_s_mem());
    ASSERT_NE(core, nullptr);
    BIO *bio = prov_bio_new_from_core_bio(provctx, core);
    ASSERT_NE(bio, nullptr);
    EXPECT_EQ(BIO_method_type(bio), 0x219);
    EXPECT_STREQ(BIO_method_name(bio), "BIO to Core filter");

    size_t n = 0;
    ASSERT_EQ(BIO_write_ex(bio, "first line\n", 11, &n), 1);
    EXPECT_EQ(n, 11u);
    EXPECT_EQ(BIO_puts(bio, "second\n"), 7);
    EXPECT_EQ(BIO_pending(core), 18);
    EXPECT_EQ(BIO_pending(bio), 18); /* ctrl reaches the core channel */

    char line[32];
    EXPECT_EQ(BIO_gets(bio, line, sizeof(line)), 11);
    EXPECT_STREQ(line, "first line\n");
    char rest[32] = {};
    ASSERT_EQ(BIO_read_ex(bio, rest, sizeof(rest), &n), 1);
    EXPECT_EQ(std::string(rest, n), "second\n");
    EXPECT_EQ(stub_reads, 0); /* the first read_ex entry was kept */

    BIO_free(bio);
    EXPECT_EQ(BIO_pending(core), 0); /* the core channel stays open */
    BIO_free(core);
    prov_ctx_free(provctx);
}

TEST(CoreBio, ForwardersUseTheUpcalls)
{
    ASSERT_EQ(prov_bio_from_dispatch(core_table), 1);
    BIO *mem = prov_bio_new_membuf("abc", 3);
    ASSERT_NE(mem, nullptr);
    char buf[4] = {};
    size_t n = 0;
    ASSERT_EQ(prov_bio_read_ex(mem, buf, sizeof(buf), &n), 1);
    EXPECT_EQ(n, 3u);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(prov_bio_free(mem), 1);
}

TEST(CoreBio, RefusesAMissingCoreChannel)
{
    PROVIDER_CONTEXT *provctx = prov_builtin_ctx_new(nullptr, core_table);
    ASSERT_NE(provctx, nullptr);
    ERR_clear_error();
    EXPECT_EQ(prov_bio_new_from_core_bio(provctx, nullptr), nullptr);
    EXPECT_NE(ERR_get_error(), 0u);
    prov_ctx_free(provctx);
}

}  // namespace
