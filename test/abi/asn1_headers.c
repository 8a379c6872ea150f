/* The codec's headers and item macros compile as C: a structure with
 * optional, tagged, list and ANY DEFINED BY fields, declared from C. */
#include <corvane/asn1.h>
#include <corvane/asn1t.h>
#include <corvane/objects.h>

typedef struct {
    ASN1_OBJECT *algorithm;
    ASN1_TYPE *parameter;
} ABI_ALGOR;

ASN1_ADB_TEMPLATE(abi_algor_default) = ASN1_OPT(ABI_ALGOR, parameter, ASN1_ANY);
ASN1_ADB(ABI_ALGOR) = {
    ADB_ENTRY(0, ASN1_OPT(ABI_ALGOR, parameter, ASN1_ANY)),
} ASN1_ADB_END(ABI_ALGOR, 0, algorithm, NULL, &abi_algor_default_tt, NULL);

ASN1_SEQUENCE(ABI_ALGOR) = {
    ASN1_SIMPLE(ABI_ALGOR, algorithm, ASN1_OBJECT),
    ASN1_ADB_OBJECT(ABI_ALGOR),
} static_ASN1_SEQUENCE_END(ABI_ALGOR)

typedef struct {
    ASN1_INTEGER *version;
    ABI_ALGOR *algor;
    CORVANE_STACK *names;
    ASN1_BOOLEAN critical;
    ASN1_OCTET_STRING *extra;
} ABI_RECORD;

ASN1_SEQUENCE(ABI_RECORD) = {
    ASN1_EXP_OPT(ABI_RECORD, version, ASN1_INTEGER, 0),
    ASN1_SIMPLE(ABI_RECORD, algor, ABI_ALGOR),
    ASN1_SEQUENCE_OF(ABI_RECORD, names, DIRECTORYSTRING),
    ASN1_OPT(ABI_RECORD, critical, ASN1_FBOOLEAN),
    ASN1_IMP_OPT(ABI_RECORD, extra, ASN1_OCTET_STRING, 1),
} static_ASN1_SEQUENCE_END(ABI_RECORD)

/* Not called: compiling and linking it is the check. */
int abi_asn1_roundtrip(const unsigned char *der, long len);
int abi_asn1_roundtrip(const unsigned char *der, long len)
{
    const unsigned char *p = der;
    ASN1_VALUE *v = ASN1_item_d2i(NULL, &p, len, ASN1_ITEM_rptr(ABI_RECORD));
    unsigned char *out = NULL;
    int n = v != NULL ? ASN1_item_i2d(v, &out, ASN1_ITEM_rptr(ABI_RECORD)) : -1;
    ASN1_item_free(v, ASN1_ITEM_rptr(ABI_RECORD));
    CRYPTO_free(out, __FILE__, __LINE__);
    return n;
}
