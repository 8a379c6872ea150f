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
            if (faulty) {
                faults++;
                EXPECT_FALSE(strict_der(sig)) << "tcId " << id << ": " << t["comment"].str;
            } else {
                der++;
                EXPECT_TRUE(strict_der(sig)) << "tcId " << id << ": " << t["comment"].str;
            }
            if (t["result"].str == "valid") {
                EXPECT_TRUE(strict_der(sig)) << "tcId " << id;
            }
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
