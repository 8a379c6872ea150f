/*
 * Object identifiers and names: the built-in object table, objects added at
 * run time, dotted-decimal text, the typed name registry and the
 * cross-reference of signature algorithms to their digest and key.
 */
#ifndef CORVANE_OBJECTS_H
#define CORVANE_OBJECTS_H

#include <corvane/export.h>
#include <corvane/obj_mac.h>
#include <corvane/types.h>

CRVN_BEGIN_C

typedef struct asn1_object_st ASN1_OBJECT;

/* ---- reasons (library ERR_LIB_OBJ) ------------------------------------- */
#define OBJ_R_UNKNOWN_NID 101
#define OBJ_R_OID_EXISTS 102
#define OBJ_R_UNKNOWN_OBJECT_NAME 103

/* ---- objects ------------------------------------------------------------ */
CRVN_EXPORT ASN1_OBJECT *ASN1_OBJECT_new(void);
CRVN_EXPORT void ASN1_OBJECT_free(ASN1_OBJECT *a);

CRVN_EXPORT ASN1_OBJECT *OBJ_nid2obj(int n);
CRVN_EXPORT const char *OBJ_nid2sn(int n);
CRVN_EXPORT const char *OBJ_nid2ln(int n);
/* 0 (NID_undef) when the object, name or text is not known. */
CRVN_EXPORT int OBJ_obj2nid(const ASN1_OBJECT *o);
CRVN_EXPORT int OBJ_sn2nid(const char *s);
CRVN_EXPORT int OBJ_ln2nid(const char *s);
CRVN_EXPORT int OBJ_txt2nid(const char *s);

/* A short or long name (unless no_name), else a dotted identifier. */
CRVN_EXPORT ASN1_OBJECT *OBJ_txt2obj(const char *s, int no_name);
/* Returns the length of the whole text even when buf is smaller; -1 for a
 * malformed encoding.  buf stays terminated. */
CRVN_EXPORT int OBJ_obj2txt(char *buf, int buf_len, const ASN1_OBJECT *a, int no_name);
/* Dotted text to content octets; text_len -1 means up to the terminator and
 * a NULL out only measures.  Returns the number of octets, 0 on failure. */
CRVN_EXPORT int a2d_ASN1_OBJECT(unsigned char *out, int out_len, const char *text, int text_len);

CRVN_EXPORT int OBJ_cmp(const ASN1_OBJECT *a, const ASN1_OBJECT *b);
CRVN_EXPORT ASN1_OBJECT *OBJ_dup(const ASN1_OBJECT *a);
CRVN_EXPORT size_t OBJ_length(const ASN1_OBJECT *obj);
CRVN_EXPORT const unsigned char *OBJ_get0_data(const ASN1_OBJECT *obj);

/* Added objects live until library cleanup. */
CRVN_EXPORT int OBJ_new_nid(int num);
CRVN_EXPORT int OBJ_add_object(const ASN1_OBJECT *obj);
CRVN_EXPORT int OBJ_create(const char *oid, const char *sn, const char *ln);
/* One object per line: "oid [short-name [long name]]"; the count created. */
CRVN_EXPORT int OBJ_create_objects(BIO *in);

/* Binary search over num elements of size bytes; flags below. */
#define OBJ_BSEARCH_VALUE_ON_NOMATCH 0x01
#define OBJ_BSEARCH_FIRST_VALUE_ON_MATCH 0x02
CRVN_EXPORT const void *OBJ_bsearch_(const void *key, const void *base, int num, int size,
                                     int (*cmp)(const void *, const void *));
CRVN_EXPORT const void *OBJ_bsearch_ex_(const void *key, const void *base, int num, int size,
                                        int (*cmp)(const void *, const void *), int flags);

/* ---- the name registry -------------------------------------------------- */
#define OBJ_NAME_TYPE_UNDEF 0x00
#define OBJ_NAME_TYPE_MD_METH 0x01
#define OBJ_NAME_TYPE_CIPHER_METH 0x02
#define OBJ_NAME_TYPE_PKEY_METH 0x03
#define OBJ_NAME_TYPE_COMP_METH 0x04
#define OBJ_NAME_TYPE_MAC_METH 0x05
#define OBJ_NAME_TYPE_KDF_METH 0x06
#define OBJ_NAME_TYPE_NUM 0x07
/* Added to a type: the record is an alias (add), or the alias itself is wanted (get). */
#define OBJ_NAME_ALIAS 0x8000

/* Names and data are not copied: they must outlive their records. */
typedef struct obj_name_st {
    int type;
    int alias;
    const char *name;
    const char *data;
} OBJ_NAME;

CRVN_EXPORT int OBJ_NAME_init(void);
CRVN_EXPORT int OBJ_NAME_new_index(unsigned long (*hash_func)(const char *),
                                   int (*cmp_func)(const char *, const char *),
                                   void (*free_func)(const char *, int, const char *));
CRVN_EXPORT const char *OBJ_NAME_get(const char *name, int type);
CRVN_EXPORT int OBJ_NAME_add(const char *name, int type, const char *data);
CRVN_EXPORT int OBJ_NAME_remove(const char *name, int type);
/* A negative type removes every record and frees the registry itself. */
CRVN_EXPORT void OBJ_NAME_cleanup(int type);
CRVN_EXPORT void OBJ_NAME_do_all(int type, void (*fn)(const OBJ_NAME *, void *arg), void *arg);
CRVN_EXPORT void OBJ_NAME_do_all_sorted(int type, void (*fn)(const OBJ_NAME *, void *arg), void *arg);

/* ---- signature algorithms ------------------------------------------------ */
/* 1 when found; the output pointers may be NULL. */
CRVN_EXPORT int OBJ_find_sigid_algs(int signid, int *pdig_nid, int *ppkey_nid);
CRVN_EXPORT int OBJ_find_sigid_by_algs(int *psignid, int dig_nid, int pkey_nid);
CRVN_EXPORT int OBJ_add_sigid(int signid, int dig_id, int pkey_id);
CRVN_EXPORT void OBJ_sigid_free(void);

CRVN_EXPORT int ERR_load_OBJ_strings(void);

CRVN_END_C

#endif
