/* The built-in table: its counts and indexes, and lookups of well-known objects in every direction. */
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "obj_test_util.h"

using namespace obj_test;

namespace {

// Walks the whole range of NIDs below kNumNid and then checks chosen records in detail. The walk
// sends each assigned record through number, name, text and encoding lookups, while the NIDs in
// kUnassigned must fail. The kWellKnown rows drive a parameterised test that compares names,
// dotted text and octets with fixed values, and another test looks for the table's identifiers
// inside key encodings read from files. A failed lookup by NID queues an error that raised()
// drains, so a closing queue_empty() sees only errors that no check expected.
constexpr int kNumNid = 1234;
const std::set<int> kUnassigned = {118, 124, 350, 511, 772, 774, 775, 1054, 1055};

}  // namespace

/* Every record is reachable through every index, and the counts are the promised ones. */
TEST(ObjTable, EveryRecordThroughEveryIndex)
{
    int assigned = 0, with_data = 0;
    for (int nid = 0; nid < kNumNid; nid++) {
        SCOPED_TRACE(nid);
        const ASN1_OBJECT *o = OBJ_nid2obj(nid);
        if (kUnassigned.count(nid) != 0) {
            EXPECT_EQ(o, nullptr);
            EXPECT_TRUE(raised(ERR_LIB_OBJ, OBJ_R_UNKNOWN_NID));
            continue;
        }
        ASSERT_NE(o, nullptr);
        assigned++;
        EXPECT_EQ(OBJ_obj2nid(o), nid);
        const char *sn = OBJ_nid2sn(nid), *ln = OBJ_nid2ln(nid);
        ASSERT_NE(sn, nullptr);
        ASSERT_NE(ln, nullptr);
        // NIDs 393 and 404 share the short name "NULL", so a lookup by that name cannot return
        // both numbers.
        if (std::strcmp(sn, "NULL") != 0) {
            EXPECT_EQ(OBJ_sn2nid(sn), nid) << sn;
            EXPECT_EQ(OBJ_ln2nid(ln), nid) << ln;
            EXPECT_EQ(OBJ_txt2nid(sn), nid) << sn;
        }
        EXPECT_EQ(std::strpbrk(sn, " \t,\"'"), nullptr) << sn;
        if (OBJ_length(o) == 0)
            continue;
        with_data++;
        /* Text to encoding and back, and the encoding index finds the record again. */
        std::string dotted = text_of(o, 1);
        // The second argument 1 makes the text be read as dotted numbers only, never as a name.
        ASN1_OBJECT *again = OBJ_txt2obj(dotted.c_str(), 1);
        ASSERT_NE(again, nullptr) << dotted;
        EXPECT_EQ(OBJ_cmp(again, o), 0) << dotted;
        EXPECT_EQ(text_of(again, 1), dotted);
        /* 1.3 has two names, "org" (379) and "identified-organization" (676); the lower NID answers. */
        EXPECT_EQ(OBJ_obj2nid(again), dotted == "1.3" ? 379 : nid) << dotted;
        // For 1.3 the record found is 379 even when the loop is at 676, so the long name would not
        // match there.
        if (dotted != "1.3") {
            EXPECT_EQ(text_of(again, 0), ln);
        }
        // For an identifier in the table, again is the table's own record, so this relies on
        // ASN1_OBJECT_free leaving such records in place.
        ASN1_OBJECT_free(again);
    }
    // 1234 numbers less the 9 in kUnassigned leave 1225; a change to the table has to update these
    // figures together.
    EXPECT_EQ(assigned, 1225);
    // The other 135 assigned records have no octets and skip the round trip.
    EXPECT_EQ(with_data, 1090);
    EXPECT_TRUE(queue_empty());
}

TEST(ObjTable, DecodedObjectFindsItsRecordByEncoding)
{
    /* An identifier in the table yields the table's own record. */
    EXPECT_EQ(OBJ_txt2obj("2.16.840.1.101.3.4.2.1", 1), OBJ_nid2obj(NID_SHA256));

    ASN1_OBJECT *unknown = OBJ_txt2obj("1.2.3.4.5.6.7.8.9", 1);
    ASSERT_NE(unknown, nullptr);
    // An unlisted identifier gives NID_undef without queueing an error, as the check at the end of
    // the test confirms.
    EXPECT_EQ(OBJ_obj2nid(unknown), NID_undef);
    EXPECT_EQ(OBJ_nid2sn(NID_undef), std::string("UNDEF"));
    ASN1_OBJECT_free(unknown);

    /* A record carrying only octets is looked up by them. */
    ASN1_OBJECT *fresh = ASN1_OBJECT_new();
    ASSERT_NE(fresh, nullptr);
    static const unsigned char ed25519[] = {0x2B, 0x65, 0x70};
    // The record only borrows this static array, so it is detached again before the record is
    // freed.
    fresh->data = ed25519;
    fresh->length = sizeof(ed25519);
    EXPECT_EQ(OBJ_obj2nid(fresh), NID_ED25519);
    fresh->length = 2; /* 1.3.101 is not in the table */
    EXPECT_EQ(OBJ_obj2nid(fresh), NID_undef);
    fresh->data = nullptr;
    fresh->length = 0;
    ASN1_OBJECT_free(fresh);
    EXPECT_EQ(OBJ_obj2nid(nullptr), NID_undef);
    EXPECT_TRUE(queue_empty());
}

// One expected record. The short and long names may differ only in case (SHA256, sha256) or be
// unrelated (CN, commonName), so each is checked through its own lookup.
struct well_known {
    int nid;
    const char *sn;
    const char *ln;
    const char *dotted;
    const char *octets; /* content octets where a published encoding shows them, else "" */
};

/*
 * Octets as printed in RFC 8017 section 9.2 (the DigestInfo prefixes of SHA-1, SHA-256
 * and, inside MD5's, rsadsi), RFC 8410 section 10 (X25519, Ed25519) and RFC 5280
 * appendix C (commonName); the key identifiers are checked against Wycheproof below.
 */
const well_known kWellKnown[] = {
    {NID_SHA256, "SHA256", "sha256", "2.16.840.1.101.3.4.2.1", "608648016503040201"},
    {NID_SHA1, "SHA1", "sha1", "1.3.14.3.2.26", "2b0e03021a"},
    {NID_rsaEncryption, "rsaEncryption", "rsaEncryption", "1.2.840.113549.1.1.1", ""},
    {NID_RSA_SHA256, "RSA-SHA256", "sha256WithRSAEncryption", "1.2.840.113549.1.1.11", ""},
    {NID_CN, "CN", "commonName", "2.5.4.3", "550403"},
    {NID_prime256v1, "prime256v1", "prime256v1", "1.2.840.10045.3.1.7", ""},
    {NID_secp384r1, "secp384r1", "secp384r1", "1.3.132.0.34", ""},
    {NID_id_ecPublicKey, "id-ecPublicKey", "id-ecPublicKey", "1.2.840.10045.2.1", ""},
    {NID_ED25519, "ED25519", "ED25519", "1.3.101.112", "2b6570"},
    {NID_X25519, "X25519", "X25519", "1.3.101.110", "2b656e"},
    {NID_rsadsi, "rsadsi", "RSA Data Security, Inc.", "1.2.840.113549", "2a864886f70d"},
    {NID_dhpublicnumber, "dhpublicnumber", "X9.42 DH", "1.2.840.10046.2.1", ""},
    {NID_id_aes256_GCM, "id-aes256-GCM", "aes-256-gcm", "2.16.840.1.101.3.4.1.46", ""},
    {NID_SM2, "SM2", "sm2", "1.2.156.10197.1.301", ""},
};

class WellKnown : public ::testing::TestWithParam<well_known> {};

TEST_P(WellKnown, AllDirections)
{
    const well_known &w = GetParam();
    EXPECT_EQ(OBJ_sn2nid(w.sn), w.nid);
    EXPECT_EQ(OBJ_ln2nid(w.ln), w.nid);
    EXPECT_EQ(OBJ_txt2nid(w.sn), w.nid);
    EXPECT_EQ(OBJ_txt2nid(w.ln), w.nid);
    // OBJ_txt2nid takes a short name, a long name or dotted text, and all three must lead to the
    // same NID.
    EXPECT_EQ(OBJ_txt2nid(w.dotted), w.nid);
    EXPECT_STREQ(OBJ_nid2sn(w.nid), w.sn);
    EXPECT_STREQ(OBJ_nid2ln(w.nid), w.ln);
    const ASN1_OBJECT *o = OBJ_nid2obj(w.nid);
    if (*w.octets != '\0') {
        EXPECT_EQ(hex_of(o), w.octets);
    }
    EXPECT_EQ(text_of(o, 1), w.dotted);
    EXPECT_EQ(text_of(o, 0), w.ln);
    // Both conversions must return the table's own pointer, which is why nothing is freed here.
    EXPECT_EQ(OBJ_txt2obj(w.sn, 0), o);
    EXPECT_EQ(OBJ_txt2obj(w.dotted, 1), o);
    // With no output buffer the call only measures the encoding.
    EXPECT_EQ(a2d_ASN1_OBJECT(nullptr, 0, w.dotted, -1), static_cast<int>(OBJ_length(o)));
    EXPECT_TRUE(queue_empty());
}

INSTANTIATE_TEST_SUITE_P(ObjTable, WellKnown, ::testing::ValuesIn(kWellKnown));

/* The algorithm identifiers inside Wycheproof's key encodings are the table's. */
TEST(ObjTable, KeyIdentifiersOfWycheproofKeys)
{
    CRVN_REQUIRE_VECTORS();
    struct key_file {
        const char *file;
        const char *field;
        std::vector<int> nids;
    };
    const key_file files[] = {
        {"ecdsa_secp256r1_sha256_test.json", "publicKeyDer", {NID_id_ecPublicKey, NID_prime256v1}},
        {"ecdsa_secp384r1_sha384_test.json", "publicKeyDer", {NID_id_ecPublicKey, NID_secp384r1}},
        {"ecdsa_secp256k1_sha256_test.json", "publicKeyDer", {NID_id_ecPublicKey, NID_secp256k1}},
        {"ecdsa_brainpoolP256r1_sha256_test.json", "publicKeyDer", {NID_id_ecPublicKey, NID_brainpoolP256r1}},
        {"ecdh_sect283k1_test.json", "public", {NID_id_ecPublicKey, NID_sect283k1}},
        {"ed25519_test.json", "publicKeyDer", {NID_ED25519}},
        {"ed448_test.json", "publicKeyDer", {NID_ED448}},
        {"rsa_signature_2048_sha256_test.json", "publicKeyDer", {NID_rsaEncryption}},
        {"dsa_2048_256_sha256_test.json", "publicKeyDer", {NID_DSA}},
    };
    for (const key_file &kf : files) {
        SCOPED_TRACE(kf.file);
        std::ifstream in(crvn_test::vectors_dir() + "/wycheproof/" + kf.file);
        ASSERT_TRUE(in.good());
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The file is searched as text, not parsed, so the tag must match its spacing exactly, and
        // only the first key in the file is examined.
        std::string tag = std::string("\"") + kf.field + "\": \"";
        size_t at = json.find(tag);
        ASSERT_NE(at, std::string::npos);
        // 80 hex digits cover the first 40 octets, where the algorithm identifiers stand ahead of
        // the key material.
        std::string der = json.substr(at + tag.size(), 80);
        for (int nid : kf.nids) {
            const ASN1_OBJECT *o = OBJ_nid2obj(nid);
            char tl[8];
            // Prefixes the content with the OBJECT IDENTIFIER tag 06 and a one-octet length. The
            // eight octets of prime256v1 give "0608", so a match needs the complete element and
            // not just its content.
            std::snprintf(tl, sizeof(tl), "06%02zx", OBJ_length(o));
            EXPECT_NE(der.find(tl + hex_of(o)), std::string::npos) << OBJ_nid2sn(nid) << " in " << der;
        }
    }
}

TEST(ObjTable, NamesAreCaseSensitive)
{
    // "sha256" is the long name and "SHA256" the short one, so each fails in the other's index;
    // OBJ_txt2nid below searches both.
    EXPECT_EQ(OBJ_sn2nid("sha256"), NID_undef);
    EXPECT_EQ(OBJ_ln2nid("SHA256"), NID_undef);
    EXPECT_EQ(OBJ_sn2nid(nullptr), NID_undef);
    EXPECT_EQ(OBJ_txt2nid("sha256"), NID_SHA256);
    /* uid (102) and UID (458) are different records. */
    EXPECT_EQ(OBJ_sn2nid("uid"), 102);
    EXPECT_EQ(OBJ_sn2nid("UID"), 458);
    EXPECT_TRUE(queue_empty());
}

TEST(ObjTable, EndsAndUnassignedNids)
{
    // NID 0 is a real record with names but no octets, unlike the unassigned numbers, which return
    // null and queue an error.
    EXPECT_STREQ(OBJ_nid2sn(0), "UNDEF");
    EXPECT_STREQ(OBJ_nid2ln(0), "undefined");
    // 1233 is the last number, kNumNid - 1.
    EXPECT_STREQ(OBJ_nid2sn(1233), "classSignToolKA1");
    EXPECT_EQ(OBJ_length(OBJ_nid2obj(0)), 0u);
    for (int nid : kUnassigned) {
        SCOPED_TRACE(nid);
        EXPECT_EQ(OBJ_nid2sn(nid), nullptr);
        // The queue is drained after each lookup, so the second check can only be met by an error
        // from OBJ_nid2ln.
        EXPECT_TRUE(raised(ERR_LIB_OBJ, OBJ_R_UNKNOWN_NID));
        EXPECT_EQ(OBJ_nid2ln(nid), nullptr);
        EXPECT_TRUE(raised(ERR_LIB_OBJ, OBJ_R_UNKNOWN_NID));
    }
    /* The records without identifier: the roots, the placeholders, names of algorithms. */
    for (int nid : {0, 181, 393, 404, 645, 646, NID_HMAC, NID_AES_128_CTR, NID_HKDF, NID_ffdhe2048})
        EXPECT_EQ(OBJ_length(OBJ_nid2obj(nid)), 0u) << nid;
    EXPECT_STREQ(OBJ_nid2sn(393), "NULL");
    EXPECT_STREQ(OBJ_nid2sn(404), "NULL");
    EXPECT_TRUE(queue_empty());
}

TEST(ObjTable, ErrorTexts)
{
    // The reason texts are loaded before they are looked up by packed code.
    ERR_load_OBJ_strings();
    EXPECT_STREQ(ERR_reason_error_string(ERR_PACK(ERR_LIB_OBJ, 0, OBJ_R_UNKNOWN_NID)), "unknown nid");
    EXPECT_STREQ(ERR_reason_error_string(ERR_PACK(ERR_LIB_OBJ, 0, OBJ_R_OID_EXISTS)), "oid exists");
    EXPECT_STREQ(ERR_reason_error_string(ERR_PACK(ERR_LIB_OBJ, 0, OBJ_R_UNKNOWN_OBJECT_NAME)),
                 "unknown object name");
}
