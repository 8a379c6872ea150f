/* The SSH key derivation (RFC 4253 section 7.2):
 * K1 = HASH(K || H || X || session_id), Kn = HASH(K || H || K1 || ... || Kn-1). */
#include <cstring>

#include <corvane/crypto.h>

#include "internal/kdf_cores.h"
#include "kdf_local.h"

namespace corvane {

core_status sshkdf(const hash_core *md, const unsigned char *k, size_t klen, const unsigned char *h, size_t hlen,
                   const unsigned char *session_id, size_t sidlen, char type, unsigned char *out,
                   size_t outlen) noexcept
{
    if (md == nullptr || kdf_bad_buffer(k, klen) || kdf_bad_buffer(h, hlen) || kdf_bad_buffer(session_id, sidlen) ||
        kdf_bad_buffer(out, outlen))
        return core_status::invalid_argument;
    if (type < 'A' || type > 'F')
        return core_status::value_error;

    const size_t hl = md->md_size;
    hash_state base, st;
    unsigned char digest[kHashMaxSize];
    const unsigned char x = (unsigned char)type;
    /* The K || H prefix is hashed once and copied for every block. */
    bool ok = md->init(md, base.b) && hash_update(md, base.b, k, klen) && hash_update(md, base.b, h, hlen);
    size_t done = 0;
    // With a 32-byte digest and outlen 48, the first pass writes 32 bytes and the second 16. A
    // zero outlen skips the loop and returns ok.
    while (ok && done < outlen) {
        if (!(ok = hash_state_copy(md, st.b, base.b)))
            break;
        // The type letter and session_id enter the first block only; later blocks depend on them
        // through the output already written.
        if (done == 0)
            ok = md->update(md, st.b, &x, 1) && hash_update(md, st.b, session_id, sidlen);
        else
            ok = md->update(md, st.b, out, done);
        ok = ok && md->final(md, st.b, digest);
        // Runs before ok is tested, so a failed update or final still releases this pass's copy.
        hash_state_cleanup(md, st.b);
        if (ok) {
            size_t n = outlen - done < hl ? outlen - done : hl;
            std::memcpy(out + done, digest, n);
            done += n;
        }
    }
    hash_state_cleanup(md, base.b);
    CRYPTO_cleanse(digest, sizeof(digest));
    // On failure the whole of out is wiped, including blocks that earlier passes completed.
    return kdf_fail(out, outlen, ok ? core_status::ok : core_status::digest_failure);
}

}  // namespace corvane
