/*
 * X9.42 key derivation with the DER OtherInfo of RFC 2631:
 *   OtherInfo ::= SEQUENCE { keyInfo SEQUENCE { algorithm OID, counter OCTET STRING (4) },
 *                            partyUInfo [0] OCTET STRING OPTIONAL, partyVInfo [1] ...,
 *                            suppPubInfo [2] ..., suppPrivInfo [3] ... }
 * The encoding is made once; for each block the counter bytes are patched
 * in and H(Z || OtherInfo) appended to the output.
 */
#include <cstring>

#include <corvane/crypto.h>
#include <corvane/err.h>

#include "internal/der.h"
#include "internal/kdf_cores.h"
#include "internal/md_bytes.h"
#include "kdf_local.h"

namespace corvane {
namespace {

// One bound serves several purposes: zlen, outlen, the party U length and the finished encoding
// are all held to 2^30 bytes.
constexpr size_t kMaxLength = (size_t)1 << 30;

// Each array is a complete DER element with its tag and length bytes, because
// der_write_precompiled copies it into the encoding as it stands.
constexpr unsigned char kAes128Wrap[] = {0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x01, 0x05};
constexpr unsigned char kAes192Wrap[] = {0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x01, 0x19};
constexpr unsigned char kAes256Wrap[] = {0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x01, 0x2D};
constexpr unsigned char kDes3Wrap[] = {0x06, 0x0B, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x10, 0x03, 0x06};

constexpr x942_cek_alg kCekAlgs[] = {
    {"AES-128-WRAP", kAes128Wrap, sizeof(kAes128Wrap), 16},
    {"AES-192-WRAP", kAes192Wrap, sizeof(kAes192Wrap), 24},
    {"AES-256-WRAP", kAes256Wrap, sizeof(kAes256Wrap), 32},
    {"DES3-WRAP", kDes3Wrap, sizeof(kDes3Wrap), 24},
};

// Folds only the letters a to z, by hand, so the locale has no effect: "des3-wrap" matches
// "DES3-WRAP". If one name is a prefix of the other, its terminator differs from the other's next
// character and the loop stops there, so neither string is read past its end.
bool same_name(const char *a, const char *b) noexcept
{
    for (;; a++, b++) {
        char x = *a >= 'a' && *a <= 'z' ? (char)(*a - 32) : *a;
        char y = *b >= 'a' && *b <= 'z' ? (char)(*b - 32) : *b;
        if (x != y)
            return false;
        if (x == 0)
            return true;
    }
}

/* Writes the OtherInfo backwards; *tail is the number of bytes after the
 * counter. */
bool write_other_info(WPACKET *pkt, const x942_params &p, const unsigned char *keybits, size_t *tail) noexcept
{
    // An absent field counts as success and writes nothing. Presence is judged by the pointer, not
    // the length, so a non-null pointer with length 0 still yields an empty element.
    auto optional = [&](int tag, const unsigned char *d, size_t n, bool present) {
        return !present || der_write_octet_string(pkt, tag, d, n);
    };
    // The packet fills from the end, so the calls run in reverse of the encoded order:
    // suppPrivInfo first, keyInfo last, and within keyInfo the counter before the OID. The total
    // is read just before keyInfo is opened, when only the fields behind the counter have been
    // written. The counter value 1 merely reserves four bytes that x942kdf overwrites.
    bool ok = der_write_open_sequence(pkt, DER_NO_CONTEXT) &&
              optional(3, p.supp_priv, p.supp_privlen, p.supp_priv != nullptr) &&
              (p.use_keybits ? der_write_octet_string(pkt, 2, keybits, 4)
                             : optional(2, p.supp_pub, p.supp_publen, p.supp_pub != nullptr)) &&
              optional(1, p.partyv, p.partyvlen, p.partyv != nullptr) &&
              optional(0, p.partyu, p.partyulen, p.partyu != nullptr) &&
              WPACKET_get_total_written(pkt, tail) && der_write_open_sequence(pkt, DER_NO_CONTEXT) &&
              der_write_octet_string_uint32(pkt, DER_NO_CONTEXT, 1) &&
              der_write_precompiled(pkt, DER_NO_CONTEXT, p.cek_oid, p.cek_oid_len) &&
              der_write_close_sequence(pkt, DER_NO_CONTEXT) && der_write_close_sequence(pkt, DER_NO_CONTEXT);
    return ok;
}

/* The DER OtherInfo in a fresh buffer, and where its counter sits. */
core_status encode_other_info(const x942_params &p, size_t outlen, unsigned char **der, size_t *derlen,
                              size_t *ctr_off) noexcept
{
    unsigned char keybits[4];
    // The output length goes in as a big-endian count of bits: 32 bytes of output give 256, stored
    // as 00 00 01 00.
    store_be32(keybits, (uint32_t)(outlen * 8));
    WPACKET pkt;
    size_t len = 0, tail = 0;
    // The first pass only counts, which gives the exact size to allocate. The second runs the same
    // writer over the same inputs, so the two lengths must agree.
    if (!WPACKET_init_counting_backwards(&pkt))
        return core_status::bad_encoding;
    bool ok = write_other_info(&pkt, p, keybits, &tail) && WPACKET_get_total_written(&pkt, &len) &&
              WPACKET_finish(&pkt);
    WPACKET_cleanup(&pkt);
    if (!ok)
        return core_status::bad_encoding;
    if (len > kMaxLength)
        return core_status::bad_length;
    unsigned char *buf = static_cast<unsigned char *>(CRVN_malloc(len));
    if (buf == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_MALLOC_FAILURE);
        return core_status::malloc_failure;
    }
    size_t written = 0;
    ok = WPACKET_init_backwards(&pkt, buf, len) && write_other_info(&pkt, p, keybits, &tail) &&
         WPACKET_get_total_written(&pkt, &written) && WPACKET_finish(&pkt) && written == len;
    WPACKET_cleanup(&pkt);
    // The test also keeps the subtraction for ctr_off from wrapping. With an 11-byte cek_oid and
    // no optional field, len is 21 and tail is 0, so the counter starts at offset 17. The caller's
    // pointers are set only on success, and the caller then owns the buffer.
    if (!ok || tail + 4 > len) {
        CRVN_free(buf);
        return core_status::bad_encoding;
    }
    *der = buf;
    *derlen = len;
    *ctr_off = len - tail - 4;
    return core_status::ok;
}

}  // namespace

// The result points into a static table and must not be freed. A null or unknown name gives
// nullptr.
const x942_cek_alg *x942_cek_alg_by_name(const char *name) noexcept
{
    if (name == nullptr)
        return nullptr;
    for (const x942_cek_alg &a : kCekAlgs)
        if (same_name(a.name, name))
            return &a;
    return nullptr;
}

core_status x942kdf(const hash_core *md, const unsigned char *z, size_t zlen, const x942_params &p,
                    unsigned char *out, size_t outlen) noexcept
{
    if (md == nullptr || kdf_bad_buffer(z, zlen) || out == nullptr || p.cek_oid == nullptr || p.cek_oid_len == 0 ||
        kdf_bad_buffer(p.partyu, p.partyulen) || kdf_bad_buffer(p.partyv, p.partyvlen) ||
        kdf_bad_buffer(p.supp_pub, p.supp_publen) || kdf_bad_buffer(p.supp_priv, p.supp_privlen))
        return core_status::invalid_argument;
    // Both settings would fill the single [2] field, so the combination is refused instead of one
    // silently winning.
    if (p.use_keybits && p.supp_pub != nullptr)
        return core_status::invalid_pubinfo;
    if (p.partyulen > kMaxLength - 1)
        return core_status::invalid_ukm_length;
    // The limit on outlen lets the 32-bit i and done in the loop below count without wrapping.
    if (zlen > kMaxLength || outlen > kMaxLength || outlen == 0)
        return core_status::bad_length;

    unsigned char *der = nullptr;
    size_t derlen = 0, ctr_off = 0;
    core_status st = encode_other_info(p, outlen, &der, &derlen, &ctr_off);
    if (st != core_status::ok)
        return st;
    unsigned char digest[kHashMaxSize];
    bool ok = true;
    // Blocks are numbered from 1 and the last is cut to fit: 50 bytes from a 20-byte hash take 20,
    // 20 and 10.
    for (uint32_t i = 1, done = 0; ok && done < outlen; i++) {
        // The counter has a fixed width, so patching it leaves every DER length correct and the
        // encoding can be reused.
        store_be32(der + ctr_off, i);
        ok = hash_digest(md, digest, z, zlen, der, derlen);
        size_t n = outlen - done < md->md_size ? outlen - done : md->md_size;
        if (ok)
            std::memcpy(out + done, digest, n);
        done += (uint32_t)n;
    }
    CRVN_clear_free(der, derlen);
    // After a shortened last block, digest still holds hash bytes that were not handed out, as
    // well as those that were.
    CRYPTO_cleanse(digest, sizeof(digest));
    return kdf_fail(out, outlen, ok ? core_status::ok : core_status::digest_failure);
}

}  // namespace corvane
