/* Shared pieces of the walkers: CHOICE selectors, field addresses, reference
 * counts, the cached encoding and ANY DEFINED BY selection. */
#include <cstring>

#include <corvane/objects.h>
#include "internal/asn1.h"

namespace corvane {

namespace {

// Offsets in the templates are counted in bytes, hence the char pointer. The structure must exist,
// since *pval is not tested here.
char *base(ASN1_VALUE **pval) { return reinterpret_cast<char *>(*pval); }
const char *base(const ASN1_VALUE **pval) { return reinterpret_cast<const char *>(*pval); }

ASN1_ENC_CACHE *enc_cache(const ASN1_VALUE **pval, const ASN1_ITEM *it)
{
    const ASN1_ITEM_AUX *aux = asn1_item_aux(it);
    // A null result means that there is no cache, either because the item keeps no encoding or
    // because there is no structure. The flag is tested before enc_offset is used.
    if (aux == nullptr || !(aux->flags & ASN1_AFLG_KEEP_ENCODING) || pval == nullptr || *pval == nullptr)
        return nullptr;
    return reinterpret_cast<ASN1_ENC_CACHE *>(const_cast<char *>(base(pval)) + aux->enc_offset);
}

}  // namespace

const ASN1_ITEM_AUX *asn1_item_aux(const ASN1_ITEM *it)
{
    // For the other kinds funcs points to a different table, or is null, and reading it as an
    // ASN1_ITEM_AUX would misinterpret it.
    switch (it->kind) {
    case ASN1_ITYPE_SEQUENCE:
    case ASN1_ITYPE_NDEF_SEQUENCE:
    case ASN1_ITYPE_CHOICE:
        return static_cast<const ASN1_ITEM_AUX *>(it->funcs);
    default:
        return nullptr;
    }
}

int asn1_get_choice_selector(ASN1_VALUE **pval, const ASN1_ITEM *it)
{
    // For a CHOICE, utype is the byte offset of the int selector inside the structure, not an
    // ASN.1 type.
    return *reinterpret_cast<int *>(base(pval) + it->utype);
}

int asn1_get_choice_selector_const(const ASN1_VALUE **pval, const ASN1_ITEM *it)
{
    return *reinterpret_cast<const int *>(base(pval) + it->utype);
}

int asn1_set_choice_selector(ASN1_VALUE **pval, int value, const ASN1_ITEM *it)
{
    int *sel = reinterpret_cast<int *>(base(pval) + it->utype);
    // Just the number changes. The alternative held under the old selector is not released, so the
    // caller has to free it first or it can no longer be found.
    int old = *sel;
    *sel = value;
    return old;
}

ASN1_VALUE **asn1_get_field_ptr(ASN1_VALUE **pval, const ASN1_FIELD *tt)
{
    // This is the address of the field, not its content. For an embedded field the value starts
    // right there, which asn1_template_new and asn1_template_free allow for.
    return reinterpret_cast<ASN1_VALUE **>(base(pval) + tt->offset);
}

const ASN1_VALUE **asn1_get_const_field_ptr(const ASN1_VALUE **pval, const ASN1_FIELD *tt)
{
    return reinterpret_cast<const ASN1_VALUE **>(const_cast<char *>(base(pval)) + tt->offset);
}

int asn1_do_lock(ASN1_VALUE **pval, int op, const ASN1_ITEM *it)
{
    if (it->kind != ASN1_ITYPE_SEQUENCE && it->kind != ASN1_ITYPE_NDEF_SEQUENCE)
        return 0;
    const ASN1_ITEM_AUX *aux = asn1_item_aux(it);
    // The 0 for an uncounted item equals the result for a last reference, so free_sequence needs
    // no separate case.
    if (aux == nullptr || !(aux->flags & ASN1_AFLG_REFCOUNTED))
        return 0;
    int *count = reinterpret_cast<int *>(base(pval) + aux->ref_offset);
    CRYPTO_RWLOCK **lock = reinterpret_cast<CRYPTO_RWLOCK **>(base(pval) + aux->ref_lock);
    // Operation 0 sets up the count and its lock, and other values are added to the count. A plain
    // store is enough here because the structure is still being built.
    if (op == 0) {
        *count = 1;
        *lock = CRYPTO_THREAD_lock_new();
        if (*lock == nullptr) {
            ERR_raise(ERR_LIB_ASN1, ERR_R_MALLOC_FAILURE);
            return -1;
        }
        return 1;
    }
    int ret;
    if (!CRYPTO_atomic_add(count, op, &ret, *lock))
        return -1;
    // More releases than references is treated as fatal. With a count of 2, two calls with -1 give
    // 1 and then 0; a third would give -1.
    if (ret < 0)
        CORVANE_die("refcount error", __FILE__, __LINE__);
    // The last holder frees the lock here, before free_sequence releases the memory that contains
    // its pointer.
    if (ret == 0) {
        CRYPTO_THREAD_lock_free(*lock);
        *lock = nullptr;
    }
    return ret;
}

void asn1_enc_init(ASN1_VALUE **pval, const ASN1_ITEM *it)
{
    ASN1_ENC_CACHE *enc = enc_cache(const_cast<const ASN1_VALUE **>(pval), it);
    if (enc == nullptr)
        return;
    enc->enc = nullptr;
    enc->len = 0;
    // Set to 1 so that asn1_enc_restore refuses the cache until asn1_enc_save has filled it.
    enc->modified = 1;
}

void asn1_enc_free(ASN1_VALUE **pval, const ASN1_ITEM *it)
{
    ASN1_ENC_CACHE *enc = enc_cache(const_cast<const ASN1_VALUE **>(pval), it);
    if (enc == nullptr)
        return;
    CRVN_free(enc->enc);
    enc->enc = nullptr;
    enc->len = 0;
    enc->modified = 1;
}

int asn1_enc_save(ASN1_VALUE **pval, const unsigned char *in, long inlen, const ASN1_ITEM *it)
{
    ASN1_ENC_CACHE *enc = enc_cache(const_cast<const ASN1_VALUE **>(pval), it);
    if (enc == nullptr)
        return 1;
    // The old copy is dropped and the cache marked unusable before the new one is made, so a
    // failed copy leaves an empty cache. For the same reason the input must not point into the old
    // copy.
    CRVN_free(enc->enc);
    enc->enc = nullptr;
    enc->len = 0;
    enc->modified = 1;
    if (inlen <= 0)
        return 1;
    enc->enc = static_cast<unsigned char *>(CRVN_memdup(in, (size_t)inlen));
    if (enc->enc == nullptr) {
        ERR_raise(ERR_LIB_ASN1, ERR_R_MALLOC_FAILURE);
        return 0;
    }
    enc->len = inlen;
    enc->modified = 0;
    return 1;
}

int asn1_enc_restore(int *len, unsigned char **out, const ASN1_VALUE **pval, const ASN1_ITEM *it)
{
    ASN1_ENC_CACHE *enc = enc_cache(pval, it);
    // A return of 0 means that nothing usable is cached and the caller has to encode the value
    // itself.
    if (enc == nullptr || enc->modified || enc->enc == nullptr)
        return 0;
    // With out null just the length is reported. For 20 cached bytes a first call can give 20; a
    // second then writes 20 bytes, which *out must have room for, and moves *out past them.
    if (out != nullptr) {
        std::memcpy(*out, enc->enc, (size_t)enc->len);
        *out += enc->len;
    }
    if (len != nullptr)
        *len = (int)enc->len;
    return 1;
}

const ASN1_FIELD *asn1_do_adb(const ASN1_VALUE *val, const ASN1_FIELD *tt, int nullerr)
{
    // Ordinary templates come back unchanged, so a walker can send each field through here.
    if (!(tt->flags & ASN1_TFLG_SELECT_MASK))
        return tt;
    const ASN1_SELECTOR *adb = tt->item.selector;
    // The selector is read from another field of the same structure, so that field must still be
    // intact when this is called.
    const ASN1_VALUE *sfld = *reinterpret_cast<const ASN1_VALUE *const *>(
        reinterpret_cast<const char *>(val) + adb->offset);

    if (sfld == nullptr) {
        if (adb->null_tt != nullptr)
            return adb->null_tt;
    } else {
        long selector;
        if (tt->flags & ASN1_TFLG_SELECT_BY_OID)
            selector = OBJ_obj2nid(reinterpret_cast<const ASN1_OBJECT *>(sfld));
        else
            selector = ASN1_INTEGER_get(reinterpret_cast<const ASN1_INTEGER *>(sfld));
        // The hook may change the number before the table search. Its refusal queues an error even
        // when nullerr is 0.
        if (adb->adjust != nullptr && !adb->adjust(&selector)) {
            ERR_raise(ERR_LIB_ASN1, ASN1_R_UNSUPPORTED_ANY_DEFINED_BY_TYPE);
            return nullptr;
        }
        // The first matching entry wins, and default_tt serves numbers that the table does not
        // list.
        for (long i = 0; i < adb->tblcount; i++)
            if (adb->table[i].value == selector)
                return &adb->table[i].tt;
        if (adb->default_tt != nullptr)
            return adb->default_tt;
    }
    if (nullerr)
        ERR_raise(ERR_LIB_ASN1, ASN1_R_UNSUPPORTED_ANY_DEFINED_BY_TYPE);
    return nullptr;
}

}  // namespace corvane
