/* AES in ECB, CBC, OFB, CFB (128-, 8- and 1-bit segments) and CTR over the
 * kernel the processor offers, chosen once per context. */
#include <cstddef>

#include <corvane/err.h>
#include <corvane/proverr.h>

#include "internal/aes.h"
#include "internal/modes.h"
#include "prov/ciphercommon.h"
#include "prov/ciphers_aes.h"

namespace corvane {

namespace {

/* The schedule comes first after the generic part so that it keeps the
 * allocation's 16-byte alignment, which the wide kernels' loads prefer. */
struct prov_aes_ctx {
    // Must stay the first member: aes_of casts a pointer to this base into a pointer to the whole
    // context.
    prov_cipher_ctx base;
    aes_key_schedule ks;
    // Null until aes_init_key picks one; later keys on the same context reuse it.
    const aes_kernel *kernel;
};
static_assert(offsetof(prov_aes_ctx, ks) % 16 == 0 || sizeof(void *) == 4);

prov_aes_ctx *aes_of(prov_cipher_ctx *ctx) { return reinterpret_cast<prov_aes_ctx *>(ctx); }

// ECB and CBC decryption run the inverse block cipher. CFB, OFB and CTR only encrypt blocks to
// make a keystream, so they need the encryption schedule even when decrypting.
bool uses_decrypt_schedule(const prov_cipher_ctx *ctx)
{
    return !ctx->enc && (ctx->mode == 0x1 || ctx->mode == 0x2);
}

// The direction and mode in ctx must be set before this runs, since they decide which schedule is
// built.
int aes_init_key(prov_cipher_ctx *ctx, const unsigned char *key, size_t keylen)
{
    prov_aes_ctx *a = aes_of(ctx);
    if (a->kernel == nullptr)
        a->kernel = aes_select_kernel();
    auto set = uses_decrypt_schedule(ctx) ? a->kernel->set_decrypt_key : a->kernel->set_encrypt_key;
    // The kernels take the key size in bits, so 32 bytes become 256; a nonzero result means
    // failure.
    if (set(key, int(keylen * 8), &a->ks) != 0) {
        ERR_raise(ERR_LIB_PROV, PROV_R_AES_KEY_SETUP_FAILED);
        return 0;
    }
    return 1;
}

int aes_ecb(prov_cipher_ctx *ctx, unsigned char *out, const unsigned char *in, size_t len)
{
    prov_aes_ctx *a = aes_of(ctx);
    ecb_fn bulk = ctx->enc ? a->kernel->ecb_encrypt : a->kernel->ecb_decrypt;
    // The bulk kernel counts blocks and the generic routine counts bytes: 64 bytes are 4 blocks.
    // The division drops a remainder, so len has to be a multiple of 16.
    if (bulk != nullptr)
        bulk(in, out, len / 16, &a->ks);
    else
        ecb_encrypt(in, out, len, &a->ks, ctx->enc ? a->kernel->encrypt : a->kernel->decrypt, 16);
    return 1;
}

int aes_cbc(prov_cipher_ctx *ctx, unsigned char *out, const unsigned char *in, size_t len)
{
    prov_aes_ctx *a = aes_of(ctx);
    // Each direction is looked up on its own, so a kernel may offer a bulk routine for one and
    // leave the other to the generic code.
    cbc_fn bulk = ctx->enc ? a->kernel->cbc_encrypt : a->kernel->cbc_decrypt;
    if (bulk != nullptr)
        bulk(in, out, len / 16, &a->ks, ctx->iv);
    else if (ctx->enc)
        cbc_encrypt(in, out, len, &a->ks, ctx->iv, a->kernel->encrypt, 16);
    else
        cbc_decrypt(in, out, len, &a->ks, ctx->iv, a->kernel->decrypt, 16);
    return 1;
}

int aes_ofb(prov_cipher_ctx *ctx, unsigned char *out, const unsigned char *in, size_t len)
{
    prov_aes_ctx *a = aes_of(ctx);
    // No test of ctx->enc, as OFB XORs the same keystream both ways. ctx->num keeps the position
    // inside the current block, so a call may stop mid-block.
    ofb_encrypt(in, out, len, &a->ks, ctx->iv, &ctx->num, a->kernel->encrypt, 16);
    return 1;
}

int aes_cfb128(prov_cipher_ctx *ctx, unsigned char *out, const unsigned char *in, size_t len)
{
    prov_aes_ctx *a = aes_of(ctx);
    // The block cipher always encrypts here; ctx->enc only tells which side, output or input, is
    // the ciphertext to feed back.
    cfb_encrypt(in, out, len, &a->ks, ctx->iv, &ctx->num, ctx->enc, a->kernel->encrypt, 16);
    return 1;
}

int aes_cfb8(prov_cipher_ctx *ctx, unsigned char *out, const unsigned char *in, size_t len)
{
    prov_aes_ctx *a = aes_of(ctx);
    // Each byte is a complete segment, so there is no position to carry over in ctx->num.
    cfb8_encrypt(in, out, len, &a->ks, ctx->iv, ctx->enc, a->kernel->encrypt, 16);
    return 1;
}

int aes_cfb1(prov_cipher_ctx *ctx, unsigned char *out, const unsigned char *in, size_t len)
{
    prov_aes_ctx *a = aes_of(ctx);
    /* Counted in bits, so chunked to keep the count from wrapping a 32-bit
     * size_t. */
    constexpr size_t chunk = size_t(1) << 28;
    while (len > 0) {
        // A full chunk of 2^28 bytes is 2^31 bits, which fits in 32 bits, whereas 2^29 bytes would
        // be 2^32 and wrap to 0. An input of 600 MiB takes three passes: 256, 256 and 88 MiB.
        size_t n = len < chunk ? len : chunk;
        cfb1_encrypt(in, out, n * 8, &a->ks, ctx->iv, ctx->enc, a->kernel->encrypt, 16);
        in += n;
        out += n;
        len -= n;
    }
    return 1;
}

int aes_ctr(prov_cipher_ctx *ctx, unsigned char *out, const unsigned char *in, size_t len)
{
    prov_aes_ctx *a = aes_of(ctx);
    // Both branches share ctx->buf, the current keystream block, and ctx->num, how much of it is
    // used, so a message can be split at any byte.
    if (a->kernel->ctr32 != nullptr)
        CRYPTO_ctr128_encrypt_ctr32(in, out, len, &a->ks, ctx->iv, ctx->buf, &ctx->num, a->kernel->ctr32);
    else
        ctr128_encrypt(in, out, len, &a->ks, ctx->iv, ctx->buf, &ctx->num, a->kernel->encrypt);
    return 1;
}

/* The context holds its schedule inline, so a bytewise copy is complete. */
void aes_copy(prov_cipher_ctx *, const prov_cipher_ctx *) {}

// The tables share key setup and copying and differ only in the routine that processes data.
constexpr prov_cipher_hw hw_ecb{aes_init_key, aes_ecb, aes_copy};
constexpr prov_cipher_hw hw_cbc{aes_init_key, aes_cbc, aes_copy};
constexpr prov_cipher_hw hw_ofb{aes_init_key, aes_ofb, aes_copy};
constexpr prov_cipher_hw hw_cfb128{aes_init_key, aes_cfb128, aes_copy};
constexpr prov_cipher_hw hw_cfb8{aes_init_key, aes_cfb8, aes_copy};
constexpr prov_cipher_hw hw_cfb1{aes_init_key, aes_cfb1, aes_copy};
constexpr prov_cipher_hw hw_ctr{aes_init_key, aes_ctr, aes_copy};

// ECB and CBC must keep the values 0x1 and 0x2 that uses_decrypt_schedule tests, or decryption
// would get the wrong schedule.
constexpr unsigned int ECB = 0x1, CBC = 0x2, CFB = 0x3, OFB = 0x4, CTR = 0x5;

// The size given is that of the whole AES context, not just its base. Stream modes state a block
// size of 1, and ECB an IV length of 0.
#define AES_DESC(name, mode, kbytes, bs, iv, hw) \
    constexpr prov_cipher_desc name{mode, 0, kbytes, bs, iv, sizeof(prov_aes_ctx), &hw}

AES_DESC(aes256ecb, ECB, 32, 16, 0, hw_ecb);
AES_DESC(aes192ecb, ECB, 24, 16, 0, hw_ecb);
AES_DESC(aes128ecb, ECB, 16, 16, 0, hw_ecb);
AES_DESC(aes256cbc, CBC, 32, 16, 16, hw_cbc);
AES_DESC(aes192cbc, CBC, 24, 16, 16, hw_cbc);
AES_DESC(aes128cbc, CBC, 16, 16, 16, hw_cbc);
AES_DESC(aes256ofb, OFB, 32, 1, 16, hw_ofb);
AES_DESC(aes192ofb, OFB, 24, 1, 16, hw_ofb);
AES_DESC(aes128ofb, OFB, 16, 1, 16, hw_ofb);
AES_DESC(aes256cfb, CFB, 32, 1, 16, hw_cfb128);
AES_DESC(aes192cfb, CFB, 24, 1, 16, hw_cfb128);
AES_DESC(aes128cfb, CFB, 16, 1, 16, hw_cfb128);
// The 1-bit and 8-bit variants carry the same CFB mode as the 128-bit one; only the hw table sets
// them apart.
AES_DESC(aes256cfb1, CFB, 32, 1, 16, hw_cfb1);
AES_DESC(aes192cfb1, CFB, 24, 1, 16, hw_cfb1);
AES_DESC(aes128cfb1, CFB, 16, 1, 16, hw_cfb1);
AES_DESC(aes256cfb8, CFB, 32, 1, 16, hw_cfb8);
AES_DESC(aes192cfb8, CFB, 24, 1, 16, hw_cfb8);
AES_DESC(aes128cfb8, CFB, 16, 1, 16, hw_cfb8);
AES_DESC(aes256ctr, CTR, 32, 1, 16, hw_ctr);
AES_DESC(aes192ctr, CTR, 24, 1, 16, hw_ctr);
AES_DESC(aes128ctr, CTR, 16, 1, 16, hw_ctr);

#undef AES_DESC

}  // namespace

// A const at namespace scope has internal linkage by default, so other files can link to these
// names only if an extern declaration comes first.
#define AES_TABLE(name) \
    const CRVN_DISPATCH *const prov_##name##_functions = prov_cipher_impl<&name>::table

AES_TABLE(aes256ecb);
AES_TABLE(aes192ecb);
AES_TABLE(aes128ecb);
AES_TABLE(aes256cbc);
AES_TABLE(aes192cbc);
AES_TABLE(aes128cbc);
AES_TABLE(aes256ofb);
AES_TABLE(aes192ofb);
AES_TABLE(aes128ofb);
AES_TABLE(aes256cfb);
AES_TABLE(aes192cfb);
AES_TABLE(aes128cfb);
AES_TABLE(aes256cfb1);
AES_TABLE(aes192cfb1);
AES_TABLE(aes128cfb1);
AES_TABLE(aes256cfb8);
AES_TABLE(aes192cfb8);
AES_TABLE(aes128cfb8);
AES_TABLE(aes256ctr);
AES_TABLE(aes192ctr);
AES_TABLE(aes128ctr);

}  // namespace corvane
