/* The decode walker: DER and the BER forms it accepts, bounded by the input
 * and by the nesting limits. */
#include <climits>
#include <cstring>

#include <corvane/stack.h>
#include "internal/asn1.h"

namespace corvane {

namespace {

// Decodes BER and DER into C structures by walking the item and field descriptions. An entry point
// calls item_ex_d2i_intern, which runs asn1_item_embed_d2i; that dispatches on the item kind, and
// sequences, choices and lists come back to it through the template functions. The walkers return
// 1 for success, 0 for an error and -1 for an optional value that is absent. They advance a local
// pointer and store it in *in when they succeed. Depth is passed down to bound recursion, and one
// header cache is shared so that an optional field can be tested without parsing its header again.
int item_ex_d2i_intern(ASN1_VALUE **pval, const unsigned char **in, long len, const ASN1_ITEM *it, int tag,
                       int aclass, char opt, ASN1_HDR_CACHE *ctx, int depth);
int template_ex_d2i(ASN1_VALUE **pval, const unsigned char **in, long len, const ASN1_FIELD *tt, char opt,
                    ASN1_HDR_CACHE *ctx, int depth);
int template_noexp_d2i(ASN1_VALUE **pval, const unsigned char **in, long len, const ASN1_FIELD *tt, char opt,
                       ASN1_HDR_CACHE *ctx, int depth);

void add_type_data(const ASN1_ITEM *it) { ERR_add_error_data(2, "Type=", it->sname); }

void add_field_data(const ASN1_FIELD *tt, const ASN1_ITEM *it)
{
    ERR_add_error_data(4, "Field=", tt->field_name, ", Type=", it->sname);
}

int call_aux(const ASN1_ITEM_AUX *aux, int op, ASN1_VALUE **pval, const ASN1_ITEM *it)
{
    // An item without a callback counts as success, so callers need not test for one.
    if (aux == nullptr || aux->asn1_cb == nullptr)
        return 1;
    return aux->asn1_cb(op, pval, it, nullptr);
}

void cache_clear(ASN1_HDR_CACHE *ctx)
{
    if (ctx != nullptr)
        ctx->valid = 0;
}

/* Consumes an end-of-contents pair if one is next. */
bool check_eoc(const unsigned char **in, long len, ASN1_HDR_CACHE *ctx = nullptr)
{
    const unsigned char *p = *in;
    // Fewer than two bytes cannot hold the pair, and *in stays where it was when there is no
    // match.
    if (len < 2 || p[0] != 0 || p[1] != 0)
        return false;
    *in = p + 2;
    cache_clear(ctx);
    return true;
}

}  // namespace

// Reads one header and compares it with the expected tag and class; a negative exptag accepts
// whatever is there. On a match *in moves to the content. With opt set, a mismatch gives -1 and
// leaves *in alone.
int asn1_check_tlen(long *olen, int *otag, unsigned char *oclass, char *inf, char *cst, const unsigned char **in,
                    long len, int exptag, int expclass, char opt, ASN1_HDR_CACHE *ctx)
{
    const unsigned char *p = *in;
    int ret, ptag, pclass;
    long plen;
    const unsigned char *q;

    // An entry is good just for the same position and the same remaining length, because the
    // length also decided whether the content fits.
    if (ctx != nullptr && ctx->valid && ctx->at == p && ctx->max == len) {
        ret = ctx->ret;
        plen = ctx->plen;
        ptag = ctx->ptag;
        pclass = ctx->pclass;
        q = p + ctx->hdrlen;
    } else {
        q = p;
        ret = ASN1_get_object(&q, &plen, &ptag, &pclass, len);
        if (ctx != nullptr) {
            ctx->valid = 0;
            if (!(ret & ASN1_GET_OBJECT_ERROR)) {
                ctx->ret = ret;
                ctx->plen = plen;
                ctx->ptag = ptag;
                ctx->pclass = pclass;
                ctx->hdrlen = (int)(q - p);
                ctx->at = p;
                ctx->max = len;
                ctx->valid = 1;
            }
        }
    }
    // A broken header is an error even for an optional field: opt excuses a different tag, not
    // unreadable input.
    if (ret & ASN1_GET_OBJECT_ERROR) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_BAD_OBJECT_HEADER);
        return 0;
    }
    if (exptag >= 0) {
        if (ptag != exptag || pclass != expclass) {
            // The cache is kept on this path, since the next optional field will ask about the
            // same header.
            if (opt)
                return -1;
            cache_clear(ctx);
            ERR_raise(ERR_LIB_ASN1, ASN1_R_WRONG_TAG);
            return 0;
        }
        /* The header is consumed now. */
        cache_clear(ctx);
    }
    // An indefinite length has no count of its own, so the caller gets all that remains and must
    // find the end-of-contents itself.
    if (ret & ASN1_GET_OBJECT_INDEFINITE)
        plen = len - (q - p);
    if (inf != nullptr)
        *inf = (char)(ret & ASN1_GET_OBJECT_INDEFINITE);
    if (cst != nullptr)
        *cst = (char)(ret & ASN1_GET_OBJECT_CONSTRUCTED);
    if (olen != nullptr)
        *olen = plen;
    if (oclass != nullptr)
        *oclass = (unsigned char)pclass;
    if (otag != nullptr)
        *otag = ptag;
    *in = q;
    return 1;
}

namespace {

/* The content of a constructed string, gathered from its segments. */
struct collect_buf {
    // The struct has no destructor: whoever gathers into it must free data or hand it on.
    unsigned char *data = nullptr;
    size_t len = 0;
    size_t cap = 0;

    bool append(const unsigned char *p, size_t n)
    {
        // Keeps len + n + 1 within INT_MAX, so the additions below cannot overflow and the total
        // still fits an int length.
        if (n > (size_t)INT_MAX - 1 - len) {
            ERR_raise(ERR_LIB_ASN1, ASN1_R_TOO_LONG);
            return false;
        }
        if (len + n + 1 > cap) {
            size_t ncap = cap < 64 ? 64 : cap;
            // Doubles from 64, so a string cut into many small segments is not reallocated for
            // each one: a need of 200 bytes goes 64, 128, 256. Past half of INT_MAX it jumps to
            // INT_MAX, as doubling again would exceed it.
            while (ncap < len + n + 1)
                ncap = ncap > (size_t)INT_MAX / 2 ? (size_t)INT_MAX : ncap * 2;
            unsigned char *d = static_cast<unsigned char *>(CRVN_realloc(data, ncap));
            if (d == nullptr) {
                ERR_raise(ERR_LIB_ASN1, ERR_R_MALLOC_FAILURE);
                return false;
            }
            data = d;
            cap = ncap;
        }
        if (n > 0)
            std::memcpy(data + len, p, n);
        len += n;
        // The terminator is rewritten on each append and is not counted in len.
        data[len] = '\0';
        return true;
    }
};

/* Concatenates the primitive segments of a constructed string. */
int asn1_collect(collect_buf *buf, const unsigned char **in, long len, char inf, int depth)
{
    const unsigned char *p = *in;
    while (len > 0) {
        const unsigned char *q = p;
        // An end-of-contents is valid just for an indefinite-length string. Clearing inf records
        // that the end was seen, which the check after the loop relies on.
        if (check_eoc(&p, len)) {
            if (!inf) {
                ERR_raise(ERR_LIB_ASN1, ASN1_R_UNEXPECTED_EOC);
                return 0;
            }
            inf = 0;
            break;
        }
        long plen;
        char cst, ininf;
        if (!asn1_check_tlen(&plen, nullptr, nullptr, &ininf, &cst, &p, len, -1, 0, 0, nullptr))
            return 0;
        if (cst) {
            // This nesting has its own limit because the recursion here does not pass through the
            // item depth count.
            if (depth >= asn1_max_string_nesting) {
                ERR_raise(ERR_LIB_ASN1, ASN1_R_NESTED_ASN1_STRING);
                return 0;
            }
            if (!asn1_collect(buf, &p, plen, ininf, depth + 1))
                return 0;
        } else if (plen > 0) {
            if (!buf->append(p, (size_t)plen))
                return 0;
            p += plen;
        }
        // Counts header and content together, whether the segment was primitive or a nested
        // collection.
        len -= p - q;
    }
    // The input ran out before the end-of-contents that an indefinite length requires.
    if (inf) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_MISSING_EOC);
        return 0;
    }
    *in = p;
    return 1;
}

/* Moves past the content of an indefinite-length value: nested headers are
 * walked until the matching end-of-contents. */
int asn1_find_end(const unsigned char **in, long len)
{
    const unsigned char *p = *in;
    // Counts the indefinite-length values still open, starting with the one being skipped. A
    // counter in place of recursion means that deep nesting here uses no stack.
    unsigned long open = 1;
    while (len > 0) {
        if (check_eoc(&p, len)) {
            if (--open == 0)
                break;
            len -= 2;
            continue;
        }
        const unsigned char *q = p;
        long plen;
        char inf;
        if (!asn1_check_tlen(&plen, nullptr, nullptr, &inf, nullptr, &p, len, -1, 0, 0, nullptr))
            return 0;
        if (inf) {
            if (open == ULONG_MAX) {
                ERR_raise(ERR_LIB_ASN1, ASN1_R_NESTED_TOO_DEEP);
                return 0;
            }
            open++;
        } else {
            // A definite-length value is skipped whole, so zero bytes inside it are not mistaken
            // for an end-of-contents.
            p += plen;
        }
        len -= p - q;
    }
    if (open != 0) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_MISSING_EOC);
        return 0;
    }
    *in = p;
    return 1;
}

/* Content octets to a value of the given universal type. */
int asn1_ex_c2i(ASN1_VALUE **pval, const unsigned char *cont, int len, int utype, char *free_cont,
                const ASN1_ITEM *it)
{
    const ASN1_PRIMITIVE_OPS *pf = static_cast<const ASN1_PRIMITIVE_OPS *>(it->funcs);
    // An item with its own content reader takes over completely, including the handling of
    // free_cont.
    if (pf != nullptr && pf->prim_c2i != nullptr)
        return pf->prim_c2i(pval, cont, len, utype, free_cont, it);

    ASN1_VALUE **opval = nullptr;
    ASN1_TYPE *typ = nullptr;
    // For an ANY the value goes into the union of an ASN1_TYPE, so pval is redirected there and
    // opval keeps the outer slot for clean-up on failure.
    if (it->utype == V_ASN1_ANY) {
        if (*pval == nullptr) {
            typ = static_cast<ASN1_TYPE *>(CRVN_zalloc(sizeof(*typ)));
            if (typ == nullptr) {
                ERR_raise(ERR_LIB_ASN1, ERR_R_MALLOC_FAILURE);
                return 0;
            }
            typ->type = -1;
            *pval = reinterpret_cast<ASN1_VALUE *>(typ);
        } else {
            typ = reinterpret_cast<ASN1_TYPE *>(*pval);
        }
        // The old value is freed under its old type before the type changes. With an equal type it
        // stays and can be reused by the cases below.
        if (typ->type != utype) {
            asn1_type_value_free(typ->type, &typ->value.asn1_value);
            typ->type = utype;
        }
        opval = pval;
        pval = &typ->value.asn1_value;
    }

    bool ok = true;
    const unsigned char *p = cont;
    switch (utype) {
    case V_ASN1_OBJECT:
        ok = c2i_object(reinterpret_cast<ASN1_OBJECT **>(pval), &p, len) != nullptr;
        break;
    // The marker makes a plain NULL field non-null, so it can be told from an absent one. Inside
    // an ANY the type already says so, and the pointer is reset to null after the switch.
    case V_ASN1_NULL:
        if (len != 0) {
            ERR_raise(ERR_LIB_ASN1, ASN1_R_NULL_IS_WRONG_LENGTH);
            ok = false;
        } else {
            *pval = asn1_null_marker();
        }
        break;
    // The slot itself holds the BOOLEAN, not a pointer, and receives the content octet as it was
    // encoded.
    case V_ASN1_BOOLEAN:
        if (len != 1) {
            ERR_raise(ERR_LIB_ASN1, ASN1_R_BOOLEAN_IS_WRONG_LENGTH);
            ok = false;
        } else {
            *reinterpret_cast<ASN1_BOOLEAN *>(pval) = *cont;
        }
        break;
    case V_ASN1_BIT_STRING:
        ok = c2i_bit_string(reinterpret_cast<ASN1_BIT_STRING **>(pval), &p, len) != nullptr;
        break;
    case V_ASN1_INTEGER:
    case V_ASN1_ENUMERATED: {
        ASN1_INTEGER **tint = reinterpret_cast<ASN1_INTEGER **>(pval);
        ok = c2i_integer(tint, &p, len) != nullptr;
        // Sets INTEGER or ENUMERATED while keeping the sign flag that is stored in the same type
        // field.
        if (ok)
            (*tint)->type = utype | ((*tint)->type & V_ASN1_NEG);
        break;
    }
    default: {
        // BMPString characters take two octets and UniversalString characters four, so a
        // UniversalString of 6 octets fails: 6 & 3 is 2.
        if (utype == V_ASN1_BMPSTRING && (len & 1)) {
            ERR_raise(ERR_LIB_ASN1, ASN1_R_BMPSTRING_IS_WRONG_LENGTH);
            ok = false;
            break;
        }
        if (utype == V_ASN1_UNIVERSALSTRING && (len & 3)) {
            ERR_raise(ERR_LIB_ASN1, ASN1_R_UNIVERSALSTRING_IS_WRONG_LENGTH);
            ok = false;
            break;
        }
        ASN1_STRING *stmp;
        bool created = false;
        if (*pval == nullptr) {
            stmp = ASN1_STRING_type_new(utype);
            if (stmp == nullptr) {
                ok = false;
                break;
            }
            if (it->kind == ASN1_ITYPE_MSTRING)
                stmp->flags |= ASN1_STRING_FLAG_MSTRING;
            created = true;
        } else {
            stmp = reinterpret_cast<ASN1_STRING *>(*pval);
            stmp->type = utype;
        }
        // The gathered buffer is handed over instead of copied, and clearing the flag tells the
        // caller not to free it. Without the flag, cont points into the input and must be copied.
        if (*free_cont) {
            ASN1_STRING_set0(stmp, const_cast<unsigned char *>(cont), len);
            *free_cont = 0;
        } else if (!ASN1_STRING_set(stmp, cont, len)) {
            if (created)
                ASN1_STRING_free(stmp);
            ok = false;
            break;
        }
        *pval = reinterpret_cast<ASN1_VALUE *>(stmp);
        break;
    }
    }
    if (ok && typ != nullptr && utype == V_ASN1_NULL)
        typ->value.ptr = nullptr;
    // The whole ASN1_TYPE goes, and the outer slot is cleared so that later clean-up does not free
    // it twice.
    if (!ok && typ != nullptr) {
        ASN1_TYPE_free(typ);
        *opval = nullptr;
    }
    return ok ? 1 : 0;
}

/* Decodes one primitive (or an ANY, or a multi-string of the found tag). */
int asn1_d2i_ex_primitive(ASN1_VALUE **pval, const unsigned char **in, long inlen, const ASN1_ITEM *it, int tag,
                          int aclass, char opt, ASN1_HDR_CACHE *ctx)
{
    if (pval == nullptr) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_ILLEGAL_NULL);
        return 0;
    }
    int utype;
    // For a multi-string, tag carries the universal tag that decode_mstring found. It becomes the
    // type, and -1 then selects the normal universal tag check.
    if (it->kind == ASN1_ITYPE_MSTRING) {
        utype = tag;
        tag = -1;
    } else {
        utype = it->utype;
    }

    if (utype == V_ASN1_ANY) {
        // An ANY takes its tag from the input, so an implicit tag would hide the real type, and
        // with no fixed tag nothing could show that an optional one is absent.
        if (tag >= 0) {
            ERR_raise(ERR_LIB_ASN1, ASN1_R_ILLEGAL_TAGGED_ANY);
            return 0;
        }
        if (opt) {
            ERR_raise(ERR_LIB_ASN1, ASN1_R_ILLEGAL_OPTIONAL_ANY);
            return 0;
        }
        const unsigned char *p = *in;
        unsigned char oclass;
        // Peeks through a local pointer. The header stays in the cache for the second check below,
        // which then has nothing to parse again.
        if (!asn1_check_tlen(nullptr, &utype, &oclass, nullptr, nullptr, &p, inlen, -1, 0, 0, ctx))
            return 0;
        /* Universal tags past the table of types (and any other class) are
         * kept whole: their numbers must not pass for internal type codes. */
        if (oclass != V_ASN1_UNIVERSAL || utype > V_ASN1_BMPSTRING) {
            utype = V_ASN1_OTHER;
        } else if (utype == V_ASN1_EOC) {
            /* Universal 0 only ever ends contents; as a value it would be
             * written back as an end-of-contents. */
            ERR_raise(ERR_LIB_ASN1, ASN1_R_UNEXPECTED_EOC);
            return 0;
        }
    }
    if (tag == -1) {
        tag = utype;
        aclass = V_ASN1_UNIVERSAL;
    }

    const unsigned char *p = *in;
    long plen;
    char inf, cst;
    int ret = asn1_check_tlen(&plen, nullptr, nullptr, &inf, &cst, &p, inlen, tag, aclass, opt, ctx);
    if (ret == 0)
        return 0;
    if (ret == -1)
        return -1;

    const unsigned char *cont;
    long len;
    char free_cont = 0;
    collect_buf buf;
    if (utype == V_ASN1_SEQUENCE || utype == V_ASN1_SET || utype == V_ASN1_OTHER) {
        /* The whole TLV is the content. */
        if (utype != V_ASN1_OTHER && !cst) {
            ERR_raise(ERR_LIB_ASN1, ASN1_R_TYPE_NOT_CONSTRUCTED);
            return 0;
        }
        // Header included: for 30 03 02 01 05 the kept content is all five bytes, so it can be
        // decoded later as a complete value.
        cont = *in;
        if (inf) {
            // The end must be searched for, because plen merely says how much input is left.
            if (!asn1_find_end(&p, plen))
                return 0;
        } else {
            p += plen;
        }
        len = p - cont;
    } else if (cst) {
        // These types have no segmented form; string types may be split and are gathered below.
        if (utype == V_ASN1_NULL || utype == V_ASN1_BOOLEAN || utype == V_ASN1_OBJECT || utype == V_ASN1_INTEGER
            || utype == V_ASN1_ENUMERATED) {
            ERR_raise(ERR_LIB_ASN1, ASN1_R_TYPE_NOT_PRIMITIVE);
            return 0;
        }
        if (!asn1_collect(&buf, &p, plen, inf, 0)) {
            CRVN_free(buf.data);
            return 0;
        }
        /* An empty collection still needs its terminator. */
        if (buf.data == nullptr && !buf.append(nullptr, 0))
            return 0;
        cont = buf.data;
        len = (long)buf.len;
        free_cont = 1;
    } else {
        cont = p;
        len = plen;
        p += plen;
    }
    // The content reader takes an int length, so this test must come before the cast.
    if (len > INT_MAX) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_TOO_LONG);
        ret = 0;
    } else {
        ret = asn1_ex_c2i(pval, cont, (int)len, utype, &free_cont, it);
    }
    // Still set when the content was copied or the reader failed; cleared when a string took the
    // buffer over.
    if (free_cont)
        CRVN_free(buf.data);
    if (!ret)
        return 0;
    *in = p;
    return 1;
}

// A multi-string accepts one of several string types. it->utype is a bit mask here, and the tag
// found in the input must be among its bits.
int decode_mstring(ASN1_VALUE **pval, const unsigned char **in, long len, const ASN1_ITEM *it, int tag, char opt,
                   ASN1_HDR_CACHE *ctx)
{
    // An implicit tag would replace the universal tag that tells the string types apart.
    if (tag != -1) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_BAD_TEMPLATE);
        return 0;
    }
    const unsigned char *p = *in;
    int otag;
    unsigned char oclass;
    if (!asn1_check_tlen(nullptr, &otag, &oclass, nullptr, nullptr, &p, len, -1, 0, 1, ctx))
        return 0;
    if (oclass != V_ASN1_UNIVERSAL) {
        if (opt)
            return -1;
        ERR_raise(ERR_LIB_ASN1, ASN1_R_MSTRING_NOT_UNIVERSAL);
        return 0;
    }
    if (!(ASN1_tag2bit(otag) & (unsigned long)it->utype)) {
        if (opt)
            return -1;
        ERR_raise(ERR_LIB_ASN1, ASN1_R_MSTRING_WRONG_TAG);
        return 0;
    }
    // The tag is known to match by now, so the primitive decoder is called as for a mandatory
    // value.
    return asn1_d2i_ex_primitive(pval, in, len, it, otag, 0, 0, ctx);
}

int decode_choice(ASN1_VALUE **pval, const unsigned char **in, long len, const ASN1_ITEM *it, int tag, char opt,
                  ASN1_HDR_CACHE *ctx, int depth, bool &annotated)
{
    // A CHOICE has no tag of its own; the alternative that matches brings its tag.
    if (tag != -1) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_BAD_TEMPLATE);
        return 0;
    }
    const ASN1_ITEM_AUX *aux = asn1_item_aux(it);
    bool created = *pval == nullptr;
    if (!created) {
        // A reused structure must drop its old alternative first. The selector tells which one
        // that is, so the field is freed before the selector is reset.
        int i = asn1_get_choice_selector(pval, it);
        if (i >= 0 && i < it->tcount) {
            const ASN1_FIELD *tt = it->templates + i;
            asn1_template_free(asn1_get_field_ptr(pval, tt), tt);
            asn1_set_choice_selector(pval, -1, it);
        }
    } else if (!ASN1_item_ex_new(pval, it)) {
        return 0;
    }
    if (!call_aux(aux, ASN1_OP_DECODE_PRE, pval, it)) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_AUX_ERROR);
        return 0;
    }
    const unsigned char *p = *in;
    long i;
    for (i = 0; i < it->tcount; i++) {
        const ASN1_FIELD *tt = it->templates + i;
        ASN1_VALUE **pchptr = asn1_get_field_ptr(pval, tt);
        // Each alternative is tried as optional, so a tag mismatch gives -1 and leaves p in place
        // for the next one. A 0 means that the tag matched but the content was bad, which ends the
        // search.
        int ret = template_ex_d2i(pchptr, &p, len, tt, 1, ctx, depth);
        if (ret == -1)
            continue;
        if (ret > 0)
            break;
        asn1_template_free(pchptr, tt);
        ERR_raise(ERR_LIB_ASN1, ERR_R_NESTED_ASN1_ERROR);
        add_field_data(tt, it);
        annotated = true;
        return 0;
    }
    if (i == it->tcount) {
        if (opt) {
            /* Absent: leave the slot as it was found. */
            if (created)
                ASN1_item_ex_free(pval, it);
            return -1;
        }
        ERR_raise(ERR_LIB_ASN1, ASN1_R_NO_MATCHING_CHOICE_TYPE);
        return 0;
    }
    // Set after the alternative has decoded, so the selector does not name a half-built field.
    asn1_set_choice_selector(pval, (int)i, it);
    if (!call_aux(aux, ASN1_OP_DECODE_POST, pval, it)) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_AUX_ERROR);
        return 0;
    }
    *in = p;
    return 1;
}

int decode_sequence(ASN1_VALUE **pval, const unsigned char **in, long len, const ASN1_ITEM *it, int tag,
                    int aclass, char opt, ASN1_HDR_CACHE *ctx, int depth, bool &annotated)
{
    const ASN1_ITEM_AUX *aux = asn1_item_aux(it);
    // Without an implicit tag the usual SEQUENCE tag is expected.
    if (tag == -1) {
        tag = V_ASN1_SEQUENCE;
        aclass = V_ASN1_UNIVERSAL;
    }
    const unsigned char *p = *in;
    long seqlen;
    char seq_eoc, cst;
    int ret = asn1_check_tlen(&seqlen, nullptr, nullptr, &seq_eoc, &cst, &p, len, tag, aclass, opt, ctx);
    if (ret == 0)
        return 0;
    if (ret == -1)
        return -1;
    // With an indefinite length, seqlen also counts bytes that follow the sequence, so a remainder
    // at the end is no error.
    bool unchecked = seq_eoc != 0;
    // This flag sets the encoded length aside: the fields may use all the input left, and the
    // remainder is not checked.
    if (aux != nullptr && (aux->flags & ASN1_AFLG_LENIENT_LENGTH)) {
        seqlen = len - (p - *in);
        unchecked = true;
    }
    if (!cst) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_SEQUENCE_NOT_CONSTRUCTED);
        return 0;
    }
    if (*pval == nullptr && !ASN1_item_ex_new(pval, it))
        return 0;
    if (!call_aux(aux, ASN1_OP_DECODE_PRE, pval, it)) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_AUX_ERROR);
        return 0;
    }
    /* Fields chosen by a selector may change type: drop their old values first. */
    for (long i = 0; i < it->tcount; i++) {
        const ASN1_FIELD *tt = it->templates + i;
        // Which field a selector picks depends on the current contents, so the old values must go
        // while the old selector is still in place; decoding may overwrite it.
        if (tt->flags & ASN1_TFLG_SELECT_MASK) {
            const ASN1_FIELD *seqtt = asn1_do_adb(*pval, tt, 0);
            if (seqtt != nullptr)
                asn1_template_free(asn1_get_field_ptr(pval, seqtt), seqtt);
        }
    }

    long i;
    for (i = 0; i < it->tcount; i++) {
        // Looked up again for each field, because the selector may have been decoded by an earlier
        // one.
        const ASN1_FIELD *seqtt = asn1_do_adb(*pval, it->templates + i, 1);
        if (seqtt == nullptr)
            return 0;
        if (seqlen == 0)
            break;
        const unsigned char *q = p;
        if (check_eoc(&p, seqlen, ctx)) {
            if (!seq_eoc) {
                ERR_raise(ERR_LIB_ASN1, ASN1_R_UNEXPECTED_EOC);
                return 0;
            }
            seqlen -= p - q;
            // Clearing the flag shows that the end was found, so it is not demanded again after
            // the loop.
            seq_eoc = 0;
            break;
        }
        /* With bytes left, the last field must be present. */
        char isopt = (i == it->tcount - 1) ? 0 : (char)(seqtt->flags & ASN1_TFLG_OPTIONAL);
        ASN1_VALUE **pseqval = asn1_get_field_ptr(pval, seqtt);
        ret = template_ex_d2i(pseqval, &p, seqlen, seqtt, isopt, ctx, depth);
        if (ret == 0) {
            ERR_raise(ERR_LIB_ASN1, ERR_R_NESTED_ASN1_ERROR);
            add_field_data(seqtt, it);
            annotated = true;
            return 0;
        }
        if (ret == -1) {
            // An absent field must not keep a value from an earlier use of the structure.
            asn1_template_free(pseqval, seqtt);
            continue;
        }
        seqlen -= p - q;
    }
    // Reached when the fields ran out before the end-of-contents was read, or when the input did.
    if (seq_eoc && !check_eoc(&p, seqlen, ctx)) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_MISSING_EOC);
        return 0;
    }
    if (!unchecked && seqlen != 0) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_SEQUENCE_LENGTH_MISMATCH);
        return 0;
    }
    // i still points at the first field that got no input. From here on the fields must be
    // optional, and any old values they hold are dropped.
    for (; i < it->tcount; i++) {
        const ASN1_FIELD *seqtt = asn1_do_adb(*pval, it->templates + i, 1);
        if (seqtt == nullptr)
            return 0;
        if (!(seqtt->flags & ASN1_TFLG_OPTIONAL)) {
            ERR_raise(ERR_LIB_ASN1, ASN1_R_FIELD_MISSING);
            add_field_data(seqtt, it);
            annotated = true;
            return 0;
        }
        asn1_template_free(asn1_get_field_ptr(pval, seqtt), seqtt);
    }
    // Given the bytes from the header to the end of the value, with a closing end-of-contents
    // included when there is one.
    if (!asn1_enc_save(pval, *in, p - *in, it))
        return 0;
    if (!call_aux(aux, ASN1_OP_DECODE_POST, pval, it)) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_AUX_ERROR);
        return 0;
    }
    *in = p;
    return 1;
}

}  // namespace

// Decodes one item without freeing *pval on failure, so it can also fill a structure that lies
// inside its parent. Clean-up of a partial value is left to the caller that owns it.
int asn1_item_embed_d2i(ASN1_VALUE **pval, const unsigned char **in, long len, const ASN1_ITEM *it, int tag,
                        int aclass, char opt, ASN1_HDR_CACHE *ctx, int depth)
{
    if (pval == nullptr)
        return 0;
    // Counted on each item entered, so input nested through recursive types stops at a fixed depth
    // instead of using up the stack.
    if (++depth > asn1_max_nesting) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_NESTED_TOO_DEEP);
        add_type_data(it);
        return 0;
    }
    int ret;
    bool annotated = false;
    switch (it->kind) {
    case ASN1_ITYPE_PRIMITIVE:
        // A primitive item with a template is a wrapper around one field, such as a bare list. The
        // tag then comes from the template, so an outer tag or optional marking cannot be applied.
        if (it->templates != nullptr) {
            if (tag != -1 || opt) {
                ERR_raise(ERR_LIB_ASN1, ASN1_R_ILLEGAL_OPTIONS_ON_ITEM_TEMPLATE);
                ret = 0;
                break;
            }
            ret = template_ex_d2i(pval, in, len, it->templates, opt, ctx, depth);
            break;
        }
        ret = asn1_d2i_ex_primitive(pval, in, len, it, tag, aclass, opt, ctx);
        break;
    case ASN1_ITYPE_MSTRING:
        ret = decode_mstring(pval, in, len, it, tag, opt, ctx);
        break;
    case ASN1_ITYPE_EXTERN: {
        const ASN1_EXTERN_OPS *ef = static_cast<const ASN1_EXTERN_OPS *>(it->funcs);
        ret = ef->asn1_ex_d2i(pval, in, len, it, tag, aclass, opt, ctx);
        break;
    }
    case ASN1_ITYPE_CHOICE:
        ret = decode_choice(pval, in, len, it, tag, opt, ctx, depth, annotated);
        break;
    case ASN1_ITYPE_SEQUENCE:
    case ASN1_ITYPE_NDEF_SEQUENCE:
        ret = decode_sequence(pval, in, len, it, tag, aclass, opt, ctx, depth, annotated);
        break;
    default:
        /* Nothing can be decoded into a kind without a walker. */
        ERR_raise(ERR_LIB_ASN1, ASN1_R_BAD_TEMPLATE);
        ret = 0;
        break;
    }
    /* A field failure already names its field and this type. */
    if (ret == 0 && !annotated)
        add_type_data(it);
    return ret;
}

namespace {

int item_ex_d2i_intern(ASN1_VALUE **pval, const unsigned char **in, long len, const ASN1_ITEM *it, int tag,
                       int aclass, char opt, ASN1_HDR_CACHE *ctx, int depth)
{
    int rv = asn1_item_embed_d2i(pval, in, len, it, tag, aclass, opt, ctx, depth);
    // The outermost call owns the whole tree, so one free here removes what the nested walkers
    // left behind. That includes a structure the caller passed in for reuse, and it also happens
    // for an absent optional value.
    if (rv <= 0)
        ASN1_item_ex_free(pval, it);
    return rv;
}

int template_ex_d2i(ASN1_VALUE **pval, const unsigned char **in, long inlen, const ASN1_FIELD *tt, char opt,
                    ASN1_HDR_CACHE *ctx, int depth)
{
    if (pval == nullptr)
        return 0;
    // Without an explicit tag there is no outer header to remove.
    if (!(tt->flags & ASN1_TFLG_EXPLICIT))
        return template_noexp_d2i(pval, in, inlen, tt, opt, ctx, depth);

    int aclass = (int)(tt->flags & ASN1_TFLG_CLASS_MASK);
    const unsigned char *p = *in;
    long len;
    char exp_eoc, cst;
    int ret = asn1_check_tlen(&len, nullptr, nullptr, &exp_eoc, &cst, &p, inlen, (int)tt->tag, aclass, opt, ctx);
    if (ret == 0)
        return 0;
    if (ret == -1)
        return -1;
    if (!cst) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_EXPLICIT_TAG_NOT_CONSTRUCTED);
        return 0;
    }
    const unsigned char *q = p;
    // opt applies to the outer tag alone: once that is present, the inner value must follow, so 0
    // is passed here.
    if (!template_noexp_d2i(pval, &p, len, tt, 0, ctx, depth))
        return 0;
    len -= p - q;
    if (exp_eoc) {
        // The closing pair belongs to the explicit wrapper; the inner value has consumed its own,
        // if it had one.
        if (!check_eoc(&p, len, ctx)) {
            ERR_raise(ERR_LIB_ASN1, ASN1_R_MISSING_EOC);
            return 0;
        }
    } else if (len != 0) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_EXPLICIT_LENGTH_MISMATCH);
        return 0;
    }
    *in = p;
    return 1;
}

int decode_list(ASN1_VALUE **pval, const unsigned char **in, long inlen, const ASN1_FIELD *tt, char opt,
                ASN1_HDR_CACHE *ctx, int depth)
{
    int sktag, skaclass;
    // An implicit tag replaces the SEQUENCE or SET tag of the list; the elements keep their own
    // tags.
    if (tt->flags & ASN1_TFLG_IMPLICIT) {
        sktag = (int)tt->tag;
        skaclass = (int)(tt->flags & ASN1_TFLG_CLASS_MASK);
    } else {
        skaclass = V_ASN1_UNIVERSAL;
        sktag = (tt->flags & ASN1_TFLG_LIST_MASK) == ASN1_TFLG_SEQUENCE_OF ? V_ASN1_SEQUENCE : V_ASN1_SET;
    }
    const unsigned char *p = *in;
    long len;
    char sk_eoc;
    int ret = asn1_check_tlen(&len, nullptr, nullptr, &sk_eoc, nullptr, &p, inlen, sktag, skaclass, opt, ctx);
    if (ret == 0)
        return 0;
    if (ret == -1)
        return -1;

    const ASN1_ITEM *item = tt->item.get();
    CORVANE_STACK *sk = reinterpret_cast<CORVANE_STACK *>(*pval);
    if (sk == nullptr) {
        sk = CORVANE_sk_new_null();
        if (sk == nullptr) {
            ERR_raise(ERR_LIB_ASN1, ERR_R_MALLOC_FAILURE);
            return 0;
        }
        *pval = reinterpret_cast<ASN1_VALUE *>(sk);
    } else {
        // A reused list is emptied first, so old elements do not mix with the decoded ones.
        while (CORVANE_sk_num(sk) > 0) {
            ASN1_VALUE *vtmp = static_cast<ASN1_VALUE *>(CORVANE_sk_pop(sk));
            ASN1_item_ex_free(&vtmp, item);
        }
    }
    while (len > 0) {
        const unsigned char *q = p;
        if (check_eoc(&p, len, ctx)) {
            if (!sk_eoc) {
                ERR_raise(ERR_LIB_ASN1, ASN1_R_UNEXPECTED_EOC);
                return 0;
            }
            len -= p - q;
            sk_eoc = 0;
            break;
        }
        ASN1_VALUE *skfield = nullptr;
        /* An element that consumed nothing would repeat forever. */
        if (asn1_item_embed_d2i(&skfield, &p, len, item, -1, 0, 0, ctx, depth) <= 0 || p == q) {
            ERR_raise(ERR_LIB_ASN1, ERR_R_NESTED_ASN1_ERROR);
            // The element is not in the list yet, so freeing the list later would miss it.
            // Elements already pushed are left for the outer clean-up.
            ASN1_item_ex_free(&skfield, item);
            return 0;
        }
        len -= p - q;
        // From a successful push on, the list owns the element.
        if (CORVANE_sk_push(sk, skfield) <= 0) {
            ERR_raise(ERR_LIB_ASN1, ERR_R_MALLOC_FAILURE);
            ASN1_item_ex_free(&skfield, item);
            return 0;
        }
    }
    if (sk_eoc) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_MISSING_EOC);
        return 0;
    }
    *in = p;
    return 1;
}

int template_noexp_d2i(ASN1_VALUE **pval, const unsigned char **in, long inlen, const ASN1_FIELD *tt, char opt,
                       ASN1_HDR_CACHE *ctx, int depth)
{
    if (pval == nullptr)
        return 0;
    ASN1_VALUE *tval;
    // An embedded field is the structure itself, not a pointer to one. tval supplies the pointer
    // level that the item functions expect, and it lives just for this call.
    if (tt->flags & ASN1_TFLG_EMBED) {
        tval = reinterpret_cast<ASN1_VALUE *>(pval);
        pval = &tval;
    }
    if (tt->flags & ASN1_TFLG_LIST_MASK)
        return decode_list(pval, in, inlen, tt, opt, ctx, depth);

    const unsigned char *p = *in;
    int ret;
    if (tt->flags & ASN1_TFLG_IMPLICIT)
        ret = asn1_item_embed_d2i(pval, &p, inlen, tt->item.get(), (int)tt->tag,
                                  (int)(tt->flags & ASN1_TFLG_CLASS_MASK), opt, ctx, depth);
    else
        ret = asn1_item_embed_d2i(pval, &p, inlen, tt->item.get(), -1, 0, opt, ctx, depth);
    if (ret == 0)
        return 0;
    if (ret == -1)
        return -1;
    *in = p;
    return 1;
}

}  // namespace

}  // namespace corvane

// Starts the depth count at 0. The caller chooses tag, class, optional marking and cache, and a
// return of -1 means that an optional value was absent.
int ASN1_item_ex_d2i(ASN1_VALUE **pval, const unsigned char **in, long len, const ASN1_ITEM *it, int tag,
                     int aclass, char opt, ASN1_HDR_CACHE *ctx)
{
    return corvane::item_ex_d2i_intern(pval, in, len, it, tag, aclass, opt, ctx, 0);
}

ASN1_VALUE *ASN1_item_d2i(ASN1_VALUE **pval, const unsigned char **in, long len, const ASN1_ITEM *it)
{
    // The cache starts out invalid and lives for this one decode, so no entry outlasts the input
    // it points into.
    ASN1_HDR_CACHE c = {};
    ASN1_VALUE *tmp = nullptr;
    // Without a slot from the caller the result is built in tmp and handed over through the return
    // value.
    if (pval == nullptr)
        pval = &tmp;
    if (in == nullptr || *in == nullptr) {
        ERR_raise(ERR_LIB_ASN1, ERR_R_PASSED_NULL_PARAMETER);
        // Missing input frees the value passed in, just as a failed decode does, so callers see
        // one rule for errors.
        ASN1_item_ex_free(pval, it);
        return nullptr;
    }
    if (corvane::item_ex_d2i_intern(pval, in, len, it, -1, 0, 0, &c, 0) <= 0)
        return nullptr;
    return *pval;
}
