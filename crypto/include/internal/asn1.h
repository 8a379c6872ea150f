/* Internals of the ASN.1 codec shared between its walkers and type files. */
#ifndef CRVN_INTERNAL_ASN1_H
#define CRVN_INTERNAL_ASN1_H

#include <ctime>

#include <corvane/asn1t.h>
#include <corvane/err.h>
#include "internal/asn1_object.h"

namespace corvane {

/* Items may nest this deep in one decode; constructed strings nest this deep
 * below their outer level. */
inline constexpr int asn1_max_nesting = 30;
inline constexpr int asn1_max_string_nesting = 5;

/* Marker value of a NULL: any non-null pointer. */
inline ASN1_VALUE *asn1_null_marker() { return reinterpret_cast<ASN1_VALUE *>(1); }

/* ---- walkers (tasn_new, tasn_fre, tasn_dec) ------------------------------ */
int asn1_item_embed_new(ASN1_VALUE **pval, const ASN1_ITEM *it, int embed);
int asn1_template_new(ASN1_VALUE **pval, const ASN1_FIELD *tt);
int asn1_primitive_new(ASN1_VALUE **pval, const ASN1_ITEM *it, int embed);
void asn1_item_embed_free(ASN1_VALUE **pval, const ASN1_ITEM *it, int embed);
void asn1_template_free(ASN1_VALUE **pval, const ASN1_FIELD *tt);
void asn1_primitive_free(ASN1_VALUE **pval, const ASN1_ITEM *it, int embed);
/* Decodes one item without freeing on failure; the caller frees what was
 * built.  1 decoded, -1 optional and absent (nothing consumed), 0 error. */
int asn1_item_embed_d2i(ASN1_VALUE **pval, const unsigned char **in, long len, const ASN1_ITEM *it, int tag,
                        int aclass, char opt, ASN1_HDR_CACHE *ctx, int depth);
/* Reads a header, through the cache, and checks it against the expected tag
 * (none when exptag < 0) and the input.  Returns 1 matched (cursor past the
 * header), -1 absent (optional and a different tag; nothing consumed), 0 error. */
int asn1_check_tlen(long *olen, int *otag, unsigned char *oclass, char *inf, char *cst, const unsigned char **in,
                    long len, int exptag, int expclass, char opt, ASN1_HDR_CACHE *ctx);
/* Empties a field the way an absent OPTIONAL field is left. */
void asn1_template_clear(ASN1_VALUE **pval, const ASN1_FIELD *tt);

/* ---- shared utilities (tasn_utl) ----------------------------------------- */
int asn1_get_choice_selector(ASN1_VALUE **pval, const ASN1_ITEM *it);
int asn1_get_choice_selector_const(const ASN1_VALUE **pval, const ASN1_ITEM *it);
int asn1_set_choice_selector(ASN1_VALUE **pval, int value, const ASN1_ITEM *it);
ASN1_VALUE **asn1_get_field_ptr(ASN1_VALUE **pval, const ASN1_FIELD *tt);
const ASN1_VALUE **asn1_get_const_field_ptr(const ASN1_VALUE **pval, const ASN1_FIELD *tt);
/* The template a field resolves to through its selection record; NULL when
 * none applies ("unsupported any defined by type" when nullerr is set). */
const ASN1_FIELD *asn1_do_adb(const ASN1_VALUE *val, const ASN1_FIELD *tt, int nullerr);
/* op 0 initialises the count to 1, +1 / -1 change it; returns the new count,
 * 0 for items that are not reference-counted, -1 on error. */
int asn1_do_lock(ASN1_VALUE **pval, int op, const ASN1_ITEM *it);
void asn1_enc_init(ASN1_VALUE **pval, const ASN1_ITEM *it);
void asn1_enc_free(ASN1_VALUE **pval, const ASN1_ITEM *it);
[[nodiscard]] int asn1_enc_save(ASN1_VALUE **pval, const unsigned char *in, long inlen, const ASN1_ITEM *it);
/* 1 when the cached bytes were used (and copied to *out when out is set). */
int asn1_enc_restore(int *len, unsigned char **out, const ASN1_VALUE **pval, const ASN1_ITEM *it);
/* The aux record of a SEQUENCE or CHOICE, or NULL. */
const ASN1_ITEM_AUX *asn1_item_aux(const ASN1_ITEM *it);

/* ---- content codecs --------------------------------------------------------- */
/* Each decodes exactly len content octets into *a (reused when set) and
 * advances *pp; on failure *a is untouched and NULL is returned. */
ASN1_INTEGER *c2i_integer(ASN1_INTEGER **a, const unsigned char **pp, long len);
ASN1_BIT_STRING *c2i_bit_string(ASN1_BIT_STRING **a, const unsigned char **pp, long len);
ASN1_OBJECT *c2i_object(ASN1_OBJECT **a, const unsigned char **pp, long len);
/* Content octets; NULL pp only measures, otherwise *pp is advanced. */
int i2c_integer(const ASN1_INTEGER *a, unsigned char **pp);
int i2c_bit_string(const ASN1_BIT_STRING *a, unsigned char **pp);

/* ---- strings and ANY values ---------------------------------------------------- */
void asn1_string_embed_free(ASN1_STRING *a, int embed);
/* Frees the value an ASN1_TYPE of this type holds and clears the slot. */
void asn1_type_value_free(int type, ASN1_VALUE **pval);

/* ---- times ------------------------------------------------------------------------ */
/* Parses a UTCTime or GeneralizedTime (by d->type) into UTC; 0 if malformed. */
int asn1_time_to_tm(std::tm *tm, const ASN1_TIME *d);

}  // namespace corvane

/* Reason texts of the ASN1 library. */

#endif
