/*
 * Trace channels by category.  One process-wide lock is held from the start
 * of a bracket to its end, so brackets of different threads never
 * interleave.  The setters take the same lock: a channel is replaced or
 * freed only between brackets, never under a thread that is writing to it.
 */
#include <atomic>
#include <cstdarg>
#include <cstring>

#include "internal/cryptlib.h"
#include "internal/trace.h"

namespace {

// Trace output goes to one channel per category, and a category without a channel falls back to
// that of "ALL". Setters swap channels, prefixes and suffixes under the lock and report each
// change through the "TRACE" category, which opens a bracket of its own while the lock is held;
// this works only because the lock is recursive. A writer calls CRVN_trace_begin, writes to the
// channel it returns and passes that channel to CRVN_trace_end, which releases the lock. Callbacks
// are wrapped in a custom BIO, so both kinds of channel are written to alike.
constexpr int category_max = CRVN_TRACE_CATEGORY_NUM - 1;

// Indexed by category number. A null slot has no name: lookup by name skips it, and asking for its
// name gives null.
constexpr const char *category_names[CRVN_TRACE_CATEGORY_NUM] = {
    "ALL",           "TRACE",         "INIT",           "TLS",          "TLS_CIPHER",
    "CONF",          "ENGINE_TABLE",  "ENGINE_REF_COUNT", "PKCS5V2",    "PKCS12_KEYGEN",
    "PKCS12_DECRYPT", "X509V3_POLICY", "BN_CTX",        nullptr,        "STORE",
    "DECODER",       "ENCODER",
};

enum class channel_kind { plain = 0, callback = 1 };

struct trace_channel {
    /* Read without the lock only to skip the lock when nothing is set. */
    std::atomic<BIO *> bio{nullptr};
    channel_kind kind = channel_kind::plain;
    // Both texts are heap copies owned by this record, null when unset, and are touched only with
    // the lock held.
    char *prefix = nullptr;
    char *suffix = nullptr;
};

trace_channel channels[CRVN_TRACE_CATEGORY_NUM];
CRYPTO_RWLOCK *trace_lock = nullptr;
CRYPTO_ONCE trace_once = CRYPTO_ONCE_STATIC_INIT;
/* The channel between begin and end; guarded by the lock. */
BIO *current_channel = nullptr;

void trace_lock_init() { trace_lock = CRYPTO_THREAD_lock_new(); }

// The once word counts as done even if the lock could not be created, so the pointer is tested as
// well. A failed creation is not retried.
bool lock_ready() { return CRYPTO_THREAD_run_once(&trace_once, trace_lock_init) && trace_lock != nullptr; }

bool valid(int category) { return category >= 0 && category <= category_max; }

/* ---- the callback channel ---------------------------------------------- */

struct callback_data {
    CRVN_trace_cb callback;
    int category;
    void *data;
};

// The category passed on is the one the callback was registered for. A callback set on "ALL"
// therefore sees "ALL" even when the bracket was opened for another category.
size_t call(BIO *b, const char *buf, size_t n, int cmd)
{
    auto *d = static_cast<callback_data *>(BIO_get_data(b));
    return d->callback(buf, n, d->category, cmd, d->data);
}

int cb_write(BIO *b, const char *buf, size_t n, size_t *written)
{
    size_t cnt = call(b, buf, n, CRVN_TRACE_CTRL_WRITE);
    *written = cnt;
    return cnt != 0;
}

// Unlike cb_write, which reports the count through a pointer, this returns the count itself, with
// -1 standing for a callback that took nothing.
int cb_puts(BIO *b, const char *str)
{
    size_t cnt = call(b, str, std::strlen(str), CRVN_TRACE_CTRL_WRITE);
    return cnt != 0 ? static_cast<int>(cnt) : -1;
}

// Only the bracket commands reach the callback, with a length of 0. Others, such as the flush in
// CRVN_trace_end, get -2, which that caller ignores.
long cb_ctrl(BIO *b, int cmd, long, void *)
{
    if (cmd != CRVN_TRACE_CTRL_BEGIN && cmd != CRVN_TRACE_CTRL_END)
        return -2;
    return static_cast<long>(call(b, "", 0, cmd));
}

// The BIO owns its callback_data, so freeing the channel releases both.
int cb_destroy(BIO *b)
{
    CRVN_free(BIO_get_data(b));
    BIO_set_data(b, nullptr);
    return 1;
}

BIO_METHOD *callback_method = nullptr;
CRYPTO_ONCE callback_method_once = CRYPTO_ONCE_STATIC_INIT;

void callback_method_init()
{
    BIO_METHOD *m = BIO_meth_new(BIO_TYPE_SOURCE_SINK, "trace");
    if (m == nullptr)
        return;
    if (!BIO_meth_set_write_ex(m, cb_write) || !BIO_meth_set_puts(m, cb_puts) || !BIO_meth_set_ctrl(m, cb_ctrl)
        || !BIO_meth_set_destroy(m, cb_destroy)) {
        BIO_meth_free(m);
        return;
    }
    // Published only once fully set up; after a failure it stays null and callback_channel_new
    // returns null.
    callback_method = m;
}

BIO *callback_channel_new(int category, CRVN_trace_cb cb, void *data)
{
    if (!CRYPTO_THREAD_run_once(&callback_method_once, callback_method_init) || callback_method == nullptr)
        return nullptr;
    auto *d = static_cast<callback_data *>(CRVN_malloc(sizeof(callback_data)));
    if (d == nullptr)
        return nullptr;
    *d = {cb, category, data};
    BIO *b = BIO_new(callback_method);
    // The data is not attached to a BIO yet, so cb_destroy cannot release it and it is freed by
    // hand.
    if (b == nullptr) {
        CRVN_free(d);
        return nullptr;
    }
    BIO_set_data(b, d);
    return b;
}

/* ---- setting categories (under the lock) -------------------------------- */

void announce(const char *format, const void *what, const char *category_name)
{
    // The calling setter already holds the lock, so this bracket takes it a second time and
    // CRVN_trace_end drops only that inner hold. With no channel to write to, both calls do
    // nothing lasting.
    BIO *out = CRVN_trace_begin(CRVN_TRACE_CATEGORY_TRACE);
    if (out != nullptr)
        BIO_printf(out, format, what, category_name);
    CRVN_trace_end(CRVN_TRACE_CATEGORY_TRACE, out);
}

void announce_text(const char *format, const char *text, const char *category_name)
{
    BIO *out = CRVN_trace_begin(CRVN_TRACE_CATEGORY_TRACE);
    if (out != nullptr)
        BIO_printf(out, format, text, category_name);
    CRVN_trace_end(CRVN_TRACE_CATEGORY_TRACE, out);
}

void detach_channel(int category)
{
    trace_channel &t = channels[category];
    BIO *old = t.bio.load(std::memory_order_relaxed);
    if (old == nullptr)
        return;
    // Announced while the channel is still attached, so that detaching the "TRACE" channel is
    // reported on that very channel. It must precede the free below.
    announce("Detach channel %p from category '%s'\n", old, category_names[category]);
    t.bio.store(nullptr, std::memory_order_release);
    BIO_free(old);
}

void attach_channel(int category, BIO *bio, channel_kind kind)
{
    trace_channel &t = channels[category];
    // The kind is set before the channel is announced, because the announcement may go to this
    // same channel and begin and end choose their behaviour by kind.
    t.kind = kind;
    t.bio.store(bio, std::memory_order_release);
    announce(kind == channel_kind::callback ? "Attach channel %p to category '%s' (with callback)\n"
                                            : "Attach channel %p to category '%s'\n",
             bio, category_names[category]);
}

/* A prefix or suffix and its announcements. */
struct text_field {
    // A pointer to member lets replace_text serve prefix and suffix with the same code.
    char *trace_channel::*field;
    const char *detach;
    const char *attach;
};

constexpr text_field prefix_field = {&trace_channel::prefix, "Detach prefix \"%s\" from category '%s'\n",
                                     "Attach prefix \"%s\" to category '%s'\n"};
constexpr text_field suffix_field = {&trace_channel::suffix, "Detach suffix \"%s\" from category '%s'\n",
                                     "Attach suffix \"%s\" to category '%s'\n"};

/* Replaces a prefix or suffix; the old text is announced and freed first. */
bool replace_text(int category, const text_field &f, const char *text)
{
    // The copy is made before anything changes, so running out of memory leaves the old text in
    // place.
    char *copy = nullptr;
    if (text != nullptr && (copy = CRVN_strdup(text)) == nullptr)
        return false;
    trace_channel &t = channels[category];
    if (t.*f.field != nullptr) {
        // The old text must still be alive here: it is an argument of the message and, for the
        // "TRACE" category, may also frame it.
        announce_text(f.detach, t.*f.field, category_names[category]);
        CRVN_free(t.*f.field);
        t.*f.field = nullptr;
    }
    if (copy != nullptr) {
        t.*f.field = copy;
        announce_text(f.attach, copy, category_names[category]);
    }
    return true;
}

/* Runs fn under the trace lock for a valid category. */
template <typename Fn>
int locked(int category, Fn fn)
{
    if (!valid(category) || !lock_ready())
        return 0;
    CRYPTO_THREAD_write_lock(trace_lock);
    bool ok = fn();
    CRYPTO_THREAD_unlock(trace_lock);
    return ok ? 1 : 0;
}

/* The category whose channel serves category: its own, else "ALL". */
int effective(int category)
{
    // Prefix, suffix and kind are taken from the category returned here. A prefix set on "TLS" is
    // thus not printed while "TLS" has no channel and its output goes to "ALL".
    return channels[category].bio.load(std::memory_order_acquire) != nullptr ? category : CRVN_TRACE_CATEGORY_ALL;
}

// The channel goes last, so the removal of the texts can still be reported on it.
void clear_category(int category)
{
    replace_text(category, prefix_field, nullptr);
    replace_text(category, suffix_field, nullptr);
    detach_channel(category);
}

}  // namespace

extern "C" {

// Only the caller's letters are folded to upper case, which suffices because the table is upper
// case already. Returns -1 for a null or unknown name.
int CRVN_trace_get_category_num(const char *name)
{
    if (name == nullptr)
        return -1;
    for (int i = 0; i <= category_max; i++) {
        const char *n = category_names[i];
        if (n == nullptr)
            continue;
        size_t k = 0;
        for (; n[k] != '\0' && name[k] != '\0'; k++) {
            char c = name[k];
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            if (c != n[k])
                break;
        }
        // Both strings must end together, so a prefix is no match: "tls" stops at the underscore
        // of "TLS_CIPHER" and matches only "TLS", giving 3.
        if (n[k] == '\0' && name[k] == '\0')
            return i;
    }
    return -1;
}

const char *CRVN_trace_get_category_name(int num)
{
    return valid(num) ? category_names[num] : nullptr;
}

// On success the channel belongs to this module and is freed when replaced or cleared; when 0 is
// returned it remains the caller's. A null channel just detaches the current one.
int CRVN_trace_set_channel(int category, BIO *channel)
{
    return locked(category, [&] {
        detach_channel(category);
        if (channel != nullptr)
            attach_channel(category, channel, channel_kind::plain);
        return true;
    });
}

int CRVN_trace_set_callback(int category, CRVN_trace_cb callback, void *data)
{
    if (!valid(category))
        return 0;
    // Built before taking the lock, so a failed allocation leaves the existing channel attached. A
    // null callback leaves this null and only detaches.
    BIO *channel = nullptr;
    if (callback != nullptr && (channel = callback_channel_new(category, callback, data)) == nullptr)
        return 0;
    int ok = locked(category, [&] {
        detach_channel(category);
        if (channel != nullptr)
            attach_channel(category, channel, channel_kind::callback);
        return true;
    });
    // The channel was never attached, so nothing else would free it and its callback_data.
    if (!ok)
        BIO_free(channel);
    return ok;
}

int CRVN_trace_set_prefix(int category, const char *prefix)
{
    return locked(category, [&] { return replace_text(category, prefix_field, prefix); });
}

int CRVN_trace_set_suffix(int category, const char *suffix)
{
    return locked(category, [&] { return replace_text(category, suffix_field, suffix); });
}

// The answer is taken without the lock and may be outdated at once; CRVN_trace_begin uses it only
// to avoid locking when tracing is off.
int CRVN_trace_enabled(int category)
{
    if (!valid(category))
        return 0;
    return channels[effective(category)].bio.load(std::memory_order_acquire) != nullptr;
}

// A non-null result means the lock is held until CRVN_trace_end gets the same channel; null means
// it is not, and nothing may be written.
BIO *CRVN_trace_begin(int category)
{
    if (!CRVN_trace_enabled(category) || !lock_ready())
        return nullptr;
    CRYPTO_THREAD_write_lock(trace_lock);
    /* Resolved again under the lock: a setter may have run meanwhile. */
    const trace_channel &t = channels[effective(category)];
    BIO *channel = t.bio.load(std::memory_order_relaxed);
    if (channel == nullptr) {
        CRYPTO_THREAD_unlock(trace_lock);
        return nullptr;
    }
    current_channel = channel;
    // A callback channel receives the begin command in place of the prefix, so a prefix set on it
    // is not printed.
    if (t.kind == channel_kind::callback)
        BIO_ctrl(channel, CRVN_TRACE_CTRL_BEGIN, 0, nullptr);
    else if (t.prefix != nullptr)
        BIO_printf(channel, "%s\n", t.prefix);
    return channel;
}

void CRVN_trace_end(int category, BIO *channel)
{
    // Null comes from a begin that kept no lock, so there is nothing to release. Callers can
    // therefore pair the two calls unconditionally.
    if (channel == nullptr)
        return;
    if (!valid(category) || channel != current_channel)
        CORVANE_die("Assertion failed: channel == current_channel", __FILE__, __LINE__);
    // Other threads cannot change channels while the lock is held, so this finds the record that
    // begin used.
    const trace_channel &t = channels[effective(category)];
    (void)BIO_flush(channel);
    if (t.kind == channel_kind::callback)
        BIO_ctrl(channel, CRVN_TRACE_CTRL_END, 0, nullptr);
    else if (t.suffix != nullptr)
        BIO_printf(channel, "%s\n", t.suffix);
    // Cleared before unlocking, since the next thread to enter sets it for its own bracket.
    current_channel = nullptr;
    CRYPTO_THREAD_unlock(trace_lock);
}

}  // extern "C"

void crvn_trace_printf(int category, const char *format, ...)
{
    BIO *out = CRVN_trace_begin(category);
    if (out != nullptr) {
        va_list args;
        va_start(args, format);
        BIO_vprintf(out, format, args);
        va_end(args);
    }
    CRVN_trace_end(category, out);
}

// The once words are not reset, so the lock and the callback method are not created again and
// later setters return 0.
void crvn_trace_cleanup(void)
{
    if (trace_lock == nullptr)
        return;
    CRYPTO_THREAD_write_lock(trace_lock);
    for (int i = 0; i <= category_max; i++)
        if (i != CRVN_TRACE_CATEGORY_TRACE)
            clear_category(i);
    // Cleared last so that the detach messages of the other categories still have the "TRACE"
    // channel to go to.
    clear_category(CRVN_TRACE_CATEGORY_TRACE);
    CRYPTO_THREAD_unlock(trace_lock);
    CRYPTO_THREAD_lock_free(trace_lock);
    trace_lock = nullptr;
    // Freed after the channels, because freeing a callback channel still goes through this
    // method's destroy function.
    BIO_meth_free(callback_method);
    callback_method = nullptr;
}
