/* The error library's own texts: library names and the common reasons that
 * any library may raise. */
#include "err_local.h"

namespace corvane::err {

namespace {
// Holds the two static tables behind the library and reason parts of a printed error. A library
// name is keyed by the library number shifted into place with all reason bits zero, the same key
// ERR_lib_error_string builds, so one entry serves every error of that library. Both tables are
// registered together under one lock, and the first library entry tells whether that has already
// happened, so it must stay a code that nothing else registers. Registration and the direct scan
// used after cleanup both stop at a zero code, so each table must end with one and hold none
// earlier.
constexpr unsigned long lib_code(int lib) { return static_cast<unsigned long>(lib) << ERR_LIB_OFFSET; }
}  // namespace

/* Libraries 41 (COMP) and 55 (PROP) have no name text and print as "lib(n)". */
const ERR_STRING_DATA lib_names[] = {
    {lib_code(ERR_LIB_NONE), "unknown library"},
    {lib_code(ERR_LIB_SYS), "system library"},
    {lib_code(ERR_LIB_BN), "bignum routines"},
    {lib_code(ERR_LIB_RSA), "rsa routines"},
    {lib_code(ERR_LIB_DH), "Diffie-Hellman routines"},
    {lib_code(ERR_LIB_EVP), "digital envelope routines"},
    {lib_code(ERR_LIB_BUF), "memory buffer routines"},
    {lib_code(ERR_LIB_OBJ), "object identifier routines"},
    {lib_code(ERR_LIB_PEM), "PEM routines"},
    {lib_code(ERR_LIB_DSA), "dsa routines"},
    {lib_code(ERR_LIB_X509), "x509 certificate routines"},
    {lib_code(ERR_LIB_ASN1), "asn1 encoding routines"},
    {lib_code(ERR_LIB_CONF), "configuration file routines"},
    {lib_code(ERR_LIB_CRYPTO), "common libcrvcore routines"},
    {lib_code(ERR_LIB_EC), "elliptic curve routines"},
    {lib_code(ERR_LIB_SSL), "SSL routines"},
    {lib_code(ERR_LIB_BIO), "BIO routines"},
    {lib_code(ERR_LIB_PKCS7), "PKCS7 routines"},
    {lib_code(ERR_LIB_X509V3), "X509 V3 routines"},
    {lib_code(ERR_LIB_PKCS12), "PKCS12 routines"},
    {lib_code(ERR_LIB_RAND), "random number generator"},
    {lib_code(ERR_LIB_DSO), "DSO support routines"},
    {lib_code(ERR_LIB_ENGINE), "engine routines"},
    {lib_code(ERR_LIB_OCSP), "OCSP routines"},
    {lib_code(ERR_LIB_UI), "UI routines"},
    {lib_code(ERR_LIB_ECDSA), "ECDSA routines"},
    {lib_code(ERR_LIB_ECDH), "ECDH routines"},
    {lib_code(ERR_LIB_STORE), "STORE routines"},
    {lib_code(ERR_LIB_FIPS), "FIPS routines"},
    {lib_code(ERR_LIB_CMS), "CMS routines"},
    {lib_code(ERR_LIB_TS), "time stamp routines"},
    {lib_code(ERR_LIB_HMAC), "HMAC routines"},
    {lib_code(ERR_LIB_CT), "CT routines"},
    {lib_code(ERR_LIB_ASYNC), "ASYNC routines"},
    {lib_code(ERR_LIB_KDF), "KDF routines"},
    {lib_code(ERR_LIB_SM2), "SM2 routines"},
    {lib_code(ERR_LIB_ESS), "ESS routines"},
    {lib_code(ERR_LIB_CRMF), "CRMF routines"},
    {lib_code(ERR_LIB_PROV), "Provider routines"},
    {lib_code(ERR_LIB_CMP), "CMP routines"},
    {lib_code(ERR_LIB_ENCODER), "ENCODER routines"},
    {lib_code(ERR_LIB_DECODER), "DECODER routines"},
    {lib_code(ERR_LIB_HTTP), "HTTP routines"},
    {0, nullptr},
};

/* Registered without a library part: the reason lookup falls back to the
 * bare reason, so every library shares these texts. */
const ERR_STRING_DATA common_reasons[] = {
    {ERR_R_SYS_LIB, "system lib"},
    {ERR_R_BN_LIB, "BN lib"},
    {ERR_R_RSA_LIB, "RSA lib"},
    {ERR_R_DH_LIB, "DH lib"},
    {ERR_R_EVP_LIB, "EVP lib"},
    {ERR_R_BUF_LIB, "BUF lib"},
    {ERR_R_OBJ_LIB, "OBJ lib"},
    {ERR_R_PEM_LIB, "PEM lib"},
    {ERR_R_DSA_LIB, "DSA lib"},
    {ERR_R_X509_LIB, "X509 lib"},
    {ERR_R_ASN1_LIB, "ASN1 lib"},
    {ERR_R_EC_LIB, "EC lib"},
    {ERR_R_BIO_LIB, "BIO lib"},
    {ERR_R_PKCS7_LIB, "PKCS7 lib"},
    {ERR_R_X509V3_LIB, "X509V3 lib"},
    {ERR_R_ENGINE_LIB, "ENGINE lib"},
    {ERR_R_UI_LIB, "UI lib"},
    {ERR_R_STORE_LIB, "STORE lib"},
    {ERR_R_ECDSA_LIB, "ECDSA lib"},
    {ERR_R_NESTED_ASN1_ERROR, "nested asn1 error"},
    {ERR_R_MISSING_ASN1_EOS, "missing asn1 eos"},
    {ERR_R_FATAL, "fatal"},
    {ERR_R_MALLOC_FAILURE, "malloc failure"},
    {ERR_R_SHOULD_NOT_HAVE_BEEN_CALLED, "called a function you should not call"},
    {ERR_R_PASSED_NULL_PARAMETER, "passed a null parameter"},
    {ERR_R_INTERNAL_ERROR, "internal error"},
    {ERR_R_DISABLED, "called a function that was disabled at compile-time"},
    {ERR_R_INIT_FAIL, "init fail"},
    {ERR_R_OPERATION_FAIL, "operation fail"},
    {ERR_R_INVALID_PROVIDER_FUNCTIONS, "invalid provider functions"},
    {ERR_R_INTERRUPTED_OR_CANCELLED, "interrupted or cancelled"},
    {ERR_R_UNSUPPORTED, "unsupported"},
    {ERR_R_FETCH_FAILED, "fetch failed"},
    {0, nullptr},
};

}  // namespace corvane::err
