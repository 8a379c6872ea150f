/*
 * Staged, idempotent initialisation.  Every stage runs at most once per
 * process under its own run-once word and records its result in a flag;
 * a stage that failed is never retried, so later requests for it fail too.
 * The fast path is a single atomic load of the done word.
 */
#include <cstdlib>
#include <cstring>

#include "internal/init.h"
#include "internal/init_hooks.h"
#include "internal/platform.h"
#include "internal/trace.h"

namespace plat = corvane::platform;

namespace {

/* Bits 0-61 record the options whose stages are done.  Bit 62 records that
 * the unconditional stages ran, so that a first call asking for no option
 * still runs them; the top bit records that cleanup ran.  One load answers
 * all three questions on the fast path. */
constexpr uint64_t kStopped = 1ULL << 63;
constexpr uint64_t kUnconditionalDone = 1ULL << 62;
uint64_t options_done = 0;
// Set at the end of do_base and cleared at the end of CORVANE_cleanup, which does nothing while
// this is false.
bool base_inited = false;
// Created by do_base, held around the configuration stage, and freed by CORVANE_cleanup.
CRYPTO_RWLOCK *init_lock = nullptr;
// A run-once body takes no arguments, so the caller's settings reach do_load_config through this
// pointer. It is set only under init_lock and is null again once the stage returns.
const CORVANE_INIT_SETTINGS *config_settings = nullptr;

/* One run-once word and one result flag per stage. */
struct stage {
    // The run-once word says only that a body has run. The body returns nothing, so success is
    // kept in ok, which stays false if the body fails.
    CRYPTO_ONCE once = CRYPTO_ONCE_STATIC_INIT;
    bool ok = false;
};
stage base_stage, exit_stage, pin_stage, strings_stage, ciphers_stage, digests_stage, config_stage,
    async_stage, engine_sw_stage, engine_rdrand_stage, engine_dyn_stage;
// These three flags tell CORVANE_cleanup which optional hooks to call. strings_loaded is separate
// from strings_stage.ok because skipping the strings also sets ok, and then there is nothing to
// free.
bool zlib_seen = false;
bool async_inited = false;
bool strings_loaded = false;

/* ---- stage bodies ---- */

void do_base()
{
    crvn_trace_printf(CRVN_TRACE_CATEGORY_INIT, "crvn_init_base: setting up stop handlers\n");
    init_lock = CRYPTO_THREAD_lock_new();
    if (init_lock == nullptr) {
        crvn_trace_printf(CRVN_TRACE_CATEGORY_INIT, "crvn_init_base failed!\n");
        return;
    }
    corvane::cpuid_setup();
    if (!crvn_thread_stop_setup()) {
        crvn_trace_printf(CRVN_TRACE_CATEGORY_INIT, "crvn_init_base failed!\n");
        // Undo the lock so that a failed base stage leaves nothing behind. base_inited is still
        // false, so cleanup will return at once.
        CRYPTO_THREAD_lock_free(init_lock);
        init_lock = nullptr;
        return;
    }
    base_inited = true;
    base_stage.ok = true;
}

void exit_handler() { CORVANE_cleanup(); }
void do_register_atexit() { exit_stage.ok = std::atexit(exit_handler) == 0; }
// Uses the same run-once word as do_register_atexit, so the first call to reach this stage decides
// for the whole process whether a handler is registered.
void do_no_atexit() { exit_stage.ok = true; }

/* Any address inside this library identifies its module. */
void do_pin() { pin_stage.ok = plat::pin_module_of(reinterpret_cast<const void *>(&do_pin)); }

void do_load_strings()
{
    // A null hook counts as success, here and in the stages below: a family that supplies no hook
    // does not make a request for it fail.
    strings_stage.ok = crvn_init_stages.load_error_strings == nullptr || crvn_init_stages.load_error_strings();
    strings_loaded = strings_stage.ok;
}
void do_skip_strings() { strings_stage.ok = true; }

void do_add_ciphers()
{
    ciphers_stage.ok = crvn_init_stages.add_all_ciphers == nullptr || crvn_init_stages.add_all_ciphers();
}
void do_skip_ciphers() { ciphers_stage.ok = true; }
void do_add_digests()
{
    digests_stage.ok = crvn_init_stages.add_all_digests == nullptr || crvn_init_stages.add_all_digests();
}
void do_skip_digests() { digests_stage.ok = true; }

void do_load_config()
{
    config_stage.ok = crvn_init_stages.load_config == nullptr || crvn_init_stages.load_config(config_settings);
}
void do_skip_config() { config_stage.ok = true; }

void do_async()
{
    async_stage.ok = crvn_init_stages.async_init == nullptr || crvn_init_stages.async_init();
    async_inited = async_stage.ok;
}
void do_engine_sw()
{
    engine_sw_stage.ok = crvn_init_stages.engine_load_software == nullptr || crvn_init_stages.engine_load_software();
}
void do_engine_rdrand()
{
    engine_rdrand_stage.ok = crvn_init_stages.engine_load_rdrand == nullptr || crvn_init_stages.engine_load_rdrand();
}
void do_engine_dyn()
{
    engine_dyn_stage.ok = crvn_init_stages.engine_load_dynamic == nullptr || crvn_init_stages.engine_load_dynamic();
}

bool run(stage &s, void (*fn)())
{
    // If the stage has already run, fn is ignored and the stored result is returned, even when fn
    // differs from the body that ran.
    return CRYPTO_THREAD_run_once(&s.once, fn) && s.ok;
}

/* A load bit and a skip bit share one run-once word: whichever comes first decides. */
bool run_pair(uint64_t opts, uint64_t skip_bit, uint64_t load_bit, stage &s, void (*skip)(), void (*load)())
{
    // The skip bit is tested first, so it wins when both bits arrive in a first call: skip sets
    // ok, then the load request finds the word used up and succeeds without loading.
    if ((opts & skip_bit) != 0 && !run(s, skip))
        return false;
    if ((opts & load_bit) != 0 && !run(s, load))
        return false;
    return true;
}

bool all_done(uint64_t opts)
{
    uint64_t done = plat::atomic_load64(&options_done);
    // kStopped is in the mask but not in the expected value, so nothing counts as done after
    // cleanup. With opts 0x2, a done word of 0x6 plus bit 62 masks to 0x2 plus bit 62 and matches;
    // with bit 63 also set it does not.
    return (done & (opts | kUnconditionalDone | kStopped)) == (opts | kUnconditionalDone);
}

bool stopped() { return (plat::atomic_load64(&options_done) & kStopped) != 0; }

}  // namespace

int crvn_init_base_done(void) { return base_inited; }
int crvn_init_cleanup_done(void) { return stopped(); }

extern "C" {

int CORVANE_init_crypto(uint64_t opts, const CORVANE_INIT_SETTINGS *settings)
{
    // Drop the two bookkeeping bits from the caller's options, or the final atomic_or64 could
    // record a cleanup that never happened.
    opts &= ~(kStopped | kUnconditionalDone);
    if (all_done(opts))
        return 1;
    if (stopped()) {
        // After cleanup each request fails, but a base-only one fails without raising an error.
        if ((opts & CORVANE_INIT_BASE_ONLY) == 0)
            ERR_raise(ERR_LIB_CRYPTO, ERR_R_INIT_FAIL);
        return 0;
    }
    // The base stage must come first because the configuration stage below takes the lock it
    // creates.
    if (!run(base_stage, do_base))
        return 0;
    // This return skips the update of options_done, so a base-only call does not mark the
    // unconditional stages as done.
    if ((opts & CORVANE_INIT_BASE_ONLY) != 0)
        return 1;

    if ((opts & CORVANE_INIT_NO_EXIT_HANDLER) != 0) {
        if (!run(exit_stage, do_no_atexit))
            return 0;
    } else if (!run(exit_stage, do_register_atexit)) {
        return 0;
    }
    if (!run(pin_stage, do_pin))
        return 0;

    if (!run_pair(opts, CORVANE_INIT_SKIP_ERROR_STRINGS, CORVANE_INIT_ERROR_STRINGS, strings_stage,
                  do_skip_strings, do_load_strings))
        return 0;
    if (!run_pair(opts, CORVANE_INIT_SKIP_CIPHER_TABLE, CORVANE_INIT_CIPHER_TABLE, ciphers_stage,
                  do_skip_ciphers, do_add_ciphers))
        return 0;
    if (!run_pair(opts, CORVANE_INIT_SKIP_DIGEST_TABLE, CORVANE_INIT_DIGEST_TABLE, digests_stage,
                  do_skip_digests, do_add_digests))
        return 0;
    /* Fork handlers are not offered: a request for them fails. */
    if ((opts & CORVANE_INIT_FORK_HANDLERS) != 0)
        return 0;
    if ((opts & CORVANE_INIT_SKIP_CONFIG) != 0 && !run(config_stage, do_skip_config))
        return 0;
    if ((opts & CORVANE_INIT_CONFIG) != 0) {
        // The lock keeps another thread from replacing config_settings while do_load_config reads
        // it. Only the call that actually runs the stage has its settings used; later ones get the
        // stored result.
        CRYPTO_THREAD_write_lock(init_lock);
        config_settings = settings;
        bool ok = run(config_stage, do_load_config);
        config_settings = nullptr;
        CRYPTO_THREAD_unlock(init_lock);
        if (!ok)
            return 0;
    }
    if ((opts & CORVANE_INIT_ASYNC_JOBS) != 0 && !run(async_stage, do_async))
        return 0;
    if ((opts & CORVANE_INIT_SOFTWARE_ENGINE) != 0 && !run(engine_sw_stage, do_engine_sw))
        return 0;
    if ((opts & CORVANE_INIT_RDRAND_ENGINE) != 0 && !run(engine_rdrand_stage, do_engine_rdrand))
        return 0;
    if ((opts & CORVANE_INIT_DYNAMIC_ENGINE) != 0 && !run(engine_dyn_stage, do_engine_dyn))
        return 0;
    // This hook has no run-once word: it is called each time a request with any of bits 9 to 15
    // set gets this far.
    if ((opts & 0xFE00ULL) != 0 && crvn_init_stages.engine_register_all_complete != nullptr)
        crvn_init_stages.engine_register_all_complete();
    // No stage runs for this option; it only makes cleanup call the zlib hook.
    if ((opts & CORVANE_INIT_ZLIB) != 0)
        zlib_seen = true;

    // Reached only when every requested stage succeeded. A call that failed part way leaves the
    // word alone, and a repeat gets the stored results of the stages through run().
    plat::atomic_or64(&options_done, opts | kUnconditionalDone);
    return 1;
}

namespace {

struct atexit_record {
    void (*handler)(void);
    atexit_record *next;
};
atexit_record *stop_handlers = nullptr;

/* Each cleanup step is announced on the INIT trace category. */
void announce(const char *step) { crvn_trace_printf(CRVN_TRACE_CATEGORY_INIT, "CORVANE_cleanup: %s\n", step); }

// A null hook is passed over without being announced.
void call(const char *step, void (*fn)(void))
{
    if (fn == nullptr)
        return;
    announce(step);
    fn();
}

}  // namespace

int CORVANE_atexit(void (*handler)(void))
{
    /* The handler's module must stay loaded until cleanup calls it. */
    if (!plat::pin_module_of(reinterpret_cast<const void *>(handler)))
        return 0;
    auto *rec = static_cast<atexit_record *>(CRVN_malloc(sizeof(atexit_record)));
    if (rec == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_MALLOC_FAILURE);
        return 0;
    }
    rec->handler = handler;
    // Pushing at the head makes cleanup run the handlers newest first: register A then B, and B
    // runs before A.
    rec->next = stop_handlers;
    stop_handlers = rec;
    return 1;
}

// Takes the library down once. The stopped bit is never cleared, so the library cannot be
// initialised again in this process.
void CORVANE_cleanup(void)
{
    if (!base_inited || stopped())
        return;
    // Mark the stop before tearing anything down, so that a handler calling CORVANE_cleanup again
    // returns at once and a new initialisation request is refused.
    plat::atomic_or64(&options_done, kStopped);

    announce("crvn_thread_stop()");
    // Runs the handlers of the calling thread only. Those left by other threads are freed without
    // being run by crvn_thread_stop_cleanup below.
    crvn_thread_stop_all();

    announce("run the atexit handlers");
    for (atexit_record *rec = stop_handlers, *next; rec != nullptr; rec = next) {
        // Read the link first, since the record is freed at the end of this pass.
        next = rec->next;
        rec->handler();
        CRVN_free(rec);
    }
    stop_handlers = nullptr;
    CRYPTO_THREAD_lock_free(init_lock);
    init_lock = nullptr;

    const crvn_cleanup_hooks &h = crvn_cleanup_steps;
    if (zlib_seen)
        call("comp_zlib_cleanup()", h.zlib);
    if (async_inited)
        call("async_deinit()", h.async);
    if (strings_loaded)
        call("err_free_strings_int()", h.error_strings);
    call("rand_cleanup_int()", h.rand);
    call("conf_modules_free_int()", h.config_modules);
    call("engine_cleanup_int()", h.engines);
    call("store_cleanup_int()", h.store_loaders);
    announce("crvn_lib_ctx_default_deinit()");
    crvn_lib_ctx_default_deinit();
    announce("crvn_thread_stop_cleanup()");
    // The handler registry goes after the default context, so that a deregistration made while the
    // context is torn down still finds the lists and their lock.
    crvn_thread_stop_cleanup();
    call("bio_cleanup()", h.bio_methods);
    call("evp_cleanup_int()", h.evp_legacy_tables);
    call("obj_cleanup_int()", h.objects);
    call("err_cleanup()", h.errors);
    announce("CRYPTO_secure_malloc_done()");
    CRYPTO_secure_malloc_done();
    // Tracing goes last because every announcement above is written through it.
    call("crvn_trace_cleanup()", h.trace);

    base_inited = false;
}

void CORVANE_thread_stop(void) { crvn_thread_stop_all(); }

// Runs only the calling thread's handlers whose argument is this context; its other handlers stay
// registered.
void CORVANE_thread_stop_ex(CRVN_LIB_CTX *ctx)
{
    ctx = crvn_lib_ctx_get_concrete(ctx);
    if (ctx != nullptr)
        crvn_thread_stop_ctx(ctx);
}

/* ---- settings: owned by the C run time's allocator, not the library's ---- */

CORVANE_INIT_SETTINGS *CORVANE_INIT_new(void)
{
    // Zeroed memory leaves both names null, which CORVANE_INIT_free and replace_string accept.
    auto *s = static_cast<CORVANE_INIT_SETTINGS *>(std::calloc(1, sizeof(CORVANE_INIT_SETTINGS)));
    if (s != nullptr)
        s->flags = 0x32;
    return s;
}

void CORVANE_INIT_free(CORVANE_INIT_SETTINGS *settings)
{
    if (settings == nullptr)
        return;
    std::free(settings->filename);
    std::free(settings->appname);
    std::free(settings);
}

// Copies value before freeing the old string, so a failed allocation returns 0 with the setting
// unchanged, and value may even be the string already in the slot. A null value clears the
// setting.
static int replace_string(char **slot, const char *value)
{
    char *copy = nullptr;
    if (value != nullptr) {
        size_t n = std::strlen(value) + 1;
        copy = static_cast<char *>(std::malloc(n));
        if (copy == nullptr)
            return 0;
        std::memcpy(copy, value, n);
    }
    std::free(*slot);
    *slot = copy;
    return 1;
}

int CORVANE_INIT_set_config_filename(CORVANE_INIT_SETTINGS *settings, const char *filename)
{
    return replace_string(&settings->filename, filename);
}

int CORVANE_INIT_set_config_appname(CORVANE_INIT_SETTINGS *settings, const char *appname)
{
    return replace_string(&settings->appname, appname);
}

void CORVANE_INIT_set_config_file_flags(CORVANE_INIT_SETTINGS *settings, unsigned long flags)
{
    settings->flags = flags;
}

}  // extern "C"
