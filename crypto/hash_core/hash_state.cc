/* State copies, cleanup and one-shot digests over any hash_core. */
#include <cstring>

#include <corvane/crypto.h>

#include "internal/hash_core.h"

namespace corvane {

// Runs the optional copy and cleanup hooks of a hash_core, falling back to a plain copy or wipe of
// state_size bytes when a hook is null. The one-shot digest drives init, update and final over a
// local state.
bool hash_state_copy(const hash_core *h, void *dst, const void *src) noexcept
{
    if (h->copy != nullptr)
        return h->copy(h, dst, src);
    std::memcpy(dst, src, h->state_size);
    return true;
}

void hash_state_cleanup(const hash_core *h, void *st) noexcept
{
    if (h->cleanup != nullptr)
        h->cleanup(h, st);
    else
        CRYPTO_cleanse(st, h->state_size);
}

bool hash_update(const hash_core *h, void *st, const void *data, size_t len) noexcept
{
    // A zero length returns true without calling update, so an absent part may be null.
    return len == 0 || h->update(h, st, data, len);
}

bool hash_digest(const hash_core *h, unsigned char *md, const void *a, size_t alen, const void *b, size_t blen,
                 const void *c, size_t clen) noexcept
{
    hash_state st;
    bool ok = h->init(h, st.b) && hash_update(h, st.b, a, alen) && hash_update(h, st.b, b, blen) &&
              hash_update(h, st.b, c, clen) && h->final(h, st.b, md);
    // Runs on failure too, since the && chain may stop with input already absorbed.
    hash_state_cleanup(h, st.b);
    return ok;
}

}  // namespace corvane
