/* The new walker: a value with every mandatory field present and empty. */
#include <cstring>

#include <corvane/objects.h>
#include <corvane/stack.h>
#include "internal/asn1.h"

namespace corvane {

namespace {

// In the NEW_PRE step 0 is a failure and 2 means that the callback has produced the value itself.
// A missing callback counts as 1, plain success.
int call_aux(const ASN1_ITEM_AUX *aux, int op, ASN1_VALUE **pval, const ASN1_ITEM *it)
{
    if (aux == nullptr || aux->asn1_cb == nullptr)
        return 1;
    return aux->asn1_cb(op, pval, it, nullptr);
}

/* Allocates the structure, or clears it in place when it is embedded. */
bool allocate_structure(ASN1_VALUE **pval, const ASN1_ITEM *it, int embed)
{
    if (embed) {
        // Old contents are overwritten without being released, so an embedded structure must own
        // nothing at this point. The zeroes matter later: fields not yet built read as null in the
        // error paths.
        std::memset(*pval, 0, (size_t)it->size);
        return true;
    }
    *pval = static_cast<ASN1_VALUE *>(CRVN_zalloc((size_t)it->size));
    if (*pval == nullptr) {
        ERR_raise(ERR_LIB_ASN1, ERR_R_MALLOC_FAILURE);
        return false;
    }
    return true;
}

// Drops the bare memory without visiting fields, callbacks or the reference count, so it suits a
// structure in which no field has been built.
void release_structure(ASN1_VALUE **pval, int embed)
{
    if (!embed) {
        CRVN_free(*pval);
        *pval = nullptr;
    }
}

int new_choice(ASN1_VALUE **pval, const ASN1_ITEM *it, int embed)
{
    const ASN1_ITEM_AUX *aux = asn1_item_aux(it);
    int i = call_aux(aux, ASN1_OP_NEW_PRE, pval, it);
    if (i == 0) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_AUX_ERROR);
        return 0;
    }
    // The callback's value is taken as it is: no allocation, no selector set-up and no NEW_POST
    // call follow.
    if (i == 2)
        return 1;
    if (!allocate_structure(pval, it, embed))
        return 0;
    // In zeroed memory the selector would read 0 and name the first alternative. With -1 none is
    // chosen, and free_choice then frees no field.
    asn1_set_choice_selector(pval, -1, it);
    if (!call_aux(aux, ASN1_OP_NEW_POST, pval, it)) {
        // The free walker runs the FREE_PRE and FREE_POST callbacks too, so a callback has to cope
        // with a structure that its own NEW_POST step has just refused.
        asn1_item_embed_free(pval, it, embed);
        ERR_raise(ERR_LIB_ASN1, ASN1_R_AUX_ERROR);
        return 0;
    }
    return 1;
}

int new_sequence(ASN1_VALUE **pval, const ASN1_ITEM *it, int embed)
{
    const ASN1_ITEM_AUX *aux = asn1_item_aux(it);
    int i = call_aux(aux, ASN1_OP_NEW_PRE, pval, it);
    if (i == 0) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_AUX_ERROR);
        return 0;
    }
    if (i == 2)
        return 1;
    if (!allocate_structure(pval, it, embed))
        return 0;
    // The count has to be 1 before any field is built, because the error paths below use the free
    // walker, which releases the structure when its decrement gives 0. A result of 0 here means
    // that the item has no count, which is no error.
    if (asn1_do_lock(pval, 0, it) < 0) {
        // The free walker would start by decrementing the count under the very lock that could not
        // be created, so the memory is released directly.
        release_structure(pval, embed);
        return 0;
    }
    asn1_enc_init(pval, it);
    for (long n = 0; n < it->tcount; n++) {
        const ASN1_FIELD *tt = it->templates + n;
        if (!asn1_template_new(asn1_get_field_ptr(pval, tt), tt)) {
            // If field 2 of 5 fails, pointer fields 3 and 4 are still null from the zeroed
            // allocation, so the walker can pass over the whole structure, built or not.
            asn1_item_embed_free(pval, it, embed);
            return 0;
        }
    }
    if (!call_aux(aux, ASN1_OP_NEW_POST, pval, it)) {
        asn1_item_embed_free(pval, it, embed);
        ERR_raise(ERR_LIB_ASN1, ASN1_R_AUX_ERROR);
        return 0;
    }
    return 1;
}

/* Resets a field to its state when absent: BOOLEANs take their default. */
void item_clear(ASN1_VALUE **pval, const ASN1_ITEM *it)
{
    // Nothing is released in any branch: the slot is simply overwritten and must not own a value
    // when this runs.
    switch (it->kind) {
    case ASN1_ITYPE_EXTERN: {
        const ASN1_EXTERN_OPS *ef = static_cast<const ASN1_EXTERN_OPS *>(it->funcs);
        if (ef != nullptr && ef->asn1_ex_clear != nullptr)
            ef->asn1_ex_clear(pval, it);
        else
            *pval = nullptr;
        break;
    }
    case ASN1_ITYPE_PRIMITIVE:
        if (it->templates != nullptr) {
            asn1_template_clear(pval, it->templates);
            break;
        }
        {
            const ASN1_PRIMITIVE_OPS *pf = static_cast<const ASN1_PRIMITIVE_OPS *>(it->funcs);
            // The type's own prim_clear has precedence. A BOOLEAN then gets it->size, which is its
            // default and not a byte count; other types are absent when their pointer is null.
            if (pf != nullptr && pf->prim_clear != nullptr)
                pf->prim_clear(pval, it);
            else if (it->utype == V_ASN1_BOOLEAN)
                *reinterpret_cast<ASN1_BOOLEAN *>(pval) = (ASN1_BOOLEAN)it->size;
            else
                *pval = nullptr;
        }
        break;
    default:
        *pval = nullptr;
        break;
    }
}

}  // namespace

void asn1_template_clear(ASN1_VALUE **pval, const ASN1_FIELD *tt)
{
    /* A selection template has no field of its own: the fields it selects
     * carry their offsets, and the structure starts zeroed. */
    if (tt->flags & ASN1_TFLG_SELECT_MASK)
        return;
    // An absent list is a null pointer, not an empty stack; asn1_template_new makes an empty stack
    // for a mandatory list.
    if (tt->flags & ASN1_TFLG_LIST_MASK)
        *pval = nullptr;
    else
        item_clear(pval, tt->item.get());
}

int asn1_item_embed_new(ASN1_VALUE **pval, const ASN1_ITEM *it, int embed)
{
    switch (it->kind) {
    case ASN1_ITYPE_EXTERN: {
        const ASN1_EXTERN_OPS *ef = static_cast<const ASN1_EXTERN_OPS *>(it->funcs);
        if (ef != nullptr && ef->asn1_ex_new != nullptr)
            return ef->asn1_ex_new(pval, it);
        // Without a hook *pval keeps what it held, and success is reported. ASN1_item_new then
        // returns null although no error was queued.
        return 1;
    }
    case ASN1_ITYPE_PRIMITIVE:
        // A primitive with a template is a wrapper around that one field, so the template's own
        // flags decide about embedding and embed is not passed on.
        if (it->templates != nullptr)
            return asn1_template_new(pval, it->templates);
        return asn1_primitive_new(pval, it, embed);
    case ASN1_ITYPE_MSTRING:
        return asn1_primitive_new(pval, it, embed);
    case ASN1_ITYPE_CHOICE:
        return new_choice(pval, it, embed);
    case ASN1_ITYPE_SEQUENCE:
    case ASN1_ITYPE_NDEF_SEQUENCE:
        return new_sequence(pval, it, embed);
    default:
        return 1;
    }
}

int asn1_template_new(ASN1_VALUE **pval, const ASN1_FIELD *tt)
{
    int embed = (tt->flags & ASN1_TFLG_EMBED) != 0;
    ASN1_VALUE *tval;
    // Adds the pointer level that an embedded field lacks: *pval is then the field's own address,
    // which lets allocate_structure and asn1_primitive_new clear the value in place.
    if (embed) {
        tval = reinterpret_cast<ASN1_VALUE *>(pval);
        pval = &tval;
    }
    // Which field applies depends on a selector value that a new structure does not have yet, so
    // nothing is built for it.
    if (tt->flags & ASN1_TFLG_SELECT_MASK)
        return 1;
    // Tested before the list flag, so that an optional list stays null instead of becoming an
    // empty stack.
    if (tt->flags & ASN1_TFLG_OPTIONAL) {
        asn1_template_clear(pval, tt);
        return 1;
    }
    if (tt->flags & ASN1_TFLG_LIST_MASK) {
        CORVANE_STACK *sk = CORVANE_sk_new_null();
        if (sk == nullptr) {
            ERR_raise(ERR_LIB_ASN1, ERR_R_MALLOC_FAILURE);
            return 0;
        }
        *pval = reinterpret_cast<ASN1_VALUE *>(sk);
        return 1;
    }
    return asn1_item_embed_new(pval, tt->item.get(), embed);
}

int asn1_primitive_new(ASN1_VALUE **pval, const ASN1_ITEM *it, int embed)
{
    if (it == nullptr)
        return 0;
    const ASN1_PRIMITIVE_OPS *pf = static_cast<const ASN1_PRIMITIVE_OPS *>(it->funcs);
    if (pf != nullptr && pf->prim_new != nullptr)
        return pf->prim_new(pval, it);

    // An MSTRING may hold one of several string types, so no type is fixed yet: -1 leads to the
    // default branch and becomes the string's type.
    int utype = it->kind == ASN1_ITYPE_MSTRING ? -1 : it->utype;
    switch (utype) {
    case V_ASN1_OBJECT:
        *pval = reinterpret_cast<ASN1_VALUE *>(OBJ_nid2obj(0));
        return 1;
    case V_ASN1_BOOLEAN:
        *reinterpret_cast<ASN1_BOOLEAN *>(pval) = (ASN1_BOOLEAN)it->size;
        return 1;
    // A NULL has no content, but its slot must not be null or the field would count as absent. The
    // marker is not freed later.
    case V_ASN1_NULL:
        *pval = asn1_null_marker();
        return 1;
    case V_ASN1_ANY: {
        ASN1_TYPE *typ = static_cast<ASN1_TYPE *>(CRVN_zalloc(sizeof(*typ)));
        if (typ == nullptr) {
            ERR_raise(ERR_LIB_ASN1, ERR_R_MALLOC_FAILURE);
            return 0;
        }
        // Zeroed memory would leave type 0; -1 marks the ASN1_TYPE as holding no value yet.
        typ->type = -1;
        *pval = reinterpret_cast<ASN1_VALUE *>(typ);
        return 1;
    }
    default: {
        ASN1_STRING *str;
        if (embed) {
            str = reinterpret_cast<ASN1_STRING *>(*pval);
            // The memset has to precede the two assignments, which it would wipe out. The embed
            // flag marks a string whose structure belongs to its parent.
            std::memset(str, 0, sizeof(*str));
            str->type = utype;
            str->flags = ASN1_STRING_FLAG_EMBED;
        } else {
            str = ASN1_STRING_type_new(utype);
            if (str == nullptr)
                return 0;
            *pval = reinterpret_cast<ASN1_VALUE *>(str);
        }
        // The flag is added with an OR so that the embed flag set above survives.
        if (it->kind == ASN1_ITYPE_MSTRING)
            str->flags |= ASN1_STRING_FLAG_MSTRING;
        return 1;
    }
    }
}

}  // namespace corvane

int ASN1_item_ex_new(ASN1_VALUE **pval, const ASN1_ITEM *it) { return corvane::asn1_item_embed_new(pval, it, 0); }

ASN1_VALUE *ASN1_item_new(const ASN1_ITEM *it)
{
    ASN1_VALUE *ret = nullptr;
    // Hooks of extern and primitive types pass their result straight through, so negative values
    // are taken as failures as well.
    if (ASN1_item_ex_new(&ret, it) <= 0)
        return nullptr;
    return ret;
}
