/* The channel upcalls of the built-in providers and their "BIO to Core
 * filter" method. */
#include <atomic>

#include <corvane/err.h>

#include "internal/cryptlib.h"
#include "prov/bio.h"

namespace {

// Lets provider code use the core's channels through functions the core supplies at start-up, and
// wraps such a channel in a BIO of the provider's own. A dispatch table fills one process-wide
// atomic slot per function; the prov_bio_ wrappers read their slot on each call and return a
// failure value while it is empty. The filter method forwards its operations to the same wrappers,
// using the core channel kept as the BIO's data. The table must therefore be taken in before any
// channel is used.
template <typename Fn>
struct upcall_slot {
    std::atomic<Fn *> fn{nullptr};

    /* Every instance of a provider is offered the same core, so the first
     * function stored stays for the life of the process. */
    void offer(Fn *f)
    {
        // A failed exchange overwrites its expected value with the function already stored, so
        // that value has to be a local that can be thrown away.
        Fn *none = nullptr;
        if (f != nullptr)
            fn.compare_exchange_strong(none, f, std::memory_order_acq_rel);
    }
    Fn *get() const { return fn.load(std::memory_order_acquire); }
};

upcall_slot<CRVN_FUNC_BIO_new_file_fn> c_bio_new_file;
upcall_slot<CRVN_FUNC_BIO_new_membuf_fn> c_bio_new_membuf;
upcall_slot<CRVN_FUNC_BIO_read_ex_fn> c_bio_read_ex;
upcall_slot<CRVN_FUNC_BIO_write_ex_fn> c_bio_write_ex;
upcall_slot<CRVN_FUNC_BIO_free_fn> c_bio_free;
upcall_slot<CRVN_FUNC_BIO_vprintf_fn> c_bio_vprintf;
upcall_slot<CRVN_FUNC_BIO_puts_fn> c_bio_puts;
upcall_slot<CRVN_FUNC_BIO_gets_fn> c_bio_gets;
upcall_slot<CRVN_FUNC_BIO_ctrl_fn> c_bio_ctrl;

/* Offers the entry to a slot only the first time its id appears. */
template <typename Fn>
void take(upcall_slot<Fn> &slot, bool &seen, const CRVN_DISPATCH *d)
{
    // The flag is set even when the entry's function is null, so a null first entry also hides a
    // later duplicate in the same table.
    if (seen)
        return;
    seen = true;
    slot.offer(reinterpret_cast<Fn *>(d->function));
}

// The data pointer is the core's channel, attached by prov_bio_new_from_core_bio.
BIO *core_of(BIO *bio) { return static_cast<BIO *>(BIO_get_data(bio)); }

int core_filter_read_ex(BIO *bio, char *data, size_t len, size_t *bytes_read)
{
    return prov_bio_read_ex(core_of(bio), data, len, bytes_read);
}

int core_filter_write_ex(BIO *bio, const char *data, size_t len, size_t *written)
{
    return prov_bio_write_ex(core_of(bio), data, len, written);
}

int core_filter_puts(BIO *bio, const char *text) { return prov_bio_puts(core_of(bio), text); }

int core_filter_gets(BIO *bio, char *buf, int size) { return prov_bio_gets(core_of(bio), buf, size); }

long core_filter_ctrl(BIO *bio, int cmd, long larg, void *parg)
{
    return prov_bio_ctrl(core_of(bio), cmd, larg, parg);
}

// Marks the BIO ready before it has a core channel, because the create hook is not given one; the
// channel is attached right after creation.
int core_filter_create(BIO *bio)
{
    BIO_set_init(bio, 1);
    return 1;
}

// Leaves the core's channel alone: the filter only borrows it, so whoever supplied it still has to
// free it.
int core_filter_destroy(BIO *bio)
{
    BIO_set_init(bio, 0);
    return 1;
}

}  // namespace

int prov_bio_from_dispatch(const CRVN_DISPATCH *fns)
{
    // The flags belong to one call. A second table is offered to the slots again, but a slot that
    // is already filled keeps its function.
    bool seen[10] = {};
    // Id 0 ends the table, and a null table is treated as an empty one.
    for (; fns != nullptr && fns->function_id != 0; fns++) {
        switch (fns->function_id) {
        case CRVN_FUNC_BIO_NEW_FILE: take(c_bio_new_file, seen[0], fns); break;
        case CRVN_FUNC_BIO_NEW_MEMBUF: take(c_bio_new_membuf, seen[1], fns); break;
        case CRVN_FUNC_BIO_READ_EX: take(c_bio_read_ex, seen[2], fns); break;
        case CRVN_FUNC_BIO_WRITE_EX: take(c_bio_write_ex, seen[3], fns); break;
        case CRVN_FUNC_BIO_FREE: take(c_bio_free, seen[4], fns); break;
        case CRVN_FUNC_BIO_VPRINTF: take(c_bio_vprintf, seen[5], fns); break;
        case CRVN_FUNC_BIO_PUTS: take(c_bio_puts, seen[7], fns); break;
        case CRVN_FUNC_BIO_GETS: take(c_bio_gets, seen[8], fns); break;
        case CRVN_FUNC_BIO_CTRL: take(c_bio_ctrl, seen[9], fns); break;
        default: break;
        }
    }
    // Succeeds even if functions were not supplied; their absence shows only when the matching
    // wrapper is called.
    return 1;
}

BIO *prov_bio_new_file(const char *filename, const char *mode)
{
    auto *f = c_bio_new_file.get();
    return f != nullptr ? f(filename, mode) : nullptr;
}

BIO *prov_bio_new_membuf(const char *buf, int len)
{
    auto *f = c_bio_new_membuf.get();
    return f != nullptr ? f(buf, len) : nullptr;
}

int prov_bio_read_ex(BIO *bio, void *data, size_t data_len, size_t *bytes_read)
{
    auto *f = c_bio_read_ex.get();
    // Read, write and free report a missing function as 0, while the printf, puts, gets and ctrl
    // wrappers report it as -1, because 0 could pass for a valid count or result there.
    return f != nullptr ? f(bio, data, data_len, bytes_read) : 0;
}

int prov_bio_write_ex(BIO *bio, const void *data, size_t data_len, size_t *written)
{
    auto *f = c_bio_write_ex.get();
    return f != nullptr ? f(bio, data, data_len, written) : 0;
}

int prov_bio_free(BIO *bio)
{
    auto *f = c_bio_free.get();
    return f != nullptr ? f(bio) : 0;
}

int prov_bio_vprintf(BIO *bio, const char *format, va_list ap)
{
    auto *f = c_bio_vprintf.get();
    return f != nullptr ? f(bio, format, ap) : -1;
}

int prov_bio_printf(BIO *bio, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    int ret = prov_bio_vprintf(bio, format, ap);
    va_end(ap);
    return ret;
}

int prov_bio_puts(BIO *bio, const char *text)
{
    auto *f = c_bio_puts.get();
    return f != nullptr ? f(bio, text) : -1;
}

int prov_bio_gets(BIO *bio, char *buf, int size)
{
    auto *f = c_bio_gets.get();
    return f != nullptr ? f(bio, buf, size) : -1;
}

long prov_bio_ctrl(BIO *bio, int cmd, long larg, void *parg)
{
    auto *f = c_bio_ctrl.get();
    return f != nullptr ? f(bio, cmd, larg, parg) : -1;
}

BIO_METHOD *prov_bio_core_method_new(void)
{
    BIO_METHOD *m = BIO_meth_new(BIO_TYPE_CORE_TO_PROV, "BIO to Core filter");
    if (m == nullptr)
        return nullptr;
    // The first setter that fails stops the chain, and the half-filled method is freed so that
    // callers get either a complete method or null.
    if (!BIO_meth_set_write_ex(m, core_filter_write_ex) || !BIO_meth_set_read_ex(m, core_filter_read_ex)
        || !BIO_meth_set_puts(m, core_filter_puts) || !BIO_meth_set_gets(m, core_filter_gets)
        || !BIO_meth_set_ctrl(m, core_filter_ctrl) || !BIO_meth_set_create(m, core_filter_create)
        || !BIO_meth_set_destroy(m, core_filter_destroy)) {
        BIO_meth_free(m);
        return nullptr;
    }
    return m;
}

BIO *prov_bio_new_from_core_bio(PROVIDER_CONTEXT *provctx, BIO *corebio)
{
    BIO_METHOD *m = prov_ctx_get0_core_bio_method(provctx);
    if (m == nullptr || corebio == nullptr) {
        ERR_raise(ERR_LIB_PROV, ERR_R_PASSED_INVALID_ARGUMENT);
        return nullptr;
    }
    BIO *bio = BIO_new_ex(prov_ctx_get0_libctx(provctx), m);
    // No reference is taken on corebio here, so it must outlive the new BIO. If creation failed,
    // null is returned without raising an error at this point.
    if (bio != nullptr)
        BIO_set_data(bio, corebio);
    return bio;
}
