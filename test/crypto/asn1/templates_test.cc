/* Field templates and item kinds: lists and their DER order, DEFAULT and
 * OPTIONAL, tagging, CHOICE, ANY DEFINED BY, the cached encoding, reference
 * counts, callbacks, embedded fields and indefinite-length output. */
#include <string>
#include <vector>

#include "asn1_testing.h"

using namespace asn1_testing;

namespace {

/* SETS ::= SEQUENCE { plain SET OF OCTET STRING, sorted SET OF OCTET STRING (reordered) } */
struct SETS {
    // Both fields hold the same element type and get the same input; the flag in the item below is
    // what makes their lists behave differently after encoding.
    CORVANE_STACK *plain;
    CORVANE_STACK *sorted;
};
ASN1_SEQUENCE(SETS) = {
    ASN1_SET_OF(SETS, plain, ASN1_OCTET_STRING),
    ASN1_EX_TYPE(ASN1_TFLG_SORTED_SET_OF, 0, SETS, sorted, ASN1_OCTET_STRING),
} static_ASN1_SEQUENCE_END(SETS)

std::string element(const CORVANE_STACK *sk, int i)
{
    // Returns the contents octets without tag and length, so the element 040102 reads as "02" and
    // 04020100 as "0100".
    const ASN1_STRING *s = static_cast<const ASN1_STRING *>(CORVANE_sk_value(sk, i));
    return crvn_test::to_hex(s->data, (size_t)s->length);
}

TEST(SetOf, IsWrittenInDerOrder)
{
    /* Decoding does not check the order; encoding sorts. */
    const std::string unsorted = "040102" "040101" "04020100";
    // Each set has ten content octets, 3 + 3 + 4 (0x0a), and the two sets with their headers make
    // 24 (0x18).
    value v = decode(ASN1_ITEM_rptr(SETS), "3018" "310a" + unsorted + "310a" + unsorted);
    ASSERT_TRUE(v);
    // DER orders the encoded elements as octet strings: 040101 comes before 040102 by its last
    // octet, and 04020100 comes last because its length octet 02 is greater than 01.
    const std::string sorted = "040101" "040102" "04020100";
    // Encoding has to run before the element checks below, since the in-memory reordering of the
    // sorted list is a side effect of it.
    EXPECT_EQ(v.der(), "3018" "310a" + sorted + "310a" + sorted);
    SETS *s = v.as<SETS>();
    EXPECT_EQ(element(s->plain, 0), "02") << "a plain SET OF keeps its list order";
    EXPECT_EQ(element(s->sorted, 0), "01") << "a sorted SET OF is reordered in memory";
    EXPECT_EQ(element(s->sorted, 2), "0100");
}

TEST(SetOf, SequenceOfKeepsListOrder)
{
    // The elements 2 and 1 are given in descending order on purpose, so a wrongly applied sort
    // would change the output.
    value v = decode(ASN1_ITEM_rptr(ASN1_SEQUENCE_ANY), "3006" "020102" "020101");
    ASSERT_TRUE(v);
    EXPECT_EQ(v.der(), "3006020102020101");
}

/* EXT ::= SEQUENCE { critical BOOLEAN DEFAULT FALSE, value OCTET STRING,
 *                    flag [1] EXPLICIT BOOLEAN DEFAULT TRUE } */
struct EXT {
    // Booleans are held by value, so no null pointer can mark a missing one: an absent field
    // simply reads as its default.
    ASN1_BOOLEAN critical;
    ASN1_OCTET_STRING *value;
    ASN1_BOOLEAN flag;
};
ASN1_SEQUENCE(EXT) = {
    ASN1_OPT(EXT, critical, ASN1_FBOOLEAN),
    ASN1_SIMPLE(EXT, value, ASN1_OCTET_STRING),
    ASN1_EXP_OPT(EXT, flag, ASN1_TBOOLEAN, 1),
} static_ASN1_SEQUENCE_END(EXT)

TEST(BooleanDefault, TheDefaultIsNotWritten)
{
    value v = decode(ASN1_ITEM_rptr(EXT), "3003040141");
    ASSERT_TRUE(v);
    EXT *e = v.as<EXT>();
    EXPECT_EQ(e->critical, 0) << "absent DEFAULT FALSE";
    EXPECT_EQ(e->flag, 1) << "absent DEFAULT TRUE";
    EXPECT_EQ(v.der(), "3003040141");
    // The fields can be changed directly because this item keeps no cached encoding; each der()
    // call builds the output from the current values.
    e->critical = 1;
    EXPECT_EQ(v.der(), "3006010101040141");
    /* A value other than its default is written, inside its explicit tag. */
    e->flag = 0;
    // The eleven content octets (0x0b) are 3 for critical, 3 for value and 5 for the explicit tag
    // a103 around 010100.
    EXPECT_EQ(v.der(), "300b010101040141a103010100");

    /* A DEFAULT FALSE value that was present is re-encoded without it. */
    value explicit_default = decode(ASN1_ITEM_rptr(EXT), "3006010100040141");
    ASSERT_TRUE(explicit_default);
    EXPECT_EQ(explicit_default.der(), "3003040141");
}

TEST(BooleanDefault, NewValuesStartAtTheirDefaults)
{
    value v(ASN1_item_new(ASN1_ITEM_rptr(EXT)), ASN1_ITEM_rptr(EXT));
    ASSERT_TRUE(v);
    EXPECT_EQ(v.as<EXT>()->critical, 0);
    EXPECT_EQ(v.as<EXT>()->flag, 1);
    EXPECT_NE(v.as<EXT>()->value, nullptr) << "mandatory fields are created";
    // The two content octets are the empty but present string 0400; both booleans equal their
    // defaults and are left out.
    EXPECT_EQ(v.der(), "30020400");
}

/* TAGS ::= SEQUENCE { big [128] IMPLICIT INTEGER OPTIONAL, app [APPLICATION 31] EXPLICIT INTEGER OPTIONAL,
 *                     lst [2] IMPLICIT SEQUENCE OF INTEGER OPTIONAL, st [3] EXPLICIT SET OF INTEGER OPTIONAL } */
struct TAGS {
    ASN1_INTEGER *big;
    ASN1_INTEGER *app;
    CORVANE_STACK *lst;
    CORVANE_STACK *st;
};
// An implicit tag replaces the type's own tag, while an explicit one wraps it. So lst loses its 30
// and st keeps its 31 inside a3.
ASN1_SEQUENCE(TAGS) = {
    ASN1_IMP_OPT(TAGS, big, ASN1_INTEGER, 128),
    ASN1_EX_TYPE(ASN1_TFLG_EXPLICIT | ASN1_TFLG_APPLICATION | ASN1_TFLG_OPTIONAL, 31, TAGS, app, ASN1_INTEGER),
    ASN1_IMP_SEQUENCE_OF_OPT(TAGS, lst, ASN1_INTEGER, 2),
    ASN1_EXP_SET_OF_OPT(TAGS, st, ASN1_INTEGER, 3),
} static_ASN1_SEQUENCE_END(TAGS)

TEST(Tagging, HighTagNumbersAndTaggedLists)
{
    // Tag numbers from 31 up take the long form: 9f announces it and 8100 gives 1 * 128 + 0 = 128,
    // while 7f1f is the constructed APPLICATION form of 31. The fields take 5 + 6 + 8 + 7 = 26
    // octets (0x1a).
    const std::string der = "301a" "9f810001" "05" "7f1f03" "020107" "a206" "020101" "020102" "a305" "3103" "020109";
    value v = decode(ASN1_ITEM_rptr(TAGS), der);
    ASSERT_TRUE(v);
    TAGS *t = v.as<TAGS>();
    EXPECT_EQ(ASN1_INTEGER_get(t->big), 5);
    EXPECT_EQ(ASN1_INTEGER_get(t->app), 7);
    EXPECT_EQ(CORVANE_sk_num(t->lst), 2);
    EXPECT_EQ(CORVANE_sk_num(t->st), 1);
    EXPECT_EQ(v.der(), der);

    /* Absent optional fields are absent on output too. */
    value empty = decode(ASN1_ITEM_rptr(TAGS), "3000");
    ASSERT_TRUE(empty);
    // Absence shows as a null list, not as an empty one.
    EXPECT_EQ(empty.as<TAGS>()->lst, nullptr);
    EXPECT_EQ(empty.der(), "3000");

    /* BER: indefinite explicit list. */
    value ber = decode(ASN1_ITEM_rptr(TAGS), "3080" "a380" "3180" "020109" "0000" "0000" "0000");
    ASSERT_TRUE(ber);
    EXPECT_EQ(ber.der(), "3007a3053103020109");
}

/* CH ::= CHOICE { i INTEGER, o [1] IMPLICIT OCTET STRING, s [2] EXPLICIT SEQUENCE OF INTEGER } */
struct CH {
    // This is the index of the chosen arm in template order, or -1 for none. It must agree with
    // the union member in use, because it tells which pointer type d holds.
    int type;
    union {
        ASN1_INTEGER *i;
        ASN1_OCTET_STRING *o;
        CORVANE_STACK *s;
    } d;
};
// The order of the entries gives the type values: i is 0, o is 1 and s is 2. Moving an entry
// changes what existing type values mean.
ASN1_CHOICE(CH) = {
    ASN1_SIMPLE(CH, d.i, ASN1_INTEGER),
    ASN1_IMP(CH, d.o, ASN1_OCTET_STRING, 1),
    ASN1_EXP_SEQUENCE_OF(CH, d.s, ASN1_INTEGER, 2),
} static_ASN1_CHOICE_END(CH)

/* HOLDER ::= SEQUENCE { c CH OPTIONAL, n OCTET STRING } */
struct HOLDER {
    // A CHOICE has no tag of its own, so whether this optional field is present depends on the
    // next tag matching one of the arms of CH.
    CH *c;
    ASN1_OCTET_STRING *n;
};
ASN1_SEQUENCE(HOLDER) = {
    ASN1_OPT(HOLDER, c, CH),
    ASN1_SIMPLE(HOLDER, n, ASN1_OCTET_STRING),
} static_ASN1_SEQUENCE_END(HOLDER)

TEST(Choice, TheFirstMatchingArmWins)
{
    const struct {
        const char *hex;
        int type;
    } arms[] = {{"020105", 0}, {"8102abcd", 1}, {"a2053003020101", 2}};
    for (const auto &a : arms) {
        value v = decode(ASN1_ITEM_rptr(CH), a.hex);
        ASSERT_TRUE(v) << a.hex;
        EXPECT_EQ(v.as<CH>()->type, a.type);
        EXPECT_EQ(v.der(), a.hex);
    }
    // 0500 is a NULL, whose tag belongs to none of the three arms.
    value none = decode(ASN1_ITEM_rptr(CH), "0500");
    EXPECT_FALSE(none);
    EXPECT_TRUE(raised(ASN1_R_NO_MATCHING_CHOICE_TYPE));
    // Here the tag a2 does select the third arm, but the list inside holds the lone octet ff,
    // which is no complete element. The failure thus comes after the arm was recognised.
    value broken_arm = decode(ASN1_ITEM_rptr(CH), "a2033001ff");
    EXPECT_FALSE(broken_arm);
    crvn_test::drain_errors();

    value fresh(ASN1_item_new(ASN1_ITEM_rptr(CH)), ASN1_ITEM_rptr(CH));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh.as<CH>()->type, -1);
    EXPECT_EQ(fresh.der(), "") << "nothing chosen, nothing written";
}

TEST(Choice, DecodingIntoAValueReplacesTheChosenArm)
{
    value v = decode(ASN1_ITEM_rptr(CH), "8102abcd");
    ASSERT_TRUE(v);
    std::vector<unsigned char> in = crvn_test::from_hex("020109");
    const unsigned char *p = in.data();
    // Passing a slot that already points at a value makes the decoder reuse it. The returned
    // pointer must equal v.get(), or v would be left holding the wrong object.
    ASN1_VALUE *slot = v.get();
    ASSERT_EQ(ASN1_item_d2i(&slot, &p, (long)in.size(), ASN1_ITEM_rptr(CH)), v.get());
    // The old OCTET STRING has to be released while type still says 1, because the union's single
    // pointer is then overwritten by the INTEGER.
    EXPECT_EQ(v.as<CH>()->type, 0);
    EXPECT_EQ(ASN1_INTEGER_get(v.as<CH>()->d.i), 9);
}

TEST(Choice, AnOptionalChoiceMayBeAbsent)
{
    value present = decode(ASN1_ITEM_rptr(HOLDER), "3006" "8101aa" "040101");
    ASSERT_TRUE(present);
    EXPECT_EQ(present.as<HOLDER>()->c->type, 1);
    // The tag 04 matches no arm of CH, so c is skipped and the same octets are then decoded as n.
    value absent = decode(ASN1_ITEM_rptr(HOLDER), "3003040101");
    ASSERT_TRUE(absent);
    EXPECT_EQ(absent.as<HOLDER>()->c, nullptr);
    EXPECT_EQ(absent.der(), "3003040101");
}

/* SEL ::= SEQUENCE { kind INTEGER, param ANY DEFINED BY kind }:
 * 1 OCTET STRING, 2 [0] EXPLICIT INTEGER, otherwise ANY. */
struct SEL {
    // The selector stands before param in the SEQUENCE, so its value is known by the time the type
    // of param has to be chosen.
    ASN1_INTEGER *kind;
    // The real type behind this pointer depends on kind: for 1 an ASN1_OCTET_STRING, for 2 an
    // ASN1_INTEGER, otherwise an ASN1_TYPE. Casting without looking at kind reads the wrong
    // structure.
    ASN1_VALUE *param;
};
// The default is OPTIONAL, so an unlisted kind is accepted even when no param follows.
ASN1_ADB_TEMPLATE(sel_default) = ASN1_OPT(SEL, param, ASN1_ANY);
ASN1_ADB(SEL) = {
    ADB_ENTRY(1, ASN1_SIMPLE(SEL, param, ASN1_OCTET_STRING)),
    ADB_ENTRY(2, ASN1_EXP(SEL, param, ASN1_INTEGER, 0)),
} ASN1_ADB_END(SEL, 0, kind, nullptr, &sel_default_tt, nullptr);
ASN1_SEQUENCE(SEL) = {
    ASN1_SIMPLE(SEL, kind, ASN1_INTEGER),
    ASN1_ADB_INTEGER(SEL),
} static_ASN1_SEQUENCE_END(SEL)

/* The same with no default: unknown selectors are refused. */
struct STRICTSEL {
    ASN1_INTEGER *kind;
    ASN1_VALUE *param;
};
// With a null default template, any kind other than 1 finds no type for param and decoding stops
// with an error.
ASN1_ADB(STRICTSEL) = {
    ADB_ENTRY(1, ASN1_SIMPLE(STRICTSEL, param, ASN1_OCTET_STRING)),
} ASN1_ADB_END(STRICTSEL, 0, kind, nullptr, nullptr, nullptr);
ASN1_SEQUENCE(STRICTSEL) = {
    ASN1_SIMPLE(STRICTSEL, kind, ASN1_INTEGER),
    ASN1_ADB_INTEGER(STRICTSEL),
} static_ASN1_SEQUENCE_END(STRICTSEL)

TEST(AnyDefinedBy, TheSelectorChoosesTheFieldType)
{
    value oct = decode(ASN1_ITEM_rptr(SEL), "3007020101" "0402abcd");
    ASSERT_TRUE(oct);
    EXPECT_EQ(reinterpret_cast<ASN1_STRING *>(oct.as<SEL>()->param)->type, V_ASN1_OCTET_STRING);
    EXPECT_EQ(oct.der(), "30070201010402abcd");

    // The explicit [0] wrapper a003 exists in the encoding alone; param points straight at the
    // INTEGER.
    value tagged = decode(ASN1_ITEM_rptr(SEL), "3008020102" "a003020105");
    ASSERT_TRUE(tagged);
    EXPECT_EQ(ASN1_INTEGER_get(reinterpret_cast<ASN1_INTEGER *>(tagged.as<SEL>()->param)), 5);
    EXPECT_EQ(tagged.der(), "3008020102a003020105");

    // Kind 9 has no entry, so the default ANY applies and param must be read as an ASN1_TYPE.
    value other = decode(ASN1_ITEM_rptr(SEL), "3006020109" "0101ff");
    ASSERT_TRUE(other);
    EXPECT_EQ(reinterpret_cast<ASN1_TYPE *>(other.as<SEL>()->param)->type, V_ASN1_BOOLEAN);
    value without = decode(ASN1_ITEM_rptr(SEL), "3003020109");
    ASSERT_TRUE(without);
    EXPECT_EQ(without.as<SEL>()->param, nullptr);

    // Kind 1 demands an OCTET STRING, so the otherwise well-formed INTEGER 020105 is refused for
    // its tag.
    value wrong = decode(ASN1_ITEM_rptr(SEL), "3006020101" "020105");
    EXPECT_FALSE(wrong);
    EXPECT_TRUE(raised(ASN1_R_WRONG_TAG));

    value unknown = decode(ASN1_ITEM_rptr(STRICTSEL), "3006020102" "040100");
    EXPECT_FALSE(unknown);
    EXPECT_TRUE(raised(ASN1_R_UNSUPPORTED_ANY_DEFINED_BY_TYPE));
}

TEST(AnyDefinedBy, ReDecodingWithAnotherSelectorFreesTheOldField)
{
    value v = decode(ASN1_ITEM_rptr(SEL), "3007020101" "0402abcd");
    ASSERT_TRUE(v);
    std::vector<unsigned char> in = crvn_test::from_hex("3008020102a003020105");
    const unsigned char *p = in.data();
    // The value is reused with kind changing from 1 to 2. The old param must be freed while kind
    // still reads 1, since afterwards the selector would name the INTEGER template for what is an
    // OCTET STRING.
    ASN1_VALUE *slot = v.get();
    ASSERT_EQ(ASN1_item_d2i(&slot, &p, (long)in.size(), ASN1_ITEM_rptr(SEL)), v.get());
    EXPECT_EQ(ASN1_INTEGER_get(reinterpret_cast<ASN1_INTEGER *>(v.as<SEL>()->param)), 5);
}

/* CACHED ::= SEQUENCE { a INTEGER, b OCTET STRING }, keeping its encoding. */
struct CACHED {
    // Holds the saved octets together with a modified flag. Code that changes a field must set
    // that flag itself, or the old octets are written again.
    ASN1_ENC_CACHE enc;
    ASN1_INTEGER *a;
    ASN1_OCTET_STRING *b;
};
ASN1_SEQUENCE_enc(CACHED, enc, nullptr) = {
    ASN1_SIMPLE(CACHED, a, ASN1_INTEGER),
    ASN1_SIMPLE(CACHED, b, ASN1_OCTET_STRING),
} static_ASN1_SEQUENCE_END_enc(CACHED, CACHED)

TEST(CachedEncoding, BerIsReplayedUntilModified)
{
    // Valid BER but not DER: the outer length is indefinite and the OCTET STRING is constructed
    // (24) from one chunk, each closed by 0000.
    const std::string ber = "3080" "020105" "2480" "040141" "0000" "0000";
    value v = decode(ASN1_ITEM_rptr(CACHED), ber);
    ASSERT_TRUE(v);
    EXPECT_EQ(v.as<CACHED>()->enc.modified, 0);
    EXPECT_EQ(v.der(), ber);
    // Setting the INTEGER works on that object alone and cannot reach the parent's flag, which is
    // why the next line sets it by hand.
    ASSERT_EQ(ASN1_INTEGER_set(v.as<CACHED>()->a, 6), 1);
    v.as<CACHED>()->enc.modified = 1;
    // Built from the fields this time, so the lengths are definite and the string is primitive:
    // 020106 and 040141 make six content octets.
    EXPECT_EQ(v.der(), "3006020106040141");

    value fresh(ASN1_item_new(ASN1_ITEM_rptr(CACHED)), ASN1_ITEM_rptr(CACHED));
    ASSERT_TRUE(fresh);
    // A new value has no saved octets to replay, so it starts as modified and is encoded from its
    // fields.
    EXPECT_EQ(fresh.as<CACHED>()->enc.modified, 1);
    EXPECT_EQ(fresh.as<CACHED>()->enc.enc, nullptr);
}

/* REF ::= SEQUENCE { a INTEGER }, reference-counted. */
struct REF {
    ASN1_INTEGER *a;
    // Creating the item sets the count to 1 and makes the lock; neither field appears in the
    // template, so they are not part of the encoding.
    int references;
    CRYPTO_RWLOCK *lock;
};
ASN1_SEQUENCE_ref(REF, nullptr) = {
    ASN1_SIMPLE(REF, a, ASN1_INTEGER),
} static_ASN1_SEQUENCE_END_ref(REF, REF)

TEST(ReferenceCount, TheLastFreeReleases)
{
    ASN1_VALUE *v = ASN1_item_new(ASN1_ITEM_rptr(REF));
    ASSERT_NE(v, nullptr);
    REF *r = reinterpret_cast<REF *>(v);
    EXPECT_EQ(r->references, 1);
    EXPECT_NE(r->lock, nullptr);
    int refs = 0;
    ASSERT_EQ(CRYPTO_atomic_add(&r->references, 1, &refs, r->lock), 1);
    EXPECT_EQ(refs, 2);
    // This free lowers the count from 2 to 1, so r may still be read on the next line. After the
    // second free it must not be touched.
    ASN1_item_free(v, ASN1_ITEM_rptr(REF));
    EXPECT_EQ(r->references, 1) << "one reference remains";
    ASN1_item_free(v, ASN1_ITEM_rptr(REF)); /* the sanitizer checks nothing leaks */
}

/* LOGGED ::= SEQUENCE { a INTEGER } with a callback recording every operation. */
struct LOGGED {
    ASN1_INTEGER *a;
};
std::vector<int> operations;
// The value -1 makes no callback fail; the test sets it to one operation at a time.
int fail_operation = -1;

int logged_cb(int op, ASN1_VALUE **in, const ASN1_ITEM *it, void *exarg)
{
    // Recording happens before the result is chosen, so an operation that is made to fail is
    // logged as well.
    operations.push_back(op);
    return op == fail_operation ? 0 : 1;
}

ASN1_SEQUENCE_cb(LOGGED, logged_cb) = {
    ASN1_SIMPLE(LOGGED, a, ASN1_INTEGER),
} static_ASN1_SEQUENCE_END_cb(LOGGED, LOGGED)

TEST(Callbacks, RunAroundEveryWalker)
{
    operations.clear();
    fail_operation = -1;
    {
        // The inner block ends the life of v before the log is compared, so that the two free
        // operations are in it.
        value v = decode(ASN1_ITEM_rptr(LOGGED), "3003020101");
        ASSERT_TRUE(v);
        EXPECT_EQ(v.der(), "3003020101");
    }
    // Creation comes first because decoding allocates the structure. A measuring pass calls just
    // the PRE step of encoding, and POST follows when octets are really written.
    const std::vector<int> expected = {
        ASN1_OP_NEW_PRE,    ASN1_OP_NEW_POST,    ASN1_OP_DECODE_PRE, ASN1_OP_DECODE_POST,
        ASN1_OP_ENCODE_PRE,                      /* measuring */
        ASN1_OP_ENCODE_PRE, ASN1_OP_ENCODE_POST, /* writing */
        ASN1_OP_ENCODE_PRE,                      /* measuring again in the helper */
        ASN1_OP_FREE_PRE,   ASN1_OP_FREE_POST,
    };
    EXPECT_EQ(operations, expected);

    // These operations run while decoding, so a failure in one of them means no value is returned.
    for (int op : {ASN1_OP_NEW_PRE, ASN1_OP_DECODE_PRE, ASN1_OP_DECODE_POST}) {
        fail_operation = op;
        value v = decode(ASN1_ITEM_rptr(LOGGED), "3003020101");
        EXPECT_FALSE(v) << "operation " << op;
        EXPECT_TRUE(raised(ASN1_R_AUX_ERROR)) << "operation " << op;
    }
    fail_operation = ASN1_OP_ENCODE_PRE;
    // Decoding does not run the encoding callbacks, so it succeeds here and the failure shows up
    // in der().
    value v = decode(ASN1_ITEM_rptr(LOGGED), "3003020101");
    ASSERT_TRUE(v);
    EXPECT_EQ(v.der(), "error") << "a failed callback fails the encoding";
    crvn_test::drain_errors();
    fail_operation = -1;
}

/* EMB ::= SEQUENCE { s OCTET STRING, inner PAIR } with both embedded. */
struct INNER {
    ASN1_INTEGER *x;
};
ASN1_SEQUENCE(INNER) = {
    ASN1_SIMPLE(INNER, x, ASN1_INTEGER),
} static_ASN1_SEQUENCE_END(INNER)

struct EMB {
    // Embedded fields are stored by value, so the structures themselves are part of the parent's
    // memory and must not be freed separately, unlike the data they point to.
    ASN1_STRING s;
    INNER inner;
    ASN1_STRING opt;
};
ASN1_SEQUENCE(EMB) = {
    ASN1_EMBED(EMB, s, ASN1_OCTET_STRING),
    ASN1_EMBED(EMB, inner, INNER),
    ASN1_IMP_OPT_EMBED(EMB, opt, ASN1_OCTET_STRING, 0),
} static_ASN1_SEQUENCE_END(EMB)

TEST(Embedded, FieldsLiveInsideTheParent)
{
    value v = decode(ASN1_ITEM_rptr(EMB), "300d" "0403616263" "3003020107" "8001ff");
    ASSERT_TRUE(v);
    EMB *e = v.as<EMB>();
    EXPECT_EQ(e->s.length, 3);
    // The flag marks a string whose structure belongs to its parent, so that freeing it releases
    // the contents and not the structure.
    EXPECT_NE(e->s.flags & ASN1_STRING_FLAG_EMBED, 0);
    EXPECT_EQ(ASN1_INTEGER_get(e->inner.x), 7);
    EXPECT_EQ(e->opt.length, 1);
    EXPECT_EQ(v.der(), "300d0403616263300302010780" "01ff");

    /* An absent embedded optional string is absent on output too. */
    value absent = decode(ASN1_ITEM_rptr(EMB), "300a" "0403616263" "3003020107");
    ASSERT_TRUE(absent);
    // With no pointer to be null, a null data member is what marks the embedded optional string as
    // absent.
    EXPECT_EQ(absent.as<EMB>()->opt.data, nullptr);
    EXPECT_EQ(absent.der(), "300a04036162633003020107");
    value fresh(ASN1_item_new(ASN1_ITEM_rptr(EMB)), ASN1_ITEM_rptr(EMB));
    ASSERT_TRUE(fresh);
    // The empty s is written as 0400, the unset INTEGER as zero (020100) inside 3003, and opt is
    // left out: 2 + 5 = 7 octets.
    EXPECT_EQ(fresh.der(), "300704003003020100");

    /* A failure after the embedded fields were filled frees them in place. */
    value bad = decode(ASN1_ITEM_rptr(EMB), "300b" "0403616263" "3003020107" "00");
    EXPECT_FALSE(bad);
    crvn_test::drain_errors();
}

/* STREAM ::= SEQUENCE (indefinite when asked) { [0] EXPLICIT OCTET STRING } */
struct STREAM {
    ASN1_OCTET_STRING *content;
};
ASN1_NDEF_SEQUENCE(STREAM) = {
    ASN1_NDEF_EXP(STREAM, content, ASN1_OCTET_STRING, 0),
} static_ASN1_NDEF_SEQUENCE_END(STREAM)

TEST(Indefinite, OnlyWhenTheCallerAndTheTemplateAllowIt)
{
    value v = decode(ASN1_ITEM_rptr(STREAM), "3005a003040141");
    ASSERT_TRUE(v);
    // The ordinary encoder writes definite lengths even though the template permits indefinite
    // ones.
    EXPECT_EQ(v.der(), "3005a003040141");
    // Both the SEQUENCE and the [0] wrapper become indefinite and get an end marker each, while
    // the OCTET STRING inside keeps its definite length.
    EXPECT_EQ(ndef_i2d(v.get(), ASN1_ITEM_rptr(STREAM)), "3080a080040141" "0000" "0000");
    value roundtrip = decode(ASN1_ITEM_rptr(STREAM), "3080a0800401410000" "0000");
    ASSERT_TRUE(roundtrip);
    EXPECT_EQ(roundtrip.der(), "3005a003040141");
}

/* An OPTIONAL field whose item is itself a template. */
DECLARE_ASN1_ITEM_attr(static, INTLIST)
ASN1_ITEM_TEMPLATE(INTLIST) = ASN1_EX_TEMPLATE_TYPE(ASN1_TFLG_SEQUENCE_OF, 0, INTLIST, ASN1_INTEGER)
static_ASN1_ITEM_TEMPLATE_END(INTLIST)

struct OPTLIST {
    // INTLIST already carries its own SEQUENCE OF template, and the field adds OPTIONAL on top of
    // it, which is the combination under test.
    CORVANE_STACK *l;
    ASN1_INTEGER *n;
};
ASN1_SEQUENCE(OPTLIST) = {
    ASN1_OPT(OPTLIST, l, INTLIST),
    ASN1_SIMPLE(OPTLIST, n, ASN1_INTEGER),
} static_ASN1_SEQUENCE_END(OPTLIST)

TEST(ItemTemplates, RefuseOptionsFromTheirField)
{
    value list = decode(ASN1_ITEM_rptr(INTLIST), "3006020101020102");
    ASSERT_TRUE(list);
    EXPECT_EQ(list.der(), "3006020101020102");
    // The octets are well formed, 5 + 3 = 8, so the refusal comes from the template and not from
    // the input.
    value opt = decode(ASN1_ITEM_rptr(OPTLIST), "3008" "3003020101" "020102");
    EXPECT_FALSE(opt);
    EXPECT_TRUE(raised(ASN1_R_ILLEGAL_OPTIONS_ON_ITEM_TEMPLATE));
}

TEST(Encoding, AllocatesExactlyOrWritesInPlace)
{
    value v = decode(ASN1_ITEM_rptr(ASN1_SEQUENCE_ANY), "3006020101020102");
    ASSERT_TRUE(v);
    // A null output pointer asks for the size alone: two header octets and six of content.
    EXPECT_EQ(ASN1_item_i2d(v.get(), nullptr, ASN1_ITEM_rptr(ASN1_SEQUENCE_ANY)), 8);
    unsigned char buf[10] = {};
    // A separate cursor is needed because the encoder moves it; buf itself must still mark the
    // start for the comparison below.
    unsigned char *p = buf;
    EXPECT_EQ(ASN1_item_i2d(v.get(), &p, ASN1_ITEM_rptr(ASN1_SEQUENCE_ANY)), 8);
    EXPECT_EQ(p, buf + 8) << "a caller's buffer cursor is advanced";
    EXPECT_EQ(crvn_test::to_hex(buf, 8), "3006020101020102");
}

}  // namespace
