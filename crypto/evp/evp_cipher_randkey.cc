/* A random key for a cipher context. */
#include <climits>

#include <corvane/err.h>
#include <corvane/evp.h>
#include <corvane/rand.h>

#include "internal/evp_cipher_local.h"
#include "internal/provider.h"

int EVP_CIPHER_CTX_rand_key(EVP_CIPHER_CTX *ctx, unsigned char *key)
{
    const EVP_CIPHER *cipher = ctx != nullptr ? EVP_CIPHER_CTX_cipher(ctx) : nullptr;
    if (cipher == nullptr || key == nullptr) {
        ERR_raise(ERR_LIB_EVP, EVP_R_NO_CIPHER_SET);
        return 0;
    }
    const int kl = EVP_CIPHER_CTX_key_length(ctx);
    /* Some ciphers shape their keys (triple DES sets odd parity). */
    if ((EVP_CIPHER_flags(cipher) & EVP_CIPH_RAND_KEY) != 0)
        return EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_RAND_KEY, kl, key) > 0;
    if (kl <= 0)
        return 0;
    CRVN_LIB_CTX *libctx = cipher->prov != nullptr ? crvn_provider_libctx(cipher->prov) : nullptr;
    return RAND_priv_bytes_ex(libctx, key, kl) > 0;
}
