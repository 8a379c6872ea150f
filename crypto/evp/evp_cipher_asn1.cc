/* The algorithm parameters of a cipher's AlgorithmIdentifier: an IV as an
 * OCTET STRING for most modes, the GCM parameters, or the DER form a
 * provider supplies itself. */
#include <cstring>

#include <corvane/asn1.h>
#include <corvane/err.h>
#include <corvane/objects.h>
#include <corvane/params.h>

#include "internal/evp_cipher_local.h"

namespace {

// Separates "this cipher has no parameter form" from an ordinary failure until finish turns both
// into -1 with different error codes.
constexpr int kUnsupported = -2;

bool custom_asn1(const EVP_CIPHER *c) { return (c->flags & EVP_CIPH_FLAG_CUSTOM_ASN1) != 0; }

/* Moves a decoded value into the caller's record. */
bool adopt(ASN1_TYPE *to, ASN1_TYPE *from)
{
    int dummy = 1;
    // A boolean is held by value, not through a pointer. ASN1_TYPE_set1 reads any non-null pointer
    // as true for that type, so the address of dummy stands for true and null for false.
    const void *value = from->type == V_ASN1_BOOLEAN ? (from->value.boolean ? &dummy : nullptr)
                                                     : static_cast<const void *>(from->value.ptr);
    bool ok = ASN1_TYPE_set1(to, from->type, value) != 0;
    // The value was copied, so from is released whether or not the copy worked; callers must not
    // touch it afterwards.
    ASN1_TYPE_free(from);
    return ok;
}

/* The provider's DER parameters: asked once for the size, then filled. */
int provider_params_to_asn1(EVP_CIPHER_CTX *c, ASN1_TYPE *type)
{
    CRVN_PARAM p[] = {CRVN_PARAM_construct_octet_string("alg_id_param", nullptr, 0), CRVN_PARAM_construct_end()};
    // With a null buffer the provider reports just the length it needs. An unset or zero length
    // means there is nothing to encode, and the upper bound keeps the length within an int.
    if (EVP_CIPHER_CTX_get_params(c, p) <= 0 || p[0].return_size == CRVN_PARAM_NOT_SET || p[0].return_size == 0
        || p[0].return_size > 0x7fffffff)
        return 0;
    size_t len = p[0].return_size;
    auto *der = static_cast<unsigned char *>(CRVN_malloc(len));
    if (der == nullptr)
        return 0;
    p[0] = CRVN_PARAM_construct_octet_string("alg_id_param", der, len);
    int ret = 0;
    if (EVP_CIPHER_CTX_get_params(c, p) > 0) {
        const unsigned char *q = der;
        // The second call may report fewer bytes than the first, so the decoder is given the new
        // return_size and not len.
        ASN1_TYPE *t = d2i_ASN1_ANY(nullptr, &q, long(p[0].return_size));
        ret = t != nullptr && adopt(type, t) ? 1 : 0;
    }
    CRVN_free(der);
    return ret;
}

// The reverse direction: the value is encoded again as DER and handed to the provider, which does
// its own parsing. The buffer is freed once the provider has been called.
int asn1_to_provider_params(EVP_CIPHER_CTX *c, ASN1_TYPE *type)
{
    unsigned char *der = nullptr;
    int len = i2d_ASN1_ANY(type, &der);
    if (len <= 0)
        return 0;
    CRVN_PARAM p[] = {CRVN_PARAM_construct_octet_string("alg_id_param", der, size_t(len)),
                      CRVN_PARAM_construct_end()};
    int ret = EVP_CIPHER_CTX_set_params(c, p);
    CRVN_free(der);
    return ret > 0 ? 1 : 0;
}

/* GCMParameters ::= SEQUENCE { aes-nonce OCTET STRING (1..16 here),
 *                              aes-ICVlen INTEGER (12..16) DEFAULT 12 } */
int gcm_to_asn1(ASN1_TYPE *type, const crvn_evp_aead_asn1_params *rec)
{
    if (rec == nullptr || rec->iv_len < 1 || rec->iv_len > int(sizeof(rec->iv)) || rec->tag_len < 12
        || rec->tag_len > 16)
        return 0;
    // Room for the largest case: two bytes of sequence header, two of octet string header, the
    // full IV and a three-byte integer.
    unsigned char der[2 + 2 + sizeof(rec->iv) + 3];
    size_t n = 0;
    der[n++] = 0x30;
    // DER leaves out a field equal to its default, so a 12-byte tag is not written. A 12-byte IV
    // with a 16-byte tag gives 2 + 12 + 3 = 17 here and 19 bytes in total; with a 12-byte tag it
    // gives 14 and 16.
    der[n++] = static_cast<unsigned char>(2 + rec->iv_len + (rec->tag_len == 12 ? 0 : 3));
    der[n++] = 0x04;
    der[n++] = static_cast<unsigned char>(rec->iv_len);
    std::memcpy(der + n, rec->iv, size_t(rec->iv_len));
    n += size_t(rec->iv_len);
    if (rec->tag_len != 12) {
        der[n++] = 0x02;
        der[n++] = 0x01;
        der[n++] = static_cast<unsigned char>(rec->tag_len);
    }
    ASN1_STRING *seq = ASN1_STRING_type_new(V_ASN1_SEQUENCE);
    if (seq == nullptr || !ASN1_STRING_set(seq, der, int(n))) {
        ASN1_STRING_free(seq);
        return 0;
    }
    // The record takes over seq, so it is freed above on failure only.
    ASN1_TYPE_set(type, V_ASN1_SEQUENCE, seq);
    return 1;
}

int gcm_from_asn1(const ASN1_TYPE *type, crvn_evp_aead_asn1_params *rec)
{
    if (rec == nullptr || type == nullptr || type->type != V_ASN1_SEQUENCE || type->value.sequence == nullptr)
        return 0;
    // For a sequence the stored string is the complete encoding, header included, which is why
    // parsing starts at the 0x30 tag.
    const unsigned char *d = ASN1_STRING_get0_data(type->value.sequence);
    size_t len = size_t(ASN1_STRING_length(type->value.sequence));
    /* Short definite lengths only: the whole structure is below 128 bytes. */
    if (len < 4 || d[0] != 0x30 || d[1] != len - 2 || d[2] != 0x04 || d[3] < 1 || d[3] > sizeof(rec->iv)
        || size_t(d[3]) + 4 > len)
        return 0;
    // What follows the IV must be empty or exactly one three-byte integer. For 19 bytes with a
    // 12-byte IV, rest is 19 - 4 - 12 = 3 and the tag length is read from the last byte; for 16
    // bytes rest is 0 and the default of 12 holds.
    size_t ivlen = d[3], rest = len - 4 - ivlen;
    const unsigned char *tail = d + 4 + ivlen;
    int tag = 12;
    if (rest == 3 && tail[0] == 0x02 && tail[1] == 0x01 && tail[2] >= 12 && tail[2] <= 16)
        tag = tail[2];
    else if (rest != 0)
        return 0;
    // rec is written only after every check has passed, so a rejected encoding leaves it
    // unchanged.
    std::memcpy(rec->iv, d + 4, ivlen);
    rec->iv_len = int(ivlen);
    rec->tag_len = tag;
    return 1;
}

/* The result rules both directions share. */
int finish(int ret)
{
    if (ret > 0)
        return 1;
    ERR_raise(ERR_LIB_EVP, ret == kUnsupported ? EVP_R_UNSUPPORTED_CIPHER : EVP_R_CIPHER_PARAMETER_ERROR);
    return -1;
}

// These modes have no encoding here, so both directions report them as unsupported and do not fall
// back to a bare IV.
bool no_form(unsigned long mode)
{
    return mode == EVP_CIPH_CCM_MODE || mode == EVP_CIPH_XTS_MODE || mode == EVP_CIPH_OCB_MODE;
}

}  // namespace

// Tries the most specific source first: the method's own function, then the provider's DER form,
// then a rule chosen by mode. rec is used for GCM alone. Returns 1, or -1 with an error raised.
int crvn_evp_cipher_param_to_asn1_ex(EVP_CIPHER_CTX *c, ASN1_TYPE *type, const crvn_evp_aead_asn1_params *rec)
{
    if (c == nullptr || c->cipher == nullptr || type == nullptr)
        return finish(0);
    const EVP_CIPHER *cipher = c->cipher;
    if (cipher->set_asn1_parameters != nullptr)
        return finish(cipher->set_asn1_parameters(c, type));
    if (custom_asn1(cipher))
        return finish(cipher->prov == nullptr ? kUnsupported : provider_params_to_asn1(c, type));
    unsigned long mode = EVP_CIPHER_mode(cipher);
    if (mode == EVP_CIPH_WRAP_MODE) {
        // This one wrap cipher gets an explicit NULL parameter. For other wrap ciphers type is
        // left untouched, and the call still succeeds.
        if (EVP_CIPHER_nid(cipher) == NID_id_smime_alg_CMS3DESwrap
            || EVP_CIPHER_is_a(cipher, SN_id_smime_alg_CMS3DESwrap))
            ASN1_TYPE_set(type, V_ASN1_NULL, nullptr);
        return 1;
    }
    if (mode == EVP_CIPH_GCM_MODE)
        return finish(gcm_to_asn1(type, rec));
    if (no_form(mode))
        return finish(kUnsupported);
    return finish(EVP_CIPHER_set_asn1_iv(c, type));
}

// Must choose its branches in the same order as the encoder, or a value written by one rule would
// be read by another.
int crvn_evp_cipher_asn1_to_param_ex(EVP_CIPHER_CTX *c, ASN1_TYPE *type, crvn_evp_aead_asn1_params *rec)
{
    if (c == nullptr || c->cipher == nullptr || type == nullptr)
        return finish(0);
    const EVP_CIPHER *cipher = c->cipher;
    if (cipher->get_asn1_parameters != nullptr)
        return finish(cipher->get_asn1_parameters(c, type));
    if (custom_asn1(cipher))
        return finish(cipher->prov == nullptr ? kUnsupported : asn1_to_provider_params(c, type));
    unsigned long mode = EVP_CIPHER_mode(cipher);
    // Wrap ciphers take nothing from the parameters, so type is not even inspected.
    if (mode == EVP_CIPH_WRAP_MODE)
        return 1;
    if (mode == EVP_CIPH_GCM_MODE)
        return finish(gcm_from_asn1(type, rec));
    if (no_form(mode))
        return finish(kUnsupported);
    return finish(EVP_CIPHER_get_asn1_iv(c, type));
}

extern "C" {

int EVP_CIPHER_param_to_asn1(EVP_CIPHER_CTX *c, ASN1_TYPE *type)
{
    // Without a record the GCM branch fails, so GCM callers need the _ex form, as they do for
    // decoding.
    return crvn_evp_cipher_param_to_asn1_ex(c, type, nullptr);
}

int EVP_CIPHER_asn1_to_param(EVP_CIPHER_CTX *c, ASN1_TYPE *type)
{
    return crvn_evp_cipher_asn1_to_param_ex(c, type, nullptr);
}

int EVP_CIPHER_set_asn1_iv(EVP_CIPHER_CTX *c, ASN1_TYPE *type)
{
    if (c == nullptr || type == nullptr)
        return 0;
    // The original IV is written because the working IV may change as data is processed, and the
    // recipient needs the starting value.
    const unsigned char *oiv = EVP_CIPHER_CTX_original_iv(c);
    int n = EVP_CIPHER_CTX_iv_length(c);
    if (oiv == nullptr || n < 0 || n > EVP_MAX_IV_LENGTH)
        return 0;
    ASN1_OCTET_STRING *os = ASN1_OCTET_STRING_new();
    if (os == nullptr || !ASN1_OCTET_STRING_set(os, oiv, n)) {
        ASN1_OCTET_STRING_free(os);
        return 0;
    }
    ASN1_TYPE_set(type, V_ASN1_OCTET_STRING, os);
    return 1;
}

int EVP_CIPHER_get_asn1_iv(EVP_CIPHER_CTX *c, ASN1_TYPE *type)
{
    if (c == nullptr || type == nullptr)
        return 0;
    // The length must equal the one the context expects, so the cipher has to be set first. This
    // also bounds the copy into the fixed buffer below.
    int n = EVP_CIPHER_CTX_iv_length(c);
    if (n < 0 || n > EVP_MAX_IV_LENGTH || type->type != V_ASN1_OCTET_STRING || type->value.octet_string == nullptr
        || ASN1_STRING_length(type->value.octet_string) != n)
        return -1;
    unsigned char iv[EVP_MAX_IV_LENGTH];
    std::memcpy(iv, ASN1_STRING_get0_data(type->value.octet_string), size_t(n));
    // Cipher, engine and key are passed as null, so this call supplies the IV alone.
    if (!EVP_CipherInit_ex(c, nullptr, nullptr, nullptr, iv, -1))
        return -1;
    return n;
}

}  // extern "C"
