/* The DRBG frame: creation, the instantiate / reseed / generate state
 * machine with its reseed triggers and limits, and locking. */
#include <atomic>
#include <cstring>
#include <ctime>

#include <corvane/proverr.h>
#include <corvane/randerr.h>

#include "drbg_local.h"
#include "internal/cryptlib.h"
#include "internal/platform_proc.h"

namespace corvane {

using namespace drbg_detail;

namespace {

/* Used when instantiate is given no personalisation string; the
 * terminating zero is part of it. */
constexpr char kDefaultPersonalisation[] = "Corvane NIST SP 800-90A DRBG";

int64_t system_now() { return static_cast<int64_t>(time(nullptr)); }

void raise_not_ready(const drbg *d)
{
    ERR_raise(ERR_LIB_PROV, d->state == kDrbgError ? PROV_R_IN_ERROR_STATE : PROV_R_NOT_INSTANTIATED);
}

/* A generator in the error state gets one fresh start: wiped, then
 * instantiated again at its own strength without personalisation. */
void restart_if_failed(drbg *d)
{
    if (d->state != kDrbgError)
        return;
    // drbg_instantiate refuses a generator in the error state, so the state has to be reset first.
    // The null string makes it use kDefaultPersonalisation. The result is ignored because
    // ready_or_restarted looks at the state afterwards.
    drbg_uninstantiate(d);
    (void)drbg_instantiate(d, d->strength, 0, nullptr, 0);
}

bool ready_or_restarted(drbg *d)
{
    // Only the error state leads to a restart. A generator that was never instantiated, or was
    // uninstantiated, is reported as not ready.
    if (d->state != kDrbgReady)
        restart_if_failed(d);
    if (d->state == kDrbgReady)
        return true;
    raise_not_ready(d);
    return false;
}

/* Marks a completed (re)seed. */
void seeded(drbg *d)
{
    d->state = kDrbgReady;
    d->generate_counter = 1;
    d->reseed_time = d->now();
    // The counter prepared before the seeding is published only now, so a failed attempt never
    // shows up as a reseed. The release store pairs with readers on other threads that compare the
    // count to notice a new seed.
    std::atomic_ref<unsigned int>(d->reseed_counter).store(d->reseed_next_counter, std::memory_order_release);
    d->fork_id = platform::fork_id();
}

bool reseed_due(drbg *d, int prediction_resistance)
{
    bool due = prediction_resistance != 0;
    // After a fork, parent and child hold the same state and would produce the same output, so a
    // changed fork id forces new entropy.
    if (d->fork_id != platform::fork_id())
        due = true;
    // The counter is 1 after seeding and rises after each successful generate. With an interval of
    // 3, two requests run on one seed and the third reseeds first. An interval of 0 turns the
    // trigger off.
    if (d->reseed_interval > 0 && d->generate_counter >= d->reseed_interval)
        due = true;
    if (d->reseed_time_interval > 0) {
        int64_t now = d->now();
        // A clock that was set back makes the age meaningless, so it counts as due instead of
        // postponing the reseed.
        if (now < d->reseed_time || now - d->reseed_time >= d->reseed_time_interval)
            due = true;
    }
    // A new seed in the parent is passed down: the child reseeds when the parent's count differs
    // from the one it noted.
    if (d->parent != nullptr && parent_reseed_count(d) != d->parent_reseed_counter)
        due = true;
    return due;
}

}  // namespace

drbg *drbg_new(CRVN_LIB_CTX *libctx, void *parent, const drbg_parent_fns *parent_fns,
               const drbg_core_fns *core, const drbg_mechanism *mech)
{
    if (mech == nullptr || (parent != nullptr && parent_fns == nullptr)) {
        ERR_raise(ERR_LIB_PROV, ERR_R_PASSED_NULL_PARAMETER);
        return nullptr;
    }
    auto *d = static_cast<drbg *>(CRVN_zalloc(sizeof(drbg)));
    if (d == nullptr) {
        ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    d->libctx = libctx;
    d->mech = mech;
    d->parent = parent;
    if (parent != nullptr)
        d->parent_fns = *parent_fns;
    // Only this table guarantees that parent is itself a drbg, so the cast is limited to it and
    // parent_frame stays null for other parents.
    if (parent_fns == &drbg_parent_of_drbg)
        d->parent_frame = static_cast<const drbg *>(parent);
    if (core != nullptr)
        d->core = *core;
    d->fork_id = platform::fork_id();
    d->now = system_now;
    // Defaults go in before new_step so that the mechanism can narrow them. The hash mechanism
    // relies on this, since its apply_limits sets no maximum lengths.
    d->max_entropylen = kDrbgMaxLength;
    d->max_noncelen = kDrbgMaxLength;
    d->max_perslen = kDrbgMaxLength;
    d->max_adinlen = kDrbgMaxLength;
    d->generate_counter = 1;
    d->reseed_counter = 1;
    d->reseed_interval = kDrbgDefaultReseedInterval;
    d->reseed_time_interval = kDrbgDefaultReseedTimeInterval;
    // When new_step fails only the frame is released, without calling free_step; later failures go
    // through drbg_free.
    if (mech->new_step(d) == 0) {
        CRVN_free(d);
        return nullptr;
    }
    if (parent != nullptr) {
        unsigned int p_strength = 0;
        if (!parent_strength(d, &p_strength)) {
            drbg_free(d);
            return nullptr;
        }
        if (p_strength < d->strength) {
            ERR_raise(ERR_LIB_PROV, PROV_R_PARENT_STRENGTH_TOO_WEAK);
            drbg_free(d);
            return nullptr;
        }
    }
    return d;
}

void drbg_free(drbg *d)
{
    if (d == nullptr)
        return;
    // The mechanism's step needs the frame to find its data, so it runs before the frame is freed.
    d->mech->free_step(d);
    CRYPTO_THREAD_lock_free(d->lock);
    CRVN_free(d);
}

int drbg_instantiate(drbg *d, unsigned int strength, int prediction_resistance, const unsigned char *pers,
                     size_t perslen)
{
    if (strength > d->strength) {
        ERR_raise(ERR_LIB_PROV, PROV_R_INSUFFICIENT_DRBG_STRENGTH);
        return 0;
    }
    // A null string selects the default, whose length is counted with its terminator: 29 bytes. A
    // caller that wants no personalisation must pass a non-null pointer with length 0.
    if (pers == nullptr) {
        pers = reinterpret_cast<const unsigned char *>(kDefaultPersonalisation);
        perslen = sizeof(kDefaultPersonalisation);
    }
    if (perslen > d->max_perslen) {
        ERR_raise(ERR_LIB_PROV, PROV_R_PERSONALISATION_STRING_TOO_LONG);
        return 0;
    }
    if (d->state != kDrbgUninitialised) {
        ERR_raise(ERR_LIB_PROV, d->state == kDrbgError ? PROV_R_IN_ERROR_STATE : PROV_R_ALREADY_INSTANTIATED);
        return 0;
    }
    // seedlen stays 0 until a cipher or digest is set, and each mechanism supplies its own error
    // code for that.
    if (d->seedlen == 0) {
        ERR_raise(ERR_LIB_PROV, d->mech->unconfigured_reason);
        return 0;
    }

    // Pessimistic from here on: only seeded sets the ready state, so each early exit below leaves
    // the generator in the error state.
    d->state = kDrbgError;
    int entropy = static_cast<int>(d->strength);
    size_t min_entropylen = d->min_entropylen, max_entropylen = d->max_entropylen;
    unsigned char *nonce = nullptr, *ent = nullptr;
    size_t noncelen = 0, entlen = 0;

    if (d->min_noncelen > 0) {
        if (d->parent != nullptr && d->parent_fns.nonce == nullptr) {
            /* The parent gives the nonce as part of a longer entropy input. */
            entropy += static_cast<int>(d->strength / 2);
            // With strength 128, 16 bytes of entropy and an 8-byte nonce, the request becomes 192
            // bits in at least 24 bytes. nonce stays null with length 0, and the mechanism
            // receives everything as entropy.
            min_entropylen += d->min_noncelen;
            max_entropylen += d->max_noncelen;
        } else {
            noncelen = get_nonce(d, &nonce, d->min_noncelen, d->max_noncelen);
            if (noncelen < d->min_noncelen || noncelen > d->max_noncelen) {
                ERR_raise(ERR_LIB_PROV, PROV_R_ERROR_RETRIEVING_NONCE);
                goto end;
            }
        }
    }

    // Worked out in advance but kept apart from reseed_counter, which seeded updates once the
    // seeding has succeeded.
    d->reseed_next_counter = drbg_next_reseed_counter(d->reseed_counter);
    entlen = get_entropy(d, &ent, entropy, min_entropylen, max_entropylen, prediction_resistance);
    // Checked against the local limits, which may have been enlarged for the nonce, and not
    // against those in d.
    if (entlen < min_entropylen || entlen > max_entropylen) {
        ERR_raise(ERR_LIB_PROV, PROV_R_ERROR_RETRIEVING_ENTROPY);
        goto end;
    }
    if (d->mech->instantiate(d, ent, entlen, nonce, noncelen, pers, perslen) == 0) {
        ERR_raise(ERR_LIB_PROV, PROV_R_ERROR_INSTANTIATING_DRBG);
        goto end;
    }
    seeded(d);

end:
    // Reached on success and failure alike, so both buffers are handed back even if one of them
    // was never obtained.
    put_entropy(d, ent, entlen);
    put_nonce(d, nonce, noncelen);
    return d->state == kDrbgReady ? 1 : 0;
}

int drbg_uninstantiate(drbg *d)
{
    int ok = d->mech->uninstantiate(d);
    // The state is reset even if the mechanism reports failure; its result is only passed on.
    d->state = kDrbgUninitialised;
    return ok;
}

int drbg_reseed(drbg *d, int prediction_resistance, const unsigned char *ent, size_t entlen,
                const unsigned char *adin, size_t adinlen)
{
    if (!ready_or_restarted(d))
        return 0;
    if (ent != nullptr) {
        // Caller entropy of the wrong length puts the generator in the error state, unlike
        // overlong additional input below, which is refused with the state untouched.
        if (entlen < d->min_entropylen) {
            ERR_raise(ERR_LIB_RAND, RAND_R_ENTROPY_OUT_OF_RANGE);
            d->state = kDrbgError;
            return 0;
        }
        if (entlen > d->max_entropylen) {
            ERR_raise(ERR_LIB_RAND, RAND_R_ENTROPY_INPUT_TOO_LONG);
            d->state = kDrbgError;
            return 0;
        }
    }
    if (adin == nullptr) {
        adinlen = 0;
    } else if (adinlen > d->max_adinlen) {
        ERR_raise(ERR_LIB_PROV, PROV_R_ADDITIONAL_INPUT_TOO_LONG);
        return 0;
    }

    // As in drbg_instantiate, the error state holds until seeded runs. If the caller's entropy
    // goes in but fetching our own fails, the generator is not ready.
    d->state = kDrbgError;
    d->reseed_next_counter = drbg_next_reseed_counter(d->reseed_counter);
    if (ent != nullptr) {
        if (d->mech->reseed(d, ent, entlen, adin, adinlen) == 0) {
            ERR_raise(ERR_LIB_PROV, PROV_R_UNABLE_TO_RESEED);
            return 0;
        }
        // The first pass has used the additional input, so the second must not mix it in again.
        adin = nullptr;
        adinlen = 0;
    }

    /* Fresh entropy from our own source always goes in as well. */
    unsigned char *fresh = nullptr;
    size_t freshlen = get_entropy(d, &fresh, static_cast<int>(d->strength), d->min_entropylen,
                                  d->max_entropylen, prediction_resistance);
    if (freshlen < d->min_entropylen || freshlen > d->max_entropylen) {
        ERR_raise(ERR_LIB_PROV, PROV_R_ERROR_RETRIEVING_ENTROPY);
    } else if (d->mech->reseed(d, fresh, freshlen, adin, adinlen) == 0) {
        ERR_raise(ERR_LIB_PROV, PROV_R_UNABLE_TO_RESEED);
    } else {
        seeded(d);
        if (d->parent != nullptr)
            d->parent_reseed_counter = parent_reseed_count(d);
    }
    put_entropy(d, fresh, freshlen);
    return d->state == kDrbgReady ? 1 : 0;
}

int drbg_generate(drbg *d, unsigned char *out, size_t outlen, unsigned int strength,
                  int prediction_resistance, const unsigned char *adin, size_t adinlen)
{
    if (!ready_or_restarted(d))
        return 0;
    if (strength > d->strength) {
        ERR_raise(ERR_LIB_PROV, PROV_R_INSUFFICIENT_DRBG_STRENGTH);
        return 0;
    }
    // Larger requests are refused, not split; the caller has to divide them.
    if (outlen > d->max_request) {
        ERR_raise(ERR_LIB_PROV, PROV_R_REQUEST_TOO_LARGE_FOR_DRBG);
        return 0;
    }
    if (adin == nullptr) {
        adinlen = 0;
    } else if (adinlen > d->max_adinlen) {
        ERR_raise(ERR_LIB_PROV, PROV_R_ADDITIONAL_INPUT_TOO_LONG);
        return 0;
    }
    // The reseed comes before any output, so a due trigger never lets bytes out from the old seed.
    // If it fails, nothing is written to out.
    if (reseed_due(d, prediction_resistance)) {
        if (!drbg_reseed(d, prediction_resistance, nullptr, 0, adin, adinlen)) {
            ERR_raise(ERR_LIB_PROV, PROV_R_RESEED_ERROR);
            return 0;
        }
        /* The reseed has consumed the additional input. */
        adin = nullptr;
        adinlen = 0;
    }
    if (d->mech->generate(d, out, outlen, adin, adinlen) == 0) {
        // The next generate or reseed call finds this state and tries one restart before giving
        // up.
        d->state = kDrbgError;
        ERR_raise(ERR_LIB_PROV, PROV_R_GENERATE_ERROR);
        return 0;
    }
    // Counted only after success; reseed_due compares it with reseed_interval on the next call.
    d->generate_counter++;
    return 1;
}

int drbg_verify_zeroization(drbg *d)
{
    // The state must be uninitialised as well as wiped, so a call before drbg_uninstantiate
    // returns 0.
    return d->state == kDrbgUninitialised && d->mech->verify_zeroization(d) != 0 ? 1 : 0;
}

int drbg_enable_locking(drbg *d)
{
    // The parent comes first: if it cannot lock, this generator gets no lock either. Repeated
    // calls keep the existing lock.
    if (d->parent != nullptr && d->parent_fns.enable_locking != nullptr
        && d->parent_fns.enable_locking(d->parent) == 0) {
        ERR_raise(ERR_LIB_PROV, PROV_R_PARENT_LOCKING_NOT_ENABLED);
        return 0;
    }
    if (d->lock == nullptr) {
        d->lock = CRYPTO_THREAD_lock_new();
        if (d->lock == nullptr) {
            ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_CREATE_LOCK);
            return 0;
        }
    }
    return 1;
}

// Without a lock this reports success, so callers can use the same lock and unlock sequence either
// way. Instantiate, reseed and generate do not take this lock on d themselves; callers sharing a
// generator must hold it around them.
int drbg_lock(drbg *d) { return d->lock == nullptr ? 1 : CRYPTO_THREAD_write_lock(d->lock); }

void drbg_unlock(drbg *d)
{
    if (d->lock != nullptr)
        CRYPTO_THREAD_unlock(d->lock);
}

}  // namespace corvane
