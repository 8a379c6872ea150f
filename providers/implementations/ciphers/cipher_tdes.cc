/* Triple DES, three-key (DES-EDE3) and two-key (DES-EDE), in ECB, CBC,
 * OFB and CFB (64-, 8- and 1-bit segments) over the generic modes.  Both
 * forms can make a random key with odd parity ("randkey"). */
#include <cstddef>

#include <corvane/crypto.h>
#include <corvane/err.h>
#include <corvane/params.h>
#include <corvane/proverr.h>

#include "internal/des.h"
#include "internal/modes.h"
#include "prov/ciphercommon.h"
#include "prov/ciphers_des.h"
#include "prov/tdes.h"

namespace corvane {

namespace {

// Provides the triple-DES modes and the key handling around them. Mode functions fetch the
// schedule through ks_of, which relies on the base context sitting at the start of prov_tdes_ctx,
// and pass it to the generic routines. tdes_impl builds one dispatch table per descriptor from the
// generic calls, but sends context queries to prov_tdes_get_ctx_params so that "randkey" can be
// answered. Two-key and three-key forms share all of this and differ in the key length of their
// descriptors.
des_ede_key *ks_of(prov_cipher_ctx *ctx) { return &reinterpret_cast<prov_tdes_ctx *>(ctx)->ks; }

int tdes_ecb(prov_cipher_ctx *ctx, unsigned char *out, const unsigned char *in, size_t len)
{
    // Only ECB and CBC run the block function backwards to decrypt; the feedback modes use the
    // forward one in both directions.
    ecb_encrypt(in, out, len, ks_of(ctx), ctx->enc ? des_ede_encrypt : des_ede_decrypt, 8);
    return 1;
}

int tdes_cbc(prov_cipher_ctx *ctx, unsigned char *out, const unsigned char *in, size_t len)
{
    if (ctx->enc)
        cbc_encrypt(in, out, len, ks_of(ctx), ctx->iv, des_ede_encrypt, 8);
    else
        cbc_decrypt(in, out, len, ks_of(ctx), ctx->iv, des_ede_decrypt, 8);
    return 1;
}

int tdes_ofb(prov_cipher_ctx *ctx, unsigned char *out, const unsigned char *in, size_t len)
{
    // num keeps the offset into the current 8-byte keystream block, so a call may end anywhere;
    // after 11 bytes from a fresh start it is 3.
    ofb_encrypt(in, out, len, ks_of(ctx), ctx->iv, &ctx->num, des_ede_encrypt, 8);
    return 1;
}

int tdes_cfb64(prov_cipher_ctx *ctx, unsigned char *out, const unsigned char *in, size_t len)
{
    // enc selects which side is fed back: the ciphertext is the output when encrypting and the
    // input when decrypting.
    cfb_encrypt(in, out, len, ks_of(ctx), ctx->iv, &ctx->num, ctx->enc, des_ede_encrypt, 8);
    return 1;
}

int tdes_cfb8(prov_cipher_ctx *ctx, unsigned char *out, const unsigned char *in, size_t len)
{
    cfb8_encrypt(in, out, len, ks_of(ctx), ctx->iv, ctx->enc, des_ede_encrypt, 8);
    return 1;
}

int tdes_cfb1(prov_cipher_ctx *ctx, unsigned char *out, const unsigned char *in, size_t len)
{
    /* Counted in bits, so chunked to keep the count from wrapping a 32-bit
     * size_t. */
    constexpr size_t chunk = size_t(1) << 28;
    // One full chunk is 2^28 * 8 = 2^31 bits, within 32 bits. Chunks join up because the shift
    // register stays in iv between calls; 300,000,000 bytes take two rounds, the second with
    // 31,564,544.
    while (len > 0) {
        size_t n = len < chunk ? len : chunk;
        cfb1_encrypt(in, out, n * 8, ks_of(ctx), ctx->iv, ctx->enc, des_ede_encrypt, 8);
        in += n;
        out += n;
        len -= n;
    }
    return 1;
}

// Empty because the schedule is looked up from the context on each use, so a copied context has no
// address to correct.
void tdes_copy(prov_cipher_ctx *, const prov_cipher_ctx *) {}

constexpr prov_cipher_hw hw_ecb{prov_tdes_init_key, tdes_ecb, tdes_copy};
constexpr prov_cipher_hw hw_cbc{prov_tdes_init_key, tdes_cbc, tdes_copy};
constexpr prov_cipher_hw hw_ofb{prov_tdes_init_key, tdes_ofb, tdes_copy};
constexpr prov_cipher_hw hw_cfb64{prov_tdes_init_key, tdes_cfb64, tdes_copy};
constexpr prov_cipher_hw hw_cfb8{prov_tdes_init_key, tdes_cfb8, tdes_copy};
constexpr prov_cipher_hw hw_cfb1{prov_tdes_init_key, tdes_cfb1, tdes_copy};

constexpr unsigned int ECB = 0x1, CBC = 0x2, CFB = 0x3, OFB = 0x4;
constexpr unsigned long RAND_KEY = 0x200;

#define TDES_DESC(name, mode, kbytes, bs, hw) \
    constexpr prov_cipher_desc name{mode, RAND_KEY, kbytes, bs, 8, sizeof(prov_tdes_ctx), &hw}

TDES_DESC(ede3_ecb, ECB, 24, 8, hw_ecb);
TDES_DESC(ede3_cbc, CBC, 24, 8, hw_cbc);
TDES_DESC(ede3_ofb, OFB, 24, 1, hw_ofb);
TDES_DESC(ede3_cfb, CFB, 24, 1, hw_cfb64);
// The 8-bit and 1-bit forms share the CFB mode number with ede3_cfb; the hw entry alone picks the
// segment size.
TDES_DESC(ede3_cfb8, CFB, 24, 1, hw_cfb8);
TDES_DESC(ede3_cfb1, CFB, 24, 1, hw_cfb1);
TDES_DESC(ede2_ecb, ECB, 16, 8, hw_ecb);
TDES_DESC(ede2_cbc, CBC, 16, 8, hw_cbc);
TDES_DESC(ede2_ofb, OFB, 16, 1, hw_ofb);
TDES_DESC(ede2_cfb, CFB, 16, 1, hw_cfb64);

#undef TDES_DESC

/* The generic table with the triple-DES parameter calls in place. */
template <const prov_cipher_desc *D>
struct tdes_impl {
    // Dispatch entries receive no descriptor, so D is bound at compile time and each instantiation
    // gets its own functions and table.
    static void *newctx(void *provctx) { return prov_cipher_newctx(provctx, D); }
    static int get_params(CRVN_PARAM params[]) { return prov_cipher_get_params(params, D); }
    // Picks the update and final pair below: block size 8 selects the block versions, 1 the stream
    // versions.
    static constexpr bool block = D->blocksize > 1;
    static inline const CRVN_DISPATCH table[] = {
        prov_fn(CRVN_FUNC_CIPHER_NEWCTX, &newctx),
        prov_fn(CRVN_FUNC_CIPHER_FREECTX, &prov_cipher_freectx),
        prov_fn(CRVN_FUNC_CIPHER_DUPCTX, &prov_cipher_dupctx),
        prov_fn(CRVN_FUNC_CIPHER_ENCRYPT_INIT, &prov_cipher_einit),
        prov_fn(CRVN_FUNC_CIPHER_DECRYPT_INIT, &prov_cipher_dinit),
        prov_fn(CRVN_FUNC_CIPHER_UPDATE, block ? &prov_cipher_block_update : &prov_cipher_stream_update),
        prov_fn(CRVN_FUNC_CIPHER_FINAL, block ? &prov_cipher_block_final : &prov_cipher_stream_final),
        prov_fn(CRVN_FUNC_CIPHER_CIPHER, &prov_cipher_oneshot),
        prov_fn(CRVN_FUNC_CIPHER_GET_PARAMS, &get_params),
        prov_fn(CRVN_FUNC_CIPHER_GET_CTX_PARAMS, &prov_tdes_get_ctx_params),
        prov_fn(CRVN_FUNC_CIPHER_SET_CTX_PARAMS, &prov_cipher_set_ctx_params),
        prov_fn(CRVN_FUNC_CIPHER_GETTABLE_PARAMS, &prov_cipher_gettable_params),
        prov_fn(CRVN_FUNC_CIPHER_GETTABLE_CTX_PARAMS, &prov_tdes_gettable_ctx_params),
        prov_fn(CRVN_FUNC_CIPHER_SETTABLE_CTX_PARAMS, &prov_cipher_settable_ctx_params),
        {0, nullptr},
    };
};

const CRVN_PARAM tdes_gettable_ctx[] = {
    CRVN_PARAM_size_t("keylen", nullptr),         CRVN_PARAM_size_t("ivlen", nullptr),
    CRVN_PARAM_uint("padding", nullptr),          CRVN_PARAM_uint("num", nullptr),
    CRVN_PARAM_octet_string("iv", nullptr, 0),    CRVN_PARAM_octet_string("updated-iv", nullptr, 0),
    CRVN_PARAM_octet_ptr("tls-mac", nullptr, 0),  CRVN_PARAM_octet_string("randkey", nullptr, 0),
    CRVN_PARAM_END,
};

}  // namespace

int prov_tdes_init_key(prov_cipher_ctx *ctx, const unsigned char *key, size_t keylen)
{
    // The length goes along with the key, letting one function serve 16- and 24-byte keys; a
    // refused key is reported as a bad length.
    if (!des_ede_set_key(key, keylen, ks_of(ctx))) {
        ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_KEYLEN);
        return 0;
    }
    return 1;
}

int prov_tdes_get_ctx_params(void *vctx, CRVN_PARAM params[])
{
    auto *ctx = static_cast<prov_cipher_ctx *>(vctx);
    // Each "randkey" query makes a fresh key and does not install it in the context; the caller
    // has to pass it to an init. Other parameters in the same request are left to the generic call
    // at the end.
    CRVN_PARAM *p = CRVN_PARAM_locate(params, "randkey");
    if (p != nullptr) {
        /* The key is made in the caller's buffer, which must take it whole. */
        if (p->data_type != CRVN_PARAM_TYPE_OCTET_STRING || p->data == nullptr ||
            p->data_size < ctx->keylen) {
            ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_GENERATE_KEY);
            return 0;
        }
        auto *key = static_cast<unsigned char *>(p->data);
        if (!prov_cipher_random(ctx, 1, key, ctx->keylen)) {
            // A generator that fails may have written part of the key, so the buffer is wiped.
            CRYPTO_cleanse(key, ctx->keylen);
            ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_GENERATE_KEY);
            return 0;
        }
        // DES uses the low bit of each byte for parity: 0x06, with two bits set, becomes 0x07.
        des_set_odd_parity(key, ctx->keylen);
        // The buffer may be larger than the key, so the caller learns the real length from here.
        p->return_size = ctx->keylen;
    }
    return prov_cipher_get_ctx_params(vctx, params);
}

const CRVN_PARAM *prov_tdes_gettable_ctx_params(void *) { return tdes_gettable_ctx; }

#define TDES_TABLE(name) \
    const CRVN_DISPATCH *const prov_tdes_##name##_functions = tdes_impl<&name>::table

TDES_TABLE(ede3_ecb);
TDES_TABLE(ede3_cbc);
TDES_TABLE(ede3_ofb);
TDES_TABLE(ede3_cfb);
TDES_TABLE(ede3_cfb8);
TDES_TABLE(ede3_cfb1);
TDES_TABLE(ede2_ecb);
TDES_TABLE(ede2_cbc);
TDES_TABLE(ede2_ofb);
TDES_TABLE(ede2_cfb);

#undef TDES_TABLE

}  // namespace corvane
