/* EVP_MD and EVP_MD_CTX over the default provider and over a small test
 * provider whose tables are deliberately incomplete. */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/core_dispatch.h>
#include <corvane/crypto.h>
#include <corvane/err.h>
#include <corvane/evp.h>
#include <corvane/params.h>
#include <corvane/provider.h>

#include "internal/evp_md.h"
#include "testutil/testutil.h"

namespace {

using crvn_test::to_hex;

// Tests message digests through the public EVP calls, first with the default provider's algorithms
// and then with a provider defined here. The first fixture fetches SHA2-256 and makes an empty
// context, and its tests take that context through init, update and final, copying or resetting it
// in between. The second loads the tiny provider into a library context of its own; a fetch there
// goes through tiny_query to dispatch tables that each lack some functions. Failures are checked
// by the reason of the newest queued error, so both fixtures empty the queue before and after a
// test.
const char kAbc256[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"; /* FIPS 180-4 */

// Peeks at the newest error without removing it, so a test can go on to check its text or library
// as well.
unsigned long last_reason()
{
    unsigned long e = ERR_peek_last_error();
    return ERR_GET_REASON(e);
}

struct MdDeleter {
    void operator()(EVP_MD *m) const { EVP_MD_free(m); }
};
struct CtxDeleter {
    void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); }
};
using md_ptr = std::unique_ptr<EVP_MD, MdDeleter>;
using ctx_ptr = std::unique_ptr<EVP_MD_CTX, CtxDeleter>;

class Digest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ERR_clear_error();
        sha256_.reset(EVP_MD_fetch(nullptr, "SHA2-256", nullptr));
        ASSERT_NE(sha256_, nullptr);
        ctx_.reset(EVP_MD_CTX_new());
        ASSERT_NE(ctx_, nullptr);
    }
    void TearDown() override { ERR_clear_error(); }
    // Declared before the context, so the context is freed first while the digest it refers to is
    // still held.
    md_ptr sha256_;
    ctx_ptr ctx_;
};

TEST_F(Digest, InitUpdateFinalAndReinitWithoutAType)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    ASSERT_EQ(EVP_DigestInit_ex(ctx_.get(), sha256_.get(), nullptr), 1);
    EXPECT_EQ(EVP_MD_CTX_md(ctx_.get()), sha256_.get());
    ASSERT_EQ(EVP_DigestUpdate(ctx_.get(), "a", 1), 1);
    // The message is split as "a" and "bc"; the digest of "abc" must not depend on where the
    // pieces are cut.
    ASSERT_EQ(EVP_DigestUpdate(ctx_.get(), "bc", 2), 1);
    ASSERT_EQ(EVP_DigestFinal_ex(ctx_.get(), out, &len), 1);
    EXPECT_EQ(to_hex(out, len), kAbc256);

    // A null type reuses the digest already in the context, which EVP_DigestFinal_ex left there.
    ASSERT_EQ(EVP_DigestInit_ex(ctx_.get(), nullptr, nullptr), 1);
    ASSERT_EQ(EVP_DigestUpdate(ctx_.get(), "abc", 3), 1);
    ASSERT_EQ(EVP_DigestFinal(ctx_.get(), out, &len), 1);
    EXPECT_EQ(to_hex(out, len), kAbc256);
    // Unlike the _ex form used above, EVP_DigestFinal also resets the context, so no digest
    // remains.
    EXPECT_EQ(EVP_MD_CTX_md(ctx_.get()), nullptr);
}

TEST_F(Digest, InitWithoutAnyDigestFails)
{
    EXPECT_EQ(EVP_DigestInit_ex(ctx_.get(), nullptr, nullptr), 0);
    EXPECT_EQ(last_reason(), static_cast<unsigned long>(EVP_R_NO_DIGEST_SET));
    EXPECT_STREQ(ERR_reason_error_string(ERR_peek_last_error()), "no digest set");
}

TEST_F(Digest, EmptyUpdateSucceedsEvenUninitialised)
{
    // An update of zero bytes is accepted without any digest set, while a single byte is enough to
    // fail.
    EXPECT_EQ(EVP_DigestUpdate(ctx_.get(), nullptr, 0), 1);
    EXPECT_EQ(EVP_DigestUpdate(ctx_.get(), "x", 1), 0);
    EXPECT_EQ(last_reason(), static_cast<unsigned long>(EVP_R_UPDATE_ERROR));
}

TEST_F(Digest, OneShot)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    ASSERT_EQ(EVP_Digest("abc", 3, out, &len, sha256_.get(), nullptr), 1);
    EXPECT_EQ(to_hex(out, len), kAbc256);
    EXPECT_EQ(EVP_Digest("abc", 3, out, &len, nullptr, nullptr), 0);
}

TEST_F(Digest, CopyCarriesTheStateAndResetEmpties)
{
    ASSERT_EQ(EVP_DigestInit_ex(ctx_.get(), sha256_.get(), nullptr), 1);
    ASSERT_EQ(EVP_DigestUpdate(ctx_.get(), "ab", 2), 1);
    ctx_ptr copy(EVP_MD_CTX_new());
    ASSERT_EQ(EVP_MD_CTX_copy(copy.get(), ctx_.get()), 1);
    /* The original goes on independently of its copy. */
    ASSERT_EQ(EVP_DigestUpdate(ctx_.get(), "zz", 2), 1);
    // The copy was made after "ab", so adding "c" completes "abc". The "zz" given to the original
    // would spoil this result if the two shared state.
    ASSERT_EQ(EVP_DigestUpdate(copy.get(), "c", 1), 1);
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    ASSERT_EQ(EVP_DigestFinal_ex(copy.get(), out, &len), 1);
    EXPECT_EQ(to_hex(out, len), kAbc256);

    EXPECT_EQ(EVP_MD_CTX_reset(ctx_.get()), 1);
    EXPECT_EQ(EVP_MD_CTX_md(ctx_.get()), nullptr);
    EXPECT_EQ(EVP_DigestFinal_ex(ctx_.get(), out, &len), 0);
    // A context that was reset has nothing to copy, and the failure is reported as uninitialised
    // input.
    EXPECT_EQ(EVP_MD_CTX_copy_ex(copy.get(), ctx_.get()), 0);
    EXPECT_EQ(last_reason(), static_cast<unsigned long>(EVP_R_INPUT_NOT_INITIALIZED));
}

TEST_F(Digest, FinalXofOnlyForExtendableOutput)
{
    unsigned char out[100];
    ASSERT_EQ(EVP_DigestInit_ex(ctx_.get(), sha256_.get(), nullptr), 1);
    // SHA2-256 has a fixed output length, so asking for 100 bytes is refused.
    EXPECT_EQ(EVP_DigestFinalXOF(ctx_.get(), out, sizeof(out)), 0);

    md_ptr shake(EVP_MD_fetch(nullptr, "SHAKE128", "provider=default"));
    ASSERT_NE(shake, nullptr);
    ASSERT_EQ(EVP_DigestInit_ex(ctx_.get(), shake.get(), nullptr), 1);
    ASSERT_EQ(EVP_DigestFinalXOF(ctx_.get(), out, sizeof(out)), 1);
    /* SHAKE128 of the empty message (FIPS 202), first 32 of the 100 bytes. */
    EXPECT_EQ(to_hex(out, 32), "7f9c2ba4e88f827d616045507605853ed73b8093f6efbc88eb1a6eacfa66ef26");

    /* The XOF-length control sets the next final's length. */
    unsigned char out64[64];
    unsigned char prefix[100];
    // The first 100 bytes are kept because a shorter SHAKE output is a prefix of a longer one for
    // the same message.
    std::copy(out, out + 100, prefix);
    ASSERT_EQ(EVP_DigestInit_ex(ctx_.get(), shake.get(), nullptr), 1);
    ASSERT_EQ(EVP_MD_CTX_ctrl(ctx_.get(), EVP_MD_CTRL_XOF_LEN, 64, nullptr), 1);
    size_t outl = 0;
    // The provider's function is called directly on the algorithm context, past the EVP finals, to
    // show that the control itself reached the provider.
    ASSERT_EQ(ctx_->digest->dfinal(ctx_->algctx, out64, &outl, 64), 1);
    EXPECT_EQ(outl, 64u);
    EXPECT_EQ(to_hex(out64, 64), to_hex(prefix, 64));
}

TEST_F(Digest, CtrlRoutesToParameters)
{
    md_ptr md5sha1(EVP_MD_fetch(nullptr, "MD5-SHA1", nullptr));
    ASSERT_NE(md5sha1, nullptr);
    ASSERT_EQ(EVP_DigestInit_ex(ctx_.get(), md5sha1.get(), nullptr), 1);
    unsigned char ms[48] = {1};
    // The SSL 3.0 master secret is 48 bytes long, so 47 is refused before the right length is
    // accepted.
    EXPECT_EQ(EVP_MD_CTX_ctrl(ctx_.get(), EVP_CTRL_SSL3_MASTER_SECRET, 47, ms), 0);
    EXPECT_EQ(EVP_MD_CTX_ctrl(ctx_.get(), EVP_CTRL_SSL3_MASTER_SECRET, 48, ms), 1);
    EXPECT_EQ(EVP_MD_CTX_ctrl(ctx_.get(), 12345, 0, nullptr), 0);
    EXPECT_EQ(EVP_MD_CTX_ctrl(nullptr, EVP_MD_CTRL_XOF_LEN, 1, nullptr), 0);
    EXPECT_NE(EVP_MD_CTX_settable_params(ctx_.get()), nullptr);
    // This digest has parameters that can be set on a context but none that can be read, so the
    // two lists differ.
    EXPECT_EQ(EVP_MD_CTX_gettable_params(ctx_.get()), nullptr);
}

TEST_F(Digest, MethodAccessors)
{
    // A null digest gives -1, not 0, and leaves an error in the queue.
    EXPECT_EQ(EVP_MD_size(nullptr), -1);
    EXPECT_EQ(last_reason(), static_cast<unsigned long>(EVP_R_MESSAGE_DIGEST_IS_NULL));
    EXPECT_STREQ(ERR_reason_error_string(ERR_peek_last_error()), "message digest is null");
    // The digest was fetched as SHA2-256 but also answers to its alias. SHA2-224 is another
    // algorithm and must not match.
    EXPECT_TRUE(EVP_MD_is_a(sha256_.get(), "SHA256"));
    EXPECT_FALSE(EVP_MD_is_a(sha256_.get(), "SHA2-224"));
    EXPECT_NE(EVP_MD_provider(sha256_.get()), nullptr);
    EXPECT_STREQ(CRVN_PROVIDER_name(EVP_MD_provider(sha256_.get())), "default");
    EXPECT_NE(EVP_MD_number(sha256_.get()), 0);
    std::vector<std::string> names;
    // The lambda captures nothing, so it converts to the plain function pointer required here; the
    // vector reaches it through the void pointer.
    EXPECT_EQ(EVP_MD_names_do_all(sha256_.get(), [](const char *n, void *d) {
        static_cast<std::vector<std::string> *>(d)->push_back(n);
    }, &names), 1);
    EXPECT_EQ(names.size(), 3u);
    EXPECT_NE(EVP_MD_gettable_params(sha256_.get()), nullptr);
    EXPECT_EQ(EVP_MD_settable_ctx_params(sha256_.get()), nullptr);
    EXPECT_EQ(EVP_MD_up_ref(sha256_.get()), 1);
    // Gives back the reference taken just above, leaving the fixture's own one to keep the digest
    // alive.
    EVP_MD_free(sha256_.get());
    EVP_MD_free(nullptr);
}

TEST_F(Digest, UnknownDigestIsUnsupported)
{
    EXPECT_EQ(EVP_MD_fetch(nullptr, "NO-SUCH-DIGEST", nullptr), nullptr);
    unsigned long e = ERR_peek_last_error();
    EXPECT_EQ(ERR_GET_LIB(e), ERR_LIB_EVP);
    EXPECT_EQ(ERR_GET_REASON(e), ERR_GET_REASON(ERR_R_UNSUPPORTED));
    EXPECT_STREQ(ERR_reason_error_string(e), "unsupported");
    ERR_clear_error();
    // The digest exists, but the property query limits the search to a provider that does not
    // offer it.
    EXPECT_EQ(EVP_MD_fetch(nullptr, "SHA2-256", "provider=base"), nullptr);
}

/* ---- a provider with a broken and an uncopyable digest ------------------ */

struct tiny_ctx {
    size_t n;
};
// The memory is zeroed and the provider context argument is ignored, since this provider has none.
void *tiny_newctx(void *) { return CRVN_zalloc(sizeof(tiny_ctx)); }
void tiny_freectx(void *c) { CRVN_free(c); }
int tiny_init(void *c)
{
    static_cast<tiny_ctx *>(c)->n = 0;
    return 1;
}
// Adds up lengths and does not look at the data, which is enough for a digest that only has to be
// callable.
int tiny_update(void *c, const unsigned char *, size_t inl)
{
    static_cast<tiny_ctx *>(c)->n += inl;
    return 1;
}
int tiny_final(void *c, unsigned char *out, size_t *outl, size_t outsz)
{
    if (outsz < 1)
        return 0;
    // The one-byte result is the message length modulo 256, so 300 bytes of input would give 44.
    out[0] = static_cast<unsigned char>(static_cast<tiny_ctx *>(c)->n);
    *outl = 1;
    return 1;
}
// The caller decides which parameters it asks for. One that is not in the list counts as success,
// and only a failed write returns 0.
int tiny_get_params(CRVN_PARAM params[])
{
    CRVN_PARAM *p = CRVN_PARAM_locate(params, "size");
    if (p != nullptr && !CRVN_PARAM_set_size_t(p, 1))
        return 0;
    p = CRVN_PARAM_locate(params, "blocksize");
    return p == nullptr || CRVN_PARAM_set_size_t(p, 1);
}

// A dispatch entry stores every function as void (*)(void), and the id alone says which signature
// to cast back to. An id paired with the wrong function would still compile.
template <typename Fn>
CRVN_DISPATCH f(int id, Fn *fn)
{
    return {id, reinterpret_cast<void (*)(void)>(fn)};
}

// Complete except for a dupctx entry: it can be fetched and used, but its contexts cannot be
// copied. The zero entry ends the table.
const CRVN_DISPATCH kNoDup[] = {
    f(CRVN_FUNC_DIGEST_NEWCTX, tiny_newctx),     f(CRVN_FUNC_DIGEST_INIT, tiny_init),
    f(CRVN_FUNC_DIGEST_UPDATE, tiny_update),     f(CRVN_FUNC_DIGEST_FINAL, tiny_final),
    f(CRVN_FUNC_DIGEST_FREECTX, tiny_freectx),   f(CRVN_FUNC_DIGEST_GET_PARAMS, tiny_get_params),
    {0, nullptr},
};
// Without freectx a context made by newctx could not be released, so the fetch has to reject this
// table.
const CRVN_DISPATCH kNoFree[] = {
    f(CRVN_FUNC_DIGEST_NEWCTX, tiny_newctx),   f(CRVN_FUNC_DIGEST_INIT, tiny_init),
    f(CRVN_FUNC_DIGEST_UPDATE, tiny_update),   f(CRVN_FUNC_DIGEST_FINAL, tiny_final),
    f(CRVN_FUNC_DIGEST_GET_PARAMS, tiny_get_params),
    {0, nullptr},
};
// Has every function needed to hash but no get_params, so the digest and block sizes cannot be
// learned.
const CRVN_DISPATCH kNoParams[] = {
    f(CRVN_FUNC_DIGEST_NEWCTX, tiny_newctx),   f(CRVN_FUNC_DIGEST_INIT, tiny_init),
    f(CRVN_FUNC_DIGEST_UPDATE, tiny_update),   f(CRVN_FUNC_DIGEST_FINAL, tiny_final),
    f(CRVN_FUNC_DIGEST_FREECTX, tiny_freectx), {0, nullptr},
};
const CRVN_ALGORITHM kTinyDigests[] = {
    {"TINY-NODUP", "provider=tiny", kNoDup},
    {"TINY-NOFREE", "provider=tiny", kNoFree},
    {"TINY-NOPARAMS", "provider=tiny", kNoParams},
    {nullptr, nullptr, nullptr},
};
const CRVN_ALGORITHM *tiny_query(void *, int id, int *no_cache)
{
    *no_cache = 0;
    // Any operation other than digests gets null, meaning that this provider offers nothing for
    // it.
    return id == CRVN_OPERATION_DIGEST ? kTinyDigests : nullptr;
}
const CRVN_DISPATCH kTinyProvider[] = {f(CRVN_FUNC_PROVIDER_QUERY_OPERATION, tiny_query), {0, nullptr}};
// The provider keeps no state, so its context is null and the core functions passed in are left
// unused.
int tiny_init_provider(const CRVN_CORE_HANDLE *, const CRVN_DISPATCH *, const CRVN_DISPATCH **out, void **pctx)
{
    *out = kTinyProvider;
    *pctx = nullptr;
    return 1;
}

class TinyProvider : public ::testing::Test {
protected:
    void SetUp() override
    {
        ERR_clear_error();
        // A separate library context keeps the tiny provider out of the default one that the other
        // fixture uses.
        lib_ = CRVN_LIB_CTX_new();
        ASSERT_NE(lib_, nullptr);
        ASSERT_EQ(CRVN_PROVIDER_add_builtin(lib_, "tiny", tiny_init_provider), 1);
        prov_ = CRVN_PROVIDER_load(lib_, "tiny");
        ASSERT_NE(prov_, nullptr);
    }
    void TearDown() override
    {
        // The provider is unloaded before the library context it was loaded into is freed. Digests
        // fetched in a test are local to it and are gone by then.
        CRVN_PROVIDER_unload(prov_);
        CRVN_LIB_CTX_free(lib_);
        ERR_clear_error();
    }
    CRVN_LIB_CTX *lib_ = nullptr;
    CRVN_PROVIDER *prov_ = nullptr;
};

TEST_F(TinyProvider, CopyWithoutDupctxFails)
{
    md_ptr md(EVP_MD_fetch(lib_, "TINY-NODUP", nullptr));
    ASSERT_NE(md, nullptr);
    ctx_ptr a(EVP_MD_CTX_new()), b(EVP_MD_CTX_new());
    ASSERT_EQ(EVP_DigestInit_ex(a.get(), md.get(), nullptr), 1);
    // Init succeeds, so the missing function shows only at the copy, with an error of its own and
    // not a general one.
    EXPECT_EQ(EVP_MD_CTX_copy_ex(b.get(), a.get()), 0);
    EXPECT_EQ(last_reason(), static_cast<unsigned long>(EVP_R_NOT_ABLE_TO_COPY_CTX));
    EXPECT_STREQ(ERR_reason_error_string(ERR_peek_last_error()), "not able to copy ctx");
}

TEST_F(TinyProvider, TablesWithoutFreectxOrParametersAreRejected)
{
    /* A fetch may build every method of the provider, so the errors of both
     * rejections are gathered together. */
    EXPECT_EQ(EVP_MD_fetch(lib_, "TINY-NOFREE", nullptr), nullptr);
    EXPECT_EQ(EVP_MD_fetch(lib_, "TINY-NOPARAMS", nullptr), nullptr);
    bool saw_invalid = false, saw_params = false;
    // The whole queue is searched, since the order of the two rejections depends on how the
    // fetches build the methods. Each flag stays set once its reason has been seen.
    for (unsigned long e : crvn_test::drain_errors()) {
        saw_invalid |= ERR_GET_REASON(e) == ERR_GET_REASON(ERR_R_INVALID_PROVIDER_FUNCTIONS);
        saw_params |= ERR_GET_LIB(e) == ERR_LIB_EVP && ERR_GET_REASON(e) == EVP_R_CANNOT_GET_PARAMETERS;
    }
    EXPECT_TRUE(saw_invalid);
    EXPECT_TRUE(saw_params);
}

}  // namespace
