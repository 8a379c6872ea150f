/* Method tables made at run time, and numbers for application channels. */
#include <atomic>
#include <climits>

#include "internal/bio.h"
#include "internal/cryptlib.h"

namespace {

/* Numbers for application channels; the first handed out is 129. */
std::atomic<int> index_counter{BIO_TYPE_START};

}  // namespace

// The counter holds the last number handed out, so the old value from fetch_add plus one is this
// caller's number. The addition is atomic, so threads calling at once get different numbers;
// relaxed order is enough because no other data is published through the counter.
int BIO_get_new_index(void) { return index_counter.fetch_add(1, std::memory_order_relaxed) + 1; }

// The table starts zeroed, so a slot reads as null until its BIO_meth_set_* function fills it. The
// name is copied, so the caller may release its own string afterwards, and a null name stays null.
// BIO_meth_free releases both allocations.
BIO_METHOD *BIO_meth_new(int type, const char *name)
{
    auto *m = static_cast<BIO_METHOD *>(CRVN_zalloc(sizeof(BIO_METHOD)));
    char *copy = name != nullptr ? CRVN_strdup(name) : nullptr;
    // Both allocations are tried before either is checked, so one branch undoes whichever of them
    // succeeded. A null copy counts as a failure only when a name was given.
    if (m == nullptr || (name != nullptr && copy == nullptr)) {
        CRVN_free(m);
        CRVN_free(copy);
        ERR_raise(ERR_LIB_BIO, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    m->type = type;
    m->name = copy;
    return m;
}

void BIO_meth_free(BIO_METHOD *biom)
{
    if (biom == nullptr)
        return;
    // The name is the copy made by BIO_meth_new, which is why the const can be cast away. A static
    // table whose name is a string literal must not be passed here.
    CRVN_free(const_cast<char *>(biom->name));
    CRVN_free(biom);
}

/* The adapters behind an int-based slot: clamp the length, and turn a
 * positive result into success with that count. */
int bwrite_conv(BIO *bio, const char *data, size_t datal, size_t *written)
{
    // A length above INT_MAX is cut to INT_MAX, so the call becomes a partial write and the caller
    // learns from *written how much is left.
    int ret = bio->method->bwrite_old(bio, data, datal > INT_MAX ? INT_MAX : static_cast<int>(datal));
    if (ret > 0) {
        *written = static_cast<size_t>(ret);
        return 1;
    }
    *written = 0;
    // Zero and negative results pass through unchanged, so the caller can still tell them apart.
    return ret;
}

int bread_conv(BIO *bio, char *data, size_t datal, size_t *readbytes)
{
    int ret = bio->method->bread_old(bio, data, datal > INT_MAX ? INT_MAX : static_cast<int>(datal));
    if (ret > 0) {
        *readbytes = static_cast<size_t>(ret);
        return 1;
    }
    *readbytes = 0;
    return ret;
}

int (*BIO_meth_get_write(const BIO_METHOD *biom))(BIO *, const char *, int) { return biom->bwrite_old; }
int (*BIO_meth_get_write_ex(const BIO_METHOD *biom))(BIO *, const char *, size_t, size_t *) { return biom->bwrite; }

// The two slots change as a pair: bwrite_conv calls bwrite_old without a check, so it is installed
// only when there is a function for it to call. Passing null clears both.
int BIO_meth_set_write(BIO_METHOD *biom, int (*write)(BIO *, const char *, int))
{
    biom->bwrite_old = write;
    biom->bwrite = write != nullptr ? bwrite_conv : nullptr;
    return 1;
}

int BIO_meth_set_write_ex(BIO_METHOD *biom, int (*bwrite)(BIO *, const char *, size_t, size_t *))
{
    // Cleared so that BIO_meth_get_write does not report a function that bwrite no longer reaches.
    biom->bwrite_old = nullptr;
    biom->bwrite = bwrite;
    return 1;
}

int (*BIO_meth_get_read(const BIO_METHOD *biom))(BIO *, char *, int) { return biom->bread_old; }
int (*BIO_meth_get_read_ex(const BIO_METHOD *biom))(BIO *, char *, size_t, size_t *) { return biom->bread; }

int BIO_meth_set_read(BIO_METHOD *biom, int (*read)(BIO *, char *, int))
{
    biom->bread_old = read;
    biom->bread = read != nullptr ? bread_conv : nullptr;
    return 1;
}

int BIO_meth_set_read_ex(BIO_METHOD *biom, int (*bread)(BIO *, char *, size_t, size_t *))
{
    // As for writing, the int-based slot is emptied because bread no longer goes through
    // bread_conv.
    biom->bread_old = nullptr;
    biom->bread = bread;
    return 1;
}

int (*BIO_meth_get_puts(const BIO_METHOD *biom))(BIO *, const char *) { return biom->bputs; }
int BIO_meth_set_puts(BIO_METHOD *biom, int (*puts)(BIO *, const char *))
{
    biom->bputs = puts;
    return 1;
}

int (*BIO_meth_get_gets(const BIO_METHOD *biom))(BIO *, char *, int) { return biom->bgets; }
int BIO_meth_set_gets(BIO_METHOD *biom, int (*gets)(BIO *, char *, int))
{
    biom->bgets = gets;
    return 1;
}

long (*BIO_meth_get_ctrl(const BIO_METHOD *biom))(BIO *, int, long, void *) { return biom->ctrl; }
int BIO_meth_set_ctrl(BIO_METHOD *biom, long (*ctrl)(BIO *, int, long, void *))
{
    biom->ctrl = ctrl;
    return 1;
}

int (*BIO_meth_get_create(const BIO_METHOD *biom))(BIO *) { return biom->create; }
int BIO_meth_set_create(BIO_METHOD *biom, int (*create)(BIO *))
{
    biom->create = create;
    return 1;
}

int (*BIO_meth_get_destroy(const BIO_METHOD *biom))(BIO *) { return biom->destroy; }
int BIO_meth_set_destroy(BIO_METHOD *biom, int (*destroy)(BIO *))
{
    biom->destroy = destroy;
    return 1;
}

long (*BIO_meth_get_callback_ctrl(const BIO_METHOD *biom))(BIO *, int, BIO_info_cb *) { return biom->callback_ctrl; }
int BIO_meth_set_callback_ctrl(BIO_METHOD *biom, long (*callback_ctrl)(BIO *, int, BIO_info_cb *))
{
    biom->callback_ctrl = callback_ctrl;
    return 1;
}
