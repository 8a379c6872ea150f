/* Chains of channels and the retry state that travels along them. */
#include "internal/bio.h"
#include "internal/cryptlib.h"

// Links channels through next_bio and prev_bio, searches, copies and frees such chains, and finds
// or passes up their retry state. BIO_push and BIO_pop maintain both links and notify the channel
// by a control call, while BIO_set_next writes the forward link alone. BIO_dup_chain builds its
// copy with BIO_push and, when a step fails, discards it through BIO_free_all.
BIO *BIO_push(BIO *b, BIO *append)
{
    if (b == nullptr)
        return append;
    BIO *lb = b;
    while (lb->next_bio != nullptr)
        lb = lb->next_bio;
    lb->next_bio = append;
    if (append != nullptr)
        append->prev_bio = lb;
    /* Tell the top of the chain; filters use it to reset cached state. */
    BIO_ctrl(b, BIO_CTRL_PUSH, 0, lb);
    return b;
}

BIO *BIO_pop(BIO *b)
{
    if (b == nullptr)
        return nullptr;
    BIO *ret = b->next_bio;
    // Sent before the links are cut, so the channel can still reach its neighbours while handling
    // it. Nothing is freed: the caller keeps b and receives the rest of the chain.
    BIO_ctrl(b, BIO_CTRL_POP, 0, b);
    if (b->prev_bio != nullptr)
        b->prev_bio->next_bio = b->next_bio;
    if (b->next_bio != nullptr)
        b->next_bio->prev_bio = b->prev_bio;
    b->next_bio = nullptr;
    b->prev_bio = nullptr;
    return ret;
}

BIO *BIO_next(BIO *b) { return b != nullptr ? b->next_bio : nullptr; }

void BIO_set_next(BIO *b, BIO *next) { b->next_bio = next; }

BIO *BIO_find_type(BIO *b, int bio_type)
{
    int number = bio_type & BIO_TYPE_MASK;
    for (; b != nullptr; b = b->next_bio) {
        if (b->method == nullptr)
            continue;
        int type = b->method->type;
        // With a number in the type the whole value must match; with class bits only, the first
        // channel sharing one of them is taken.
        if (number != 0 ? type == bio_type : (type & bio_type) != 0)
            return b;
    }
    return nullptr;
}

void BIO_free_all(BIO *bio)
{
    while (bio != nullptr) {
        BIO *b = bio;
        // The count and the next link are read first because BIO_free may release b.
        int refs = b->references.get();
        bio = bio->next_bio;
        BIO_free(b);
        /* A channel someone else still holds keeps the rest of its chain. */
        if (refs > 1)
            break;
    }
}

BIO *BIO_dup_chain(BIO *in)
{
    BIO *ret = nullptr, *eoc = nullptr;
    for (BIO *bio = in; bio != nullptr; bio = bio->next_bio) {
        BIO *nb = BIO_new_ex(bio->libctx, bio->method);
        if (nb == nullptr)
            goto err;
        nb->callback = bio->callback;
        nb->callback_ex = bio->callback_ex;
        nb->cb_arg = bio->cb_arg;
        nb->init = bio->init;
        nb->shutdown = bio->shutdown;
        nb->flags = bio->flags;
        nb->num = bio->num;
        // Copies the method's own state; a method answering 0 or less makes the whole duplication
        // fail.
        if (BIO_dup_state(bio, nb) <= 0 || !CRYPTO_dup_ex_data(CRYPTO_EX_INDEX_BIO, &nb->ex_data, &bio->ex_data)) {
            /* The copy's callbacks belong to the original: do not let them
             * see (or veto) the copy's destruction. */
            nb->callback = nullptr;
            nb->callback_ex = nullptr;
            BIO_free(nb);
            goto err;
        }
        if (ret == nullptr) {
            ret = nb;
            eoc = nb;
        } else {
            // eoc is the last copy, so BIO_push finds the end at once instead of walking the
            // chain.
            BIO_push(eoc, nb);
            eoc = nb;
        }
    }
    return ret;
err:
    // Observers are removed from all copies made so far, for the same reason as above.
    for (BIO *b = ret; b != nullptr; b = b->next_bio) {
        b->callback = nullptr;
        b->callback_ex = nullptr;
    }
    BIO_free_all(ret);
    return nullptr;
}

void BIO_set_flags(BIO *b, int flags) { b->flags |= flags; }
int BIO_test_flags(const BIO *b, int flags) { return b->flags & flags; }
void BIO_clear_flags(BIO *b, int flags) { b->flags &= ~flags; }

BIO *BIO_get_retry_BIO(BIO *bio, int *reason)
{
    BIO *b = bio, *last = bio;
    // Stops at the first channel that does not want a retry; the one before it is the source. If
    // bio itself wants none, bio is returned.
    while (b != nullptr && BIO_should_retry(b)) {
        last = b;
        b = b->next_bio;
    }
    if (reason != nullptr && last != nullptr)
        *reason = last->retry_reason;
    return last;
}

int BIO_get_retry_reason(BIO *bio) { return bio->retry_reason; }
void BIO_set_retry_reason(BIO *bio, int reason) { bio->retry_reason = reason; }

void BIO_copy_next_retry(BIO *b)
{
    // Adds to the flags already set, so callers clear their own before the operation. next_bio
    // must not be null.
    BIO_set_flags(b, BIO_get_retry_flags(b->next_bio));
    b->retry_reason = b->next_bio->retry_reason;
}
