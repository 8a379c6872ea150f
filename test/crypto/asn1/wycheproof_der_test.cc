/* The ECDSA signature encodings of Wycheproof, decoded as
 * SEQUENCE { r INTEGER, s INTEGER }.  A signature is strict DER when it
 * decodes, uses all its bytes and re-encodes to exactly those bytes. */
#include <set>
#include <string>

#include "asn1_testing.h"
#include "json_reader.h"

using namespace asn1_testing;

namespace {

struct SIG {
    ASN1_INTEGER *r;
    ASN1_INTEGER *s;
};
ASN1_SEQUENCE(SIG) = {
    ASN1_SIMPLE(SIG, r, ASN1_INTEGER),
    ASN1_SIMPLE(SIG, s, ASN1_INTEGER),
} static_ASN1_SEQUENCE_END(SIG)

/* An independent check of DER for exactly this shape: minimal lengths,
 * minimal non-empty integers, nothing left over. */
bool der_length(const unsigned char *&p, const unsigned char *end, size_t &len)
{
    if (p >= end)
        return false;
    unsigned char b = *p++;
    if (b < 0x80) {
        len = b;
        return true;
    }
    size_t n = b & 0x7f;
    if (n == 0 || n > 4 || (size_t)(end - p) < n || p[0] == 0)
        return false;
    len = 0;
    for (size_t i = 0; i < n; i++)
        len = (len << 8) | *p++;
    return len >= 0x80;
}

bool der_integer(const unsigned char *&p, const unsigned char *end)
{
    size_t len;
    if (p >= end || *p++ != 0x02 || !der_length(p, end, len) || len == 0 || (size_t)(end - p) < len)
        return false;
    if (len > 1 && ((p[0] == 0x00 && !(p[1] & 0x80)) || (p[0] == 0xff && (p[1] & 0x80))))
        return false;
    p += len;
    return true;
}

bool is_der_signature(const std::string &hex)
{
    std::vector<unsigned char> b = crvn_test::from_hex(hex);
    const unsigned char *p = b.data(), *end = p + b.size();
    size_t len;
    if (b.empty() || *p++ != 0x30 || !der_length(p, end, len) || len != (size_t)(end - p))
        return false;
    return der_integer(p, end) && der_integer(p, end) && p == end;
}

/* Flags naming a fault of the encoding rather than of the values. */
const std::set<std::string> encoding_faults = {"BerEncodedSignature", "InvalidEncoding", "InvalidTypesInSignature"};

bool strict_der(const std::string &hex)
{
    long used = 0;
    ASN1_VALUE *v = d2i(ASN1_ITEM_rptr(SIG), hex, &used);
    if (v == nullptr) {
        crvn_test::drain_errors();
        return false;
    }
    bool same = used == (long)hex.size() / 2 && i2d(v, ASN1_ITEM_rptr(SIG)) == hex;
    ASN1_item_free(v, ASN1_ITEM_rptr(SIG));
    return same;
}

class WycheproofEcdsaDer : public testing::TestWithParam<const char *> {};

TEST_P(WycheproofEcdsaDer, FaultyEncodingsAreRefusedAndDerIsReproduced)
{
    CRVN_REQUIRE_VECTORS();
    std::string text;
    ASSERT_TRUE(json::read_file(crvn_test::vectors_dir() + "/wycheproof/" + GetParam(), text));
    json::node root = json::parser(text).parse();
    int faults = 0, der = 0;
    for (const json::node &group : root["testGroups"].items) {
        for (const json::node &t : group["tests"].items) {
            const std::string &sig = t["sig"].str;
            bool faulty = false;
            for (const json::node &f : t["flags"].items)
                faulty |= encoding_faults.count(f.str) != 0;
            int id = (int)t["tcId"].number;
            bool strict = strict_der(sig);
            if (faulty) {
                faults++;
                EXPECT_FALSE(strict) << "tcId " << id << ": " << t["comment"].str;
            }
            if (t["result"].str == "valid") {
                EXPECT_TRUE(strict) << "tcId " << id << ": " << t["comment"].str;
            }
            /* Every other test too: the codec agrees with the plain DER rules. */
            EXPECT_EQ(strict, is_der_signature(sig)) << "tcId " << id << ": " << t["comment"].str;
            der += strict ? 1 : 0;
        }
    }
    EXPECT_GT(faults, 100);
    EXPECT_GT(der, 100);
}

INSTANTIATE_TEST_SUITE_P(Files, WycheproofEcdsaDer,
                         testing::Values("ecdsa_secp256r1_sha256_test.json", "ecdsa_secp384r1_sha384_test.json",
                                         "ecdsa_secp256k1_sha256_test.json",
                                         "ecdsa_brainpoolP256r1_sha256_test.json"));

}  // namespace
