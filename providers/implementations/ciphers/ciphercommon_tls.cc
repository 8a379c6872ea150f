/* Padding and MAC removal for CBC records of TLS and SSL 3.0.  Whether the
 * padding is good must not show in the time taken or the memory touched:
 * every decision below is a mask, the scans cover lengths that depend only
 * on the record length, and a bad padding yields a random MAC instead of an
 * early failure. */
#include <climits>
#include <cstring>

#include <corvane/crypto.h>
#include <corvane/err.h>
#include <corvane/rand.h>
#include <corvane/proverr.h>

#include "internal/constant_time.h"
#include "internal/cryptlib.h"
#include "prov/ciphercommon.h"
#include "prov/provider_ctx.h"

namespace corvane {

namespace {

constexpr unsigned int kSsl3 = 0x300, kTls1 = 0x301, kTls11 = 0x302, kTls12 = 0x303;
constexpr unsigned int kDtls1 = 0xFEFF, kDtls12 = 0xFEFD, kDtlsBad = 0x100;
constexpr size_t kMaxMac = 64;
/* A padding length byte can claim at most 255 bytes plus itself. */
constexpr size_t kMaxPad = 256;

using ct_t = size_t;

/* SSL 3.0: the last byte counts the padding before it, which must be
 * shorter than a block; its content is not defined.  Returns the verdict
 * mask and shortens *len when good. */
ct_t ssl3_unpad(const unsigned char *buf, size_t *len, size_t bs, size_t macsize)
{
    const size_t r = *len;
    const ct_t n = buf[r - 1];
    ct_t good = ct::ge<ct_t>(r, macsize + n + 1);
    good &= ct::lt<ct_t>(n, bs);
    *len = r - (good & (n + 1));
    return good;
}

/* TLS: the last n + 1 bytes all hold n.  The check reads the last
 * min(256, r) bytes whatever n is. */
ct_t tls_unpad(const unsigned char *buf, size_t *len, size_t overhead)
{
    const size_t r = *len;
    const ct_t n = buf[r - 1];
    ct_t good = ct::ge<ct_t>(r, n + overhead);
    const size_t to_check = r < kMaxPad ? r : kMaxPad;
    ct_t diff = 0;
    for (size_t i = 0; i < to_check; i++) {
        /* The barrier keeps the compiler from folding the secret into the
         * address of the load (as n - i). */
        ct_t in_pad = ct::ge<ct_t>(n, ct::value_barrier<ct_t>(i));
        diff |= in_pad & (n ^ buf[r - 1 - i]);
    }
    good &= ct::is_zero<ct_t>(diff);
    *len = r - (good & (n + 1));
    return good;
}

/* Gathers the macsize bytes at buf[mac_start..] (mac_start secret, in
 * [scan_start, orig - macsize]) without a secret-dependent address: a pass
 * over the tail of the record accumulates the MAC rotated by an unknown
 * offset, and a second pass undoes the rotation by selection. */
void copy_mac(unsigned char *out, const unsigned char *buf, size_t orig, size_t mac_start, size_t macsize)
{
    unsigned char rotated[kMaxMac] = {0};
    const size_t scan_start = orig > macsize + kMaxPad ? orig - (macsize + kMaxPad) : 0;
    const ct_t mac_end = mac_start + macsize;
    ct_t in_mac = 0, rotate_offset = 0;
    size_t j = 0;
    for (size_t i = scan_start; i < orig; i++) {
        /* Barriers as in tls_unpad: no address may be derived from the
         * secret positions. */
        const ct_t pos = ct::value_barrier<ct_t>(i);
        ct_t started = ct::eq<ct_t>(pos, mac_start);
        in_mac |= started;
        in_mac &= ct::lt<ct_t>(pos, mac_end);
        rotate_offset |= j & started;
        rotated[j] |= buf[i] & static_cast<unsigned char>(in_mac);
        /* j follows i, which is public. */
        if (++j == macsize)
            j = 0;
    }
    for (size_t i = 0; i < macsize; i++) {
        ct_t want = rotate_offset + ct::value_barrier<ct_t>(i);
        want = ct::select<ct_t>(ct::ge<ct_t>(want, macsize), want - macsize, want);
        unsigned char b = 0;
        for (size_t k = 0; k < macsize; k++)
            b |= rotated[k] & static_cast<unsigned char>(ct::eq<ct_t>(k, want));
        out[i] = b;
    }
    CRYPTO_cleanse(rotated, sizeof rotated);
}

}  // namespace

int prov_cipher_random(const prov_cipher_ctx *ctx, int priv, unsigned char *buf, size_t len)
{
    CRVN_LIB_CTX *libctx = nullptr;
    if (ctx->provctx != nullptr)
        libctx = prov_ctx_get0_libctx(static_cast<const PROVIDER_CONTEXT *>(ctx->provctx));
    if (len > size_t(INT_MAX))
        return 0;
    /* Key material comes from the private generator, IVs and fillers from
     * the public one. */
    return (priv ? RAND_priv_bytes_ex(libctx, buf, int(len)) : RAND_bytes_ex(libctx, buf, int(len))) > 0;
}

int prov_cipher_tls_unpad(const prov_cipher_ctx *ctx, unsigned int version, unsigned char *buf,
                          size_t *buflen, size_t bs, unsigned char **mac, int *alloced, size_t macsize)
{
    *mac = nullptr;
    *alloced = 0;
    switch (version) {
    case kTls11:
    case kTls12:
    case kDtls1:
    case kDtls12:
    case kDtlsBad:
        if (*buflen < bs)
            return 0;
        buf += bs;
        *buflen -= bs;
        break;
    case kTls1:
    case kSsl3:
        break;
    default:
        return 0;
    }
    const size_t orig = *buflen;
    /* The record length is public: a record too short for its overhead
     * fails at once. */
    ct_t good = ~ct_t(0);
    if (version == kSsl3) {
        if (bs == 1 || orig < macsize + 1)
            return 0;
        good = ssl3_unpad(buf, buflen, bs, macsize);
    } else {
        const size_t overhead = bs == 1 ? macsize : macsize + 1;
        if (orig < overhead)
            return 0;
        if (bs > 1)
            good = tls_unpad(buf, buflen, overhead);
    }
    if (macsize == 0)
        return good != 0;
    if (macsize > kMaxMac || macsize > orig)
        return 0;
    /* Good or not, at least the MAC remains: the checks above keep it. */
    *buflen -= macsize;
    if (bs == 1) {
        *mac = buf + *buflen;
        return 1;
    }
    unsigned char randmac[kMaxMac];
    auto *out = static_cast<unsigned char *>(CRVN_malloc(macsize));
    if (out == nullptr) {
        ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
        return 0;
    }
    /* Drawn first, so that whether it is used cannot change what runs. */
    if (!prov_cipher_random(ctx, 0, randmac, macsize)) {
        CRVN_free(out);
        return 0;
    }
    copy_mac(out, buf, orig, *buflen, macsize);
    const auto keep = static_cast<unsigned char>(ct::value_barrier<ct_t>(good));
    for (size_t i = 0; i < macsize; i++)
        out[i] = static_cast<unsigned char>((out[i] & keep) | (randmac[i] & ~keep));
    CRYPTO_cleanse(randmac, sizeof randmac);
    *mac = out;
    *alloced = 1;
    return 1;
}

}  // namespace corvane
