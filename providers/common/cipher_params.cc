/* A nested cipher chosen through parameters. */
#include "nested_load.h"
#include "prov/provider_util.h"

namespace {

// Binds the shared load_nested and copy_nested templates to EVP ciphers: the parameter key to look
// up, and the calls that fetch, find by legacy name, release and add a reference.
struct cipher_traits {
    static constexpr const char *key = "cipher";
    static EVP_CIPHER *fetch(CRVN_LIB_CTX *c, const char *n, const char *q) { return EVP_CIPHER_fetch(c, n, q); }
    static const EVP_CIPHER *by_name(const char *n) { return EVP_get_cipherbyname(n); }
    static void free(EVP_CIPHER *c) { EVP_CIPHER_free(c); }
    static int up_ref(EVP_CIPHER *c) { return EVP_CIPHER_up_ref(c); }
};

}  // namespace

void prov_cipher_reset(PROV_CIPHER *pc)
{
    if (pc == nullptr)
        return;
    // Only alloc_cipher carries a reference. cipher is either the same pointer or a legacy table
    // entry that is not owned, so it is cleared and never freed.
    EVP_CIPHER_free(pc->alloc_cipher);
    pc->alloc_cipher = nullptr;
    pc->cipher = nullptr;
    pc->engine = nullptr;
}

// Expects a dst that owns nothing, because its old alloc_cipher is overwritten rather than
// released. On success both sides hold their own reference and each needs its own reset; on
// failure dst is unchanged.
int prov_cipher_copy(PROV_CIPHER *dst, const PROV_CIPHER *src)
{
    if (!corvane::prov::copy_nested<cipher_traits>(dst->cipher, dst->alloc_cipher, src->cipher, src->alloc_cipher))
        return 0;
    dst->engine = src->engine;
    return 1;
}

const EVP_CIPHER *prov_cipher_cipher(const PROV_CIPHER *pc) { return pc != nullptr ? pc->cipher : nullptr; }

int prov_cipher_load_params(PROV_CIPHER *pc, const CRVN_PARAM params[], CRVN_LIB_CTX *libctx)
{
    return pc != nullptr && corvane::prov::load_nested<cipher_traits>(pc->cipher, pc->alloc_cipher, params, libctx);
}
