/* OBJECT IDENTIFIER content octets to the shared object record. */
#include <climits>
#include <cstring>

#include <corvane/objects.h>
#include "internal/asn1.h"

namespace {

/* X.690 8.19: every sub-identifier is minimal base 128 and the last octet ends one. */
bool valid_content(const unsigned char *p, long len)
{
    // The length test comes first, so p[len - 1] is never read for empty content. A set top bit in
    // the last octet means a sub-identifier was cut off.
    if (len <= 0 || len >= INT_MAX || (p[len - 1] & 0x80))
        return false;
    bool at_start = true;
    for (long i = 0; i < len; i++) {
        // A leading 80 adds only zero bits, so 80 01 is refused, while in 2A 86 48 the 86 opens a
        // sub-identifier that 48 ends.
        if (at_start && p[i] == 0x80)
            return false;
        at_start = !(p[i] & 0x80);
    }
    return true;
}

// Frees only the parts the flags mark as owned, then clears pointers and flags so that the record
// itself can be refilled without a double free.
void release_contents(ASN1_OBJECT *o)
{
    if (o->flags & ASN1_OBJECT_FLAG_DYNAMIC_STRINGS) {
        CRVN_free(const_cast<char *>(o->sn));
        CRVN_free(const_cast<char *>(o->ln));
    }
    if (o->flags & ASN1_OBJECT_FLAG_DYNAMIC_DATA)
        CRVN_free(const_cast<unsigned char *>(o->data));
    o->sn = o->ln = nullptr;
    o->data = nullptr;
    o->length = 0;
    o->nid = 0;
    o->flags &= ~(ASN1_OBJECT_FLAG_DYNAMIC_STRINGS | ASN1_OBJECT_FLAG_DYNAMIC_DATA);
}

}  // namespace

namespace corvane {

ASN1_OBJECT *c2i_object(ASN1_OBJECT **a, const unsigned char **pp, long len)
{
    const unsigned char *p = *pp;
    if (!valid_content(p, len)) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_INVALID_OBJECT_ENCODING);
        return nullptr;
    }

    /* A known identifier decodes to the table's own record, never a copy. */
    ASN1_OBJECT probe = {nullptr, nullptr, 0, (int)len, p, 0};
    // The probe borrows the input bytes and lives on the stack, so it serves only for this lookup.
    int nid = OBJ_obj2nid(&probe);
    if (nid != 0) {
        ASN1_OBJECT *known = OBJ_nid2obj(nid);
        if (known != nullptr) {
            if (a != nullptr) {
                if (*a != known)
                    ASN1_OBJECT_free(*a);
                *a = known;
            }
            *pp = p + len;
            return known;
        }
    }

    // Copied before *a is touched, so running out of memory leaves the caller's object as it was.
    unsigned char *data = static_cast<unsigned char *>(CRVN_memdup(p, (size_t)len));
    if (data == nullptr) {
        ERR_raise(ERR_LIB_ASN1, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    ASN1_OBJECT *ret;
    // Only a record flagged dynamic is refilled in place. Any other, such as a table entry, is
    // shared and must be replaced, not overwritten.
    bool reuse = a != nullptr && *a != nullptr && ((*a)->flags & ASN1_OBJECT_FLAG_DYNAMIC);
    if (reuse) {
        ret = *a;
        release_contents(ret);
    } else {
        ret = ASN1_OBJECT_new();
        if (ret == nullptr) {
            CRVN_free(data);
            return nullptr;
        }
    }
    ret->data = data;
    ret->length = (int)len;
    ret->flags |= ASN1_OBJECT_FLAG_DYNAMIC_DATA;
    if (a != nullptr) {
        if (!reuse)
            ASN1_OBJECT_free(*a);
        *a = ret;
    }
    *pp = p + len;
    return ret;
}

}  // namespace corvane
