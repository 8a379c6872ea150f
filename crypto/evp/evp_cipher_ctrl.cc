/* The numbered cipher controls: passed as they are to a legacy method's
 * ctrl, turned into parameter records for a provider method. */
#include <climits>

#include <corvane/err.h>
#include <corvane/params.h>

#include "internal/evp_cipher_local.h"

namespace {

// Takes a numbered cipher control and either hands it to a legacy method's ctrl or answers it
// through provider parameters. EVP_CIPHER_CTX_ctrl chooses the route by whether the cipher has a
// provider. On the provider route, provider_ctrl first looks the number up in kSingles, whose rows
// run_single turns into a single get or set. Controls that need several parameters, a set followed
// by a get, or a struct at ptr have their own helpers. A number nobody knows comes back as
// kUnsupported, which the entry point turns into a queued error and 0.
constexpr int kUnsupported = -1;

enum class dir { set, get };

/* One control that maps onto a single parameter. */
struct single {
    int type;
    const char *key;
    // How arg and ptr travel: size sends arg as a size_t, uint_arg sends it as an unsigned int,
    // and octets treats ptr as a buffer of arg bytes.
    enum { size, uint_arg, octets } form;
    dir direction;
    bool negative_refused; /* arg < 0 answers 0 without asking */
};

// provider_ctrl searches these rows before its switch, so a number listed here would hide a case
// for it there. A value that can be read and written takes two rows with the same key, as "rounds"
// does.
constexpr single kSingles[] = {
    {EVP_CTRL_SET_KEY_LENGTH, "keylen", single::size, dir::set, false},
    {EVP_CTRL_GET_RC2_KEY_BITS, "keybits", single::size, dir::get, false},
    {EVP_CTRL_SET_RC2_KEY_BITS, "keybits", single::size, dir::set, false},
    {EVP_CTRL_GET_RC5_ROUNDS, "rounds", single::uint_arg, dir::get, true},
    {EVP_CTRL_SET_RC5_ROUNDS, "rounds", single::uint_arg, dir::set, true},
    {EVP_CTRL_RAND_KEY, "randkey", single::octets, dir::get, false},
    {EVP_CTRL_AEAD_SET_IVLEN, "ivlen", single::size, dir::set, true},
    {EVP_CTRL_AEAD_GET_TAG, "tag", single::octets, dir::get, false},
    {EVP_CTRL_AEAD_SET_TAG, "tag", single::octets, dir::set, false},
    {EVP_CTRL_AEAD_SET_IV_FIXED, "tlsivfixed", single::octets, dir::set, false},
    {EVP_CTRL_GCM_SET_IV_INV, "tlsivinv", single::octets, dir::set, true},
    {EVP_CTRL_AEAD_SET_MAC_KEY, "mackey", single::octets, dir::set, false},
    {EVP_CTRL_SET_SPEED, "speed", single::uint_arg, dir::set, true},
};

int exchange(EVP_CIPHER_CTX *ctx, dir d, CRVN_PARAM params[])
{
    return d == dir::set ? crvn_evp_cipher_ctx_set(ctx, params) : crvn_evp_cipher_ctx_get(ctx, params);
}

/* A size_t parameter read back as the control's result. */
int size_result(EVP_CIPHER_CTX *ctx, const char *key)
{
    // Starting from 0 means a parameter the provider leaves unfilled reads as 0, which callers
    // take as failure.
    size_t sz = 0;
    CRVN_PARAM params[] = {CRVN_PARAM_construct_size_t(key, &sz), CRVN_PARAM_construct_end()};
    int ret = crvn_evp_cipher_ctx_get(ctx, params);
    if (ret <= 0)
        return ret;
    // The control can only answer an int, so a longer length is reported as failure instead of
    // being cut down by the cast.
    return sz > INT_MAX ? 0 : int(sz);
}

// sz and u serve both ways: they hold the value sent by a set and receive the answer of a get, so
// they must stay alive until exchange returns. The result is the provider's status; an integer
// answer goes to ptr instead.
int run_single(EVP_CIPHER_CTX *ctx, const single &s, int arg, void *ptr)
{
    if (s.negative_refused && arg < 0)
        return 0;
    size_t sz = size_t(arg);
    unsigned int u = unsigned(arg);
    CRVN_PARAM params[2] = {CRVN_PARAM_construct_end(), CRVN_PARAM_construct_end()};
    switch (s.form) {
    case single::size: params[0] = CRVN_PARAM_construct_size_t(s.key, &sz); break;
    case single::uint_arg: params[0] = CRVN_PARAM_construct_uint(s.key, &u); break;
    // Cast to size_t, an arg of -1 would be the largest possible length, so a negative one is sent
    // as 0.
    case single::octets: params[0] = CRVN_PARAM_construct_octet_string(s.key, ptr, arg < 0 ? 0 : sz); break;
    }
    int ret = exchange(ctx, s.direction, params);
    /* The integer answers go back where a legacy method writes them: an
     * int at ptr. */
    if (ret > 0 && s.direction == dir::get && s.form != single::octets && ptr != nullptr) {
        // Only the variable that matches the form was handed out, so the other still holds arg.
        // With 12 rounds, u is 12, 12 is stored at ptr and the status is returned.
        size_t v = s.form == single::size ? sz : u;
        if (v > INT_MAX)
            return 0;
        *static_cast<int *>(ptr) = int(v);
    }
    return ret;
}

int tls_aad(EVP_CIPHER_CTX *ctx, int arg, void *ptr)
{
    // Two steps: the set hands over the record data, then "tlsaadpad" is read and becomes the
    // result. The question only makes sense after the set, so a failed set returns at once with
    // its own status.
    CRVN_PARAM params[] = {CRVN_PARAM_construct_octet_string("tlsaad", ptr, arg < 0 ? 0 : size_t(arg)),
                           CRVN_PARAM_construct_end()};
    int ret = crvn_evp_cipher_ctx_set(ctx, params);
    return ret <= 0 ? ret : size_result(ctx, "tlsaadpad");
}

int iv_gen(EVP_CIPHER_CTX *ctx, int arg, void *ptr)
{
    /* A negative length asks for the whole IV. */
    CRVN_PARAM params[] = {CRVN_PARAM_construct_octet_string("tlsivgen", ptr, arg < 0 ? 0 : size_t(arg)),
                           CRVN_PARAM_construct_end()};
    return crvn_evp_cipher_ctx_get(ctx, params);
}

int multiblock_max_bufsize(EVP_CIPHER_CTX *ctx, int arg)
{
    // The fragment size must be set first, since the buffer size asked for next is the control's
    // result.
    size_t sz = size_t(arg);
    CRVN_PARAM params[] = {CRVN_PARAM_construct_size_t("tls1multi_maxsndfrag", &sz), CRVN_PARAM_construct_end()};
    int ret = crvn_evp_cipher_ctx_set(ctx, params);
    return ret <= 0 ? 0 : size_result(ctx, "tls1multi_maxbufsz");
}

int multiblock_aad(EVP_CIPHER_CTX *ctx, int arg, void *ptr)
{
    auto *p = static_cast<EVP_CTRL_TLS1_1_MULTIBLOCK_PARAM *>(ptr);
    // arg carries the size of the caller's struct; a smaller one might lack fields that are read
    // below.
    if (p == nullptr || arg < int(sizeof(*p)))
        return 0;
    CRVN_PARAM set[] = {
        CRVN_PARAM_construct_octet_string("tls1multi_aad", const_cast<unsigned char *>(p->inp), p->len),
        CRVN_PARAM_construct_uint("tls1multi_interleave", &p->interleave),
        CRVN_PARAM_construct_end(),
    };
    int ret = crvn_evp_cipher_ctx_set(ctx, set);
    if (ret <= 0)
        return ret;
    size_t sz = 0;
    // interleave goes out with the set and is read back into the caller's struct, so the caller
    // may find a different value there than it passed in. The packet length is the return value.
    CRVN_PARAM get[] = {
        CRVN_PARAM_construct_size_t("tls1multi_aadpacklen", &sz),
        CRVN_PARAM_construct_uint("tls1multi_interleave", &p->interleave),
        CRVN_PARAM_construct_end(),
    };
    if (crvn_evp_cipher_ctx_get(ctx, get) <= 0 || sz > INT_MAX)
        return 0;
    return int(sz);
}

int multiblock_encrypt(EVP_CIPHER_CTX *ctx, int arg, void *ptr)
{
    auto *p = static_cast<EVP_CTRL_TLS1_1_MULTIBLOCK_PARAM *>(ptr);
    if (p == nullptr || arg < int(sizeof(*p)))
        return 0;
    CRVN_PARAM set[] = {
        CRVN_PARAM_construct_octet_string("tls1multi_enc", p->out, p->len),
        CRVN_PARAM_construct_octet_string("tls1multi_encin", const_cast<unsigned char *>(p->inp), p->len),
        CRVN_PARAM_construct_uint("tls1multi_interleave", &p->interleave),
        CRVN_PARAM_construct_end(),
    };
    // One set carries both buffers and the interleave, and the length is asked for afterwards. A
    // failed set answers 0 here, whereas multiblock_aad passes the provider's status on.
    int ret = crvn_evp_cipher_ctx_set(ctx, set);
    return ret <= 0 ? 0 : size_result(ctx, "tls1multi_enclen");
}

/* The legacy IV-length question, answered from "ivlen" so that callers
 * need not know which kind of method they hold. */
int get_ivlen(EVP_CIPHER_CTX *ctx, void *ptr)
{
    // A null ptr is folded into the unknown-length case, so both answer 0. On success the length
    // goes to ptr and the result is just 1.
    int len = ptr == nullptr ? -1 : EVP_CIPHER_CTX_iv_length(ctx);
    if (len < 0)
        return 0;
    *static_cast<int *>(ptr) = len;
    return 1;
}

int provider_ctrl(EVP_CIPHER_CTX *ctx, int type, int arg, void *ptr)
{
    for (const single &s : kSingles)
        if (s.type == type)
            return run_single(ctx, s, arg, ptr);
    switch (type) {
    case EVP_CTRL_INIT:
        /* Nothing to prepare: the implementation set itself up in newctx. */
        return 1;
    case EVP_CTRL_GCM_IV_GEN: return iv_gen(ctx, arg, ptr);
    case EVP_CTRL_AEAD_TLS1_AAD: return tls_aad(ctx, arg, ptr);
    case EVP_CTRL_GET_IVLEN: return get_ivlen(ctx, ptr);
    case EVP_CTRL_TLS1_1_MULTIBLOCK_AAD: return multiblock_aad(ctx, arg, ptr);
    case EVP_CTRL_TLS1_1_MULTIBLOCK_ENCRYPT: return multiblock_encrypt(ctx, arg, ptr);
    case EVP_CTRL_TLS1_1_MULTIBLOCK_MAX_BUFSIZE: return multiblock_max_bufsize(ctx, arg);
    default: break;
    }
    // Reached only when neither the table nor the switch knows the number.
    return kUnsupported;
}

}  // namespace

extern "C" int EVP_CIPHER_CTX_ctrl(EVP_CIPHER_CTX *ctx, int type, int arg, void *ptr)
{
    if (ctx == nullptr || ctx->cipher == nullptr) {
        ERR_raise(ERR_LIB_EVP, EVP_R_NO_CIPHER_SET);
        return 0;
    }
    int ret;
    // The early -1 below returns directly, so it skips the kUnsupported test at the end and queues
    // no error, although the value is the same.
    if (ctx->cipher->prov != nullptr) {
        /* A MAC key of negative length is refused before anything is asked. */
        if (type == EVP_CTRL_AEAD_SET_MAC_KEY && arg < 0)
            return -1;
        ret = provider_ctrl(ctx, type, arg, ptr);
    } else {
        if (ctx->cipher->ctrl == nullptr) {
            ERR_raise(ERR_LIB_EVP, EVP_R_CTRL_NOT_IMPLEMENTED);
            return 0;
        }
        ret = ctx->cipher->ctrl(ctx, type, arg, ptr);
    }
    // This covers both routes: a legacy ctrl that answers -1 is also taken not to know the
    // control, and the caller sees 0.
    if (ret == kUnsupported) {
        ERR_raise(ERR_LIB_EVP, EVP_R_CTRL_OPERATION_NOT_IMPLEMENTED);
        return 0;
    }
    return ret;
}
