/* The encode walker: every length is computed before anything is written, so
 * one measuring pass and one writing pass give canonical DER (or indefinite
 * lengths where the caller and the template both allow them). */
#include <algorithm>
#include <climits>
#include <cstring>

#include <corvane/stack.h>
#include "internal/asn1.h"

namespace corvane {

namespace {

/* Content-encoder results besides a length. */
constexpr int content_absent = -1;
// These codes are meant for asn1_i2d_ex_primitive alone: there -1 means an absent value, while the
// functions further out return 0 for absent and -1 for failure.
constexpr int content_streamed = -2;
constexpr int content_error = -3;

/* The lengths of the constructed elements, recorded by the measuring pass
 * in the order the elements are met, so that the writing pass need not
 * measure any subtree again: one pass of each, whatever the depth. */
class length_tape {
public:
    length_tape() = default;
    // Not copyable: slots_ may point into the object's own inline_ array or at a heap block it
    // frees, so a copied pointer would dangle or be freed twice.
    length_tape(const length_tape &) = delete;
    length_tape &operator=(const length_tape &) = delete;
    ~length_tape()
    {
        if (slots_ != inline_)
            CRVN_free(slots_);
    }

    /* Measuring: reserve the slot of an element before its children. */
    long begin()
    {
        // One failed reservation spoils the whole record, so later calls fail too and item_i2d
        // writes without the tape.
        if (failed_)
            return -1;
        if (n_ == cap_ && !grow()) {
            failed_ = true;
            return -1;
        }
        // An index is handed out, not a pointer, because grow() may move the array while the
        // children are being measured.
        return (long)n_++;
    }
    // Called once the children are measured, so n_ is then the first slot past the subtree. If A
    // holds B and C, they get slots 0, 1 and 2; B ends with next 2, and A with next 3. An idx of
    // -1, from a failed begin(), is ignored.
    void end(long idx, int len)
    {
        if (idx >= 0) {
            slots_[idx].len = len;
            slots_[idx].next = n_;
        }
    }
    bool failed() const { return failed_; }
    void start_replay()
    {
        replay_ = true;
        pos_ = 0;
    }
    bool replaying() const { return replay_; }

    /* Writing: the next element's length; false if the passes disagree. */
    bool take(int &len, size_t &next)
    {
        // Running out of slots means the writer met more constructed elements than were measured;
        // the encoders turn this into an internal error.
        if (pos_ >= n_)
            return false;
        len = slots_[pos_].len;
        next = slots_[pos_].next;
        pos_++;
        return true;
    }
    /* Continues after the subtree of the element just written or skipped. */
    void resume_at(size_t next) { pos_ = next; }

private:
    struct slot {
        int len;
        size_t next; /* the slot after this element's subtree */
    };

    bool grow()
    {
        size_t ncap = cap_ * 2;
        slot *ns = static_cast<slot *>(CRVN_malloc(ncap * sizeof(slot)));
        if (ns == nullptr)
            return false;
        // Only the n_ slots in use are copied. The old block is released afterwards, and only if
        // it came from the heap.
        std::memcpy(ns, slots_, n_ * sizeof(slot));
        if (slots_ != inline_)
            CRVN_free(slots_);
        slots_ = ns;
        cap_ = ncap;
        return true;
    }

    // Up to 64 constructed elements are recorded without any allocation; the 65th moves the record
    // to a heap block of 128 slots.
    slot inline_[64];
    slot *slots_ = inline_;
    size_t n_ = 0, cap_ = 64, pos_ = 0;
    bool failed_ = false, replay_ = false;
};

/* How a constructed element uses the tape in this call. */
enum class tape_mode { none, record, replay };

// Recording happens only while measuring before start_replay(), and replaying only while writing
// after it. Any other mix gives none: a measurement made during the writing pass must neither
// append slots nor consume them.
tape_mode mode_of(const length_tape *tape, const unsigned char *const *out)
{
    if (tape == nullptr)
        return tape_mode::none;
    if (out == nullptr)
        return tape->replaying() ? tape_mode::none : tape_mode::record;
    return tape->replaying() ? tape_mode::replay : tape_mode::none;
}

int item_ex_i2d(const ASN1_VALUE **pval, unsigned char **out, const ASN1_ITEM *it, int tag, int aclass,
                length_tape *tape);
int template_ex_i2d(const ASN1_VALUE **pval, unsigned char **out, const ASN1_FIELD *tt, int tag, int iclass,
                    length_tape *tape);

// A missing aux or callback counts as success, so callers need only test for zero. The flag
// decides which of the two callback members is used; the non-const one gets the same value with
// const cast away.
int call_const_aux(const ASN1_ITEM_AUX *aux, int op, const ASN1_VALUE **pval, const ASN1_ITEM *it)
{
    if (aux == nullptr)
        return 1;
    if (aux->flags & ASN1_AFLG_CONST_CALLBACK) {
        if (aux->asn1_const_cb == nullptr)
            return 1;
        return aux->asn1_const_cb(op, pval, it, nullptr);
    }
    if (aux->asn1_cb == nullptr)
        return 1;
    return aux->asn1_cb(op, const_cast<ASN1_VALUE **>(pval), it, nullptr);
}

/* Content octets of a primitive.  cout NULL only measures. */
int asn1_ex_i2c(const ASN1_VALUE **pval, unsigned char *cout, int *putype, const ASN1_ITEM *it)
{
    // An item with its own content encoder bypasses everything below, so its result must follow
    // the same conventions: a length or one of the content codes.
    const ASN1_PRIMITIVE_OPS *pf = static_cast<const ASN1_PRIMITIVE_OPS *>(it->funcs);
    if (pf != nullptr && pf->prim_i2c != nullptr)
        return pf->prim_i2c(pval, cout, putype, it);

    /* A BOOLEAN slot holds the value itself, every other a pointer. */
    if (it->utype != V_ASN1_BOOLEAN && *pval == nullptr)
        return content_absent;

    int utype;
    if (it->kind == ASN1_ITYPE_MSTRING) {
        // The string itself says which of the allowed types it is. Reporting that through putype
        // lets the caller use it as the tag.
        utype = reinterpret_cast<const ASN1_STRING *>(*pval)->type;
        *putype = utype;
    } else if (it->utype == V_ASN1_ANY) {
        const ASN1_TYPE *typ = reinterpret_cast<const ASN1_TYPE *>(*pval);
        utype = typ->type;
        // The sign of a number is kept as a flag in the type. It has to go before the type is used
        // as a tag number or in the switch.
        if ((utype & ~V_ASN1_NEG) == V_ASN1_INTEGER || (utype & ~V_ASN1_NEG) == V_ASN1_ENUMERATED)
            utype &= ~V_ASN1_NEG;
        *putype = utype;
        // From here on pval addresses the value inside the ASN1_TYPE, so the switch reads an ANY
        // and a plain primitive in the same way.
        pval = const_cast<const ASN1_VALUE **>(&typ->value.asn1_value);
        if (utype != V_ASN1_BOOLEAN && utype != V_ASN1_NULL && *pval == nullptr)
            return content_absent;
    } else {
        // For a plain primitive the caller has already put the item's utype here.
        utype = *putype;
    }

    const unsigned char *cont;
    // Declared outside the switch because a BOOLEAN's content is this one octet, and cont still
    // points at it when the copy is made at the end.
    unsigned char c;
    int len;
    switch (utype) {
    case V_ASN1_OBJECT: {
        const ASN1_OBJECT *otmp = reinterpret_cast<const ASN1_OBJECT *>(*pval);
        cont = otmp->data;
        len = otmp->length;
        if (cont == nullptr || len == 0)
            return content_absent;
        break;
    }
    // NULL is present with empty content, not absent, so it still gets a header: 05 00.
    case V_ASN1_NULL:
        cont = nullptr;
        len = 0;
        break;
    case V_ASN1_BOOLEAN: {
        ASN1_BOOLEAN b = *reinterpret_cast<const ASN1_BOOLEAN *>(pval);
        if (b == -1)
            return content_absent;
        /* Outside an ANY the item's size is the DEFAULT: the default is not written. */
        if (it->utype != V_ASN1_ANY) {
            // A positive size means DEFAULT TRUE, zero means DEFAULT FALSE, and a negative size
            // means no default. With size 0, a value of 0 is left out and 0xff is written as FF;
            // with size -1 both are written.
            if (b != 0 && it->size > 0)
                return content_absent;
            if (b == 0 && it->size == 0)
                return content_absent;
        }
        c = (unsigned char)b;
        cont = &c;
        len = 1;
        break;
    }
    case V_ASN1_BIT_STRING: {
        // The integer and bit string writers are given a scratch pointer, since the caller
        // advances its own output by the returned length.
        unsigned char *p = cout;
        return i2c_bit_string(reinterpret_cast<const ASN1_BIT_STRING *>(*pval), cout != nullptr ? &p : nullptr);
    }
    case V_ASN1_INTEGER:
    case V_ASN1_ENUMERATED: {
        unsigned char *p = cout;
        return i2c_integer(reinterpret_cast<const ASN1_INTEGER *>(*pval), cout != nullptr ? &p : nullptr);
    }
    default: {
        // A negative type has no tag number to write; V_ASN1_OTHER is exempt because its data
        // already carries a header.
        if (utype < 0 && utype != V_ASN1_OTHER) {
            ERR_raise(ERR_LIB_ASN1, ASN1_R_WRONG_TYPE);
            return content_error;
        }
        ASN1_STRING *strtmp = const_cast<ASN1_STRING *>(reinterpret_cast<const ASN1_STRING *>(*pval));
        if (it->size == ASN1_TFLG_INDEFINITE && (strtmp->flags & ASN1_STRING_FLAG_NDEF)) {
            /* The caller streams the data in after the header. */
            if (cout != nullptr) {
                // Records where in the output the content belongs, which is just past the header.
                // This happens only in the writing call, when the position is known.
                strtmp->data = cout;
                strtmp->length = 0;
            }
            return content_streamed;
        }
        cont = strtmp->data;
        len = strtmp->length;
        if (len < 0 || (len > 0 && cont == nullptr)) {
            ERR_raise(ERR_LIB_ASN1, ASN1_R_WRONG_TYPE);
            return content_error;
        }
        break;
    }
    }
    // The length test also keeps a null cont, as for NULL or an empty string, away from memcpy.
    if (cout != nullptr && len > 0)
        std::memcpy(cout, cont, (size_t)len);
    return len;
}

// Runs asn1_ex_i2c twice, once to learn the length and the real type and once to write. Returns
// the whole size with the header, 0 for an absent value and -1 on failure.
int asn1_i2d_ex_primitive(const ASN1_VALUE **pval, unsigned char **out, const ASN1_ITEM *it, int tag, int aclass)
{
    int utype = it->utype;
    int len = asn1_ex_i2c(pval, nullptr, &utype, it);
    if (len == content_error)
        return -1;
    if (len == content_absent)
        return 0;
    /* SEQUENCE, SET and OTHER hold their own header. */
    bool usetag = !(utype == V_ASN1_SEQUENCE || utype == V_ASN1_SET || utype == V_ASN1_OTHER);
    int ndef = 0;
    // A streamed string gets an indefinite-length header followed at once by the end marker. With
    // tag 4 that is 24 80 00 00, four octets with no content between.
    if (len == content_streamed) {
        len = 0;
        ndef = 2;
    }
    // This must follow the first asn1_ex_i2c call, which may have replaced utype with the type
    // found in an ANY or a multi-string.
    if (tag == -1)
        tag = utype;
    int total = usetag ? ASN1_object_size(ndef, len, tag) : len;
    if (total < 0)
        return -1;
    if (out == nullptr)
        return total;
    if (usetag)
        ASN1_put_object(out, ndef, len, tag, aclass);
    // The content call leaves *out where it was, so it is moved on below: by the end marker for a
    // streamed string, otherwise by len.
    if (asn1_ex_i2c(pval, *out, &utype, it) == content_error)
        return -1;
    if (ndef)
        ASN1_put_eoc(out);
    else
        *out += len;
    return total;
}

int encode_choice(const ASN1_VALUE **pval, unsigned char **out, const ASN1_ITEM *it, int tag, int aclass,
                  length_tape *tape)
{
    // A CHOICE has no tag of its own that an implicit tag could replace; the chosen alternative
    // supplies the tag.
    if (tag != -1) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_BAD_TEMPLATE);
        return -1;
    }
    const ASN1_ITEM_AUX *aux = asn1_item_aux(it);
    if (!call_const_aux(aux, ASN1_OP_ENCODE_PRE, pval, it)) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_AUX_ERROR);
        return -1;
    }
    int i = asn1_get_choice_selector_const(pval, it);
    // A selector outside the template table means nothing was chosen, and the value then encodes
    // to nothing.
    if (i >= 0 && i < it->tcount) {
        const ASN1_FIELD *chtt = it->templates + i;
        return template_ex_i2d(asn1_get_const_field_ptr(pval, chtt), out, chtt, -1, aclass, tape);
    }
    if (!call_const_aux(aux, ASN1_OP_ENCODE_POST, pval, it)) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_AUX_ERROR);
        return -1;
    }
    return 0;
}

int internal_mismatch()
{
    ERR_raise(ERR_LIB_ASN1, ERR_R_INTERNAL_ERROR);
    return -1;
}

int encode_sequence(const ASN1_VALUE **pval, unsigned char **out, const ASN1_ITEM *it, int tag, int aclass,
                    length_tape *tape)
{
    // Indefinite length needs both an item kind that permits it and the caller's flag. The value 2
    // asks for it, and 1 is an ordinary constructed element.
    int ndef = (it->kind == ASN1_ITYPE_NDEF_SEQUENCE && (aclass & ASN1_TFLG_INDEFINITE)) ? 2 : 1;
    int seqcontlen;
    // A restored encoding is complete with its header, so its length is the result. The test comes
    // before any tape slot is reserved or taken, so such a sequence has no slot in either pass.
    if (asn1_enc_restore(&seqcontlen, out, pval, it))
        return seqcontlen;
    if (tag == -1) {
        tag = V_ASN1_SEQUENCE;
        // Only the class bits change; the indefinite flag travels in the same word and must still
        // reach the children.
        aclass = (aclass & ~ASN1_TFLG_CLASS_MASK) | V_ASN1_UNIVERSAL;
    }
    const ASN1_ITEM_AUX *aux = asn1_item_aux(it);
    // This callback runs in the measuring call and again in the writing call, while the POST one
    // below is reached only after writing.
    if (!call_const_aux(aux, ASN1_OP_ENCODE_PRE, pval, it)) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_AUX_ERROR);
        return -1;
    }
    tape_mode mode = mode_of(tape, out);
    length_tape *inner = mode == tape_mode::none ? nullptr : tape;
    size_t next = 0;
    if (mode == tape_mode::replay) {
        if (!tape->take(seqcontlen, next))
            return internal_mismatch();
    } else {
        // The slot is reserved before the children are measured, so a parent precedes its subtree,
        // which is the order in which the writing pass takes slots.
        long slot = mode == tape_mode::record ? tape->begin() : -1;
        seqcontlen = 0;
        for (long i = 0; i < it->tcount; i++) {
            // The template in use can depend on another field of the structure; a null result
            // means none fits, and the encoding fails.
            const ASN1_FIELD *seqtt = asn1_do_adb(*pval, it->templates + i, 1);
            if (seqtt == nullptr)
                return -1;
            int tmplen = template_ex_i2d(asn1_get_const_field_ptr(pval, seqtt), nullptr, seqtt, -1, aclass, inner);
            // Comparing with the room left below INT_MAX catches an overflow before the addition
            // could cause it.
            if (tmplen < 0 || tmplen > INT_MAX - seqcontlen)
                return -1;
            seqcontlen += tmplen;
        }
        if (mode == tape_mode::record)
            tape->end(slot, seqcontlen);
    }
    int seqlen = ASN1_object_size(ndef, seqcontlen, tag);
    if (seqlen < 0 || out == nullptr)
        return seqlen;
    ASN1_put_object(out, ndef, seqcontlen, tag, aclass);
    for (long i = 0; i < it->tcount; i++) {
        const ASN1_FIELD *seqtt = asn1_do_adb(*pval, it->templates + i, 1);
        if (seqtt == nullptr)
            return -1;
        // Each child advances *out itself. Only failure is tested here; item_i2d checks the total
        // at the end.
        if (template_ex_i2d(asn1_get_const_field_ptr(pval, seqtt), out, seqtt, -1, aclass, inner) < 0)
            return -1;
    }
    if (ndef == 2)
        ASN1_put_eoc(out);
    // Places the tape at the next sibling, whatever number of slots the children took.
    if (mode == tape_mode::replay)
        tape->resume_at(next);
    if (!call_const_aux(aux, ASN1_OP_ENCODE_POST, pval, it)) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_AUX_ERROR);
        return -1;
    }
    return seqlen;
}

/* One element's encoding, kept for the DER sort of a SET OF. */
struct der_enc {
    // Points into the shared temporary buffer and is not owned. field is the list element itself,
    // needed to reorder the list after sorting.
    unsigned char *data;
    int length;
    void *field;
};

// Octets are compared as unsigned, and on a tie the shorter encoding comes first. So 02 01 05
// precedes 02 01 07, and both precede 02 02 01 00.
bool der_less(const der_enc &a, const der_enc &b)
{
    int n = std::min(a.length, b.length);
    int r = std::memcmp(a.data, b.data, (size_t)n);
    if (r != 0)
        return r < 0;
    return a.length < b.length;
}

/* Writes the elements of a list: in list order, or for a SET OF in DER order
 * (and with do_sort == 2 the list itself is reordered to match). */
int asn1_set_seq_out(CORVANE_STACK *sk, unsigned char **out, int skcontlen, const ASN1_ITEM *item, int do_sort,
                     int iclass, length_tape *tape)
{
    int n = CORVANE_sk_num(sk);
    // With no sorting asked for, or fewer than two elements, there is nothing to reorder and the
    // elements go straight to the output.
    if (!do_sort || n < 2) {
        for (int i = 0; i < n; i++) {
            const ASN1_VALUE *skitem = static_cast<const ASN1_VALUE *>(CORVANE_sk_value(sk, i));
            if (item_ex_i2d(&skitem, out, item, -1, iclass, tape) < 0)
                return 0;
        }
        return 1;
    }
    der_enc *encs = static_cast<der_enc *>(CRVN_malloc((size_t)n * sizeof(der_enc)));
    // At least one octet is requested, since a zero-size allocation may return null and would look
    // like a failure.
    unsigned char *tmp = static_cast<unsigned char *>(CRVN_malloc(skcontlen > 0 ? (size_t)skcontlen : 1));
    if (encs == nullptr || tmp == nullptr) {
        CRVN_free(encs);
        CRVN_free(tmp);
        ERR_raise(ERR_LIB_ASN1, ERR_R_MALLOC_FAILURE);
        return 0;
    }
    unsigned char *p = tmp;
    int ok = 1;
    for (int i = 0; i < n; i++) {
        const ASN1_VALUE *skitem = static_cast<const ASN1_VALUE *>(CORVANE_sk_value(sk, i));
        /* Measured apart from the tape, so that each element surely fits. */
        int elen = item_ex_i2d(&skitem, nullptr, item, -1, iclass, nullptr);
        // Checks the room left in tmp before writing. With skcontlen 10 and 7 octets used, an
        // element of 4 is refused.
        if (elen < 0 || elen > skcontlen - (int)(p - tmp)) {
            ok = 0;
            break;
        }
        encs[i].data = p;
        encs[i].field = CORVANE_sk_value(sk, i);
        // The tape is replayed in list order, as it was recorded; sorting moves only finished
        // encodings, so it cannot upset the slots.
        encs[i].length = item_ex_i2d(&skitem, &p, item, -1, iclass, tape);
        if (encs[i].length != elen) {
            ok = 0;
            break;
        }
    }
    if (ok) {
        // Elements that compare equal have identical octets, so their relative order after sorting
        // does not affect the output.
        std::sort(encs, encs + n, der_less);
        for (int i = 0; i < n; i++) {
            if (encs[i].length > 0)
                std::memcpy(*out, encs[i].data, (size_t)encs[i].length);
            *out += encs[i].length;
        }
        // The list is touched only once all elements have been encoded, so a failure leaves its
        // order unchanged.
        if (do_sort == 2)
            for (int i = 0; i < n; i++)
                CORVANE_sk_set(sk, i, encs[i].field);
    }
    CRVN_free(encs);
    CRVN_free(tmp);
    return ok;
}

int encode_list(const ASN1_VALUE **pval, unsigned char **out, const ASN1_FIELD *tt, int ttag, int tclass,
                int iclass, int ndef, length_tape *tape)
{
    CORVANE_STACK *sk = const_cast<CORVANE_STACK *>(reinterpret_cast<const CORVANE_STACK *>(*pval));
    // A null list is absent, but an empty one is present and encodes as a header without content,
    // such as 30 00.
    if (sk == nullptr)
        return 0;
    unsigned long flags = tt->flags;
    int isset = 0;
    if (flags & ASN1_TFLG_SET_OF)
        isset = (flags & ASN1_TFLG_LIST_MASK) == ASN1_TFLG_SORTED_SET_OF ? 2 : 1;
    int sktag, skaclass;
    // An implicit tag replaces the SET or SEQUENCE tag. An explicit one is kept for the outer
    // header, and the list retains its universal tag.
    if (ttag != -1 && !(flags & ASN1_TFLG_EXPLICIT)) {
        sktag = ttag;
        skaclass = tclass;
    } else {
        skaclass = V_ASN1_UNIVERSAL;
        sktag = isset ? V_ASN1_SET : V_ASN1_SEQUENCE;
    }
    const ASN1_ITEM *item = tt->item.get();
    tape_mode mode = mode_of(tape, out);
    length_tape *inner = mode == tape_mode::none ? nullptr : tape;
    int skcontlen = 0;
    size_t next = 0;
    if (mode == tape_mode::replay) {
        if (!tape->take(skcontlen, next))
            return internal_mismatch();
    } else {
        long slot = mode == tape_mode::record ? tape->begin() : -1;
        for (int i = 0; i < CORVANE_sk_num(sk); i++) {
            const ASN1_VALUE *skitem = static_cast<const ASN1_VALUE *>(CORVANE_sk_value(sk, i));
            int tmplen = item_ex_i2d(&skitem, nullptr, item, -1, iclass, inner);
            if (tmplen < 0 || tmplen > INT_MAX - skcontlen)
                return -1;
            skcontlen += tmplen;
        }
        if (mode == tape_mode::record)
            tape->end(slot, skcontlen);
    }
    int sklen = ASN1_object_size(ndef, skcontlen, sktag);
    if (sklen < 0)
        return -1;
    // The explicit header wraps the list's own header and content. Two INTEGERs of 3 octets give
    // skcontlen 6, sklen 8 and, under explicit tag 0, a total of 10: A0 08 30 06 and the elements.
    int ret = (flags & ASN1_TFLG_EXPLICIT) ? ASN1_object_size(ndef, sklen, ttag) : sklen;
    if (ret < 0 || out == nullptr)
        return ret;
    if (flags & ASN1_TFLG_EXPLICIT)
        ASN1_put_object(out, ndef, sklen, ttag, tclass);
    ASN1_put_object(out, ndef, skcontlen, sktag, skaclass);
    if (!asn1_set_seq_out(sk, out, skcontlen, item, isset, iclass, inner))
        return -1;
    // The first end marker closes the list and the second the explicit wrapper; both sizes
    // computed above already include them.
    if (ndef == 2) {
        ASN1_put_eoc(out);
        if (flags & ASN1_TFLG_EXPLICIT)
            ASN1_put_eoc(out);
    }
    if (mode == tape_mode::replay)
        tape->resume_at(next);
    return ret;
}

/* An embedded string has no pointer to leave empty: an OPTIONAL one that was
 * never given data is absent. */
bool absent_embedded_string(const ASN1_VALUE *field, const ASN1_FIELD *tt)
{
    // Masking and comparing demands EMBED and OPTIONAL together and rules out lists.
    if ((tt->flags & (ASN1_TFLG_EMBED | ASN1_TFLG_OPTIONAL | ASN1_TFLG_LIST_MASK))
        != (ASN1_TFLG_EMBED | ASN1_TFLG_OPTIONAL))
        return false;
    const ASN1_ITEM *it = tt->item.get();
    // The data test below reads the field as an ASN1_STRING, so items with another layout, or with
    // their own templates or functions, must be excluded first. They count as present.
    bool string_item = it->kind == ASN1_ITYPE_MSTRING
                       || (it->kind == ASN1_ITYPE_PRIMITIVE && it->templates == nullptr && it->funcs == nullptr
                           && it->utype != V_ASN1_BOOLEAN && it->utype != V_ASN1_NULL
                           && it->utype != V_ASN1_OBJECT && it->utype != V_ASN1_ANY);
    return string_item && reinterpret_cast<const ASN1_STRING *>(field)->data == nullptr;
}

int encode_explicit(const ASN1_VALUE **pval, unsigned char **out, const ASN1_ITEM *item, int ttag, int tclass,
                    int iclass, int ndef, length_tape *tape)
{
    tape_mode mode = mode_of(tape, out);
    length_tape *inner = mode == tape_mode::none ? nullptr : tape;
    int i;
    size_t next = 0;
    if (mode == tape_mode::replay) {
        if (!tape->take(i, next))
            return internal_mismatch();
    } else {
        long slot = mode == tape_mode::record ? tape->begin() : -1;
        // The inner item keeps its own tag, hence -1; ttag belongs to the wrapper. INTEGER 5 under
        // explicit tag 0 becomes A0 03 02 01 05.
        i = item_ex_i2d(pval, nullptr, item, -1, iclass, inner);
        if (mode == tape_mode::record)
            tape->end(slot, i);
    }
    /* An inner value that encodes to nothing omits the field. */
    if (i <= 0) {
        // Even an omitted value may have left slots. If this wrapper has slot 0 and an empty
        // wrapper inside it slot 1, nothing is written for either, and the tape must move on to
        // slot 2.
        if (mode == tape_mode::replay)
            tape->resume_at(next);
        return i;
    }
    int ret = ASN1_object_size(ndef, i, ttag);
    if (ret < 0 || out == nullptr)
        return ret;
    ASN1_put_object(out, ndef, i, ttag, tclass);
    if (item_ex_i2d(pval, out, item, -1, iclass, inner) < 0)
        return -1;
    if (ndef == 2)
        ASN1_put_eoc(out);
    if (mode == tape_mode::replay)
        tape->resume_at(next);
    return ret;
}

int template_ex_i2d(const ASN1_VALUE **pval, unsigned char **out, const ASN1_FIELD *tt, int tag, int iclass,
                    length_tape *tape)
{
    unsigned long flags = tt->flags;
    int ttag, tclass;
    if (flags & ASN1_TFLG_TAG_MASK) {
        /* The template's own tagging cannot be replaced. */
        if (tag != -1) {
            ERR_raise(ERR_LIB_ASN1, ASN1_R_BAD_TEMPLATE);
            return -1;
        }
        ttag = (int)tt->tag;
        tclass = (int)(flags & ASN1_TFLG_CLASS_MASK);
    } else if (tag != -1) {
        // The tag passed in comes with its class in iclass, so the two are taken together.
        ttag = tag;
        tclass = iclass & ASN1_TFLG_CLASS_MASK;
    } else {
        ttag = -1;
        tclass = 0;
    }
    // The class bits belonged to the tag handled above. Left in, they would pass to the inner
    // items, which have their own tags.
    iclass &= ~ASN1_TFLG_CLASS_MASK;
    int ndef = ((flags & ASN1_TFLG_INDEFINITE) && (iclass & ASN1_TFLG_INDEFINITE)) ? 2 : 1;

    const ASN1_VALUE *tval;
    if (flags & ASN1_TFLG_EMBED) {
        // An embedded field is the value itself, not a pointer to it. tval supplies the missing
        // pointer so that the encoders see the usual shape, and it has to live until they return.
        tval = reinterpret_cast<const ASN1_VALUE *>(pval);
        if (absent_embedded_string(tval, tt))
            return 0;
        pval = &tval;
    }
    // Lists are tested before EXPLICIT because encode_list writes the explicit wrapper itself.
    if (flags & ASN1_TFLG_LIST_MASK)
        return encode_list(pval, out, tt, ttag, tclass, iclass, ndef, tape);
    if (flags & ASN1_TFLG_EXPLICIT)
        return encode_explicit(pval, out, tt->item.get(), ttag, tclass, iclass, ndef, tape);
    return item_ex_i2d(pval, out, tt->item.get(), ttag, tclass | iclass, tape);
}

int item_ex_i2d(const ASN1_VALUE **pval, unsigned char **out, const ASN1_ITEM *it, int tag, int aclass,
                length_tape *tape)
{
    if (pval == nullptr)
        return 0;
    // Primitives are exempt because a BOOLEAN slot holds a value, so zero there is FALSE and not a
    // null pointer. asn1_ex_i2c does the null test for the rest.
    if (it->kind != ASN1_ITYPE_PRIMITIVE && *pval == nullptr)
        return 0;
    switch (it->kind) {
    case ASN1_ITYPE_PRIMITIVE:
        // A primitive item with a template is only a wrapper around that template, for instance a
        // type that is itself a list.
        if (it->templates != nullptr)
            return template_ex_i2d(pval, out, it->templates, tag, aclass, tape);
        return asn1_i2d_ex_primitive(pval, out, it, tag, aclass);
    case ASN1_ITYPE_MSTRING:
        // The tag is what tells the reader which string type was chosen, so it cannot be replaced
        // implicitly.
        if (tag != -1) {
            ERR_raise(ERR_LIB_ASN1, ASN1_R_BAD_TEMPLATE);
            return -1;
        }
        return asn1_i2d_ex_primitive(pval, out, it, -1, aclass);
    case ASN1_ITYPE_CHOICE:
        return encode_choice(pval, out, it, tag, aclass, tape);
    case ASN1_ITYPE_EXTERN: {
        /* External items measure themselves. */
        const ASN1_EXTERN_OPS *ef = static_cast<const ASN1_EXTERN_OPS *>(it->funcs);
        // The tape is not passed on, so an external item uses no slot in either pass.
        return ef->asn1_ex_i2d(pval, out, it, tag, aclass);
    }
    case ASN1_ITYPE_SEQUENCE:
    case ASN1_ITYPE_NDEF_SEQUENCE:
        return encode_sequence(pval, out, it, tag, aclass, tape);
    default:
        return 0;
    }
}

/* Measures once, recording the lengths, then writes from the record. */
int item_i2d(const ASN1_VALUE *val, unsigned char **out, const ASN1_ITEM *it, int flags)
{
    // A caller wanting only the length needs no record, since no writing pass follows.
    if (out == nullptr)
        return item_ex_i2d(&val, nullptr, it, -1, flags, nullptr);
    length_tape tape;
    int len = item_ex_i2d(&val, nullptr, it, -1, flags, &tape);
    // For an absent value or an error *out is left as it was and nothing is allocated.
    if (len <= 0)
        return len;
    // With a null *out the caller receives a new buffer to free, and *out points at its start.
    // Otherwise the caller's buffer must hold len octets, and *out ends up just past them.
    bool allocated = *out == nullptr;
    unsigned char *buf = *out;
    if (allocated) {
        buf = static_cast<unsigned char *>(CRVN_malloc((size_t)len));
        if (buf == nullptr) {
            ERR_raise(ERR_LIB_ASN1, ERR_R_MALLOC_FAILURE);
            return -1;
        }
    }
    // Must come between the two passes; until then mode_of would not let a writing call use the
    // record.
    tape.start_replay();
    unsigned char *p = buf;
    /* Without a complete record (no memory for it) the writer measures as it goes. */
    int written = item_ex_i2d(&val, &p, it, -1, flags, tape.failed() ? nullptr : &tape);
    // Both the reported size and the distance actually written must match the measurement, which
    // catches a value that changed between the passes.
    if (written != len || p - buf != len) {
        if (allocated)
            CRVN_free(buf);
        if (written >= 0)
            ERR_raise(ERR_LIB_ASN1, ERR_R_INTERNAL_ERROR);
        return -1;
    }
    *out = allocated ? buf : buf + len;
    return len;
}

}  // namespace

}  // namespace corvane

// Works without a tape, so when writing, each constructed level measures its subtree again.
// Nothing is allocated here: *out must already point at enough room, and it is advanced as the
// value is written.
int ASN1_item_ex_i2d(const ASN1_VALUE **pval, unsigned char **out, const ASN1_ITEM *it, int tag, int aclass)
{
    return corvane::item_ex_i2d(pval, out, it, tag, aclass, nullptr);
}

int ASN1_item_i2d(const ASN1_VALUE *val, unsigned char **out, const ASN1_ITEM *it)
{
    return corvane::item_i2d(val, out, it, 0);
}

int ASN1_item_ndef_i2d(const ASN1_VALUE *val, unsigned char **out, const ASN1_ITEM *it)
{
    // The flag travels down in aclass, but it takes effect only at sequences and templates that
    // allow indefinite length themselves.
    return corvane::item_i2d(val, out, it, ASN1_TFLG_INDEFINITE);
}
