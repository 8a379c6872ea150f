/* ASN1_STRING: the owned, NUL-terminated byte string behind most universal types. */
#include <climits>
#include <cstring>

#include "internal/asn1.h"

// Allocates, fills, copies, compares and frees the byte string that the other ASN.1 types build
// on. Normally the string owns its data; ASN1_STRING_FLAG_NDEF marks data it does not own, which
// is neither freed nor resized, and ASN1_STRING_FLAG_EMBED marks a structure whose own memory
// belongs to something else. Storing new data clears the first flag once the string has its own
// buffer. Two lookups by universal tag number close the code.
ASN1_STRING *ASN1_STRING_type_new(int type)
{
    ASN1_STRING *ret = static_cast<ASN1_STRING *>(CRVN_zalloc(sizeof(*ret)));
    if (ret == nullptr) {
        ERR_raise(ERR_LIB_ASN1, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    ret->type = type;
    return ret;
}

ASN1_STRING *ASN1_STRING_new(void) { return ASN1_STRING_type_new(V_ASN1_OCTET_STRING); }

namespace corvane {

// Frees owned data, then the structure unless it is embedded. With embed set the structure is
// zeroed and marked embedded again, so it can be reused and a later free still spares its memory.
void asn1_string_embed_free(ASN1_STRING *a, int embed)
{
    if (a == nullptr)
        return;
    if (!(a->flags & ASN1_STRING_FLAG_NDEF))
        CRVN_free(a->data);
    if (embed) {
        std::memset(a, 0, sizeof(*a));
        a->flags = ASN1_STRING_FLAG_EMBED;
        return;
    }
    if (!(a->flags & ASN1_STRING_FLAG_EMBED))
        CRVN_free(a);
}

}  // namespace corvane

void ASN1_STRING_free(ASN1_STRING *a)
{
    if (a == nullptr)
        return;
    corvane::asn1_string_embed_free(a, (a->flags & ASN1_STRING_FLAG_EMBED) != 0);
}

void ASN1_STRING_clear_free(ASN1_STRING *a)
{
    if (a == nullptr)
        return;
    // Wiping has to come before the free, and data the string does not own is left alone.
    if (a->data != nullptr && !(a->flags & ASN1_STRING_FLAG_NDEF))
        CRYPTO_cleanse(a->data, (size_t)a->length);
    ASN1_STRING_free(a);
}

int ASN1_STRING_set(ASN1_STRING *str, const void *data, int len_in)
{
    size_t len;
    // A negative length means data is a C string to be measured; without data there is nothing to
    // measure.
    if (len_in < 0) {
        if (data == nullptr)
            return 0;
        len = std::strlen(static_cast<const char *>(data));
    } else {
        len = (size_t)len_in;
    }
    if (len >= (size_t)INT_MAX) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_TOO_LARGE);
        return 0;
    }
    /* Streamed data was never ours: start a fresh buffer instead of resizing it. */
    unsigned char *old = (str->flags & ASN1_STRING_FLAG_NDEF) ? nullptr : str->data;
    // The current length stands in for the capacity, so a shorter value reuses the buffer. If the
    // reallocation fails, the old buffer and length stay valid.
    if (old == nullptr || (size_t)str->length < len) {
        unsigned char *buf = static_cast<unsigned char *>(CRVN_realloc(old, len + 1));
        if (buf == nullptr) {
            ERR_raise(ERR_LIB_ASN1, ERR_R_MALLOC_FAILURE);
            return 0;
        }
        str->data = buf;
        str->flags &= ~ASN1_STRING_FLAG_NDEF;
    }
    // Null data leaves the bytes for the caller to fill, as bn_to_integer does. memmove allows
    // data to overlap the string's own buffer.
    if (data != nullptr && len > 0)
        std::memmove(str->data, data, len);
    str->data[len] = '\0';
    str->length = (int)len;
    return 1;
}

// Takes ownership without copying, so data must come from the CRVN allocator and must not be freed
// by the caller. No NUL is added.
void ASN1_STRING_set0(ASN1_STRING *str, void *data, int len)
{
    if (!(str->flags & ASN1_STRING_FLAG_NDEF))
        CRVN_free(str->data);
    str->flags &= ~ASN1_STRING_FLAG_NDEF;
    str->data = static_cast<unsigned char *>(data);
    str->length = len;
}

int ASN1_STRING_copy(ASN1_STRING *dst, const ASN1_STRING *str)
{
    if (dst == nullptr || str == nullptr)
        return 0;
    // The bytes go first: if this fails, the type and flags of dst are unchanged.
    if (!ASN1_STRING_set(dst, str->data, str->length))
        return 0;
    dst->type = str->type;
    /* Only the bit-count flags describe the content; ownership flags stay. */
    dst->flags = (dst->flags & ~(long)(ASN1_STRING_FLAG_BITS_LEFT | 0x07))
                 | (str->flags & (ASN1_STRING_FLAG_BITS_LEFT | 0x07));
    return 1;
}

ASN1_STRING *ASN1_STRING_dup(const ASN1_STRING *a)
{
    if (a == nullptr)
        return nullptr;
    ASN1_STRING *ret = ASN1_STRING_type_new(a->type);
    if (ret == nullptr)
        return nullptr;
    if (!ASN1_STRING_copy(ret, a)) {
        // Frees the half-built duplicate, so a failure leaks nothing.
        ASN1_STRING_free(ret);
        return nullptr;
    }
    return ret;
}

int ASN1_STRING_cmp(const ASN1_STRING *a, const ASN1_STRING *b)
{
    // Length decides before content, so "b" sorts ahead of "aa". Zero means length, bytes and type
    // all match.
    if (a->length != b->length)
        return a->length - b->length;
    if (a->length > 0) {
        int r = std::memcmp(a->data, b->data, (size_t)a->length);
        if (r != 0)
            return r;
    }
    return a->type - b->type;
}

int ASN1_STRING_length(const ASN1_STRING *x) { return x->length; }

// Changes only the count; the buffer is not resized, so n must stay within what is allocated.
void ASN1_STRING_length_set(ASN1_STRING *x, int n) { x->length = n; }

int ASN1_STRING_type(const ASN1_STRING *x) { return x->type; }

// The pointer still belongs to the string and can go stale when its content is next set or freed.
const unsigned char *ASN1_STRING_get0_data(const ASN1_STRING *x) { return x->data; }

unsigned long ASN1_tag2bit(int tag)
{
    // Indexed by universal tag number. Tags with no mask bit here, such as 2 for INTEGER, give 0,
    // as do tags outside 0 to 30.
    static const unsigned long bits[31] = {
        0, 0, 0, B_ASN1_BIT_STRING, B_ASN1_OCTET_STRING, 0, 0,
        B_ASN1_UNKNOWN, B_ASN1_UNKNOWN, B_ASN1_UNKNOWN, B_ASN1_UNKNOWN, B_ASN1_UNKNOWN,
        B_ASN1_UTF8STRING, B_ASN1_UNKNOWN, B_ASN1_UNKNOWN, B_ASN1_UNKNOWN,
        B_ASN1_SEQUENCE, 0,
        B_ASN1_NUMERICSTRING, B_ASN1_PRINTABLESTRING, B_ASN1_T61STRING, B_ASN1_VIDEOTEXSTRING,
        B_ASN1_IA5STRING, B_ASN1_UTCTIME, B_ASN1_GENERALIZEDTIME, B_ASN1_GRAPHICSTRING,
        B_ASN1_ISO64STRING, B_ASN1_GENERALSTRING, B_ASN1_UNIVERSALSTRING, B_ASN1_UNKNOWN,
        B_ASN1_BMPSTRING,
    };
    if (tag < 0 || tag > 30)
        return 0;
    return bits[tag];
}

const char *ASN1_tag2str(int tag)
{
    static const char *const names[31] = {
        "EOC", "BOOLEAN", "INTEGER", "BIT STRING", "OCTET STRING", "NULL", "OBJECT",
        "OBJECT DESCRIPTOR", "EXTERNAL", "REAL", "ENUMERATED", "EMBEDDED PDV", "UTF8STRING",
        "RELATIVE-OID", "TIME", "<ASN1 15>", "SEQUENCE", "SET", "NUMERICSTRING", "PRINTABLESTRING",
        "T61STRING", "VIDEOTEXSTRING", "IA5STRING", "UTCTIME", "GENERALIZEDTIME", "GRAPHICSTRING",
        "VISIBLESTRING", "GENERALSTRING", "UNIVERSALSTRING", "CHARACTER STRING", "BMPSTRING",
    };
    // The negative types are internal marks, not tags, so the sign bit is removed and both get
    // their plain names.
    if (tag == V_ASN1_NEG_INTEGER || tag == V_ASN1_NEG_ENUMERATED)
        tag &= ~V_ASN1_NEG;
    if (tag < 0 || tag > 30)
        return "(unknown)";
    return names[tag];
}
