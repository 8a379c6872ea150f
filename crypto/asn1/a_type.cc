/* ASN1_TYPE: the value of an ANY. */
#include <corvane/objects.h>
#include "internal/asn1.h"

namespace {

// Reads, sets, compares and packs the tagged value of an ANY. The type field decides how the value
// union is read: a BOOLEAN sits in it directly, a NULL has no data, and other types hold a pointer
// that the ASN1_TYPE owns. holds_pointer draws that line for the getter and for the copying
// setter, which duplicates its input and then hands the copy to ASN1_TYPE_set.
bool holds_pointer(int type) { return type != V_ASN1_BOOLEAN && type != V_ASN1_NULL; }

}  // namespace

int ASN1_TYPE_get(const ASN1_TYPE *a)
{
    // A pointer type without a value reports 0, so a caller does not go on to use a null pointer.
    if (holds_pointer(a->type) && a->value.ptr == nullptr)
        return 0;
    return a->type;
}

void ASN1_TYPE_set(ASN1_TYPE *a, int type, void *value)
{
    // The old value must go while a->type still tells how to free it; -1 marks a value never set.
    if (a->type != -1)
        corvane::asn1_type_value_free(a->type, &a->value.asn1_value);
    a->type = type;
    // value is used as a flag for a BOOLEAN and is not dereferenced.
    if (type == V_ASN1_BOOLEAN)
        a->value.boolean = value != nullptr ? 0xff : 0;
    else if (type == V_ASN1_NULL)
        a->value.ptr = nullptr;
    else
        a->value.ptr = static_cast<char *>(value);
}

int ASN1_TYPE_set1(ASN1_TYPE *a, int type, const void *value)
{
    if (value == nullptr || !holds_pointer(type)) {
        ASN1_TYPE_set(a, type, const_cast<void *>(value));
        return 1;
    }
    void *copy;
    if (type == V_ASN1_OBJECT)
        copy = OBJ_dup(static_cast<const ASN1_OBJECT *>(value));
    else
        copy = ASN1_STRING_dup(static_cast<const ASN1_STRING *>(value));
    // The copy is made before the old value is freed, so a failure leaves a as it was.
    if (copy == nullptr)
        return 0;
    ASN1_TYPE_set(a, type, copy);
    return 1;
}

int ASN1_TYPE_cmp(const ASN1_TYPE *a, const ASN1_TYPE *b)
{
    if (a == nullptr || b == nullptr || a->type != b->type)
        return -1;
    switch (a->type) {
    case V_ASN1_OBJECT:
        return OBJ_cmp(a->value.object, b->value.object);
    case V_ASN1_BOOLEAN:
        return a->value.boolean - b->value.boolean;
    case V_ASN1_NULL:
        return 0;
    default:
        // Two missing values are equal; one missing value differs from any present one.
        if (a->value.asn1_string == nullptr || b->value.asn1_string == nullptr)
            return a->value.asn1_string == b->value.asn1_string ? 0 : -1;
        return ASN1_STRING_cmp(a->value.asn1_string, b->value.asn1_string);
    }
}

ASN1_TYPE *ASN1_TYPE_pack_sequence(const ASN1_ITEM *it, void *s, ASN1_TYPE **t)
{
    ASN1_OCTET_STRING *oct = ASN1_item_pack(s, it, nullptr);
    if (oct == nullptr)
        return nullptr;
    ASN1_TYPE *rt = (t != nullptr && *t != nullptr) ? *t : ASN1_TYPE_new();
    if (rt == nullptr) {
        ASN1_OCTET_STRING_free(oct);
        return nullptr;
    }
    // The string holds a complete encoding, header included, which is how a SEQUENCE is kept in an
    // ANY. ASN1_TYPE_set then takes ownership of it.
    oct->type = V_ASN1_SEQUENCE;
    ASN1_TYPE_set(rt, V_ASN1_SEQUENCE, oct);
    if (t != nullptr)
        *t = rt;
    return rt;
}

void *ASN1_TYPE_unpack_sequence(const ASN1_ITEM *it, const ASN1_TYPE *t)
{
    if (t == nullptr || t->type != V_ASN1_SEQUENCE || t->value.sequence == nullptr)
        return nullptr;
    return ASN1_item_unpack(t->value.sequence, it);
}
