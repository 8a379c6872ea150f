/* ASN.1 values, the universal types and the item-driven DER/BER codec. */
#ifndef CORVANE_ASN1_H
#define CORVANE_ASN1_H

#include <stddef.h>
#include <stdint.h>
#include <time.h>
#include <corvane/export.h>
#include <corvane/types.h>
#include <corvane/stack.h>

CRVN_BEGIN_C

/* ---- tag classes and universal tags ----------------------------------- */
#define V_ASN1_UNIVERSAL 0x00
#define V_ASN1_APPLICATION 0x40
#define V_ASN1_CONTEXT_SPECIFIC 0x80
#define V_ASN1_PRIVATE 0xc0
#define V_ASN1_CONSTRUCTED 0x20
#define V_ASN1_PRIMITIVE_TAG 0x1f

#define V_ASN1_APP_CHOOSE -2 /* let the application choose the type */
#define V_ASN1_OTHER -3      /* the whole TLV is kept verbatim */
#define V_ASN1_ANY -4        /* the value is an ASN1_TYPE */
#define V_ASN1_UNDEF -1      /* no tag: the item's own */

#define V_ASN1_EOC 0
#define V_ASN1_BOOLEAN 1
#define V_ASN1_INTEGER 2
#define V_ASN1_BIT_STRING 3
#define V_ASN1_OCTET_STRING 4
#define V_ASN1_NULL 5
#define V_ASN1_OBJECT 6
#define V_ASN1_OBJECT_DESCRIPTOR 7
#define V_ASN1_EXTERNAL 8
#define V_ASN1_REAL 9
#define V_ASN1_ENUMERATED 10
#define V_ASN1_UTF8STRING 12
#define V_ASN1_SEQUENCE 16
#define V_ASN1_SET 17
#define V_ASN1_NUMERICSTRING 18
#define V_ASN1_PRINTABLESTRING 19
#define V_ASN1_T61STRING 20
#define V_ASN1_TELETEXSTRING 20
#define V_ASN1_VIDEOTEXSTRING 21
#define V_ASN1_IA5STRING 22
#define V_ASN1_UTCTIME 23
#define V_ASN1_GENERALIZEDTIME 24
#define V_ASN1_GRAPHICSTRING 25
#define V_ASN1_ISO64STRING 26
#define V_ASN1_VISIBLESTRING 26
#define V_ASN1_GENERALSTRING 27
#define V_ASN1_UNIVERSALSTRING 28
#define V_ASN1_BMPSTRING 30

/* A negative INTEGER or ENUMERATED carries this bit on top of its type. */
#define V_ASN1_NEG 0x100
#define V_ASN1_NEG_INTEGER (V_ASN1_NEG | V_ASN1_INTEGER)
#define V_ASN1_NEG_ENUMERATED (V_ASN1_NEG | V_ASN1_ENUMERATED)

/* String-type bits (ASN1_tag2bit), used as the mask of a multi-string item. */
#define B_ASN1_NUMERICSTRING 0x0001
#define B_ASN1_PRINTABLESTRING 0x0002
#define B_ASN1_T61STRING 0x0004
#define B_ASN1_TELETEXSTRING 0x0004
#define B_ASN1_VIDEOTEXSTRING 0x0008
#define B_ASN1_IA5STRING 0x0010
#define B_ASN1_GRAPHICSTRING 0x0020
#define B_ASN1_ISO64STRING 0x0040
#define B_ASN1_VISIBLESTRING 0x0040
#define B_ASN1_GENERALSTRING 0x0080
#define B_ASN1_UNIVERSALSTRING 0x0100
#define B_ASN1_OCTET_STRING 0x0200
#define B_ASN1_BIT_STRING 0x0400
#define B_ASN1_BMPSTRING 0x0800
#define B_ASN1_UNKNOWN 0x1000
#define B_ASN1_UTF8STRING 0x2000
#define B_ASN1_UTCTIME 0x4000
#define B_ASN1_GENERALIZEDTIME 0x8000
#define B_ASN1_SEQUENCE 0x10000

#define B_ASN1_TIME (B_ASN1_UTCTIME | B_ASN1_GENERALIZEDTIME)
/* X.520 DirectoryString and RFC 5280 DisplayText. */
#define B_ASN1_DIRECTORYSTRING \
    (B_ASN1_PRINTABLESTRING | B_ASN1_TELETEXSTRING | B_ASN1_BMPSTRING | B_ASN1_UNIVERSALSTRING | B_ASN1_UTF8STRING)
#define B_ASN1_DISPLAYTEXT (B_ASN1_IA5STRING | B_ASN1_VISIBLESTRING | B_ASN1_BMPSTRING | B_ASN1_UTF8STRING)
/* Every character-string type, and tags the table does not know. */
#define B_ASN1_PRINTABLE                                                                                   \
    (B_ASN1_NUMERICSTRING | B_ASN1_PRINTABLESTRING | B_ASN1_T61STRING | B_ASN1_VIDEOTEXSTRING             \
     | B_ASN1_IA5STRING | B_ASN1_GRAPHICSTRING | B_ASN1_VISIBLESTRING | B_ASN1_GENERALSTRING               \
     | B_ASN1_UNIVERSALSTRING | B_ASN1_BMPSTRING | B_ASN1_UTF8STRING | B_ASN1_UNKNOWN)

/* ---- values ------------------------------------------------------------ */
typedef struct asn1_object_st ASN1_OBJECT;
typedef struct ASN1_ITEM_st ASN1_ITEM;
typedef struct ASN1_VALUE_st ASN1_VALUE; /* any value described by an item; never defined */
typedef struct ASN1_HDR_CACHE_st ASN1_HDR_CACHE;

typedef int ASN1_BOOLEAN; /* -1 = absent */
typedef int ASN1_NULL;

/* ASN1_STRING flags. */
#define ASN1_STRING_FLAG_BITS_LEFT 0x08 /* the low 3 bits hold the unused bits of a BIT STRING */
#define ASN1_STRING_FLAG_NDEF 0x10      /* data is not owned: streamed with indefinite length */
#define ASN1_STRING_FLAG_MSTRING 0x40   /* created for a multi-string item */
#define ASN1_STRING_FLAG_EMBED 0x80     /* the record lies inside another structure */

/* The record behind INTEGER, ENUMERATED, BIT STRING, OCTET STRING and every
 * character and time string.  data is owned and always followed by a NUL
 * byte that length does not count.  INTEGER and ENUMERATED keep the
 * big-endian magnitude, with the sign in type (V_ASN1_NEG). */
struct asn1_string_st {
    int length;
    int type;
    unsigned char *data;
    long flags;
};

typedef struct asn1_string_st ASN1_STRING;
typedef struct asn1_string_st ASN1_INTEGER;
typedef struct asn1_string_st ASN1_ENUMERATED;
typedef struct asn1_string_st ASN1_BIT_STRING;
typedef struct asn1_string_st ASN1_OCTET_STRING;
typedef struct asn1_string_st ASN1_PRINTABLESTRING;
typedef struct asn1_string_st ASN1_T61STRING;
typedef struct asn1_string_st ASN1_IA5STRING;
typedef struct asn1_string_st ASN1_GENERALSTRING;
typedef struct asn1_string_st ASN1_UNIVERSALSTRING;
typedef struct asn1_string_st ASN1_BMPSTRING;
typedef struct asn1_string_st ASN1_UTCTIME;
typedef struct asn1_string_st ASN1_TIME;
typedef struct asn1_string_st ASN1_GENERALIZEDTIME;
typedef struct asn1_string_st ASN1_VISIBLESTRING;
typedef struct asn1_string_st ASN1_UTF8STRING;
typedef struct asn1_string_st ASN1_NUMERICSTRING;

/* The value of an ANY: the universal type found (or V_ASN1_OTHER) and the
 * value of that type.  BOOLEAN is held in value.boolean; NULL has no value. */
typedef struct asn1_type_st {
    int type;
    union {
        char *ptr;
        ASN1_BOOLEAN boolean;
        ASN1_STRING *asn1_string;
        ASN1_OBJECT *object;
        ASN1_INTEGER *integer;
        ASN1_ENUMERATED *enumerated;
        ASN1_BIT_STRING *bit_string;
        ASN1_OCTET_STRING *octet_string;
        ASN1_PRINTABLESTRING *printablestring;
        ASN1_T61STRING *t61string;
        ASN1_IA5STRING *ia5string;
        ASN1_GENERALSTRING *generalstring;
        ASN1_BMPSTRING *bmpstring;
        ASN1_UNIVERSALSTRING *universalstring;
        ASN1_UTCTIME *utctime;
        ASN1_GENERALIZEDTIME *generalizedtime;
        ASN1_VISIBLESTRING *visiblestring;
        ASN1_UTF8STRING *utf8string;
        ASN1_STRING *set;      /* whole TLV */
        ASN1_STRING *sequence; /* whole TLV */
        ASN1_VALUE *asn1_value;
    } value;
} ASN1_TYPE;

/* A SEQUENCE OF ANY / SET OF ANY: a list of ASN1_TYPE *. */
typedef CORVANE_STACK ASN1_SEQUENCE_ANY;

/* ---- items --------------------------------------------------------------- */
/* Every item is reached through a getter, so that items may refer to items
 * of other modules without importing data. */
typedef const ASN1_ITEM *ASN1_ITEM_EXP(void);
#define ASN1_ITEM_ref(name) (name##_it)
#define ASN1_ITEM_rptr(name) (name##_it())

#define DECLARE_ASN1_ITEM_attr(attr, name) attr const ASN1_ITEM *name##_it(void);
#define DECLARE_ASN1_ITEM(name) DECLARE_ASN1_ITEM_attr(CRVN_EXPORT, name)

/* new, free, d2i and i2d of a type described by an item. */
#define DECLARE_ASN1_ALLOC_FUNCTIONS_name_attr(attr, type, name) \
    attr type *name##_new(void);                                  \
    attr void name##_free(type *a);
#define DECLARE_ASN1_ENCODE_FUNCTIONS_name_attr(attr, type, name)             \
    attr type *d2i_##name(type **a, const unsigned char **in, long len); \
    attr int i2d_##name(const type *a, unsigned char **out);             \
    DECLARE_ASN1_ITEM_attr(attr, name)
#define DECLARE_ASN1_FUNCTIONS_name_attr(attr, type, name)  \
    DECLARE_ASN1_ALLOC_FUNCTIONS_name_attr(attr, type, name) \
    DECLARE_ASN1_ENCODE_FUNCTIONS_name_attr(attr, type, name)
#define DECLARE_ASN1_FUNCTIONS_name(type, name) DECLARE_ASN1_FUNCTIONS_name_attr(CRVN_EXPORT, type, name)
#define DECLARE_ASN1_FUNCTIONS(type) DECLARE_ASN1_FUNCTIONS_name(type, type)
#define DECLARE_ASN1_ENCODE_FUNCTIONS_name(type, name) \
    DECLARE_ASN1_ENCODE_FUNCTIONS_name_attr(CRVN_EXPORT, type, name)
#define DECLARE_ASN1_ALLOC_FUNCTIONS_name(type, name) DECLARE_ASN1_ALLOC_FUNCTIONS_name_attr(CRVN_EXPORT, type, name)
#define DECLARE_ASN1_DUP_FUNCTION_name_attr(attr, type, name) attr type *name##_dup(const type *a);
#define DECLARE_ASN1_DUP_FUNCTION_name(type, name) DECLARE_ASN1_DUP_FUNCTION_name_attr(CRVN_EXPORT, type, name)
#define DECLARE_ASN1_DUP_FUNCTION(type) DECLARE_ASN1_DUP_FUNCTION_name(type, type)
#define DECLARE_ASN1_NDEF_FUNCTION_name(type, name) CRVN_EXPORT int i2d_##name##_NDEF(const type *a, unsigned char **out);

/* Value lifecycle. */
CRVN_EXPORT ASN1_VALUE *ASN1_item_new(const ASN1_ITEM *it);
CRVN_EXPORT void ASN1_item_free(ASN1_VALUE *val, const ASN1_ITEM *it);
CRVN_EXPORT int ASN1_item_ex_new(ASN1_VALUE **pval, const ASN1_ITEM *it);
CRVN_EXPORT void ASN1_item_ex_free(ASN1_VALUE **pval, const ASN1_ITEM *it);

/* Decoding: on failure the slot's value is freed and the slot set to NULL. */
CRVN_EXPORT ASN1_VALUE *ASN1_item_d2i(ASN1_VALUE **pval, const unsigned char **in, long len, const ASN1_ITEM *it);
CRVN_EXPORT int ASN1_item_ex_d2i(ASN1_VALUE **pval, const unsigned char **in, long len, const ASN1_ITEM *it,
                                 int tag, int aclass, char opt, ASN1_HDR_CACHE *ctx);

/* Encoding: NULL out only measures; *out NULL allocates the exact size. */
CRVN_EXPORT int ASN1_item_i2d(const ASN1_VALUE *val, unsigned char **out, const ASN1_ITEM *it);
CRVN_EXPORT int ASN1_item_ndef_i2d(const ASN1_VALUE *val, unsigned char **out, const ASN1_ITEM *it);
CRVN_EXPORT int ASN1_item_ex_i2d(const ASN1_VALUE **pval, unsigned char **out, const ASN1_ITEM *it, int tag,
                                 int aclass);

/* Copies through an encoding; packs into and out of an OCTET STRING. */
CRVN_EXPORT void *ASN1_item_dup(const ASN1_ITEM *it, const void *x);
CRVN_EXPORT ASN1_STRING *ASN1_item_pack(void *obj, const ASN1_ITEM *it, ASN1_OCTET_STRING **oct);
CRVN_EXPORT void *ASN1_item_unpack(const ASN1_STRING *oct, const ASN1_ITEM *it);

/* Built-in items by name or index (NULL past the end). */
CRVN_EXPORT const ASN1_ITEM *ASN1_ITEM_lookup(const char *name);
CRVN_EXPORT const ASN1_ITEM *ASN1_ITEM_get(size_t i);

/* ---- header routines ------------------------------------------------------ */
/* Return bits of ASN1_get_object. */
#define ASN1_GET_OBJECT_CONSTRUCTED 0x20
#define ASN1_GET_OBJECT_INDEFINITE 0x01
#define ASN1_GET_OBJECT_ERROR 0x80

CRVN_EXPORT int ASN1_get_object(const unsigned char **pp, long *plength, int *ptag, int *pclass, long omax);
CRVN_EXPORT void ASN1_put_object(unsigned char **pp, int constructed, int length, int tag, int xclass);
CRVN_EXPORT int ASN1_put_eoc(unsigned char **pp);
CRVN_EXPORT int ASN1_object_size(int constructed, int length, int tag);
CRVN_EXPORT int ASN1_check_infinite_end(unsigned char **p, long len);
CRVN_EXPORT int ASN1_const_check_infinite_end(const unsigned char **p, long len);
CRVN_EXPORT unsigned long ASN1_tag2bit(int tag);
/* The name of a universal tag ("INTEGER", "SEQUENCE", ...), "(unknown)" otherwise. */
CRVN_EXPORT const char *ASN1_tag2str(int tag);

/* ---- ASN1_STRING ------------------------------------------------------------ */
CRVN_EXPORT ASN1_STRING *ASN1_STRING_new(void);
CRVN_EXPORT ASN1_STRING *ASN1_STRING_type_new(int type);
CRVN_EXPORT void ASN1_STRING_free(ASN1_STRING *a);
CRVN_EXPORT void ASN1_STRING_clear_free(ASN1_STRING *a);
CRVN_EXPORT int ASN1_STRING_set(ASN1_STRING *str, const void *data, int len);
CRVN_EXPORT void ASN1_STRING_set0(ASN1_STRING *str, void *data, int len);
CRVN_EXPORT ASN1_STRING *ASN1_STRING_dup(const ASN1_STRING *a);
CRVN_EXPORT int ASN1_STRING_copy(ASN1_STRING *dst, const ASN1_STRING *str);
CRVN_EXPORT int ASN1_STRING_cmp(const ASN1_STRING *a, const ASN1_STRING *b);
CRVN_EXPORT int ASN1_STRING_length(const ASN1_STRING *x);
CRVN_EXPORT void ASN1_STRING_length_set(ASN1_STRING *x, int n);
CRVN_EXPORT int ASN1_STRING_type(const ASN1_STRING *x);
CRVN_EXPORT const unsigned char *ASN1_STRING_get0_data(const ASN1_STRING *x);

/* ---- universal types ---------------------------------------------------------- */
DECLARE_ASN1_ITEM(ASN1_BOOLEAN)  /* DEFAULT absent (-1) */
DECLARE_ASN1_ITEM(ASN1_TBOOLEAN) /* DEFAULT TRUE */
DECLARE_ASN1_ITEM(ASN1_FBOOLEAN) /* DEFAULT FALSE */
DECLARE_ASN1_FUNCTIONS(ASN1_INTEGER)
DECLARE_ASN1_FUNCTIONS(ASN1_ENUMERATED)
DECLARE_ASN1_FUNCTIONS(ASN1_BIT_STRING)
DECLARE_ASN1_FUNCTIONS(ASN1_OCTET_STRING)
DECLARE_ASN1_ITEM(ASN1_OCTET_STRING_NDEF) /* may be streamed with indefinite length */
DECLARE_ASN1_FUNCTIONS(ASN1_NULL)
DECLARE_ASN1_ENCODE_FUNCTIONS_name(ASN1_OBJECT, ASN1_OBJECT)
DECLARE_ASN1_FUNCTIONS(ASN1_UTF8STRING)
DECLARE_ASN1_FUNCTIONS(ASN1_NUMERICSTRING)
DECLARE_ASN1_FUNCTIONS(ASN1_PRINTABLESTRING)
DECLARE_ASN1_FUNCTIONS(ASN1_T61STRING)
DECLARE_ASN1_FUNCTIONS(ASN1_IA5STRING)
DECLARE_ASN1_FUNCTIONS(ASN1_GENERALSTRING)
DECLARE_ASN1_FUNCTIONS(ASN1_UNIVERSALSTRING)
DECLARE_ASN1_FUNCTIONS(ASN1_BMPSTRING)
DECLARE_ASN1_FUNCTIONS(ASN1_VISIBLESTRING)
DECLARE_ASN1_FUNCTIONS(ASN1_UTCTIME)
DECLARE_ASN1_FUNCTIONS(ASN1_GENERALIZEDTIME)
DECLARE_ASN1_FUNCTIONS(ASN1_TIME) /* UTCTime or GeneralizedTime */
DECLARE_ASN1_FUNCTIONS_name(ASN1_TYPE, ASN1_ANY)
DECLARE_ASN1_ITEM(ASN1_SEQUENCE) /* a SEQUENCE kept as its whole TLV */
DECLARE_ASN1_ENCODE_FUNCTIONS_name(ASN1_SEQUENCE_ANY, ASN1_SEQUENCE_ANY)
DECLARE_ASN1_ENCODE_FUNCTIONS_name(ASN1_SEQUENCE_ANY, ASN1_SET_ANY)
/* Multi-string items. */
DECLARE_ASN1_FUNCTIONS_name(ASN1_STRING, ASN1_PRINTABLE)
DECLARE_ASN1_FUNCTIONS_name(ASN1_STRING, DIRECTORYSTRING)
DECLARE_ASN1_FUNCTIONS_name(ASN1_STRING, DISPLAYTEXT)

/* ---- ASN1_TYPE --------------------------------------------------------------- */
CRVN_EXPORT ASN1_TYPE *ASN1_TYPE_new(void);
CRVN_EXPORT void ASN1_TYPE_free(ASN1_TYPE *a);
CRVN_EXPORT int ASN1_TYPE_get(const ASN1_TYPE *a);
CRVN_EXPORT void ASN1_TYPE_set(ASN1_TYPE *a, int type, void *value);
CRVN_EXPORT int ASN1_TYPE_set1(ASN1_TYPE *a, int type, const void *value);
CRVN_EXPORT int ASN1_TYPE_cmp(const ASN1_TYPE *a, const ASN1_TYPE *b);
CRVN_EXPORT ASN1_TYPE *ASN1_TYPE_pack_sequence(const ASN1_ITEM *it, void *s, ASN1_TYPE **t);
CRVN_EXPORT void *ASN1_TYPE_unpack_sequence(const ASN1_ITEM *it, const ASN1_TYPE *t);

/* ---- INTEGER and ENUMERATED ---------------------------------------------------- */
CRVN_EXPORT ASN1_INTEGER *ASN1_INTEGER_dup(const ASN1_INTEGER *x);
CRVN_EXPORT int ASN1_INTEGER_cmp(const ASN1_INTEGER *x, const ASN1_INTEGER *y);
CRVN_EXPORT long ASN1_INTEGER_get(const ASN1_INTEGER *a);
CRVN_EXPORT int ASN1_INTEGER_set(ASN1_INTEGER *a, long v);
CRVN_EXPORT int ASN1_INTEGER_get_int64(int64_t *pr, const ASN1_INTEGER *a);
CRVN_EXPORT int ASN1_INTEGER_set_int64(ASN1_INTEGER *a, int64_t r);
CRVN_EXPORT int ASN1_INTEGER_get_uint64(uint64_t *pr, const ASN1_INTEGER *a);
CRVN_EXPORT int ASN1_INTEGER_set_uint64(ASN1_INTEGER *a, uint64_t r);
/* Big numbers: bn or ai is reused when given, else a new one is returned. */
CRVN_EXPORT ASN1_INTEGER *BN_to_ASN1_INTEGER(const BIGNUM *bn, ASN1_INTEGER *ai);
CRVN_EXPORT BIGNUM *ASN1_INTEGER_to_BN(const ASN1_INTEGER *ai, BIGNUM *bn);
CRVN_EXPORT ASN1_ENUMERATED *BN_to_ASN1_ENUMERATED(const BIGNUM *bn, ASN1_ENUMERATED *ai);
CRVN_EXPORT BIGNUM *ASN1_ENUMERATED_to_BN(const ASN1_ENUMERATED *ai, BIGNUM *bn);
CRVN_EXPORT long ASN1_ENUMERATED_get(const ASN1_ENUMERATED *a);
CRVN_EXPORT int ASN1_ENUMERATED_set(ASN1_ENUMERATED *a, long v);
CRVN_EXPORT int ASN1_ENUMERATED_get_int64(int64_t *pr, const ASN1_ENUMERATED *a);
CRVN_EXPORT int ASN1_ENUMERATED_set_int64(ASN1_ENUMERATED *a, int64_t r);

/* ---- BIT STRING and OCTET STRING ------------------------------------------------ */
CRVN_EXPORT int ASN1_BIT_STRING_set(ASN1_BIT_STRING *a, const unsigned char *d, int length);
CRVN_EXPORT int ASN1_BIT_STRING_set_bit(ASN1_BIT_STRING *a, int n, int value);
CRVN_EXPORT int ASN1_BIT_STRING_get_bit(const ASN1_BIT_STRING *a, int n);
/* 1 when no bit outside the first flags_len bytes of flags is set. */
CRVN_EXPORT int ASN1_BIT_STRING_check(const ASN1_BIT_STRING *a, const unsigned char *flags, int flags_len);
CRVN_EXPORT ASN1_OCTET_STRING *ASN1_OCTET_STRING_dup(const ASN1_OCTET_STRING *a);
CRVN_EXPORT int ASN1_OCTET_STRING_cmp(const ASN1_OCTET_STRING *a, const ASN1_OCTET_STRING *b);
CRVN_EXPORT int ASN1_OCTET_STRING_set(ASN1_OCTET_STRING *str, const unsigned char *data, int len);

/* ---- times ------------------------------------------------------------------------ */
struct tm;
CRVN_EXPORT int ASN1_UTCTIME_check(const ASN1_UTCTIME *a);
CRVN_EXPORT int ASN1_GENERALIZEDTIME_check(const ASN1_GENERALIZEDTIME *a);
CRVN_EXPORT int ASN1_TIME_check(const ASN1_TIME *t);
CRVN_EXPORT ASN1_UTCTIME *ASN1_UTCTIME_set(ASN1_UTCTIME *s, time_t t);
CRVN_EXPORT ASN1_UTCTIME *ASN1_UTCTIME_adj(ASN1_UTCTIME *s, time_t t, int offset_day, long offset_sec);
CRVN_EXPORT int ASN1_UTCTIME_set_string(ASN1_UTCTIME *s, const char *str);
CRVN_EXPORT int ASN1_UTCTIME_cmp_time_t(const ASN1_UTCTIME *s, time_t t);
CRVN_EXPORT ASN1_GENERALIZEDTIME *ASN1_GENERALIZEDTIME_set(ASN1_GENERALIZEDTIME *s, time_t t);
CRVN_EXPORT ASN1_GENERALIZEDTIME *ASN1_GENERALIZEDTIME_adj(ASN1_GENERALIZEDTIME *s, time_t t, int offset_day,
                                                           long offset_sec);
CRVN_EXPORT int ASN1_GENERALIZEDTIME_set_string(ASN1_GENERALIZEDTIME *s, const char *str);
/* UTCTime from 1950 to 2049, GeneralizedTime otherwise (RFC 5280). */
CRVN_EXPORT ASN1_TIME *ASN1_TIME_set(ASN1_TIME *s, time_t t);
CRVN_EXPORT ASN1_TIME *ASN1_TIME_adj(ASN1_TIME *s, time_t t, int offset_day, long offset_sec);
CRVN_EXPORT int ASN1_TIME_set_string(ASN1_TIME *s, const char *str);
CRVN_EXPORT int ASN1_TIME_set_string_X509(ASN1_TIME *s, const char *str);
CRVN_EXPORT int ASN1_TIME_to_tm(const ASN1_TIME *s, struct tm *tm);
CRVN_EXPORT int ASN1_TIME_normalize(ASN1_TIME *s);
CRVN_EXPORT ASN1_GENERALIZEDTIME *ASN1_TIME_to_generalizedtime(const ASN1_TIME *t, ASN1_GENERALIZEDTIME **out);
CRVN_EXPORT int ASN1_TIME_diff(int *pday, int *psec, const ASN1_TIME *from, const ASN1_TIME *to);
CRVN_EXPORT int ASN1_TIME_compare(const ASN1_TIME *a, const ASN1_TIME *b);
CRVN_EXPORT int ASN1_TIME_cmp_time_t(const ASN1_TIME *s, time_t t);

/* ---- errors ----------------------------------------------------------------------- */
CRVN_EXPORT int ERR_load_ASN1_strings(void);

#define ASN1_R_NESTED_TOO_DEEP 100
#define ASN1_R_ILLEGAL_OPTIONS_ON_ITEM_TEMPLATE 101
#define ASN1_R_BAD_TEMPLATE 102
#define ASN1_R_MSTRING_NOT_UNIVERSAL 103
#define ASN1_R_MSTRING_WRONG_TAG 104
#define ASN1_R_NO_MATCHING_CHOICE_TYPE 105
#define ASN1_R_SEQUENCE_NOT_CONSTRUCTED 106
#define ASN1_R_BUFFER_TOO_SMALL 107
#define ASN1_R_UNEXPECTED_EOC 108
#define ASN1_R_MISSING_EOC 109
#define ASN1_R_SEQUENCE_LENGTH_MISMATCH 110
#define ASN1_R_FIELD_MISSING 111
#define ASN1_R_AUX_ERROR 112
#define ASN1_R_BAD_OBJECT_HEADER 113
#define ASN1_R_TOO_LONG 114
#define ASN1_R_WRONG_TAG 115
#define ASN1_R_HEADER_TOO_LONG 116
#define ASN1_R_EXPLICIT_TAG_NOT_CONSTRUCTED 117
#define ASN1_R_EXPLICIT_LENGTH_MISMATCH 118
#define ASN1_R_ILLEGAL_TAGGED_ANY 119
#define ASN1_R_ILLEGAL_OPTIONAL_ANY 120
#define ASN1_R_TYPE_NOT_CONSTRUCTED 121
#define ASN1_R_FIRST_NUM_TOO_LARGE 122
#define ASN1_R_TYPE_NOT_PRIMITIVE 123
#define ASN1_R_NESTED_ASN1_STRING 124
#define ASN1_R_BOOLEAN_IS_WRONG_LENGTH 125
#define ASN1_R_NULL_IS_WRONG_LENGTH 126
#define ASN1_R_UNIVERSALSTRING_IS_WRONG_LENGTH 127
#define ASN1_R_BMPSTRING_IS_WRONG_LENGTH 128
#define ASN1_R_ILLEGAL_ZERO_CONTENT 129
#define ASN1_R_INVALID_DIGIT 130
#define ASN1_R_INVALID_SEPARATOR 131
#define ASN1_R_ILLEGAL_PADDING 132
#define ASN1_R_STRING_TOO_SHORT 133
#define ASN1_R_INVALID_BIT_STRING_BITS_LEFT 134
#define ASN1_R_UNSUPPORTED_ANY_DEFINED_BY_TYPE 135
#define ASN1_R_TOO_LARGE 136
#define ASN1_R_ILLEGAL_NULL 137
#define ASN1_R_MISSING_SECOND_NUMBER 138
#define ASN1_R_INVALID_TIME_FORMAT 139
#define ASN1_R_ILLEGAL_NEGATIVE_VALUE 140
#define ASN1_R_WRONG_INTEGER_TYPE 141
#define ASN1_R_INVALID_OBJECT_ENCODING 142
#define ASN1_R_WRONG_TYPE 143
#define ASN1_R_TOO_SMALL 144
#define ASN1_R_SECOND_NUMBER_TOO_LARGE 147

CRVN_END_C

#endif
