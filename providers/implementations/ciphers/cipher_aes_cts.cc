/* AES-CBC with ciphertext stealing: one update carries the whole message,
 * which may end in a partial block; "cts_mode" picks where the stolen
 * bytes go (CS1, CS2 or CS3). */
#include <cstddef>

#include <corvane/err.h>
#include <corvane/params.h>
#include <corvane/proverr.h>

#include "internal/aes.h"
#include "internal/modes.h"
#include "prov/ciphercommon.h"
#include "prov/ciphers_aes.h"

namespace corvane {

namespace {

// Encrypts or decrypts a whole AES-CBC message of 16 bytes or more, without padding, in a single
// update. The generic init reaches cts_init_key through hw_cts, and cts_update passes the data to
// cts_cipher, which reads cts_mode at that moment, so the mode has to be chosen before the update.
// The flag ctx->updated records that the message has been processed and blocks a second update.
// Parameters other than cts_mode go on to the generic handlers.
struct prov_cts_ctx {
    prov_cipher_ctx base;
    aes_key_schedule ks;
    const aes_kernel *kernel;
};
static_assert(offsetof(prov_cts_ctx, ks) % 16 == 0 || sizeof(void *) == 4);

prov_cts_ctx *cts_of(void *ctx) { return static_cast<prov_cts_ctx *>(ctx); }

// The index of a name is the value kept in ctx->cts_mode and cast to cts_variant, so the order
// must match that enum.
const char *const kCtsNames[] = {"CS1", "CS2", "CS3"};

bool ascii_caseeq(const char *a, const char *b)
{
    // Folds ASCII letters only, so the result doesn't depend on the locale: 'C' becomes 'c' and
    // digits pass unchanged.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (lower(*a) != lower(*b))
            return false;
    // The loop stops when either string ends, so equality needs both to be at their end: "CS"
    // against "CS1" compares '\0' with '1' and fails.
    return *a == *b;
}

int cts_init_key(prov_cipher_ctx *ctx, const unsigned char *key, size_t keylen)
{
    prov_cts_ctx *c = cts_of(ctx);
    if (c->kernel == nullptr)
        c->kernel = aes_select_kernel();
    // CBC decryption needs the inverse cipher, so the schedule fits only the direction that was
    // set when the key was given.
    auto set = ctx->enc ? c->kernel->set_encrypt_key : c->kernel->set_decrypt_key;
    if (set(key, int(keylen * 8), &c->ks) != 0) {
        ERR_raise(ERR_LIB_PROV, PROV_R_AES_KEY_SETUP_FAILED);
        return 0;
    }
    return 1;
}

int cts_cipher(prov_cipher_ctx *ctx, unsigned char *out, const unsigned char *in, size_t len)
{
    prov_cts_ctx *c = cts_of(ctx);
    auto v = static_cast<cts_variant>(ctx->cts_mode);
    if (ctx->enc)
        return cts128_encrypt(in, out, len, &c->ks, ctx->iv, c->kernel->encrypt, c->kernel->cbc_encrypt, v);
    return cts128_decrypt(in, out, len, &c->ks, ctx->iv, c->kernel->decrypt, c->kernel->cbc_decrypt, v);
}

// Nothing to repair after a bytewise copy, as the schedule is held inline.
void cts_copy(prov_cipher_ctx *, const prov_cipher_ctx *) {}

int cts_update(void *vctx, unsigned char *out, size_t *outl, size_t outsize, const unsigned char *in,
               size_t inl)
{
    auto *ctx = static_cast<prov_cipher_ctx *>(vctx);
    *outl = 0;
    // Stealing needs at least one full block, so 15 bytes fail while 16 and 17 pass. A second
    // update is refused because the first has already treated its input as the end of the message.
    if (inl < 16 || ctx->updated) {
        ERR_raise(ERR_LIB_PROV, PROV_R_CIPHER_OPERATION_FAILED);
        return 0;
    }
    // A null output asks for the size, which equals the input length. It returns before updated is
    // set, so the real update can still follow.
    if (out == nullptr) {
        *outl = inl;
        return 1;
    }
    if (outsize < inl) {
        ERR_raise(ERR_LIB_PROV, PROV_R_OUTPUT_BUFFER_TOO_SMALL);
        return 0;
    }
    if (!ctx->key_set || !cts_cipher(ctx, out, in, inl)) {
        ERR_raise(ERR_LIB_PROV, PROV_R_CIPHER_OPERATION_FAILED);
        return 0;
    }
    // Set only after success, so a call turned down for a short buffer can be repeated.
    ctx->updated = 1;
    *outl = inl;
    return 1;
}

int cts_get_ctx_params(void *vctx, CRVN_PARAM params[])
{
    auto *ctx = static_cast<prov_cipher_ctx *>(vctx);
    CRVN_PARAM *p = CRVN_PARAM_locate(params, "cts_mode");
    // The index stays within the array because the setter stores only 0 to 2.
    if (p != nullptr && !CRVN_PARAM_set_utf8_string(p, kCtsNames[ctx->cts_mode])) {
        ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_SET_PARAMETER);
        return 0;
    }
    // The same list goes to the generic getter, which handles the remaining parameters.
    return prov_cipher_get_ctx_params(vctx, params);
}

int cts_set_ctx_params(void *vctx, const CRVN_PARAM params[])
{
    auto *ctx = static_cast<prov_cipher_ctx *>(vctx);
    const CRVN_PARAM *p = CRVN_PARAM_locate_const(params, "cts_mode");
    if (p != nullptr) {
        const char *name = nullptr;
        if (!CRVN_PARAM_get_utf8_string_ptr(p, &name)) {
            ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_SET_PARAMETER);
            return 0;
        }
        unsigned int i = 0;
        // Finds the index of the name: "cs3" stops at 2, and reaching 3 means that nothing
        // matched.
        while (i < 3 && !ascii_caseeq(name, kCtsNames[i]))
            ++i;
        if (i == 3) {
            ERR_raise_data(ERR_LIB_PROV, PROV_R_FAILED_TO_SET_PARAMETER, "cts_mode %s", name);
            return 0;
        }
        ctx->cts_mode = i;
    }
    // The mode is already stored here, so it stays changed even if the generic setter then fails.
    return prov_cipher_set_ctx_params(vctx, params);
}

const CRVN_PARAM cts_gettable_ctx[] = {
    CRVN_PARAM_size_t("keylen", nullptr),         CRVN_PARAM_size_t("ivlen", nullptr),
    CRVN_PARAM_uint("padding", nullptr),          CRVN_PARAM_uint("num", nullptr),
    CRVN_PARAM_octet_string("iv", nullptr, 0),    CRVN_PARAM_octet_string("updated-iv", nullptr, 0),
    CRVN_PARAM_octet_ptr("tls-mac", nullptr, 0),  CRVN_PARAM_utf8_string("cts_mode", nullptr, 0),
    CRVN_PARAM_END,
};

const CRVN_PARAM cts_settable_ctx[] = {
    CRVN_PARAM_uint("padding", nullptr),
    CRVN_PARAM_uint("num", nullptr),
    CRVN_PARAM_uint("tls-version", nullptr),
    CRVN_PARAM_size_t("tls-mac-size", nullptr),
    CRVN_PARAM_utf8_string("cts_mode", nullptr, 0),
    CRVN_PARAM_END,
};

const CRVN_PARAM *cts_gettable_ctx_params(void *) { return cts_gettable_ctx; }
const CRVN_PARAM *cts_settable_ctx_params(void *) { return cts_settable_ctx; }

constexpr prov_cipher_hw hw_cts{cts_init_key, cts_cipher, cts_copy};

// 0x2 is the mode number that cipher_aes.cc uses for CBC, and the block size and IV length are
// both 16.
#define CTS_DESC(name, kbytes) \
    constexpr prov_cipher_desc name{0x2, 0x4000, kbytes, 16, 16, sizeof(prov_cts_ctx), &hw_cts}

CTS_DESC(aes128cts, 16);
CTS_DESC(aes192cts, 24);
CTS_DESC(aes256cts, 32);

#undef CTS_DESC

// Binds one descriptor at compile time, since the newctx and get_params entries have no argument
// through which a caller could pass it.
template <const prov_cipher_desc *D>
struct cts_impl {
    static void *newctx(void *provctx) { return prov_cipher_newctx(provctx, D); }
    static int get_params(CRVN_PARAM params[]) { return prov_cipher_get_params(params, D); }
    // The update and one-shot entries are the same function, so either one uses up the single
    // update allowed per message.
    static inline const CRVN_DISPATCH table[] = {
        prov_fn(CRVN_FUNC_CIPHER_NEWCTX, &newctx),
        prov_fn(CRVN_FUNC_CIPHER_FREECTX, &prov_cipher_freectx),
        prov_fn(CRVN_FUNC_CIPHER_DUPCTX, &prov_cipher_dupctx),
        prov_fn(CRVN_FUNC_CIPHER_ENCRYPT_INIT, &prov_cipher_einit),
        prov_fn(CRVN_FUNC_CIPHER_DECRYPT_INIT, &prov_cipher_dinit),
        prov_fn(CRVN_FUNC_CIPHER_UPDATE, &cts_update),
        prov_fn(CRVN_FUNC_CIPHER_FINAL, &prov_cipher_stream_final),
        prov_fn(CRVN_FUNC_CIPHER_CIPHER, &cts_update),
        prov_fn(CRVN_FUNC_CIPHER_GET_PARAMS, &get_params),
        prov_fn(CRVN_FUNC_CIPHER_GET_CTX_PARAMS, &cts_get_ctx_params),
        prov_fn(CRVN_FUNC_CIPHER_SET_CTX_PARAMS, &cts_set_ctx_params),
        prov_fn(CRVN_FUNC_CIPHER_GETTABLE_PARAMS, &prov_cipher_gettable_params),
        prov_fn(CRVN_FUNC_CIPHER_GETTABLE_CTX_PARAMS, &cts_gettable_ctx_params),
        prov_fn(CRVN_FUNC_CIPHER_SETTABLE_CTX_PARAMS, &cts_settable_ctx_params),
        {0, nullptr},
    };
};

}  // namespace

const CRVN_DISPATCH *const prov_aes128cbc_cts_functions = cts_impl<&aes128cts>::table;
const CRVN_DISPATCH *const prov_aes192cbc_cts_functions = cts_impl<&aes192cts>::table;
const CRVN_DISPATCH *const prov_aes256cbc_cts_functions = cts_impl<&aes256cts>::table;

}  // namespace corvane
