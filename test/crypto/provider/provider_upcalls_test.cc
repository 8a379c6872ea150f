/* The core's upcalls as a provider sees them, and the provider's reason
 * texts. */
#include <cstdarg>
#include <cstring>

#include <corvane/dso.h>
#include <corvane/params.h>

#include "probe_provider.h"

namespace {

using crvn_test::drain_raised;
using crvn_test::ProviderTest;

// Registers the probe in each fresh context but leaves loading to the test, which may have to set
// the reasons or parameters first.
class UpcallTest : public ProviderTest {
protected:
    void SetUp() override
    {
        // The base step comes first, since it resets the probe and makes the context that the
        // provider is added to.
        ProviderTest::SetUp();
        ASSERT_EQ(CRVN_PROVIDER_add_builtin(ctx, "probe", probe::init), 1);
    }
    // Remembers the provider so that TearDown can unload it. The check here does not stop the
    // test, which is why callers assert on the result themselves.
    CRVN_PROVIDER *load()
    {
        CRVN_PROVIDER *prov = CRVN_PROVIDER_try_load(ctx, "probe");
        EXPECT_NE(prov, nullptr);
        loaded = prov;
        return prov;
    }
    void TearDown() override
    {
        // Unloaded while the context still exists. loaded is null if the test loaded nothing or
        // has already unloaded, which the unload accepts.
        CRVN_PROVIDER_unload(loaded);
        ProviderTest::TearDown();
    }
    template <typename Fn>
    Fn *core(int id)
    {
        // The id and Fn have to match, as the cast checks nothing. An id that is not in the table
        // gives null.
        return reinterpret_cast<Fn *>(probe::core_function(id));
    }
    CRVN_PROVIDER *loaded = nullptr;
};

/* Raises through the upcalls, the way a provider's code would. */
void provider_raise(const CRVN_CORE_HANDLE *handle, uint32_t reason, const char *fmt, ...)
{
    // Looked up anew on each call, so the functions come from the table of the latest init.
    auto new_error = reinterpret_cast<CRVN_FUNC_core_new_error_fn *>(probe::core_function(CRVN_FUNC_CORE_NEW_ERROR));
    auto debug =
        reinterpret_cast<CRVN_FUNC_core_set_error_debug_fn *>(probe::core_function(CRVN_FUNC_CORE_SET_ERROR_DEBUG));
    auto vset = reinterpret_cast<CRVN_FUNC_core_vset_error_fn *>(probe::core_function(CRVN_FUNC_CORE_VSET_ERROR));
    // The order matters: new_error opens the record, then debug and vset fill in its place, reason
    // and text.
    new_error();
    debug(handle, "probe.c", 12, "probe_func");
    va_list ap;
    // Started even when fmt is null, which callers use for an error without text.
    va_start(ap, fmt);
    vset(handle, reason, fmt, ap);
    va_end(ap);
}

TEST_F(UpcallTest, TheCoreTableHasEveryFrameFunction)
{
    ASSERT_NE(load(), nullptr);
    // The ids have gaps, so they are listed one by one, and a failure prints the missing one.
    for (int id : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 40, 41, 42, 43, 44,
                   45, 46, 47, 48, 49})
        EXPECT_NE(probe::core_function(id), nullptr) << id;
    auto zalloc = core<CRVN_FUNC_CRYPTO_zalloc_fn>(CRVN_FUNC_CRYPTO_ZALLOC);
    auto clear_free = core<CRVN_FUNC_CRYPTO_clear_free_fn>(CRVN_FUNC_CRYPTO_CLEAR_FREE);
    auto *p = static_cast<unsigned char *>(zalloc(16, "probe.c", 1));
    ASSERT_NE(p, nullptr);
    // The last of the 16 bytes stands for the whole block being zeroed.
    EXPECT_EQ(p[15], 0);
    clear_free(p, 16, "probe.c", 2);

    /* A channel made and read through the upcalls alone. */
    auto membuf = core<CRVN_FUNC_BIO_new_membuf_fn>(CRVN_FUNC_BIO_NEW_MEMBUF);
    auto read_ex = core<CRVN_FUNC_BIO_read_ex_fn>(CRVN_FUNC_BIO_READ_EX);
    auto bio_free = core<CRVN_FUNC_BIO_free_fn>(CRVN_FUNC_BIO_FREE);
    BIO *bio = membuf("echo", 4);
    ASSERT_NE(bio, nullptr);
    char buf[8] = {0};
    size_t got = 0;
    // Asks for 8 bytes where 4 exist: a short read succeeds and reports 4 in got.
    EXPECT_EQ(read_ex(bio, buf, sizeof(buf), &got), 1);
    EXPECT_EQ(std::string(buf, got), "echo");
    EXPECT_EQ(bio_free(bio), 1);
}

TEST_F(UpcallTest, CoreParametersNameTheProviderAndItsSettings)
{
    CRVN_PROVIDER *prov = crvn_provider_find(ctx, "probe", 1);
    // Added through a separate reference that is given back before the load. The settings stay
    // with the provider, not with the reference.
    ASSERT_EQ(crvn_provider_add_parameter(prov, "greeting", "hi there"), 1);
    ASSERT_EQ(crvn_provider_add_parameter(prov, "other.setting", "x"), 1);
    crvn_provider_free(prov);
    ASSERT_NE(load(), nullptr);

    auto gettable = core<CRVN_FUNC_core_gettable_params_fn>(CRVN_FUNC_CORE_GETTABLE_PARAMS);
    auto get = core<CRVN_FUNC_core_get_params_fn>(CRVN_FUNC_CORE_GET_PARAMS);
    // Lists just the three fixed keys. The configured settings are missing from it, although the
    // request below can read them by name.
    const CRVN_PARAM *types = gettable();
    ASSERT_NE(types, nullptr);
    EXPECT_STREQ(types[0].key, "corvane-version");
    EXPECT_STREQ(types[1].key, "provider-name");
    EXPECT_STREQ(types[2].key, "module-filename");
    EXPECT_EQ(types[3].key, nullptr);

    const char *version = nullptr, *name = nullptr, *module = nullptr, *greeting = nullptr;
    CRVN_PARAM request[] = {
        CRVN_PARAM_utf8_ptr("corvane-version", &version, 0),
        CRVN_PARAM_utf8_ptr("provider-name", &name, 0),
        CRVN_PARAM_utf8_ptr("module-filename", &module, 0),
        CRVN_PARAM_utf8_ptr("greeting", &greeting, 0),
        CRVN_PARAM_END,
    };
    // Succeeds although one of the four has no value. The pointer for the module file name simply
    // stays null.
    EXPECT_EQ(get(probe::last_handle, request), 1);
    EXPECT_STREQ(version, "3.0.0");
    EXPECT_STREQ(name, "probe");
    EXPECT_EQ(module, nullptr); /* built in: no module file */
    EXPECT_STREQ(greeting, "hi there");
}

TEST_F(UpcallTest, LibraryContextAndThreadStartReachTheProvider)
{
    ASSERT_NE(load(), nullptr);
    auto get_libctx = core<CRVN_FUNC_core_get_libctx_fn>(CRVN_FUNC_CORE_GET_LIBCTX);
    EXPECT_EQ(get_libctx(probe::last_handle), ctx);
    // A null handle is answered with null.
    EXPECT_EQ(get_libctx(nullptr), nullptr);

    // Static, so the handler can reach it without a capture and still convert to a plain function
    // pointer.
    static std::atomic<void *> stopped_with{nullptr};
    stopped_with = nullptr;
    auto thread_start = core<CRVN_FUNC_core_thread_start_fn>(CRVN_FUNC_CORE_THREAD_START);
    // A thread of its own, so that stopping it runs this handler without ending the main thread's
    // library state.
    std::thread([&] {
        EXPECT_EQ(thread_start(probe::last_handle, [](void *provctx) { stopped_with = provctx; }), 1);
        CORVANE_thread_stop();
    }).join();
    // The handler is called with the provider's own context, not with the core handle it was
    // registered under.
    EXPECT_EQ(stopped_with.load(), &probe::seen);
}

TEST_F(UpcallTest, ReasonsWithoutLibraryBitsAreTheProvidersOwn)
{
    // Static, so the table outlives the provider, which goes only in TearDown after this function
    // has returned.
    static const CRVN_REASON_STRING reasons[] = {{0x65, "probe reason"}, {0, nullptr}};
    // Has to come before the load, because init picks its dispatch table by this setting.
    probe::config.reasons = reasons;
    CRVN_PROVIDER *prov = load();
    ASSERT_NE(prov, nullptr);
    int lib = crvn_provider_error_library(prov);
    // The provider gets a library number of its own from the user range, which keeps its reasons
    // apart from the library's.
    ASSERT_GE(lib, ERR_LIB_USER);

    // 0x65 has no library bits, so the core adds the provider's number. The format and 7 become
    // "detail 7".
    provider_raise(probe::last_handle, 0x65, "detail %d", 7);
    const char *file = nullptr, *func = nullptr, *data = nullptr;
    int line = 0, flags = 0;
    unsigned long e = ERR_get_error_all(&file, &line, &func, &data, &flags);
    EXPECT_EQ(ERR_GET_LIB(e), lib);
    EXPECT_EQ(ERR_GET_REASON(e), 0x65);
    EXPECT_STREQ(file, "probe.c");
    EXPECT_EQ(line, 12);
    EXPECT_STREQ(func, "probe_func");
    EXPECT_STREQ(data, "detail 7");
    // The provider's name serves as the library text for its number.
    EXPECT_STREQ(ERR_lib_error_string(e), "probe");
    EXPECT_STREQ(ERR_reason_error_string(e), "probe reason");

    /* A packed code keeps its library; bit 31 makes a system error. */
    provider_raise(probe::last_handle, static_cast<uint32_t>(ERR_PACK(ERR_LIB_DSO, 0, DSO_R_LOAD_FAILED)), nullptr);
    // 0x80000002 is bit 31 plus 2, which arrives as library ERR_LIB_SYS with reason 2.
    provider_raise(probe::last_handle, 0x80000000u | 2u, nullptr);
    auto errs = drain_raised();
    ASSERT_EQ(errs.size(), 2u);
    EXPECT_EQ(errs[0].lib, ERR_LIB_DSO);
    EXPECT_EQ(errs[0].reason, DSO_R_LOAD_FAILED);
    EXPECT_EQ(errs[1].lib, ERR_LIB_SYS);
    EXPECT_EQ(errs[1].reason, 2);
}

TEST_F(UpcallTest, ReasonTextsLeaveWithTheProvider)
{
    static const CRVN_REASON_STRING reasons[] = {{1, "short-lived reason"}, {0, nullptr}};
    probe::config.reasons = reasons;
    ASSERT_NE(load(), nullptr);
    // Packed while the provider is still loaded, since its library number is read from it.
    unsigned long code = ERR_PACK(crvn_provider_error_library(loaded), 0, 1);
    EXPECT_STREQ(ERR_reason_error_string(code), "short-lived reason");
    CRVN_PROVIDER_unload(loaded);
    loaded = nullptr;
    // Unloading alone leaves the store's reference. Freeing the context drops that last one, and
    // the texts go with the provider.
    CRVN_LIB_CTX_free(ctx);
    ctx = nullptr;
    EXPECT_EQ(ERR_reason_error_string(code), nullptr);
}

TEST_F(UpcallTest, ReasonsWithLibraryBitsFailInitialisation)
{
    // The first entry is valid, so the check has to look past it. 0x800001 is reason 1 with bit 23
    // set, which lies outside the reason part.
    static const CRVN_REASON_STRING bad[] = {{1, "fine"}, {0x800001, "has library bits"}, {0, nullptr}};
    static const CRVN_REASON_STRING negative[] = {{-5, "negative"}, {0, nullptr}};
    for (const CRVN_REASON_STRING *table : {bad, negative}) {
        // Clears the counts of the previous round, and with them the settings, so the table is set
        // after it.
        probe::reset();
        probe::config.reasons = table;
        EXPECT_EQ(CRVN_PROVIDER_try_load(ctx, "probe"), nullptr);
        /* The provider's init had succeeded: what it made is torn down. */
        EXPECT_EQ(probe::seen.inits.load(), 1);
        EXPECT_EQ(probe::seen.teardowns.load(), 1);
    }
    drain_raised();
}

TEST_F(UpcallTest, ErrorMarksWorkThroughTheUpcalls)
{
    // The upcalls work on the calling thread's queue, the same one that drain_raised reads at the
    // end.
    ASSERT_NE(load(), nullptr);
    auto mark = core<CRVN_FUNC_core_set_error_mark_fn>(CRVN_FUNC_CORE_SET_ERROR_MARK);
    auto pop = core<CRVN_FUNC_core_pop_error_to_mark_fn>(CRVN_FUNC_CORE_POP_ERROR_TO_MARK);
    auto clear = core<CRVN_FUNC_core_clear_last_error_mark_fn>(CRVN_FUNC_CORE_CLEAR_LAST_ERROR_MARK);
    provider_raise(probe::last_handle, 1, nullptr);
    EXPECT_EQ(mark(), 1);
    provider_raise(probe::last_handle, 2, nullptr);
    // Drops what came after the mark, so 2 goes and 1 stays. The mark is used up, and a new one is
    // set for the next step.
    EXPECT_EQ(pop(), 1);
    EXPECT_EQ(mark(), 1);
    provider_raise(probe::last_handle, 3, nullptr);
    // Removes only the mark and keeps the errors behind it, so 3 survives and the queue holds 1
    // and 3.
    EXPECT_EQ(clear(), 1);
    auto errs = drain_raised();
    ASSERT_EQ(errs.size(), 2u);
    EXPECT_EQ(errs[0].reason, 1);
    EXPECT_EQ(errs[1].reason, 3);
}

}  // namespace
