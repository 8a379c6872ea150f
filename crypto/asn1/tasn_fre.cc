/* The free walker. */
#include <corvane/objects.h>
#include <corvane/stack.h>
#include "internal/asn1.h"

namespace corvane {

namespace {

// The callers test the answer of the FREE_PRE step for 2, with which the callback takes over the
// whole release. A missing callback counts as 1, so the walk goes on.
int call_aux(const ASN1_ITEM_AUX *aux, int op, ASN1_VALUE **pval, const ASN1_ITEM *it)
{
    if (aux == nullptr || aux->asn1_cb == nullptr)
        return 1;
    return aux->asn1_cb(op, pval, it, nullptr);
}

void free_choice(ASN1_VALUE **pval, const ASN1_ITEM *it, int embed)
{
    const ASN1_ITEM_AUX *aux = asn1_item_aux(it);
    if (call_aux(aux, ASN1_OP_FREE_PRE, pval, it) == 2)
        return;
    // The selector lies inside the structure, so it is read before anything is released. With
    // tcount 3, selectors 0 to 2 free one alternative; -1, which new_choice sets, or 3 frees none
    // and keeps the index inside the templates.
    int i = asn1_get_choice_selector(pval, it);
    if (i >= 0 && i < it->tcount) {
        const ASN1_FIELD *tt = it->templates + i;
        asn1_template_free(asn1_get_field_ptr(pval, tt), tt);
    }
    call_aux(aux, ASN1_OP_FREE_POST, pval, it);
    // An embedded structure is part of its parent's memory and must not be passed to CRVN_free on
    // its own.
    if (!embed) {
        CRVN_free(*pval);
        *pval = nullptr;
    }
}

void free_sequence(ASN1_VALUE **pval, const ASN1_ITEM *it, int embed)
{
    /* Other references keep the structure alive. */
    if (asn1_do_lock(pval, -1, it) != 0)
        return;
    const ASN1_ITEM_AUX *aux = asn1_item_aux(it);
    if (call_aux(aux, ASN1_OP_FREE_PRE, pval, it) == 2)
        return;
    asn1_enc_free(pval, it);
    /* Backwards, so that a selector outlives the fields it selects. */
    for (long n = it->tcount; n-- > 0;) {
        // The last argument 0 keeps a selector without a matching entry from queueing an error;
        // such a field is passed over.
        const ASN1_FIELD *seqtt = asn1_do_adb(*pval, it->templates + n, 0);
        if (seqtt == nullptr)
            continue;
        asn1_template_free(asn1_get_field_ptr(pval, seqtt), seqtt);
    }
    call_aux(aux, ASN1_OP_FREE_POST, pval, it);
    if (!embed) {
        CRVN_free(*pval);
        *pval = nullptr;
    }
}

}  // namespace

void asn1_type_value_free(int type, ASN1_VALUE **pval)
{
    switch (type) {
    case V_ASN1_OBJECT:
        ASN1_OBJECT_free(reinterpret_cast<ASN1_OBJECT *>(*pval));
        break;
    // A BOOLEAN sits in the slot itself and a NULL is a mere marker, so neither has memory to
    // release.
    case V_ASN1_BOOLEAN:
    case V_ASN1_NULL:
        break;
    default:
        ASN1_STRING_free(reinterpret_cast<ASN1_STRING *>(*pval));
        break;
    }
    *pval = nullptr;
}

void asn1_item_embed_free(ASN1_VALUE **pval, const ASN1_ITEM *it, int embed)
{
    if (pval == nullptr)
        return;
    // A primitive slot may hold a BOOLEAN in place, where zero bits are a value and not a null
    // pointer, so primitives go on to be reset.
    if (it->kind != ASN1_ITYPE_PRIMITIVE && *pval == nullptr)
        return;
    switch (it->kind) {
    case ASN1_ITYPE_PRIMITIVE:
        if (it->templates != nullptr)
            asn1_template_free(pval, it->templates);
        else
            asn1_primitive_free(pval, it, embed);
        break;
    case ASN1_ITYPE_MSTRING:
        asn1_primitive_free(pval, it, embed);
        break;
    case ASN1_ITYPE_CHOICE:
        free_choice(pval, it, embed);
        break;
    case ASN1_ITYPE_EXTERN: {
        // The type behind funcs depends on the kind: extern operations here, primitive operations
        // in asn1_primitive_free, an ASN1_ITEM_AUX for sequences and choices.
        const ASN1_EXTERN_OPS *ef = static_cast<const ASN1_EXTERN_OPS *>(it->funcs);
        if (ef != nullptr && ef->asn1_ex_free != nullptr)
            ef->asn1_ex_free(pval, it);
        break;
    }
    case ASN1_ITYPE_SEQUENCE:
    case ASN1_ITYPE_NDEF_SEQUENCE:
        free_sequence(pval, it, embed);
        break;
    default:
        break;
    }
}

void asn1_template_free(ASN1_VALUE **pval, const ASN1_FIELD *tt)
{
    int embed = (tt->flags & ASN1_TFLG_EMBED) != 0;
    ASN1_VALUE *tval;
    // An embedded field holds the value itself, not a pointer to it. The local tval supplies the
    // missing pointer level, so later writes to *pval change tval and leave the field's bytes
    // alone.
    if (embed) {
        tval = reinterpret_cast<ASN1_VALUE *>(pval);
        pval = &tval;
    }
    if (tt->flags & ASN1_TFLG_LIST_MASK) {
        CORVANE_STACK *sk = reinterpret_cast<CORVANE_STACK *>(*pval);
        const ASN1_ITEM *item = tt->item.get();
        for (int i = 0; i < CORVANE_sk_num(sk); i++) {
            ASN1_VALUE *vtmp = static_cast<ASN1_VALUE *>(CORVANE_sk_value(sk, i));
            // List elements are separate allocations, hence embed 0. Just the copy in vtmp is set
            // to null; the stack keeps stale pointers until it is freed after the loop.
            asn1_item_embed_free(&vtmp, item, 0);
        }
        CORVANE_sk_free(sk);
        *pval = nullptr;
        return;
    }
    asn1_item_embed_free(pval, tt->item.get(), embed);
}

void asn1_primitive_free(ASN1_VALUE **pval, const ASN1_ITEM *it, int embed)
{
    const ASN1_PRIMITIVE_OPS *pf = static_cast<const ASN1_PRIMITIVE_OPS *>(it->funcs);
    if (pf != nullptr) {
        // An embedded value keeps its storage, so prim_clear is tried before prim_free.
        if (embed && pf->prim_clear != nullptr) {
            pf->prim_clear(pval, it);
            return;
        }
        if (pf->prim_free != nullptr) {
            pf->prim_free(pval, it);
            return;
        }
    }
    int utype = it->kind == ASN1_ITYPE_MSTRING ? -1 : it->utype;
    // This comes before the null test because the slot is an ASN1_BOOLEAN, not a pointer. For this
    // type it->size is the initial value, the same one that asn1_primitive_new stores.
    if (utype == V_ASN1_BOOLEAN) {
        *reinterpret_cast<ASN1_BOOLEAN *>(pval) = (ASN1_BOOLEAN)it->size;
        return;
    }
    if (*pval == nullptr)
        return;
    switch (utype) {
    case V_ASN1_OBJECT:
        ASN1_OBJECT_free(reinterpret_cast<ASN1_OBJECT *>(*pval));
        break;
    case V_ASN1_NULL:
        break;
    case V_ASN1_ANY: {
        ASN1_TYPE *typ = reinterpret_cast<ASN1_TYPE *>(*pval);
        // The inner value goes first, as its type and pointer are stored in the ASN1_TYPE freed
        // next.
        asn1_type_value_free(typ->type, &typ->value.asn1_value);
        CRVN_free(typ);
        break;
    }
    default:
        asn1_string_embed_free(reinterpret_cast<ASN1_STRING *>(*pval), embed);
        break;
    }
    *pval = nullptr;
}

}  // namespace corvane

void ASN1_item_ex_free(ASN1_VALUE **pval, const ASN1_ITEM *it) { corvane::asn1_item_embed_free(pval, it, 0); }

// The walker clears the parameter, not the caller's variable; ASN1_item_ex_free works on the
// caller's own pointer.
void ASN1_item_free(ASN1_VALUE *val, const ASN1_ITEM *it) { corvane::asn1_item_embed_free(&val, it, 0); }
