/* Item descriptions: the records behind ASN1_ITEM and the macros that
 * declare them.
 *
 * A structure is described once, as a constant table:
 *
 *     typedef struct { ASN1_INTEGER *version; ASN1_OCTET_STRING *key; } KEYDATA;
 *
 *     ASN1_SEQUENCE(KEYDATA) = {
 *         ASN1_SIMPLE(KEYDATA, version, ASN1_INTEGER),
 *         ASN1_EXP_OPT(KEYDATA, key, ASN1_OCTET_STRING, 0),
 *     } ASN1_SEQUENCE_END(KEYDATA)
 *
 *     IMPLEMENT_ASN1_FUNCTIONS(KEYDATA)
 *
 * and the generic walkers allocate, free, decode and encode it. */
#ifndef CORVANE_ASN1T_H
#define CORVANE_ASN1T_H

#include <stddef.h>
#include <corvane/asn1.h>
#include <corvane/crypto.h>

/* Turns a C type's constant field table into its ASN.1 new, free, d2i and i2d functions. An
   opening macro starts a static table, field macros fill its rows, and the matching END macro
   closes it and emits a getter returning the item record. The IMPLEMENT macros then pass that
   getter's result to the generic ASN1_item_* calls. A row holds the address of another item's
   getter or of a selector record, so tables can refer to each other without code running at load
   time. The macros fill records by position, so reordering members means changing the macros too. */
CRVN_BEGIN_C

typedef struct ASN1_FIELD_st ASN1_FIELD;
typedef struct ASN1_SELECTOR_st ASN1_SELECTOR;

/* ---- item kinds -------------------------------------------------------- */
#define ASN1_ITYPE_PRIMITIVE 0x0
#define ASN1_ITYPE_SEQUENCE 0x1
#define ASN1_ITYPE_CHOICE 0x2
#define ASN1_ITYPE_UNSUPPORTED 0x3 /* every walker treats it as having nothing to do */
#define ASN1_ITYPE_EXTERN 0x4
/* utype is a set of B_ASN1_* bits here, not a tag number. With the mask B_ASN1_TIME it is 0x4000 |
   0x8000 = 0xC000, which admits UTCTime and GeneralizedTime. */
#define ASN1_ITYPE_MSTRING 0x5
/* Its item is built from the same rows and the same count as a plain SEQUENCE; the kind value
   alone marks it as one that may be written with indefinite length. */
#define ASN1_ITYPE_NDEF_SEQUENCE 0x6

/* The meaning of utype, templates and funcs depends on kind. Because funcs is an untyped pointer,
   the compiler does not notice an operations record that does not fit the kind. */
struct ASN1_ITEM_st {
    char kind;
    int utype;                   /* universal type, multi-string mask or CHOICE selector offset */
    const ASN1_FIELD *templates; /* fields, or the single template of a list or tagged type */
    /* The END macros of SEQUENCE and CHOICE compute this from the size of the table. Items made by
       ASN1_ITEM_TEMPLATE_END leave it 0 although templates is set, so a zero count does not mean
       that there is no template. */
    long tcount;
    const void *funcs; /* ASN1_ITEM_AUX, ASN1_PRIMITIVE_OPS or ASN1_EXTERN_OPS */
    long size;         /* structure size; BOOLEAN default; 2048 = streamable string */
    const char *sname;
};

/* ---- field templates ----------------------------------------------------- */
#define ASN1_TFLG_OPTIONAL 0x0001
#define ASN1_TFLG_SET_OF 0x0002
#define ASN1_TFLG_SEQUENCE_OF 0x0004
/* This is both list bits together (0x0002 | 0x0004), so the list kind has to be found by comparing
   flags & ASN1_TFLG_LIST_MASK with each value. Testing the SET_OF bit or the SEQUENCE_OF bit alone
   would also match a sorted set. */
#define ASN1_TFLG_SORTED_SET_OF 0x0006 /* SET OF whose list is put in DER order when encoded */
#define ASN1_TFLG_LIST_MASK 0x0006
#define ASN1_TFLG_IMPLICIT 0x0008
#define ASN1_TFLG_EXPLICIT 0x0010
#define ASN1_TFLG_TAG_MASK 0x0018
/* The class values equal the V_ASN1_* class constants (0x40, 0x80, 0xC0), so flags masked with
   this can serve directly as a tag class. PRIVATE is both bits set and UNIVERSAL is none, so
   compare the masked value instead of testing one bit. */
#define ASN1_TFLG_CLASS_MASK 0x00C0
#define ASN1_TFLG_UNIVERSAL 0x0000
#define ASN1_TFLG_APPLICATION 0x0040
#define ASN1_TFLG_CONTEXT 0x0080
#define ASN1_TFLG_PRIVATE 0x00C0
#define ASN1_TFLG_SELECT_BY_OID 0x0100
#define ASN1_TFLG_SELECT_BY_INT 0x0200
/* When either of these bits is set, the item member of the field holds a selector pointer instead
   of an item getter. */
#define ASN1_TFLG_SELECT_MASK 0x0300
#define ASN1_TFLG_INDEFINITE 0x0800
#define ASN1_TFLG_EMBED 0x1000

/* Context-specific tagging, the common case. */
#define ASN1_TFLG_IMPTAG (ASN1_TFLG_IMPLICIT | ASN1_TFLG_CONTEXT)
/* Evaluates to 0x90, and the implicit form to 0x88. ASN1_EXP_OPT adds the OPTIONAL bit, which
   gives 0x91. */
#define ASN1_TFLG_EXPTAG (ASN1_TFLG_EXPLICIT | ASN1_TFLG_CONTEXT)

/* The field's item, or with a selection flag its selection record. */
typedef union ASN1_FIELD_REF_un {
    /* It has to stay the first member: the field macros initialise the union without naming a
       member, which sets the first one. The selector macros name theirs with a designated
       initialiser. */
    ASN1_ITEM_EXP *get;
    const ASN1_SELECTOR *selector;
} ASN1_FIELD_REF;

/* ASN1_EX_TYPE and the selector macros list these members by position. In the KEYDATA example, the
   row for version has flags 0 and tag 0, and the row for key has flags 0x91, tag 0 and the offset
   of key. */
struct ASN1_FIELD_st {
    unsigned long flags;
    /* Zero is a valid tag number, as in [0], so this value alone cannot say whether a field is
       tagged; the bits under ASN1_TFLG_TAG_MASK do. */
    long tag;
    unsigned long offset;
    const char *field_name;
    ASN1_FIELD_REF item;
};

/* ---- ANY DEFINED BY ------------------------------------------------------ */
typedef struct ASN1_SELECTOR_ENTRY_st {
    long value;
    ASN1_FIELD tt;
} ASN1_SELECTOR_ENTRY;

/* Describes a field whose template depends on the value of another field in the same structure.
   The walker reads the selector field at offset, and the value found picks a template from the
   table or one of the two fallbacks. */
struct ASN1_SELECTOR_st {
    unsigned long flags;
    unsigned long offset;             /* of the selector field */
    int (*adjust)(long *selector);    /* may change the selector; 0 = failure */
    const ASN1_SELECTOR_ENTRY *table; /* {value, template} pairs */
    long tblcount;
    /* The two fallbacks cover different cases: this one serves a selector that is present but
       matches no entry, the next one a selector field that holds nothing. */
    const ASN1_FIELD *default_tt; /* value not in the table */
    const ASN1_FIELD *null_tt;    /* selector field empty */
};

/* ---- auxiliary record of a SEQUENCE or CHOICE ------------------------------ */
#define ASN1_AFLG_REFCOUNTED 0x1
/* Marks enc_offset as meaningful. Offset 0 is also the offset of a structure's first member, so an
   offset in the auxiliary record cannot show by itself whether the feature is in use. */
#define ASN1_AFLG_KEEP_ENCODING 0x2
#define ASN1_AFLG_LENIENT_LENGTH 0x4
/* Set by the two macros that accept a const callback. ASN1_SEQUENCE_const_cb leaves asn1_cb NULL,
   while ASN1_SEQUENCE_cb_const_cb fills both pointers. */
#define ASN1_AFLG_CONST_CALLBACK 0x8

/* Operations come in pairs, with an even number before the default work and the next odd number
   after it. The callback return value 2 applies to the even ones. */
#define ASN1_OP_NEW_PRE 0
#define ASN1_OP_NEW_POST 1
#define ASN1_OP_FREE_PRE 2
#define ASN1_OP_FREE_POST 3
#define ASN1_OP_DECODE_PRE 4
#define ASN1_OP_DECODE_POST 5
#define ASN1_OP_ENCODE_PRE 6
#define ASN1_OP_ENCODE_POST 7

/* 0 = failure, 1 = continue, 2 (pre-operations) = done, skip the default work. */
typedef int ASN1_aux_cb(int operation, ASN1_VALUE **in, const ASN1_ITEM *it, void *exarg);
typedef int ASN1_aux_const_cb(int operation, const ASN1_VALUE **in, const ASN1_ITEM *it, void *exarg);

/* ASN1_SEQUENCE_aux and ASN1_CHOICE_cb both initialise all seven members by position, so a new or
   moved member means changing both macros. The offsets are int, which is why the macros cast the
   result of offsetof. */
typedef struct ASN1_ITEM_AUX_st {
    void *app_data;
    int flags;
    int ref_offset;  /* int reference count */
    int ref_lock;    /* CRYPTO_RWLOCK * */
    ASN1_aux_cb *asn1_cb;
    int enc_offset;  /* ASN1_ENC_CACHE */
    ASN1_aux_const_cb *asn1_const_cb;
} ASN1_ITEM_AUX;

/* The encoding a structure was decoded from, replayed while unmodified. */
typedef struct ASN1_ENC_CACHE_st {
    unsigned char *enc;
    long len;
    /* Code that changes a field after decoding has to set this. Otherwise the saved bytes are
       replayed and the change does not reach the output. */
    int modified;
} ASN1_ENC_CACHE;

/* ---- custom primitives and external items ----------------------------------- */
typedef struct asn1_pctx_st ASN1_PCTX;

typedef int ASN1_ex_new_func(ASN1_VALUE **pval, const ASN1_ITEM *it);
typedef void ASN1_ex_free_func(ASN1_VALUE **pval, const ASN1_ITEM *it);
/* Has the same parameters as ASN1_item_ex_d2i, so a walker can hand its arguments straight to an
   external item. The new, free and i2d types mirror their ASN1_item_ex_* counterparts in the same
   way. */
typedef int ASN1_ex_d2i(ASN1_VALUE **pval, const unsigned char **in, long len, const ASN1_ITEM *it, int tag,
                        int aclass, char opt, ASN1_HDR_CACHE *ctx);
typedef int ASN1_ex_i2d(const ASN1_VALUE **pval, unsigned char **out, const ASN1_ITEM *it, int tag, int aclass);
typedef int ASN1_ex_print_func(BIO *out, const ASN1_VALUE **pval, int indent, const char *fname,
                               const ASN1_PCTX *pctx);
/* Content decode: free_cont set means cont was allocated and may be taken over
 * (clear it then).  Content encode: returns the content length, -1 for an
 * absent value; cont NULL only measures. */
typedef int ASN1_primitive_c2i(ASN1_VALUE **pval, const unsigned char *cont, int len, int utype, char *free_cont,
                               const ASN1_ITEM *it);
/* The type is passed by pointer, so the callback can report a universal type other than the one it
   was given. */
typedef int ASN1_primitive_i2c(const ASN1_VALUE **pval, unsigned char *cont, int *putype, const ASN1_ITEM *it);
typedef int ASN1_primitive_print(BIO *out, const ASN1_VALUE **pval, const ASN1_ITEM *it, int indent,
                                 const ASN1_PCTX *pctx);

/* The c2i and i2c callbacks deal with content bytes, not with the tag and length around them. That
   separates these operations from ASN1_EXTERN_OPS, whose decoder and encoder receive the tag and
   class and handle the whole element. */
typedef struct ASN1_PRIMITIVE_OPS_st {
    void *app_data;
    unsigned long flags;
    ASN1_ex_new_func *prim_new;
    ASN1_ex_free_func *prim_free;
    ASN1_ex_free_func *prim_clear;
    ASN1_primitive_c2i *prim_c2i;
    ASN1_primitive_i2c *prim_i2c;
    ASN1_primitive_print *prim_print;
} ASN1_PRIMITIVE_OPS;

typedef struct ASN1_EXTERN_OPS_st {
    void *app_data;
    ASN1_ex_new_func *asn1_ex_new;
    ASN1_ex_free_func *asn1_ex_free;
    ASN1_ex_free_func *asn1_ex_clear;
    ASN1_ex_d2i *asn1_ex_d2i;
    ASN1_ex_i2d *asn1_ex_i2d;
    ASN1_ex_print_func *asn1_ex_print;
} ASN1_EXTERN_OPS;

/* The header cache: one parsed header, reused while the next alternative
 * looks at the same position of the same input. */
struct ASN1_HDR_CACHE_st {
    /* The other members mean something only while this is set. Input position and bound must both
       match before the cached header is reused, because a header that fits one bound may overrun a
       smaller one. */
    int valid;
    int ret; /* bits of ASN1_get_object */
    long plen;
    int ptag;
    int pclass;
    int hdrlen;
    const unsigned char *at; /* where the header was parsed */
    long max;                /* and with which bound */
};

/* ---- item definitions ------------------------------------------------------- */
#define ASN1_ITEM_start(itname)            \
    const ASN1_ITEM *itname##_it(void)     \
    {                                      \
        static const ASN1_ITEM local_it = {
/* Differs from ASN1_ITEM_start only in giving the getter internal linkage. Both open a function
   body and a static record, so the text that follows must be the seven ASN1_ITEM initialisers, and
   an ASN1_ITEM_end must close them. */
#define static_ASN1_ITEM_start(itname)        \
    static const ASN1_ITEM *itname##_it(void) \
    {                                         \
        static const ASN1_ITEM local_it = {
/* Closes the initialiser, returns the record's address and ends the getter. The record is a static
   local, so repeated calls return the same pointer. */
#define ASN1_ITEM_end(itname) \
    }                         \
    ;                         \
    return &local_it;         \
    }
#define static_ASN1_ITEM_end(itname) ASN1_ITEM_end(itname)
/* Lets a table name a file-local item that is defined further down, which types that refer to each
   other need. */
#define static_DECLARE_ASN1_ITEM(name) static const ASN1_ITEM *name##_it(void);

/* A universal primitive held in an ASN1_STRING (or its special value). */
#define ASN1_ITEM_PRIMITIVE_ex(itname, vtype, ops, size) \
    ASN1_ITEM_start(itname) ASN1_ITYPE_PRIMITIVE, vtype, NULL, 0, ops, size, #itname ASN1_ITEM_end(itname)
#define ASN1_ITEM_PRIMITIVE(itname, vtype) ASN1_ITEM_PRIMITIVE_ex(itname, vtype, NULL, 0)
#define ASN1_ITEM_MSTRING(itname, mask) \
    ASN1_ITEM_start(itname) ASN1_ITYPE_MSTRING, mask, NULL, 0, NULL, sizeof(ASN1_STRING), #itname ASN1_ITEM_end(itname)
#define ASN1_ITEM_EXTERN(itname, ops, stname) \
    ASN1_ITEM_start(itname) ASN1_ITYPE_EXTERN, V_ASN1_SEQUENCE, NULL, 0, ops, sizeof(stname), #itname ASN1_ITEM_end(itname)

/* A type that is one template: a list or a tagged type. */
#define ASN1_ITEM_TEMPLATE(tname) static const ASN1_FIELD tname##_item_tt
/* The leading semicolon ends the template definition, so none is written before this macro. The
   item is a PRIMITIVE with utype -1 and a non-NULL templates pointer, which distinguishes it from
   a real universal primitive. */
#define ASN1_ITEM_TEMPLATE_END(tname)                                                                    \
    ;                                                                                                     \
    ASN1_ITEM_start(tname) ASN1_ITYPE_PRIMITIVE, -1, &tname##_item_tt, 0, NULL, 0, #tname ASN1_ITEM_end(tname)
#define static_ASN1_ITEM_TEMPLATE_END(tname) \
    ;                                         \
    static_ASN1_ITEM_start(tname) ASN1_ITYPE_PRIMITIVE, -1, &tname##_item_tt, 0, NULL, 0, #tname ASN1_ITEM_end(tname)

/* SEQUENCE: `ASN1_SEQUENCE(T) = { fields... } ASN1_SEQUENCE_END(T)`. */
#define ASN1_SEQUENCE(tname) static const ASN1_FIELD tname##_seq_tt[]
/* Emits the auxiliary record first and then opens the field table. The record reaches the item
   only through one of the ENDs that pass &tname##_aux; closing with plain ASN1_SEQUENCE_END leaves
   funcs NULL, and the callback and flags have no effect. */
#define ASN1_SEQUENCE_aux(tname, flags, ref_off, lock_off, cb, enc_off, const_cb)                            \
    static const ASN1_ITEM_AUX tname##_aux = {NULL, (flags), (ref_off), (lock_off), (cb), (enc_off), (const_cb)}; \
    ASN1_SEQUENCE(tname)
#define ASN1_SEQUENCE_cb(tname, cb) ASN1_SEQUENCE_aux(tname, 0, 0, 0, cb, 0, NULL)
#define ASN1_SEQUENCE_const_cb(tname, const_cb) \
    ASN1_SEQUENCE_aux(tname, ASN1_AFLG_CONST_CALLBACK, 0, 0, NULL, 0, const_cb)
#define ASN1_SEQUENCE_cb_const_cb(tname, cb, const_cb) \
    ASN1_SEQUENCE_aux(tname, ASN1_AFLG_CONST_CALLBACK, 0, 0, cb, 0, const_cb)
/* The structure has `int references` and `CRYPTO_RWLOCK *lock` members. */
#define ASN1_SEQUENCE_ref(tname, cb)                                                                     \
    ASN1_SEQUENCE_aux(tname, ASN1_AFLG_REFCOUNTED, (int)offsetof(tname, references), (int)offsetof(tname, lock), \
                      cb, 0, NULL)
/* The structure has an ASN1_ENC_CACHE member `enc`. */
#define ASN1_SEQUENCE_enc(tname, enc, cb) \
    ASN1_SEQUENCE_aux(tname, ASN1_AFLG_KEEP_ENCODING, 0, 0, cb, (int)offsetof(tname, enc), NULL)
#define ASN1_SEQUENCE_lenient(tname, cb) ASN1_SEQUENCE_aux(tname, ASN1_AFLG_LENIENT_LENGTH, 0, 0, cb, 0, NULL)

/* Shared tail of the SEQUENCE forms. The semicolon ends the field table, and start and end select
   the getter's linkage. stname is the C structure that gives the size, while tname names the
   table, the getter and the item, so several items can describe one structure. For KEYDATA, with
   two rows, tcount is 2. */
#define ASN1_SEQUENCE_ITEM_(start, end, kind, stname, tname, aux)                                            \
    ;                                                                                                         \
    start(tname) kind, V_ASN1_SEQUENCE, tname##_seq_tt, sizeof(tname##_seq_tt) / sizeof(ASN1_FIELD), aux,      \
        sizeof(stname), #tname end(tname)
#define ASN1_SEQUENCE_END_name(stname, tname) \
    ASN1_SEQUENCE_ITEM_(ASN1_ITEM_start, ASN1_ITEM_end, ASN1_ITYPE_SEQUENCE, stname, tname, NULL)
#define ASN1_SEQUENCE_END(stname) ASN1_SEQUENCE_END_name(stname, stname)
#define static_ASN1_SEQUENCE_END_name(stname, tname) \
    ASN1_SEQUENCE_ITEM_(static_ASN1_ITEM_start, ASN1_ITEM_end, ASN1_ITYPE_SEQUENCE, stname, tname, NULL)
#define static_ASN1_SEQUENCE_END(stname) static_ASN1_SEQUENCE_END_name(stname, stname)
/* Ends of the auxiliary forms (cb, const_cb, ref, enc, lenient). */
#define ASN1_SEQUENCE_END_aux(stname, tname) \
    ASN1_SEQUENCE_ITEM_(ASN1_ITEM_start, ASN1_ITEM_end, ASN1_ITYPE_SEQUENCE, stname, tname, &tname##_aux)
#define static_ASN1_SEQUENCE_END_aux(stname, tname) \
    ASN1_SEQUENCE_ITEM_(static_ASN1_ITEM_start, ASN1_ITEM_end, ASN1_ITYPE_SEQUENCE, stname, tname, &tname##_aux)
#define ASN1_SEQUENCE_END_cb(stname, tname) ASN1_SEQUENCE_END_aux(stname, tname)
#define ASN1_SEQUENCE_END_ref(stname, tname) ASN1_SEQUENCE_END_aux(stname, tname)
#define ASN1_SEQUENCE_END_enc(stname, tname) ASN1_SEQUENCE_END_aux(stname, tname)
#define static_ASN1_SEQUENCE_END_cb(stname, tname) static_ASN1_SEQUENCE_END_aux(stname, tname)
#define static_ASN1_SEQUENCE_END_ref(stname, tname) static_ASN1_SEQUENCE_END_aux(stname, tname)
#define static_ASN1_SEQUENCE_END_enc(stname, tname) static_ASN1_SEQUENCE_END_aux(stname, tname)
/* A SEQUENCE that may be written with indefinite length. */
#define ASN1_NDEF_SEQUENCE(tname) ASN1_SEQUENCE(tname)
#define ASN1_NDEF_SEQUENCE_cb(tname, cb) ASN1_SEQUENCE_cb(tname, cb)
/* The opening macro is the same as for a plain SEQUENCE, so this END alone selects the
   indefinite-length kind. Closing the table with ASN1_SEQUENCE_END would compile and silently
   yield an ordinary SEQUENCE. */
#define ASN1_NDEF_SEQUENCE_END(tname) \
    ASN1_SEQUENCE_ITEM_(ASN1_ITEM_start, ASN1_ITEM_end, ASN1_ITYPE_NDEF_SEQUENCE, tname, tname, NULL)
#define static_ASN1_NDEF_SEQUENCE_END(tname) \
    ASN1_SEQUENCE_ITEM_(static_ASN1_ITEM_start, ASN1_ITEM_end, ASN1_ITYPE_NDEF_SEQUENCE, tname, tname, NULL)
#define ASN1_NDEF_SEQUENCE_END_cb(stname, tname) \
    ASN1_SEQUENCE_ITEM_(ASN1_ITEM_start, ASN1_ITEM_end, ASN1_ITYPE_NDEF_SEQUENCE, stname, tname, &tname##_aux)

/* CHOICE: the chosen index is the int member `selname` (−1 = none). */
#define ASN1_CHOICE(tname) static const ASN1_FIELD tname##_ch_tt[]
#define ASN1_CHOICE_cb(tname, cb)                                                  \
    static const ASN1_ITEM_AUX tname##_aux = {NULL, 0, 0, 0, cb, 0, NULL}; \
    ASN1_CHOICE(tname)
/* Stores the selector member's offset in utype, where a SEQUENCE has its tag. The table suffix is
   _ch_tt instead of _seq_tt, so closing a CHOICE with a SEQUENCE END fails to compile. The
   selector holds a row index: inserting an alternative in the middle shifts the later ones, and
   constants compared with the selector must follow. */
#define ASN1_CHOICE_ITEM_(start, stname, tname, selname, aux)                                                     \
    ;                                                                                                              \
    start(tname) ASN1_ITYPE_CHOICE, (int)offsetof(stname, selname), tname##_ch_tt,                                 \
        sizeof(tname##_ch_tt) / sizeof(ASN1_FIELD), aux, sizeof(stname), #tname ASN1_ITEM_end(tname)
#define ASN1_CHOICE_END_selector(stname, tname, selname) ASN1_CHOICE_ITEM_(ASN1_ITEM_start, stname, tname, selname, NULL)
/* Expects the selector member to be called type; a structure that uses another name needs
   ASN1_CHOICE_END_selector. */
#define ASN1_CHOICE_END_name(stname, tname) ASN1_CHOICE_END_selector(stname, tname, type)
#define ASN1_CHOICE_END(stname) ASN1_CHOICE_END_name(stname, stname)
#define static_ASN1_CHOICE_END_selector(stname, tname, selname) \
    ASN1_CHOICE_ITEM_(static_ASN1_ITEM_start, stname, tname, selname, NULL)
#define static_ASN1_CHOICE_END(stname) static_ASN1_CHOICE_END_selector(stname, stname, type)
#define ASN1_CHOICE_END_cb(stname, tname, selname) \
    ASN1_CHOICE_ITEM_(ASN1_ITEM_start, stname, tname, selname, &tname##_aux)
#define static_ASN1_CHOICE_END_cb(stname, tname, selname) \
    ASN1_CHOICE_ITEM_(static_ASN1_ITEM_start, stname, tname, selname, &tname##_aux)

/* ---- field macros ------------------------------------------------------------ */
#define ASN1_EX_TYPE(flags, tag, stname, field, type) \
    {(flags), (tag), offsetof(stname, field), #field, {ASN1_ITEM_ref(type)}}
/* A template that is not a field of a structure (item templates, selections). */
#define ASN1_EX_TEMPLATE_TYPE(flags, tag, name, type) {(flags), (tag), 0, #name, {ASN1_ITEM_ref(type)}}

#define ASN1_SIMPLE(stname, field, type) ASN1_EX_TYPE(0, 0, stname, field, type)
/* The offset is that of the record itself, which lies inside the parent, where the other forms
   expect a pointer at that place. As offsetof does not check a field's C type, choosing the wrong
   form still compiles. */
#define ASN1_EMBED(stname, field, type) ASN1_EX_TYPE(ASN1_TFLG_EMBED, 0, stname, field, type)
#define ASN1_OPT(stname, field, type) ASN1_EX_TYPE(ASN1_TFLG_OPTIONAL, 0, stname, field, type)
#define ASN1_OPT_EMBED(stname, field, type) \
    ASN1_EX_TYPE(ASN1_TFLG_OPTIONAL | ASN1_TFLG_EMBED, 0, stname, field, type)

/* ex adds further flag bits to the tagging ones. ASN1_IMP_SEQUENCE_OF_OPT, for example, gives 0x88
   | 0x04 | 0x01 = 0x8D. */
#define ASN1_IMP_EX(stname, field, type, tag, ex) ASN1_EX_TYPE(ASN1_TFLG_IMPTAG | (ex), tag, stname, field, type)
#define ASN1_EXP_EX(stname, field, type, tag, ex) ASN1_EX_TYPE(ASN1_TFLG_EXPTAG | (ex), tag, stname, field, type)
#define ASN1_IMP(stname, field, type, tag) ASN1_IMP_EX(stname, field, type, tag, 0)
#define ASN1_IMP_EMBED(stname, field, type, tag) ASN1_IMP_EX(stname, field, type, tag, ASN1_TFLG_EMBED)
#define ASN1_IMP_OPT(stname, field, type, tag) ASN1_IMP_EX(stname, field, type, tag, ASN1_TFLG_OPTIONAL)
#define ASN1_IMP_OPT_EMBED(stname, field, type, tag) \
    ASN1_IMP_EX(stname, field, type, tag, ASN1_TFLG_OPTIONAL | ASN1_TFLG_EMBED)
#define ASN1_EXP(stname, field, type, tag) ASN1_EXP_EX(stname, field, type, tag, 0)
#define ASN1_EXP_EMBED(stname, field, type, tag) ASN1_EXP_EX(stname, field, type, tag, ASN1_TFLG_EMBED)
#define ASN1_EXP_OPT(stname, field, type, tag) ASN1_EXP_EX(stname, field, type, tag, ASN1_TFLG_OPTIONAL)
#define ASN1_EXP_OPT_EMBED(stname, field, type, tag) \
    ASN1_EXP_EX(stname, field, type, tag, ASN1_TFLG_OPTIONAL | ASN1_TFLG_EMBED)
#define ASN1_NDEF_EXP(stname, field, type, tag) ASN1_EXP_EX(stname, field, type, tag, ASN1_TFLG_INDEFINITE)
#define ASN1_NDEF_EXP_OPT(stname, field, type, tag) \
    ASN1_EXP_EX(stname, field, type, tag, ASN1_TFLG_OPTIONAL | ASN1_TFLG_INDEFINITE)

/* Lists (the field is a CORVANE_STACK *). */
#define ASN1_SEQUENCE_OF(stname, field, type) ASN1_EX_TYPE(ASN1_TFLG_SEQUENCE_OF, 0, stname, field, type)
/* type names the item of one element, not of the list. OPTIONAL concerns the list as a whole. */
#define ASN1_SEQUENCE_OF_OPT(stname, field, type) \
    ASN1_EX_TYPE(ASN1_TFLG_SEQUENCE_OF | ASN1_TFLG_OPTIONAL, 0, stname, field, type)
#define ASN1_SET_OF(stname, field, type) ASN1_EX_TYPE(ASN1_TFLG_SET_OF, 0, stname, field, type)
#define ASN1_SET_OF_OPT(stname, field, type) \
    ASN1_EX_TYPE(ASN1_TFLG_SET_OF | ASN1_TFLG_OPTIONAL, 0, stname, field, type)
#define ASN1_IMP_SET_OF(stname, field, type, tag) ASN1_IMP_EX(stname, field, type, tag, ASN1_TFLG_SET_OF)
#define ASN1_IMP_SET_OF_OPT(stname, field, type, tag) \
    ASN1_IMP_EX(stname, field, type, tag, ASN1_TFLG_SET_OF | ASN1_TFLG_OPTIONAL)
#define ASN1_EXP_SET_OF(stname, field, type, tag) ASN1_EXP_EX(stname, field, type, tag, ASN1_TFLG_SET_OF)
#define ASN1_EXP_SET_OF_OPT(stname, field, type, tag) \
    ASN1_EXP_EX(stname, field, type, tag, ASN1_TFLG_SET_OF | ASN1_TFLG_OPTIONAL)
#define ASN1_IMP_SEQUENCE_OF(stname, field, type, tag) ASN1_IMP_EX(stname, field, type, tag, ASN1_TFLG_SEQUENCE_OF)
#define ASN1_IMP_SEQUENCE_OF_OPT(stname, field, type, tag) \
    ASN1_IMP_EX(stname, field, type, tag, ASN1_TFLG_SEQUENCE_OF | ASN1_TFLG_OPTIONAL)
#define ASN1_EXP_SEQUENCE_OF(stname, field, type, tag) ASN1_EXP_EX(stname, field, type, tag, ASN1_TFLG_SEQUENCE_OF)
#define ASN1_EXP_SEQUENCE_OF_OPT(stname, field, type, tag) \
    ASN1_EXP_EX(stname, field, type, tag, ASN1_TFLG_SEQUENCE_OF | ASN1_TFLG_OPTIONAL)

/* ANY DEFINED BY: `ASN1_ADB(T) = { ADB_ENTRY(v, tmpl), ... } ASN1_ADB_END(T, 0, sel, 0, &def_tt, &null_tt);`
 * then ASN1_ADB_OBJECT(T) or ASN1_ADB_INTEGER(T) as the field of T. */
#define ASN1_ADB(name) static const ASN1_SELECTOR_ENTRY name##_adbtbl[]
/* name must be the structure type itself, since offsetof(name, field) locates the selector. Unlike
   the item ENDs, this expands to an unfinished declaration, so the caller writes the closing
   semicolon. It has to come before the field table, which takes the address of name##_adb. */
#define ASN1_ADB_END(name, flags, field, adjust, def, none)                                                 \
    ;                                                                                                        \
    static const ASN1_SELECTOR name##_adb = {(flags),                                                        \
                                             offsetof(name, field),                                          \
                                             (adjust),                                                       \
                                             name##_adbtbl,                                                  \
                                             sizeof(name##_adbtbl) / sizeof(ASN1_SELECTOR_ENTRY),            \
                                             (def),                                                          \
                                             (none)}
/* Pass the template as a field macro call. Braces do not protect commas in macro arguments, so a
   literal {a, b} initialiser would be split into several arguments. */
#define ADB_ENTRY(val, template) {(val), template}
#define ASN1_ADB_TEMPLATE(name) static const ASN1_FIELD name##_tt
/* The row's own offset stays 0 because each template in the selector record carries the offset of
   the field it describes. */
#define ASN1_ADB_OBJECT(tblname) {ASN1_TFLG_SELECT_BY_OID, 0, 0, #tblname, {.selector = &tblname##_adb}}
#define ASN1_ADB_INTEGER(tblname) {ASN1_TFLG_SELECT_BY_INT, 0, 0, #tblname, {.selector = &tblname##_adb}}

/* ---- functions of a type --------------------------------------------------------- */
#define IMPLEMENT_ASN1_ALLOC_FUNCTIONS_fname(stname, itname, fname) \
    stname *fname##_new(void) { return (stname *)ASN1_item_new(ASN1_ITEM_rptr(itname)); } \
    void fname##_free(stname *a) { ASN1_item_free((ASN1_VALUE *)a, ASN1_ITEM_rptr(itname)); }
/* fname names the functions and itname the item, so one C type can have several encodings under
   different function names. The casts remove type checking between stname and the item, so the
   pair must be matched by hand. */
#define IMPLEMENT_ASN1_ENCODE_FUNCTIONS_fname(stname, itname, fname)                                       \
    stname *d2i_##fname(stname **a, const unsigned char **in, long len)                                   \
    {                                                                                                       \
        return (stname *)ASN1_item_d2i((ASN1_VALUE **)a, in, len, ASN1_ITEM_rptr(itname));                 \
    }                                                                                                       \
    int i2d_##fname(const stname *a, unsigned char **out)                                                  \
    {                                                                                                       \
        return ASN1_item_i2d((const ASN1_VALUE *)a, out, ASN1_ITEM_rptr(itname));                          \
    }
#define IMPLEMENT_ASN1_FUNCTIONS_fname(stname, itname, fname)   \
    IMPLEMENT_ASN1_ENCODE_FUNCTIONS_fname(stname, itname, fname) \
    IMPLEMENT_ASN1_ALLOC_FUNCTIONS_fname(stname, itname, fname)
#define IMPLEMENT_ASN1_FUNCTIONS_name(stname, itname) IMPLEMENT_ASN1_FUNCTIONS_fname(stname, itname, itname)
#define IMPLEMENT_ASN1_FUNCTIONS(stname) IMPLEMENT_ASN1_FUNCTIONS_fname(stname, stname, stname)
#define IMPLEMENT_ASN1_ENCODE_FUNCTIONS_name(stname, itname) \
    IMPLEMENT_ASN1_ENCODE_FUNCTIONS_fname(stname, itname, itname)
#define IMPLEMENT_ASN1_ALLOC_FUNCTIONS(stname) IMPLEMENT_ASN1_ALLOC_FUNCTIONS_fname(stname, stname, stname)
/* The copy goes through an encoding, so members that no template describes are not carried over by
   the encoded bytes. */
#define IMPLEMENT_ASN1_DUP_FUNCTION_name(stname, itname)                                 \
    stname *itname##_dup(const stname *x) { return (stname *)ASN1_item_dup(ASN1_ITEM_rptr(itname), x); }
#define IMPLEMENT_ASN1_DUP_FUNCTION(stname) IMPLEMENT_ASN1_DUP_FUNCTION_name(stname, stname)
/* Uses one name for both the type and the item, unlike the DECLARE form, which takes the two
   separately. */
#define IMPLEMENT_ASN1_NDEF_FUNCTION(stname)                                               \
    int i2d_##stname##_NDEF(const stname *a, unsigned char **out)                         \
    {                                                                                      \
        return ASN1_item_ndef_i2d((const ASN1_VALUE *)a, out, ASN1_ITEM_rptr(stname));    \
    }

/* The same, file-local. */
#define IMPLEMENT_static_ASN1_ALLOC_FUNCTIONS(stname)                                          \
    static stname *stname##_new(void) { return (stname *)ASN1_item_new(ASN1_ITEM_rptr(stname)); } \
    static void stname##_free(stname *a) { ASN1_item_free((ASN1_VALUE *)a, ASN1_ITEM_rptr(stname)); }
/* The generated functions are static, so a file that expands this without using both of them may
   get unused-function warnings. */
#define IMPLEMENT_static_ASN1_ENCODE_FUNCTIONS(stname)                                          \
    static stname *d2i_##stname(stname **a, const unsigned char **in, long len)                \
    {                                                                                            \
        return (stname *)ASN1_item_d2i((ASN1_VALUE **)a, in, len, ASN1_ITEM_rptr(stname));      \
    }                                                                                            \
    static int i2d_##stname(const stname *a, unsigned char **out)                               \
    {                                                                                            \
        return ASN1_item_i2d((const ASN1_VALUE *)a, out, ASN1_ITEM_rptr(stname));               \
    }

CRVN_END_C

#endif
