/* Item kinds with functions of their own: external items, primitives with
 * custom content codecs, lenient lengths and the const callback. */
#include <climits>
#include <string>

#include "asn1_testing.h"

using namespace asn1_testing;

namespace {

/* INNER ::= SEQUENCE { x INTEGER } */
struct INNER {
    ASN1_INTEGER *x;
};
ASN1_SEQUENCE(INNER) = {
    ASN1_SIMPLE(INNER, x, ASN1_INTEGER),
} static_ASN1_SEQUENCE_END(INNER)

/* WRAPPED: an external item that codes itself through INNER. */
int ext_new(ASN1_VALUE **pval, const ASN1_ITEM *) { return ASN1_item_ex_new(pval, ASN1_ITEM_rptr(INNER)); }
// Like the other hooks, this ignores the item it is given and works on INNER, so a value is
// created, freed and coded with one and the same layout.
void ext_free(ASN1_VALUE **pval, const ASN1_ITEM *) { ASN1_item_ex_free(pval, ASN1_ITEM_rptr(INNER)); }
// Handing on tag, aclass, opt and ctx is what lets a template retag the item or make it optional:
// in CUSTOM the field w arrives under a0 instead of 30, or not at all.
int ext_d2i(ASN1_VALUE **pval, const unsigned char **in, long len, const ASN1_ITEM *, int tag, int aclass, char opt,
            ASN1_HDR_CACHE *ctx)
{
    return ASN1_item_ex_d2i(pval, in, len, ASN1_ITEM_rptr(INNER), tag, aclass, opt, ctx);
}
int ext_i2d(const ASN1_VALUE **pval, unsigned char **out, const ASN1_ITEM *, int tag, int aclass)
{
    return ASN1_item_ex_i2d(pval, out, ASN1_ITEM_rptr(INNER), tag, aclass);
}
const ASN1_EXTERN_OPS wrapped_ops = {nullptr, ext_new, ext_free, nullptr, ext_d2i, ext_i2d, nullptr};
static_ASN1_ITEM_start(WRAPPED) ASN1_ITYPE_EXTERN, V_ASN1_SEQUENCE, nullptr, 0, &wrapped_ops, sizeof(INNER),
    "WRAPPED" static_ASN1_ITEM_end(WRAPPED)

/* LONGINT: an INTEGER held as a long inside the structure. */
int long_new(ASN1_VALUE **pval, const ASN1_ITEM *)
{
    *reinterpret_cast<long *>(pval) = 0;
    return 1;
}
// The number lives in the field itself, so pval is the address of a long and is cast, not
// followed. There is nothing to release, and resetting to 0 also serves as the clear hook.
void long_free(ASN1_VALUE **pval, const ASN1_ITEM *) { *reinterpret_cast<long *>(pval) = 0; }
int long_c2i(ASN1_VALUE **pval, const unsigned char *cont, int len, int, char *, const ASN1_ITEM *)
{
    // At least one octet is needed because the sign is read from cont[0]. Four is the upper limit,
    // the same as in long_i2c.
    if (len < 1 || len > 4)
        return 0;
    // Starting from -1 extends the sign of a negative number: ff 00 shifts into -256. The shift is
    // done on an unsigned value because shifting a negative one left was undefined before C++20.
    long v = (cont[0] & 0x80) ? -1 : 0;
    for (int i = 0; i < len; i++)
        v = (long)(((unsigned long)v << 8) | cont[i]);
    *reinterpret_cast<long *>(pval) = v;
    return 1;
}
// A null cont asks for the length alone; otherwise the octets are written as well. The two cases
// must agree, so the length is worked out before cont is looked at.
int long_i2c(const ASN1_VALUE **pval, unsigned char *cont, int *, const ASN1_ITEM *)
{
    long v = *reinterpret_cast<const long *>(pval);
    int len = 1;
    // Grows until the bits from the sign bit upwards are all equal. For 70000 the shifts by 7, 15
    // and 23 give 546, 2 and 0, so it takes three octets, 01 11 70. For -256 they give -2 and then
    // -1, so it takes two.
    while (len < 4 && (v >> (8 * len - 1)) != 0 && (v >> (8 * len - 1)) != -1)
        len++;
    if (cont != nullptr)
        for (int i = 0; i < len; i++)
            cont[i] = (unsigned char)(v >> (8 * (len - 1 - i)));
    return len;
}
const ASN1_PRIMITIVE_OPS long_ops = {nullptr, 0, long_new, long_free, long_free, long_c2i, long_i2c, nullptr};
static_DECLARE_ASN1_ITEM(LONGINT)
ASN1_ITEM_PRIMITIVE_ex(LONGINT, V_ASN1_INTEGER, &long_ops, 0)

/* CUSTOM ::= SEQUENCE { w [0] IMPLICIT WRAPPED OPTIONAL, n LONGINT, m WRAPPED } */
struct CUSTOM {
    INNER *w;
    long n;
    INNER *m;
};
ASN1_SEQUENCE(CUSTOM) = {
    ASN1_IMP_OPT(CUSTOM, w, WRAPPED, 0),
    ASN1_SIMPLE(CUSTOM, n, LONGINT),
    ASN1_SIMPLE(CUSTOM, m, WRAPPED),
} static_ASN1_SEQUENCE_END(CUSTOM)

TEST(ExternalAndCustomItems, TakePartInEveryWalker)
{
    // The three parts are w under a0, n as ff 00 and m as a plain SEQUENCE: 5 + 4 + 5 octets make
    // the outer length 0e.
    value v = decode(ASN1_ITEM_rptr(CUSTOM), "300e" "a003020101" "0202ff00" "3003020102");
    ASSERT_TRUE(v);
    CUSTOM *c = v.as<CUSTOM>();
    ASSERT_NE(c->w, nullptr);
    EXPECT_EQ(ASN1_INTEGER_get(c->w->x), 1);
    EXPECT_EQ(c->n, -256);
    EXPECT_EQ(ASN1_INTEGER_get(c->m->x), 2);
    EXPECT_EQ(v.der(), "300ea0030201010202ff003003020102");
    // The new value needs three content octets instead of two, so the outer length must grow from
    // 0e to 0f.
    c->n = 70000;
    EXPECT_EQ(v.der(), "300fa003020101020301117030030201" "02");

    // The first element has tag 02, not a0, so w is skipped and the same element is then read as
    // n.
    value absent = decode(ASN1_ITEM_rptr(CUSTOM), "3008" "020105" "3003020103");
    ASSERT_TRUE(absent);
    EXPECT_EQ(absent.as<CUSTOM>()->w, nullptr);
    EXPECT_EQ(absent.as<CUSTOM>()->n, 5);

    // A new structure holds the required m but leaves the optional w out, and n starts at 0 from
    // long_new.
    value fresh(ASN1_item_new(ASN1_ITEM_rptr(CUSTOM)), ASN1_ITEM_rptr(CUSTOM));
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh.as<CUSTOM>()->m, nullptr) << "the external item made its value";
    EXPECT_EQ(fresh.der(), "3008020100" "3003020100");

    value bad = decode(ASN1_ITEM_rptr(CUSTOM), "3009" "02050102030405" "3000");
    EXPECT_FALSE(bad) << "the custom decoder refused a five-octet integer";
    crvn_test::drain_errors();
}

/* LENIENT ::= SEQUENCE { a INTEGER } whose length is not checked. */
struct LENIENT {
    ASN1_INTEGER *a;
};
// The fields match those of STRICT, so the same input shows the effect of the lenient flag by
// itself.
ASN1_SEQUENCE_lenient(LENIENT, nullptr) = {
    ASN1_SIMPLE(LENIENT, a, ASN1_INTEGER),
} static_ASN1_SEQUENCE_END_aux(LENIENT, LENIENT)

struct STRICT {
    ASN1_INTEGER *a;
};
ASN1_SEQUENCE(STRICT) = {
    ASN1_SIMPLE(STRICT, a, ASN1_INTEGER),
} static_ASN1_SEQUENCE_END(STRICT)

TEST(LenientLength, TakesTheRestOfTheInput)
{
    // The header declares one content octet, but the INTEGER inside takes three.
    value strict = decode(ASN1_ITEM_rptr(STRICT), "3001020107");
    EXPECT_FALSE(strict);
    crvn_test::drain_errors();
    value lenient = decode(ASN1_ITEM_rptr(LENIENT), "3001020107");
    ASSERT_TRUE(lenient);
    EXPECT_EQ(ASN1_INTEGER_get(lenient.as<LENIENT>()->a), 7);
    // The encoder computes the length afresh, so the declared 01 comes back as 03.
    EXPECT_EQ(lenient.der(), "3003020107");
}

/* CONSTED: the encoder calls the const callback, the other walkers the plain one. */
struct CONSTED {
    ASN1_INTEGER *a;
};
// Nothing resets these counters, so the exact counts below depend on CONSTED not having been used
// before.
int plain_calls = 0, const_calls = 0;
int plain_cb(int, ASN1_VALUE **, const ASN1_ITEM *, void *)
{
    plain_calls++;
    return 1;
}
// Other operations pass through uncounted; returning 1 lets the walker go on.
int const_cb(int op, const ASN1_VALUE **, const ASN1_ITEM *, void *)
{
    if (op == ASN1_OP_ENCODE_PRE || op == ASN1_OP_ENCODE_POST)
        const_calls++;
    return 1;
}
ASN1_SEQUENCE_cb_const_cb(CONSTED, plain_cb, const_cb) = {
    ASN1_SIMPLE(CONSTED, a, ASN1_INTEGER),
} static_ASN1_SEQUENCE_END_aux(CONSTED, CONSTED)

TEST(ConstCallback, IsUsedByTheEncoder)
{
    value v = decode(ASN1_ITEM_rptr(CONSTED), "3003020101");
    ASSERT_TRUE(v);
    // Kept so that the check after encoding can show that the plain callback was not called again.
    int plain_after_decode = plain_calls;
    EXPECT_EQ(plain_after_decode, 4) << "new pre/post, decode pre/post";
    EXPECT_EQ(v.der(), "3003020101");
    EXPECT_EQ(plain_calls, plain_after_decode);
    EXPECT_EQ(const_calls, 4) << "measure, write (pre and post), measure";
}

}  // namespace
