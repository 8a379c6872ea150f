/* OBJECT IDENTIFIER content octets and the object table. */
#include <string>

#include <corvane/objects.h>

#include "asn1_testing.h"

using namespace asn1_testing;

namespace {

TEST(ObjectIdentifier, MalformedContentIsRefused)
{
    for (const char *hex : {"0600", "06022a86", "06032a8001", "0602802a"}) {
        value v = decode(ASN1_ITEM_rptr(ASN1_OBJECT), hex);
        EXPECT_FALSE(v) << hex;
        EXPECT_TRUE(raised(ASN1_R_INVALID_OBJECT_ENCODING)) << hex;
    }
    value cons = decode(ASN1_ITEM_rptr(ASN1_OBJECT), "2603060101");
    EXPECT_FALSE(cons);
    EXPECT_TRUE(raised(ASN1_R_TYPE_NOT_PRIMITIVE));
}

TEST(ObjectIdentifier, KnownIdentifiersDecodeToTheTableRecord)
{
    /* 2.16.840.1.101.3.4.2.1, SHA-256 */
    std::vector<unsigned char> der = crvn_test::from_hex("0609608648016503040201");
    const unsigned char *p = der.data();
    ASN1_OBJECT *o = d2i_ASN1_OBJECT(nullptr, &p, (long)der.size());
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o, OBJ_nid2obj(OBJ_obj2nid(o)));
    EXPECT_NE(OBJ_obj2nid(o), 0);
    ASN1_OBJECT_free(o);
}

TEST(ObjectIdentifier, UnknownIdentifiersAreCopied)
{
    /* 1.3.6.1.4.1.99999.1 is not in the table. */
    const std::string hex = "06092b0601040186 8d1f01";
    value v = decode(ASN1_ITEM_rptr(ASN1_OBJECT), hex);
    ASSERT_TRUE(v);
    const ASN1_OBJECT *o = v.as<ASN1_OBJECT>();
    EXPECT_EQ(OBJ_obj2nid(o), 0);
    EXPECT_EQ(OBJ_length(o), 9u);
    EXPECT_EQ(v.der(), "06092b06010401868d1f01");

    /* Decoding another unknown identifier into an allocated object reuses it. */
    std::vector<unsigned char> other = crvn_test::from_hex("060a2b06010401868d1f0203");
    const unsigned char *p = other.data();
    ASN1_VALUE *slot = v.get();
    ASSERT_EQ(ASN1_item_d2i(&slot, &p, (long)other.size(), ASN1_ITEM_rptr(ASN1_OBJECT)), v.get());
    EXPECT_EQ(v.der(), "060a2b06010401868d1f0203");

    /* A known identifier replaces it with the table's record. */
    std::vector<unsigned char> known = crvn_test::from_hex("0609608648016503040201");
    p = known.data();
    ASN1_VALUE *replaced = v.get();
    ASN1_OBJECT *table = reinterpret_cast<ASN1_OBJECT *>(
        ASN1_item_d2i(&replaced, &p, (long)known.size(), ASN1_ITEM_rptr(ASN1_OBJECT)));
    EXPECT_EQ(table, OBJ_nid2obj(OBJ_obj2nid(table)));
    *v.slot() = nullptr; /* the old record was freed by the decode */
}

TEST(ObjectIdentifier, EveryBuiltInObjectRoundTrips)
{
    int checked = 0;
    for (int nid = 0; nid < 1234; nid++) {
        ASN1_OBJECT *o = OBJ_nid2obj(nid);
        if (o == nullptr || OBJ_length(o) == 0) {
            crvn_test::drain_errors();
            continue;
        }
        unsigned char *der = nullptr;
        int len = i2d_ASN1_OBJECT(o, &der);
        ASSERT_GT(len, 0) << "nid " << nid;
        const unsigned char *p = der;
        ASN1_OBJECT *back = d2i_ASN1_OBJECT(nullptr, &p, len);
        /* The table's record comes back, not a copy; identifiers that two
         * records share come back as the one the lookup finds. */
        ASSERT_NE(back, nullptr) << "nid " << nid;
        EXPECT_EQ(OBJ_cmp(back, o), 0) << "nid " << nid;
        EXPECT_EQ(back, OBJ_nid2obj(OBJ_obj2nid(back))) << "nid " << nid;
        EXPECT_EQ(p, der + len);
        ASN1_OBJECT_free(back);
        CRYPTO_free(der, __FILE__, __LINE__);
        checked++;
    }
    EXPECT_GT(checked, 1000);
}

TEST(ObjectIdentifier, AnObjectWithoutOctetsIsNotWritten)
{
    /* The undefined object: nothing to encode. */
    EXPECT_EQ(i2d(reinterpret_cast<ASN1_VALUE *>(OBJ_nid2obj(0)), ASN1_ITEM_rptr(ASN1_OBJECT)), "");
}

}  // namespace
