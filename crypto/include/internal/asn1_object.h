/* The object-identifier record shared by the object table and the ASN.1 codec. */
#ifndef CRVN_INTERNAL_ASN1_OBJECT_H
#define CRVN_INTERNAL_ASN1_OBJECT_H

#include <corvane/types.h>

typedef struct asn1_object_st ASN1_OBJECT;

#define ASN1_OBJECT_FLAG_DYNAMIC 0x01         /* the record itself was allocated */
#define ASN1_OBJECT_FLAG_CRITICAL 0x02        /* reserved */
#define ASN1_OBJECT_FLAG_DYNAMIC_STRINGS 0x04 /* sn and ln were allocated */
#define ASN1_OBJECT_FLAG_DYNAMIC_DATA 0x08    /* data was allocated */

struct asn1_object_st {
    const char *sn;
    const char *ln;
    int nid;
    int length;                /* content octets of the encoded identifier; 0 = none */
    const unsigned char *data; /* base-128 sub-identifiers, no tag or length */
    int flags;
};

#endif
