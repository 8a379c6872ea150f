/* OCTET STRING helpers: thin names over ASN1_STRING. */
#include "internal/asn1.h"

// Forwards octet string duplication, comparison and assignment to the generic string functions,
// whose rules on ownership, length and null apply unchanged.
ASN1_OCTET_STRING *ASN1_OCTET_STRING_dup(const ASN1_OCTET_STRING *a) { return ASN1_STRING_dup(a); }

int ASN1_OCTET_STRING_cmp(const ASN1_OCTET_STRING *a, const ASN1_OCTET_STRING *b) { return ASN1_STRING_cmp(a, b); }

int ASN1_OCTET_STRING_set(ASN1_OCTET_STRING *str, const unsigned char *data, int len)
{
    return ASN1_STRING_set(str, data, len);
}
