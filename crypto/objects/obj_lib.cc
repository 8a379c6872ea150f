/*
 * The object record itself: creation, release, copies and comparison.
 * Records of the built-in table and added objects carry no ownership flags,
 * so freeing them does nothing and copying returns them as they are.
 */
#include <cstring>

#include "obj_local.h"

namespace {

constexpr int kAllOwned =
    ASN1_OBJECT_FLAG_DYNAMIC | ASN1_OBJECT_FLAG_DYNAMIC_STRINGS | ASN1_OBJECT_FLAG_DYNAMIC_DATA;

}  // namespace

ASN1_OBJECT *ASN1_OBJECT_new(void)
{
    auto *a = static_cast<ASN1_OBJECT *>(CRVN_zalloc(sizeof(ASN1_OBJECT)));
    if (a == nullptr) {
        ERR_raise(ERR_LIB_ASN1, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    // Only the record is owned at first; code that attaches allocated names or data must also set
    // the matching flag, or they leak on free.
    a->flags = ASN1_OBJECT_FLAG_DYNAMIC;
    return a;
}

void ASN1_OBJECT_free(ASN1_OBJECT *a)
{
    if (a == nullptr)
        return;
    if ((a->flags & ASN1_OBJECT_FLAG_DYNAMIC_STRINGS) != 0) {
        CRVN_free(const_cast<char *>(a->sn));
        CRVN_free(const_cast<char *>(a->ln));
        // A record without the DYNAMIC flag outlives this call, so freed fields are cleared to
        // keep a later free from releasing them twice.
        a->sn = a->ln = nullptr;
    }
    if ((a->flags & ASN1_OBJECT_FLAG_DYNAMIC_DATA) != 0) {
        CRVN_free(const_cast<unsigned char *>(a->data));
        a->data = nullptr;
        a->length = 0;
    }
    if ((a->flags & ASN1_OBJECT_FLAG_DYNAMIC) != 0)
        CRVN_free(a);
}

ASN1_OBJECT *OBJ_dup(const ASN1_OBJECT *o)
{
    if (o == nullptr)
        return nullptr;
    // The caller may get its own pointer back and must compare the two to learn whether it now
    // owns a copy.
    if ((o->flags & ASN1_OBJECT_FLAG_DYNAMIC) == 0)
        return const_cast<ASN1_OBJECT *>(o);
    ASN1_OBJECT *r = ASN1_OBJECT_new();
    if (r == nullptr) {
        ERR_raise(ERR_LIB_OBJ, ERR_R_ASN1_LIB);
        return nullptr;
    }
    // Ownership is claimed before anything is copied: the fields start zeroed, so ASN1_OBJECT_free
    // can release a half-built copy on failure.
    r->flags = o->flags | kAllOwned;
    r->length = o->length;
    r->nid = o->nid;
    bool ok = true;
    if (o->length > 0 && o->data != nullptr)
        ok = (r->data = static_cast<unsigned char *>(CRVN_memdup(o->data, static_cast<size_t>(o->length)))) != nullptr;
    else
        r->length = 0;
    if (ok && o->ln != nullptr)
        ok = (r->ln = CRVN_strdup(o->ln)) != nullptr;
    if (ok && o->sn != nullptr)
        ok = (r->sn = CRVN_strdup(o->sn)) != nullptr;
    if (!ok) {
        ERR_raise(ERR_LIB_OBJ, ERR_R_MALLOC_FAILURE);
        ASN1_OBJECT_free(r);
        return nullptr;
    }
    return r;
}

// Orders by length before content, so {0x55} sorts before {0x2A, 0x03}. Names and NIDs play no
// part.
int OBJ_cmp(const ASN1_OBJECT *a, const ASN1_OBJECT *b)
{
    if (a == b)
        return 0;
    if (a == nullptr || b == nullptr)
        return a == nullptr ? -1 : 1;
    if (a->length != b->length)
        return a->length - b->length;
    // Two empty records are equal without touching data, which may be NULL.
    return a->length == 0 ? 0 : std::memcmp(a->data, b->data, static_cast<size_t>(a->length));
}

size_t OBJ_length(const ASN1_OBJECT *obj)
{
    return obj == nullptr || obj->length < 0 ? 0 : static_cast<size_t>(obj->length);
}

// The pointer still belongs to the object and must not be freed by the caller.
const unsigned char *OBJ_get0_data(const ASN1_OBJECT *obj) { return obj == nullptr ? nullptr : obj->data; }
