/* AES-XTS (IEEE 1619): each update is one whole data unit; the IV is the
 * tweak.  The first key half encrypts or decrypts the data, the second
 * encrypts the tweak. */
#include <cstddef>
#include <cstring>

#include <corvane/err.h>
#include <corvane/proverr.h>

#include "internal/aes.h"
#include "internal/modes.h"
#include "prov/ciphercommon.h"
#include "prov/ciphers_aes.h"

namespace corvane {

namespace {

struct prov_xts_ctx {
    prov_cipher_ctx base;
    aes_key_schedule ks1;
    aes_key_schedule ks2;
    const aes_kernel *kernel;
};
static_assert(offsetof(prov_xts_ctx, ks1) % 16 == 0 || sizeof(void *) == 4);

/* IEEE 1619 bounds a data unit at 2^20 blocks. */
constexpr size_t max_data_unit = size_t(1) << 24;

prov_xts_ctx *xts_of(prov_cipher_ctx *ctx) { return reinterpret_cast<prov_xts_ctx *>(ctx); }

int xts_init_key(prov_cipher_ctx *ctx, const unsigned char *key, size_t keylen)
{
    prov_xts_ctx *x = xts_of(ctx);
    const size_t half = keylen / 2;
    /* Equal halves make the tweak predictable from the data key; refused
     * where ciphertext is produced. */
    if (ctx->enc && std::memcmp(key, key + half, half) == 0) {
        ERR_raise(ERR_LIB_PROV, PROV_R_XTS_DUPLICATED_KEYS);
        return 0;
    }
    if (x->kernel == nullptr)
        x->kernel = aes_select_kernel();
    auto set1 = ctx->enc ? x->kernel->set_encrypt_key : x->kernel->set_decrypt_key;
    if (set1(key, int(half * 8), &x->ks1) != 0 || x->kernel->set_encrypt_key(key + half, int(half * 8), &x->ks2) != 0) {
        ERR_raise(ERR_LIB_PROV, PROV_R_AES_KEY_SETUP_FAILED);
        return 0;
    }
    return 1;
}

int xts_cipher(prov_cipher_ctx *ctx, unsigned char *out, const unsigned char *in, size_t len)
{
    prov_xts_ctx *x = xts_of(ctx);
    if (!ctx->iv_set || in == nullptr || out == nullptr || len < 16)
        return 0;
    if (len > max_data_unit) {
        ERR_raise(ERR_LIB_PROV, PROV_R_XTS_DATA_UNIT_IS_TOO_LARGE);
        return 0;
    }
    const aes_kernel *k = x->kernel;
    return xts128_encrypt(in, out, len, &x->ks1, &x->ks2, ctx->iv, ctx->enc ? k->encrypt : k->decrypt, k->encrypt,
                          ctx->enc ? k->xts_encrypt : k->xts_decrypt, ctx->enc);
}

void xts_copy(prov_cipher_ctx *, const prov_cipher_ctx *) {}

constexpr prov_cipher_hw hw_xts{xts_init_key, xts_cipher, xts_copy};

constexpr unsigned int XTS = 0x10001;
constexpr unsigned long xts_flags = 0x470;

constexpr prov_cipher_desc aes256xts{XTS, xts_flags, 64, 1, 16, sizeof(prov_xts_ctx), &hw_xts};
constexpr prov_cipher_desc aes128xts{XTS, xts_flags, 32, 1, 16, sizeof(prov_xts_ctx), &hw_xts};

}  // namespace

const CRVN_DISPATCH *const prov_aes256xts_functions = prov_cipher_impl<&aes256xts>::table;
const CRVN_DISPATCH *const prov_aes128xts_functions = prov_cipher_impl<&aes128xts>::table;

}  // namespace corvane
