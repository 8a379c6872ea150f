/* Decodes the input with several item descriptions; whatever decodes must
 * re-encode, and decoding that encoding must give the same encoding again. */
#include <cstdlib>
#include <cstring>

#include <corvane/asn1t.h>
#include <corvane/err.h>

namespace {

/* INNER ::= SEQUENCE { n INTEGER, s [0] IMPLICIT OCTET STRING OPTIONAL, b BOOLEAN DEFAULT FALSE } */
struct INNER {
    ASN1_INTEGER *n;
    ASN1_OCTET_STRING *s;
    ASN1_BOOLEAN b;
};
ASN1_SEQUENCE(INNER) = {
    ASN1_SIMPLE(INNER, n, ASN1_INTEGER),
    ASN1_IMP_OPT(INNER, s, ASN1_OCTET_STRING, 0),
    ASN1_OPT(INNER, b, ASN1_FBOOLEAN),
} static_ASN1_SEQUENCE_END(INNER)

/* PICK ::= CHOICE { i INTEGER, t UTF8String, [1] EXPLICIT INNER, [2] IMPLICIT SET OF INTEGER, OBJECT IDENTIFIER } */
struct PICK {
    int type;
    union {
        ASN1_INTEGER *i;
        ASN1_UTF8STRING *t;
        INNER *inner;
        CORVANE_STACK *set;
        ASN1_OBJECT *oid;
    } d;
};
ASN1_CHOICE(PICK) = {
    ASN1_SIMPLE(PICK, d.i, ASN1_INTEGER),
    ASN1_SIMPLE(PICK, d.t, ASN1_UTF8STRING),
    ASN1_EXP(PICK, d.inner, INNER, 1),
    ASN1_IMP_SET_OF(PICK, d.set, ASN1_INTEGER, 2),
    ASN1_SIMPLE(PICK, d.oid, ASN1_OBJECT),
} static_ASN1_CHOICE_END(PICK)

/* OUTER ::= SEQUENCE { v [0] EXPLICIT INTEGER OPTIONAL, inner INNER, names SEQUENCE OF DirectoryString,
 *                      choice PICK OPTIONAL, bits [3] EXPLICIT BIT STRING OPTIONAL, rest ANY } */
struct OUTER {
    ASN1_INTEGER *v;
    INNER *inner;
    CORVANE_STACK *names;
    PICK *choice;
    ASN1_BIT_STRING *bits;
    ASN1_TYPE *rest;
};
ASN1_SEQUENCE(OUTER) = {
    ASN1_EXP_OPT(OUTER, v, ASN1_INTEGER, 0),
    ASN1_SIMPLE(OUTER, inner, INNER),
    ASN1_SEQUENCE_OF(OUTER, names, DIRECTORYSTRING),
    ASN1_OPT(OUTER, choice, PICK),
    ASN1_EXP_OPT(OUTER, bits, ASN1_BIT_STRING, 3),
    ASN1_SIMPLE(OUTER, rest, ASN1_ANY),
} static_ASN1_SEQUENCE_END(OUTER)

/* The same structure, keeping the encoding it was decoded from. */
struct CACHED {
    ASN1_ENC_CACHE enc;
    INNER *inner;
    ASN1_TYPE *rest;
};
ASN1_SEQUENCE_enc(CACHED, enc, nullptr) = {
    ASN1_SIMPLE(CACHED, inner, INNER),
    ASN1_SIMPLE(CACHED, rest, ASN1_ANY),
} static_ASN1_SEQUENCE_END_enc(CACHED, CACHED)

void check_stable(const unsigned char *data, size_t size, const ASN1_ITEM *it)
{
    const unsigned char *p = data;
    ASN1_VALUE *v = ASN1_item_d2i(nullptr, &p, (long)size, it);
    if (v == nullptr) {
        ERR_clear_error();
        return;
    }
    if (p < data || p > data + size)
        std::abort();
    unsigned char *first = nullptr;
    int len1 = ASN1_item_i2d(v, &first, it);
    ASN1_item_free(v, it);
    if (len1 <= 0)
        std::abort(); /* whatever decodes can be written */
    const unsigned char *q = first;
    ASN1_VALUE *again = ASN1_item_d2i(nullptr, &q, len1, it);
    if (again == nullptr || q != first + len1)
        std::abort(); /* our own encoding must decode, completely */
    unsigned char *second = nullptr;
    int len2 = ASN1_item_i2d(again, &second, it);
    if (len2 != len1 || std::memcmp(first, second, (size_t)len1) != 0)
        std::abort(); /* decode-encode is not stable */
    ASN1_item_free(again, it);
    CRYPTO_free(first, __FILE__, __LINE__);
    CRYPTO_free(second, __FILE__, __LINE__);
    ERR_clear_error();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    static ASN1_ITEM_EXP *const items[] = {
        ASN1_SEQUENCE_ANY_it, ASN1_SET_ANY_it, ASN1_ANY_it, OUTER_it, PICK_it, CACHED_it, ASN1_TIME_it,
    };
    for (ASN1_ITEM_EXP *item : items)
        check_stable(data, size, item());
    return 0;
}
