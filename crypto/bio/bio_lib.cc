/* Channel life cycle, the I/O entry points, control and accessors. */
#include <climits>
#include <cstring>
#include <new>

#include "internal/bio.h"
#include "internal/cryptlib.h"

namespace {

// Creates, counts and destroys channels and routes I/O and control calls to their method tables.
// An entry point checks its arguments and the method slot, asks the observer for permission, runs
// the method and shows the result to the observer, which may change it. Reads and writes share
// io_intern, while puts, gets and control repeat the pattern. I/O also needs init to be set, which
// create does for methods that have one. Return values keep causes apart: -2 means the method
// lacks the operation, and an observer's refusal is returned as given.
bool has_callback(const BIO *b) { return b->callback != nullptr || b->callback_ex != nullptr; }

/*
 * Calls whichever observer is set.  The extended form sees everything as
 * it is; the old form sees lengths and counts as int (a length that does not
 * fit gives -1) and its positive answer after an operation replaces the
 * count.
 */
long call_callback(BIO *b, int oper, const char *argp, size_t len, int argi, long argl, long inret,
                   size_t *processed)
{
    // The extended observer wins when both are set; the old one is then not called.
    if (b->callback_ex != nullptr)
        return b->callback_ex(b, oper, argp, len, argi, argl, static_cast<int>(inret), processed);

    int bare = oper & ~BIO_CB_RETURN;
    bool counted = bare == BIO_CB_READ || bare == BIO_CB_WRITE || bare == BIO_CB_GETS || bare == BIO_CB_PUTS;
    // Puts has no length to pass on. For control events argi already holds the command and stays
    // as it is.
    if (bare == BIO_CB_READ || bare == BIO_CB_WRITE || bare == BIO_CB_GETS) {
        if (len > INT_MAX)
            return -1;
        argi = static_cast<int>(len);
    }
    // Inside, success is 1 with the count held separately, but the old form expects the count as
    // the result. A read of 42 bytes arrives as inret 1 with *processed 42 and is shown as 42.
    if (inret > 0 && (oper & BIO_CB_RETURN) && counted && processed != nullptr) {
        if (*processed > INT_MAX)
            return -1;
        inret = static_cast<long>(*processed);
    }
    long ret = b->callback(b, oper, argp, argi, argl, inret);
    // The way back: an answer of 42 becomes count 42 and result 1, and an answer of 10 would cut
    // the count to 10. Zero or negative answers are passed on as the result.
    if (ret > 0 && (oper & BIO_CB_RETURN) && counted && processed != nullptr) {
        *processed = static_cast<size_t>(ret);
        ret = 1;
    }
    return ret;
}

// Selects the method slot, the event code and the byte counter in io_intern.
enum class io_kind { read, write };

/* The shared path of BIO_read, BIO_read_ex, BIO_write and BIO_write_ex:
 * returns the method's result with the count in *done. */
int io_intern(BIO *b, io_kind kind, void *data, size_t dlen, size_t *done)
{
    *done = 0;
    if (b == nullptr) {
        ERR_raise(ERR_LIB_BIO, ERR_R_PASSED_NULL_PARAMETER);
        return -1;
    }
    bool rd = kind == io_kind::read;
    if (b->method == nullptr || (rd ? b->method->bread == nullptr : b->method->bwrite == nullptr)) {
        ERR_raise(ERR_LIB_BIO, BIO_R_UNSUPPORTED_METHOD);
        return -2;
    }
    int oper = rd ? BIO_CB_READ : BIO_CB_WRITE;
    long ret;
    if (has_callback(b)) {
        // Asked before the init check, so the observer also sees attempts on a channel that is not
        // ready. An answer of 0 or less cancels the call, with the count still 0.
        ret = call_callback(b, oper, static_cast<const char *>(data), dlen, 0, 0L, 1L, nullptr);
        if (ret <= 0)
            return static_cast<int>(ret);
    }
    if (!b->init) {
        ERR_raise(ERR_LIB_BIO, BIO_R_UNINITIALIZED);
        return -1;
    }
    ret = rd ? b->method->bread(b, static_cast<char *>(data), dlen, done)
             : b->method->bwrite(b, static_cast<const char *>(data), dlen, done);
    // Added before the observer's second call, so the total keeps the method's figure even if the
    // observer changes the count.
    if (ret > 0)
        (rd ? b->num_read : b->num_write) += *done;
    if (has_callback(b))
        ret = call_callback(b, oper | BIO_CB_RETURN, static_cast<const char *>(data), dlen, 0, 0L, ret, done);
    // Checked after the observer because it can alter the count too; a count above dlen would make
    // the caller use bytes outside its buffer.
    if (ret > 0 && *done > dlen) {
        ERR_raise(ERR_LIB_BIO, ERR_R_INTERNAL_ERROR);
        *done = 0;
        return -1;
    }
    // A failed call never leaves a count behind, whatever the method stored.
    if (ret <= 0)
        *done = 0;
    return static_cast<int>(ret);
}

// Folds result and count into the classic int form. BIO_read and BIO_write pass lengths that came
// from an int, and io_intern rejects counts above the length, so the cast loses nothing.
int int_result(int ret, size_t done) { return ret > 0 ? static_cast<int>(done) : ret; }

}  // namespace

// Keeps the method's result and the count apart, which filters need for forwarding. Unlike in
// BIO_read_ex, done must not be null.
int crvn_bio_read_raw(BIO *b, void *data, size_t dlen, size_t *done)
{
    return io_intern(b, io_kind::read, data, dlen, done);
}

int crvn_bio_write_raw(BIO *b, const void *data, size_t dlen, size_t *done)
{
    return io_intern(b, io_kind::write, const_cast<void *>(data), dlen, done);
}

/* ---- life cycle ------------------------------------------------------- */

BIO *BIO_new_ex(CRVN_LIB_CTX *libctx, const BIO_METHOD *method)
{
    if (method == nullptr) {
        ERR_raise(ERR_LIB_BIO, ERR_R_PASSED_NULL_PARAMETER);
        return nullptr;
    }
    BIO *b = static_cast<BIO *>(CRVN_zalloc(sizeof(*b)));
    if (b == nullptr) {
        ERR_raise(ERR_LIB_BIO, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    b->libctx = libctx;
    b->method = method;
    b->shutdown = 1;
    // The memory comes zeroed from the allocator without any constructor run, so the counter is
    // constructed in place, with the caller holding the one reference.
    new (&b->references) corvane::refcount(1);
    if (!crvn_ex_data_new(libctx, CRYPTO_EX_INDEX_BIO, b, &b->ex_data)) {
        CRVN_free(b);
        return nullptr;
    }
    // destroy is not called when create fails, so create must release whatever it had allocated
    // itself.
    if (method->create != nullptr && !method->create(b)) {
        ERR_raise(ERR_LIB_BIO, ERR_R_INIT_FAIL);
        CRYPTO_free_ex_data(CRYPTO_EX_INDEX_BIO, b, &b->ex_data);
        CRVN_free(b);
        return nullptr;
    }
    // Without a create function there is nothing left to set up. Otherwise create, or a later
    // control call, decides when the channel is ready.
    if (method->create == nullptr)
        b->init = 1;
    return b;
}

BIO *BIO_new(const BIO_METHOD *method) { return BIO_new_ex(nullptr, method); }

int BIO_free(BIO *a)
{
    if (a == nullptr)
        return 0;
    int left = a->references.down();
    // Others still hold the channel: dropping one reference counts as success, and the observer is
    // not told.
    if (left > 0)
        return 1;
    if (left < 0) {
        /* Nothing was left to drop (a free from inside the channel's own
         * destruction, or one free too many): refuse instead of tearing
         * down an object that is already being torn down. */
        a->references.up();
        ERR_raise(ERR_LIB_BIO, BIO_R_REFCOUNT_ERROR);
        return 0;
    }
    if (has_callback(a)) {
        long ret = call_callback(a, BIO_CB_FREE, nullptr, 0, 0, 0L, 1L, nullptr);
        if (ret <= 0) {
            /* The observer vetoed: the caller keeps its reference. */
            a->references.up();
            return static_cast<int>(ret);
        }
    }
    // The method cleans up first, while the ex_data and the structure are still there. The
    // neighbours' links are not touched here, so a channel inside a chain should be taken out with
    // BIO_pop first or freed through BIO_free_all.
    if (a->method != nullptr && a->method->destroy != nullptr)
        a->method->destroy(a);
    CRYPTO_free_ex_data(CRYPTO_EX_INDEX_BIO, a, &a->ex_data);
    CRVN_free(a);
    return 1;
}

void BIO_vfree(BIO *a) { (void)BIO_free(a); }

int BIO_up_ref(BIO *a)
{
    if (a == nullptr) {
        ERR_raise(ERR_LIB_BIO, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    /* A channel with no reference left is being destroyed; it cannot be revived. */
    if (a->references.up_if_alive())
        return 1;
    ERR_raise(ERR_LIB_BIO, BIO_R_REFCOUNT_ERROR);
    return 0;
}

/* ---- I/O -------------------------------------------------------------- */

int BIO_read(BIO *b, void *data, int dlen)
{
    // A negative length would turn into a huge size_t. It yields 0 and raises no error.
    if (dlen < 0)
        return 0;
    size_t done = 0;
    int ret = io_intern(b, io_kind::read, data, static_cast<size_t>(dlen), &done);
    return int_result(ret, done);
}

int BIO_read_ex(BIO *b, void *data, size_t dlen, size_t *readbytes)
{
    size_t done = 0;
    int ret = io_intern(b, io_kind::read, data, dlen, &done);
    // readbytes may be null. The result is only 1 or 0, so the finer codes of io_intern do not
    // reach the caller.
    if (readbytes != nullptr)
        *readbytes = ret > 0 ? done : 0;
    return ret > 0;
}

int BIO_write(BIO *b, const void *data, int dlen)
{
    if (dlen < 0)
        return 0;
    size_t done = 0;
    int ret = io_intern(b, io_kind::write, const_cast<void *>(data), static_cast<size_t>(dlen), &done);
    return int_result(ret, done);
}

int BIO_write_ex(BIO *b, const void *data, size_t dlen, size_t *written)
{
    size_t done = 0;
    int ret = io_intern(b, io_kind::write, const_cast<void *>(data), dlen, &done);
    if (written != nullptr)
        *written = ret > 0 ? done : 0;
    return ret > 0;
}

int BIO_puts(BIO *b, const char *buf)
{
    if (b == nullptr || buf == nullptr) {
        ERR_raise(ERR_LIB_BIO, ERR_R_PASSED_NULL_PARAMETER);
        return -1;
    }
    if (b->method == nullptr || b->method->bputs == nullptr) {
        ERR_raise(ERR_LIB_BIO, BIO_R_UNSUPPORTED_METHOD);
        return -2;
    }
    long ret;
    if (has_callback(b)) {
        ret = call_callback(b, BIO_CB_PUTS, buf, 0, 0, 0L, 1L, nullptr);
        if (ret <= 0)
            return static_cast<int>(ret);
    }
    if (!b->init) {
        ERR_raise(ERR_LIB_BIO, BIO_R_UNINITIALIZED);
        return -1;
    }
    ret = b->method->bputs(b, buf);
    size_t done = 0;
    // The method returns the count itself; it is split into result 1 and a count so that the
    // observer sees the same shape as for reads and writes.
    if (ret > 0) {
        b->num_write += static_cast<uint64_t>(ret);
        done = static_cast<size_t>(ret);
        ret = 1;
    }
    if (has_callback(b))
        ret = call_callback(b, BIO_CB_PUTS | BIO_CB_RETURN, buf, 0, 0, 0L, ret, &done);
    if (ret > 0) {
        // The observer receives &done and can raise it beyond what the int result can hold.
        if (done > INT_MAX) {
            ERR_raise(ERR_LIB_BIO, BIO_R_LENGTH_TOO_LONG);
            return -1;
        }
        return static_cast<int>(done);
    }
    return static_cast<int>(ret);
}

int BIO_gets(BIO *b, char *buf, int size)
{
    if (b == nullptr || buf == nullptr) {
        ERR_raise(ERR_LIB_BIO, ERR_R_PASSED_NULL_PARAMETER);
        return -1;
    }
    if (b->method == nullptr || b->method->bgets == nullptr) {
        ERR_raise(ERR_LIB_BIO, BIO_R_UNSUPPORTED_METHOD);
        return -2;
    }
    if (size < 0) {
        ERR_raise(ERR_LIB_BIO, BIO_R_INVALID_ARGUMENT);
        return -1;
    }
    long ret;
    if (has_callback(b)) {
        ret = call_callback(b, BIO_CB_GETS, buf, static_cast<size_t>(size), 0, 0L, 1L, nullptr);
        if (ret <= 0)
            return static_cast<int>(ret);
    }
    if (!b->init) {
        ERR_raise(ERR_LIB_BIO, BIO_R_UNINITIALIZED);
        return -1;
    }
    ret = b->method->bgets(b, buf, size);
    size_t done = 0;
    if (ret > 0) {
        done = static_cast<size_t>(ret);
        ret = 1;
    }
    if (has_callback(b))
        ret = call_callback(b, BIO_CB_GETS | BIO_CB_RETURN, buf, static_cast<size_t>(size), 0, 0L, ret, &done);
    if (ret > 0) {
        /* A line never fills the buffer: the terminator needs a byte. */
        if (done >= static_cast<size_t>(size)) {
            ERR_raise(ERR_LIB_BIO, ERR_R_INTERNAL_ERROR);
            return -1;
        }
        return static_cast<int>(done);
    }
    return static_cast<int>(ret);
}

int BIO_indent(BIO *b, int indent, int max)
{
    // Clamped to 0..max. An indent of 70 with max 64 becomes 64 and goes out as two blocks of 32;
    // a negative max writes nothing and still returns 1.
    if (indent < 0)
        indent = 0;
    if (indent > max)
        indent = max;
    static const char spaces[] = "                                ";
    while (indent > 0) {
        int n = indent < 32 ? indent : 32;
        // A short write counts as failure; spaces already sent are not taken back.
        if (BIO_write(b, spaces, n) != n)
            return 0;
        indent -= n;
    }
    return 1;
}

/* ---- control ---------------------------------------------------------- */

long BIO_ctrl(BIO *b, int cmd, long larg, void *parg)
{
    if (b == nullptr) {
        ERR_raise(ERR_LIB_BIO, ERR_R_PASSED_NULL_PARAMETER);
        return -1;
    }
    if (b->method == nullptr || b->method->ctrl == nullptr) {
        ERR_raise(ERR_LIB_BIO, BIO_R_UNSUPPORTED_METHOD);
        return -2;
    }
    long ret;
    if (has_callback(b)) {
        // The command travels in argi and larg in argl. There is no init check here, because
        // commands may be what makes a channel ready.
        ret = call_callback(b, BIO_CB_CTRL, static_cast<const char *>(parg), 0, cmd, larg, 1L, nullptr);
        if (ret <= 0)
            return ret;
    }
    ret = b->method->ctrl(b, cmd, larg, parg);
    if (has_callback(b))
        ret = call_callback(b, BIO_CB_CTRL | BIO_CB_RETURN, static_cast<const char *>(parg), 0, cmd, larg, ret,
                            nullptr);
    return ret;
}

long BIO_callback_ctrl(BIO *b, int cmd, BIO_info_cb *fp)
{
    if (b == nullptr) {
        ERR_raise(ERR_LIB_BIO, ERR_R_PASSED_NULL_PARAMETER);
        return -1;
    }
    // Only this one command is accepted, since the function pointer argument has a meaning for it
    // alone.
    if (b->method == nullptr || b->method->callback_ctrl == nullptr || cmd != BIO_CTRL_SET_CALLBACK) {
        ERR_raise(ERR_LIB_BIO, BIO_R_UNSUPPORTED_METHOD);
        return -2;
    }
    long ret;
    if (has_callback(b)) {
        // The observer gets the address of fp, not fp itself, since a function pointer does not
        // portably convert to const char *. That address is valid only during the call.
        ret = call_callback(b, BIO_CB_CTRL, reinterpret_cast<const char *>(&fp), 0, cmd, 0L, 1L, nullptr);
        if (ret <= 0)
            return ret;
    }
    ret = b->method->callback_ctrl(b, cmd, fp);
    if (has_callback(b))
        ret = call_callback(b, BIO_CB_CTRL | BIO_CB_RETURN, reinterpret_cast<const char *>(&fp), 0, cmd, 0L, ret,
                            nullptr);
    return ret;
}

long BIO_int_ctrl(BIO *bp, int cmd, long larg, int iarg)
{
    // The command receives a pointer to this local copy, so it must not keep the pointer after
    // returning.
    int i = iarg;
    return BIO_ctrl(bp, cmd, larg, &i);
}

void *BIO_ptr_ctrl(BIO *bp, int cmd, long larg)
{
    // The command stores its answer through &p. On a result of 0 or less the caller gets null,
    // even if something was stored.
    void *p = nullptr;
    if (BIO_ctrl(bp, cmd, larg, &p) <= 0)
        return nullptr;
    return p;
}

size_t BIO_ctrl_pending(BIO *b)
{
    long ret = BIO_ctrl(b, BIO_CTRL_PENDING, 0, nullptr);
    // Errors count as nothing pending; a plain cast would turn -2 into an enormous size.
    return ret < 0 ? 0 : static_cast<size_t>(ret);
}

size_t BIO_ctrl_wpending(BIO *b)
{
    long ret = BIO_ctrl(b, BIO_CTRL_WPENDING, 0, nullptr);
    return ret < 0 ? 0 : static_cast<size_t>(ret);
}

/* ---- accessors -------------------------------------------------------- */

void BIO_set_data(BIO *a, void *ptr) { a->ptr = ptr; }
void *BIO_get_data(BIO *a) { return a->ptr; }
// While this is 0, reads, writes, puts and gets fail with BIO_R_UNINITIALIZED; control calls still
// go through.
void BIO_set_init(BIO *a, int init) { a->init = init; }
int BIO_get_init(BIO *a) { return a->init; }
void BIO_set_shutdown(BIO *a, int shut) { a->shutdown = shut; }
int BIO_get_shutdown(BIO *a) { return a->shutdown; }

// 0 stands for no channel or no method.
int BIO_method_type(const BIO *b) { return b != nullptr && b->method != nullptr ? b->method->type : 0; }

const char *BIO_method_name(const BIO *b)
{
    return b != nullptr && b->method != nullptr ? b->method->name : nullptr;
}

// Total over all successful reads through io_intern, not the size of the last one.
uint64_t BIO_number_read(BIO *bio) { return bio != nullptr ? bio->num_read : 0; }
uint64_t BIO_number_written(BIO *bio) { return bio != nullptr ? bio->num_write : 0; }

int BIO_set_ex_data(BIO *bio, int idx, void *data) { return CRYPTO_set_ex_data(&bio->ex_data, idx, data); }
void *BIO_get_ex_data(const BIO *bio, int idx) { return CRYPTO_get_ex_data(&bio->ex_data, idx); }

BIO_callback_fn BIO_get_callback(const BIO *b) { return b->callback; }
// Has no effect on calls while an extended callback is also set.
void BIO_set_callback(BIO *b, BIO_callback_fn cb) { b->callback = cb; }
BIO_callback_fn_ex BIO_get_callback_ex(const BIO *b) { return b->callback_ex; }
void BIO_set_callback_ex(BIO *b, BIO_callback_fn_ex cb) { b->callback_ex = cb; }
char *BIO_get_callback_arg(const BIO *b) { return b->cb_arg; }
// Only the pointer is kept: BIO_free does not release it and BIO_dup_chain shares it with the
// copy, so it must outlive both.
void BIO_set_callback_arg(BIO *b, char *arg) { b->cb_arg = arg; }
