/* Copies through an encoding, and values packed into OCTET STRINGs. */
#include "internal/asn1.h"

void *ASN1_item_dup(const ASN1_ITEM *it, const void *x)
{
    if (x == nullptr)
        return nullptr;
    unsigned char *b = nullptr;
    int len = ASN1_item_i2d(static_cast<const ASN1_VALUE *>(x), &b, it);
    if (len <= 0) {
        if (len == 0)
            ERR_raise(ERR_LIB_ASN1, ASN1_R_WRONG_TYPE);
        return nullptr;
    }
    const unsigned char *p = b;
    void *ret = ASN1_item_d2i(nullptr, &p, len, it);
    CRVN_free(b);
    return ret;
}

ASN1_STRING *ASN1_item_pack(void *obj, const ASN1_ITEM *it, ASN1_OCTET_STRING **oct)
{
    unsigned char *b = nullptr;
    int len = ASN1_item_i2d(static_cast<const ASN1_VALUE *>(obj), &b, it);
    if (len <= 0) {
        if (len == 0)
            ERR_raise(ERR_LIB_ASN1, ASN1_R_WRONG_TYPE);
        return nullptr;
    }
    ASN1_STRING *ret = (oct != nullptr && *oct != nullptr) ? *oct : ASN1_STRING_new();
    if (ret == nullptr) {
        CRVN_free(b);
        return nullptr;
    }
    /* b has no room for the terminator the record promises: copy it. */
    if (!ASN1_STRING_set(ret, b, len)) {
        CRVN_free(b);
        if (oct == nullptr || *oct == nullptr)
            ASN1_STRING_free(ret);
        return nullptr;
    }
    CRVN_free(b);
    if (oct != nullptr)
        *oct = ret;
    return ret;
}

void *ASN1_item_unpack(const ASN1_STRING *oct, const ASN1_ITEM *it)
{
    if (oct == nullptr)
        return nullptr;
    const unsigned char *p = oct->data;
    ASN1_VALUE *ret = ASN1_item_d2i(nullptr, &p, oct->length, it);
    /* Bytes after the packed value mean it was not what the packer wrote. */
    if (ret != nullptr && p != oct->data + oct->length) {
        ASN1_item_free(ret, it);
        ERR_raise(ERR_LIB_ASN1, ASN1_R_TOO_LONG);
        return nullptr;
    }
    return ret;
}
