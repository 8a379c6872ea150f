/* A built-in test provider whose behaviour each test sets, and the helpers
 * the provider tests share. */
#ifndef CRVN_TEST_PROBE_PROVIDER_H
#define CRVN_TEST_PROBE_PROVIDER_H

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/core_dispatch.h>
#include <corvane/provider.h>

#include "internal/provider.h"

namespace probe {

// These switches are read at the moment of use, not at registration. init reads fail_init,
// slow_init and reasons each time it runs, so they must be set before the load, while
// self_test_result can still be changed on a loaded provider.
struct settings {
    bool fail_init = false;
    bool slow_init = false;                     /* widens the window for racing threads */
    const CRVN_REASON_STRING *reasons = nullptr; /* NULL: no get_reason_strings */
    int self_test_result = 1;
};

// Atomic because init may run on racing threads. The address of the one instance also serves as
// the provider context that init hands out.
struct counters {
    std::atomic<int> inits{0};
    std::atomic<int> teardowns{0};
};

// Inline variables give the whole program one instance, so this state outlives a test and has to
// be cleared by reset.
inline settings config;
inline counters seen;
/* What the last successful init received. */
inline const CRVN_CORE_HANDLE *last_handle = nullptr;
// The pointer is kept as received, without copying the table. core_function walks it after init
// has returned.
inline const CRVN_DISPATCH *last_core = nullptr;

namespace detail {

inline const CRVN_REASON_STRING *get_reasons(void *) { return config.reasons; }
inline void teardown(void *) { seen.teardowns++; }
inline int self_test(void *) { return config.self_test_result; }

inline const CRVN_DISPATCH plain_table[] = {
    {CRVN_FUNC_PROVIDER_TEARDOWN, reinterpret_cast<void (*)(void)>(teardown)},
    {CRVN_FUNC_PROVIDER_SELF_TEST, reinterpret_cast<void (*)(void)>(self_test)},
    {0, nullptr},
};
// The same as plain_table plus the reason strings entry. Having two tables lets a test tell a
// provider that lacks the function from one that has it.
inline const CRVN_DISPATCH reasons_table[] = {
    {CRVN_FUNC_PROVIDER_TEARDOWN, reinterpret_cast<void (*)(void)>(teardown)},
    {CRVN_FUNC_PROVIDER_GET_REASON_STRINGS, reinterpret_cast<void (*)(void)>(get_reasons)},
    {CRVN_FUNC_PROVIDER_SELF_TEST, reinterpret_cast<void (*)(void)>(self_test)},
    {0, nullptr},
};

}  // namespace detail

// Run from ProviderTest::SetUp. With last_core back at null, core_function returns null until the
// next successful init.
inline void reset()
{
    config = settings{};
    seen.inits = 0;
    seen.teardowns = 0;
    last_handle = nullptr;
    last_core = nullptr;
}

inline int init(const CRVN_CORE_HANDLE *handle, const CRVN_DISPATCH *in, const CRVN_DISPATCH **out,
                void **provctx)
{
    // Counted before the failure check, so a failed attempt followed by a good one gives 2.
    seen.inits++;
    if (config.slow_init)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // A failing init leaves last_handle, last_core and both outputs untouched.
    if (config.fail_init)
        return 0;
    last_handle = handle;
    last_core = in;
    *out = config.reasons != nullptr ? detail::reasons_table : detail::plain_table;
    *provctx = &seen;
    return 1;
}

/* A core function from the table handed to the last init, or NULL. */
inline void (*core_function(int id))(void)
{
    // A null table and the entry with id 0 both end the search, so an unknown id gives null.
    for (const CRVN_DISPATCH *d = last_core; d != nullptr && d->function_id != 0; d++)
        if (d->function_id == id)
            return d->function;
    return nullptr;
}

}  // namespace probe

namespace crvn_test {

struct raised {
    int lib;
    int reason;
    std::string data;
};

inline std::vector<raised> drain_raised()
{
    std::vector<raised> out;
    const char *data = nullptr;
    int flags = 0;
    unsigned long e;
    // The text is used only when the flags mark it as a string. It is copied into the record, so
    // it does not depend on the queue afterwards.
    while ((e = ERR_get_error_all(nullptr, nullptr, nullptr, &data, &flags)) != 0)
        out.push_back({ERR_GET_LIB(e), ERR_GET_REASON(e), (flags & ERR_TXT_STRING) != 0 ? data : ""});
    return out;
}

/* Names of the activated providers of ctx, in iteration order. */
inline std::vector<std::string> activated_names(CRVN_LIB_CTX *ctx)
{
    std::vector<std::string> names;
    auto collect = [](CRVN_PROVIDER *prov, void *arg) {
        static_cast<std::vector<std::string> *>(arg)->push_back(CRVN_PROVIDER_name(prov));
        return 1;
    };
    // collect returns 1 each time, so a result other than 1 means the walk itself failed.
    EXPECT_EQ(CRVN_PROVIDER_do_all(ctx, collect, &names), 1);
    return names;
}

inline std::string modules_dir() { return CRVN_TEST_MODULES_DIR; }

namespace detail {

// was_set keeps a variable that was missing apart from one that was set but empty.
struct saved_env {
    std::string name;
    bool was_set;
    std::string value;
};
inline std::vector<saved_env> saved;

inline void put_env(const char *name, const char *value)
{
#if defined(_WIN32)
    _putenv_s(name, value != nullptr ? value : "");
#else
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

}  // namespace detail

/* Sets or (with NULL) removes an environment variable, remembering the old
 * value until restore_env. */
inline void set_env(const char *name, const char *value)
{
    const char *old = std::getenv(name);
    // The old value is copied before put_env runs, because changing the environment may invalidate
    // the pointer from getenv.
    detail::saved.push_back({name, old != nullptr, old != nullptr ? old : ""});
    detail::put_env(name, value);
}

inline void restore_env()
{
    // Newest first, so a variable set twice ends at its first saved state. Unset, then A, then B
    // is undone as A, then unset.
    for (auto it = detail::saved.rbegin(); it != detail::saved.rend(); ++it)
        detail::put_env(it->name.c_str(), it->was_set ? it->value.c_str() : nullptr);
    detail::saved.clear();
}

/* A fresh library context per test; the queue is left empty. */
class ProviderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        probe::reset();
        ctx = CRVN_LIB_CTX_new();
        ASSERT_NE(ctx, nullptr);
    }
    void TearDown() override
    {
        // The queue is cleared last, which also drops errors raised while the context is freed. A
        // test that frees ctx itself sets it to null, so it is not freed twice.
        CRVN_LIB_CTX_free(ctx);
        restore_env();
        ERR_clear_error();
    }
    CRVN_LIB_CTX *ctx = nullptr;
};

}  // namespace crvn_test

#endif
