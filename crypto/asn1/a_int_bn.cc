/* INTEGER and ENUMERATED to and from big numbers. */
#include <corvane/bn.h>
#include "internal/asn1.h"

namespace {

// Copies values between big numbers and the magnitude-plus-sign-bit form of INTEGER and
// ENUMERATED. Both directions share one helper per direction, with the type as an argument, and
// fill the caller's object if one is given or else return a new one.
ASN1_INTEGER *bn_to_integer(const BIGNUM *bn, ASN1_INTEGER *ai, int itype)
{
    if (bn == nullptr) {
        ERR_raise(ERR_LIB_ASN1, ERR_R_PASSED_NULL_PARAMETER);
        return nullptr;
    }
    ASN1_INTEGER *ret = ai != nullptr ? ai : ASN1_STRING_type_new(itype);
    if (ret == nullptr)
        return nullptr;
    int n = BN_num_bytes(bn);
    /* Zero keeps one octet, as a decoded zero does. */
    int len = n > 0 ? n : 1;
    // Null data only sizes the buffer and writes the NUL; the magnitude is filled in below.
    if (!ASN1_STRING_set(ret, nullptr, len)) {
        // Only an object allocated here is freed; the caller keeps its own.
        if (ret != ai)
            ASN1_STRING_free(ret);
        return nullptr;
    }
    if (n > 0)
        BN_bn2bin(bn, ret->data);
    else
        ret->data[0] = 0;
    // Assigning the whole type also clears a sign left in a reused object.
    ret->type = (BN_is_negative(bn) && !BN_is_zero(bn)) ? (itype | V_ASN1_NEG) : itype;
    return ret;
}

BIGNUM *integer_to_bn(const ASN1_INTEGER *ai, BIGNUM *bn, int itype)
{
    if (ai == nullptr) {
        ERR_raise(ERR_LIB_ASN1, ERR_R_PASSED_NULL_PARAMETER);
        return nullptr;
    }
    if ((ai->type & ~V_ASN1_NEG) != itype) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_WRONG_INTEGER_TYPE);
        return nullptr;
    }
    BIGNUM *ret = BN_bin2bn(ai->data, ai->data != nullptr ? ai->length : 0, bn);
    if (ret == nullptr) {
        ERR_raise(ERR_LIB_ASN1, ERR_R_BN_LIB);
        return nullptr;
    }
    // BN_bin2bn reads an unsigned magnitude, so the sign has to be applied afterwards.
    if (ai->type & V_ASN1_NEG)
        BN_set_negative(ret, 1);
    return ret;
}

}  // namespace

ASN1_INTEGER *BN_to_ASN1_INTEGER(const BIGNUM *bn, ASN1_INTEGER *ai) { return bn_to_integer(bn, ai, V_ASN1_INTEGER); }

BIGNUM *ASN1_INTEGER_to_BN(const ASN1_INTEGER *ai, BIGNUM *bn) { return integer_to_bn(ai, bn, V_ASN1_INTEGER); }

ASN1_ENUMERATED *BN_to_ASN1_ENUMERATED(const BIGNUM *bn, ASN1_ENUMERATED *ai)
{
    return bn_to_integer(bn, ai, V_ASN1_ENUMERATED);
}

BIGNUM *ASN1_ENUMERATED_to_BN(const ASN1_ENUMERATED *ai, BIGNUM *bn) { return integer_to_bn(ai, bn, V_ASN1_ENUMERATED); }
