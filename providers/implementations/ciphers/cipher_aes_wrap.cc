/* AES key wrap (RFC 3394), key wrap with padding (RFC 5649, chosen by the
 * 4-byte IV) and their inverse forms, which run the block cipher's
 * decryption direction to wrap.  One update wraps or unwraps a whole key;
 * without an output buffer it reports the size only. */
#include <cstddef>

#include <corvane/err.h>
#include <corvane/proverr.h>

#include "internal/aes.h"
#include "internal/modes.h"
#include "prov/ciphercommon.h"
#include "prov/ciphers_aes.h"

namespace corvane {

namespace {

// Wraps and unwraps keys with AES through one update function shared by twelve variants. The
// descriptor sets the key size, the IV length that selects padding and the flag that swaps cipher
// directions. wrap_init_key builds the schedule, and wrap_update checks the length with wrap_size
// before wrap_run does the transform. Key setup and transform must agree on the direction, so both
// ask forward_block.
struct prov_wrap_ctx {
    prov_cipher_ctx base;
    aes_key_schedule ks;
    const aes_kernel *kernel;
};
// Keeps the schedule on a 16-byte offset within the context; targets with 4-byte pointers are
// exempt.
static_assert(offsetof(prov_wrap_ctx, ks) % 16 == 0 || sizeof(void *) == 4);

// The cast relies on base being the first member, so both structs share one address.
prov_wrap_ctx *wrap_of(void *ctx) { return static_cast<prov_wrap_ctx *>(ctx); }

// The IV length is the sole mark of the padded form: 4 bytes with padding, 8 without.
bool padded(const prov_cipher_ctx *ctx) { return ctx->ivlen == 4; }

// This bit is what separates the flags 0x8010032 of the inverse variants from 0x10032.
bool inverse(const prov_cipher_ctx *ctx) { return (ctx->flags & 0x8000000) != 0; }

/* Wrapping uses the forward cipher and unwrapping the inverse one; the
 * inverse form swaps them. */
bool forward_block(const prov_cipher_ctx *ctx) { return (ctx->enc != 0) != inverse(ctx); }

int wrap_init_key(prov_cipher_ctx *ctx, const unsigned char *key, size_t keylen)
{
    prov_wrap_ctx *w = wrap_of(ctx);
    if (w->kernel == nullptr)
        w->kernel = aes_select_kernel();
    // For example, unwrapping in an inverse variant gives false != true, so the encryption
    // schedule is built. A schedule for the other direction would not fit the block function
    // wrap_run picks.
    auto set = forward_block(ctx) ? w->kernel->set_encrypt_key : w->kernel->set_decrypt_key;
    if (set(key, int(keylen * 8), &w->ks) != 0) {
        ERR_raise(ERR_LIB_PROV, PROV_R_AES_KEY_SETUP_FAILED);
        return 0;
    }
    return 1;
}

/* The whole transform: the bytes written, or 0 on failure.  The length
 * checks live in the update. */
size_t wrap_run(prov_cipher_ctx *ctx, unsigned char *out, const unsigned char *in, size_t len)
{
    prov_wrap_ctx *w = wrap_of(ctx);
    block_fn block = forward_block(ctx) ? w->kernel->encrypt : w->kernel->decrypt;
    // If no IV was set, the helpers get a null pointer and not the unset contents of the buffer.
    const unsigned char *iv = ctx->iv_set ? ctx->iv : nullptr;
    if (padded(ctx))
        return ctx->enc ? wrap128_pad(&w->ks, iv, out, in, len, block)
                        : unwrap128_pad(&w->ks, iv, out, in, len, block);
    return ctx->enc ? wrap128(&w->ks, iv, out, in, len, block) : unwrap128(&w->ks, iv, out, in, len, block);
}

// Reduces the byte count to success or failure. wrap_update calls wrap_run directly because it
// needs the count.
int wrap_cipher(prov_cipher_ctx *ctx, unsigned char *out, const unsigned char *in, size_t len)
{
    return wrap_run(ctx, out, in, len) != 0;
}

/* The output size for an input of inl bytes, or 0 when the length cannot
 * be wrapped or unwrapped. */
size_t wrap_size(const prov_cipher_ctx *ctx, size_t inl)
{
    // Rounds up to whole semiblocks and adds one for the check value: 20 bytes become 24, then 32.
    // The upper bound also keeps the sum from overflowing a 32-bit size_t.
    if (ctx->enc && padded(ctx))
        return inl > (size_t(1) << 31) ? 0 : (inl + 7) / 8 * 8 + 8;
    /* Unwrapping needs the 8-byte check value and a semiblock at least (two
     * without padding); wrapping without padding needs two semiblocks. */
    const size_t min = ctx->enc || padded(ctx) ? 16 : 24;
    // Unwrapping 24 bytes without padding passes and gives 16, while 16 bytes fall below the
    // minimum of 24. Accepted lengths give at least 8, which leaves 0 free to mean failure.
    if (inl % 8 != 0 || inl < min)
        return 0;
    return ctx->enc ? inl + 8 : inl - 8;
}

void wrap_copy(prov_cipher_ctx *, const prov_cipher_ctx *) {}

// Empty input succeeds with no output. The length is checked before the size query is answered, so
// a query fails for a bad length too, but it needs no key.
int wrap_update(void *vctx, unsigned char *out, size_t *outl, size_t outsize, const unsigned char *in, size_t inl)
{
    auto *ctx = static_cast<prov_cipher_ctx *>(vctx);
    *outl = 0;
    if (inl == 0)
        return 1;
    const size_t need = wrap_size(ctx, inl);
    if (need == 0) {
        ERR_raise(ERR_LIB_PROV, PROV_R_CIPHER_OPERATION_FAILED);
        return 0;
    }
    if (out == nullptr) {
        *outl = need;
        return 1;
    }
    // For padded unwrapping this asks for the padded size: 24 bytes in need room for 16, even if
    // the key turns out to be 9 bytes long.
    if (outsize < need) {
        ERR_raise(ERR_LIB_PROV, PROV_R_OUTPUT_BUFFER_TOO_SMALL);
        return 0;
    }
    // A missing key and a failed transform both end as 0 and report the same error.
    size_t n = ctx->key_set ? wrap_run(ctx, out, in, inl) : 0;
    if (n == 0) {
        ERR_raise(ERR_LIB_PROV, PROV_R_CIPHER_OPERATION_FAILED);
        return 0;
    }
    /* An unpadded key is shorter than the unwrap size reported above. */
    *outl = n;
    return 1;
}

// The same as an update, since wrap_update holds nothing back for a final step.
int wrap_oneshot(void *vctx, unsigned char *out, size_t *outl, size_t outsize, const unsigned char *in, size_t inl)
{
    return wrap_update(vctx, out, outl, outsize, in, inl);
}

constexpr prov_cipher_hw hw_wrap{wrap_init_key, wrap_cipher, wrap_copy};

constexpr unsigned int WRAP = 0x10002;

// The fixed 8 is the semiblock size, and ivlen decides between the padded and unpadded forms.
#define WRAP_DESC(name, flags, kbytes, ivlen) \
    constexpr prov_cipher_desc name{WRAP, flags, kbytes, 8, ivlen, sizeof(prov_wrap_ctx), &hw_wrap}

WRAP_DESC(aes256wrap, 0x10032, 32, 8);
WRAP_DESC(aes192wrap, 0x10032, 24, 8);
WRAP_DESC(aes128wrap, 0x10032, 16, 8);
WRAP_DESC(aes256wrappad, 0x10032, 32, 4);
WRAP_DESC(aes192wrappad, 0x10032, 24, 4);
WRAP_DESC(aes128wrappad, 0x10032, 16, 4);
WRAP_DESC(aes256wrapinv, 0x8010032, 32, 8);
WRAP_DESC(aes192wrapinv, 0x8010032, 24, 8);
WRAP_DESC(aes128wrapinv, 0x8010032, 16, 8);
WRAP_DESC(aes256wrappadinv, 0x8010032, 32, 4);
WRAP_DESC(aes192wrappadinv, 0x8010032, 24, 4);
WRAP_DESC(aes128wrappadinv, 0x8010032, 16, 4);

#undef WRAP_DESC

// Binds a descriptor at compile time, because the newctx and get_params entries have no argument
// that could carry it. The remaining entries are shared by the variants.
template <const prov_cipher_desc *D>
struct wrap_impl {
    static void *newctx(void *provctx) { return prov_cipher_newctx(provctx, D); }
    static int get_params(CRVN_PARAM params[]) { return prov_cipher_get_params(params, D); }
    // Ends with a zero entry as the terminator. Update and one-shot are the local functions,
    // because the length changes between input and output.
    static inline const CRVN_DISPATCH table[] = {
        prov_fn(CRVN_FUNC_CIPHER_NEWCTX, &newctx),
        prov_fn(CRVN_FUNC_CIPHER_FREECTX, &prov_cipher_freectx),
        prov_fn(CRVN_FUNC_CIPHER_DUPCTX, &prov_cipher_dupctx),
        prov_fn(CRVN_FUNC_CIPHER_ENCRYPT_INIT, &prov_cipher_einit),
        prov_fn(CRVN_FUNC_CIPHER_DECRYPT_INIT, &prov_cipher_dinit),
        prov_fn(CRVN_FUNC_CIPHER_UPDATE, &wrap_update),
        prov_fn(CRVN_FUNC_CIPHER_FINAL, &prov_cipher_stream_final),
        prov_fn(CRVN_FUNC_CIPHER_CIPHER, &wrap_oneshot),
        prov_fn(CRVN_FUNC_CIPHER_GET_PARAMS, &get_params),
        prov_fn(CRVN_FUNC_CIPHER_GET_CTX_PARAMS, &prov_cipher_get_ctx_params),
        prov_fn(CRVN_FUNC_CIPHER_SET_CTX_PARAMS, &prov_cipher_set_ctx_params),
        prov_fn(CRVN_FUNC_CIPHER_GETTABLE_PARAMS, &prov_cipher_gettable_params),
        prov_fn(CRVN_FUNC_CIPHER_GETTABLE_CTX_PARAMS, &prov_cipher_gettable_ctx_params),
        prov_fn(CRVN_FUNC_CIPHER_SETTABLE_CTX_PARAMS, &prov_cipher_settable_ctx_params),
        {0, nullptr},
    };
};

}  // namespace

// The descriptor's address is the template argument, so each variant gets a table of its own.
const CRVN_DISPATCH *const prov_aes256wrap_functions = wrap_impl<&aes256wrap>::table;
const CRVN_DISPATCH *const prov_aes192wrap_functions = wrap_impl<&aes192wrap>::table;
const CRVN_DISPATCH *const prov_aes128wrap_functions = wrap_impl<&aes128wrap>::table;
const CRVN_DISPATCH *const prov_aes256wrapinv_functions = wrap_impl<&aes256wrapinv>::table;
const CRVN_DISPATCH *const prov_aes192wrapinv_functions = wrap_impl<&aes192wrapinv>::table;
const CRVN_DISPATCH *const prov_aes128wrapinv_functions = wrap_impl<&aes128wrapinv>::table;
const CRVN_DISPATCH *const prov_aes256wrappad_functions = wrap_impl<&aes256wrappad>::table;
const CRVN_DISPATCH *const prov_aes192wrappad_functions = wrap_impl<&aes192wrappad>::table;
const CRVN_DISPATCH *const prov_aes128wrappad_functions = wrap_impl<&aes128wrappad>::table;
const CRVN_DISPATCH *const prov_aes256wrappadinv_functions = wrap_impl<&aes256wrappadinv>::table;
const CRVN_DISPATCH *const prov_aes192wrappadinv_functions = wrap_impl<&aes192wrappadinv>::table;
const CRVN_DISPATCH *const prov_aes128wrappadinv_functions = wrap_impl<&aes128wrappadinv>::table;

}  // namespace corvane
