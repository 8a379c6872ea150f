/* X9.42 with the ASN.1 OtherInfo: RFC 2631's two examples and the rules on
 * the optional fields. */
#include "crypto/mac_testutil.h"
#include "internal/kdf_cores.h"

using namespace corvane;
using namespace crvn_test;

namespace {

// The 20-byte shared secret, 00 to 13, used by both tests.
const bytes kZz = from_hex("000102030405060708090a0b0c0d0e0f10111213");

TEST(X942kdf, Rfc2631Examples)
{
    const x942_cek_alg *des3 = x942_cek_alg_by_name("des3-wrap");
    ASSERT_NE(des3, nullptr);
    EXPECT_EQ(des3->key_len, 24u);
    x942_params p;
    // The parameters hold a pointer and a length, so the buffers assigned to p must stay alive
    // until the last x942kdf call that uses them.
    p.cek_oid = des3->oid;
    p.cek_oid_len = des3->oid_len;
    // 24 bytes is more than one SHA-1 digest of 20, so this example also covers a second counter
    // block.
    bytes out(24);
    ASSERT_EQ(x942kdf(hash_core_sha1(), kZz.data(), kZz.size(), p, out.data(), out.size()), core_status::ok);
    EXPECT_EQ(to_hex(out), "a09661392376f7044d9052a397883246b67f5f1ef63eb5fb");

    /* The second example wraps with RC2 (1.2.840.113549.1.9.16.3.7), which
     * the table does not list, and carries a partyAInfo. */
    const bytes rc2 = from_hex("060b2a864886f70d0109100307");
    // partyAInfo is 64 bytes, the same 32-byte pattern twice.
    const bytes party_a = from_hex("0123456789abcdeffedcba98765432010123456789abcdeffedcba9876543201"
                                   "0123456789abcdeffedcba98765432010123456789abcdeffedcba9876543201");
    // p is reused, so only the OID and the party field change; the key-bits setting keeps its
    // default from the first example.
    p.cek_oid = rc2.data();
    p.cek_oid_len = rc2.size();
    p.partyu = party_a.data();
    p.partyulen = party_a.size();
    bytes out2(16);
    ASSERT_EQ(x942kdf(hash_core_sha1(), kZz.data(), kZz.size(), p, out2.data(), out2.size()), core_status::ok);
    EXPECT_EQ(to_hex(out2), "48950c46e0530075403cce72889604e0");
}

TEST(X942kdf, OptionalFieldsAndRules)
{
    EXPECT_NE(x942_cek_alg_by_name("AES-256-WRAP"), nullptr);
    EXPECT_EQ(x942_cek_alg_by_name("AES-256-CBC"), nullptr);
    const x942_cek_alg *aes = x942_cek_alg_by_name("AES-128-WRAP");
    ASSERT_NE(aes, nullptr);
    // pub is 128 as a four-byte big-endian number, the bit length of the 16-byte key derived
    // below. It is the value that use_keybits would supply for that output size.
    const bytes pub = from_hex("00000080"), priv = from_hex("abcd"), v = from_hex("99");
    x942_params p;
    p.cek_oid = aes->oid;
    p.cek_oid_len = aes->oid_len;
    p.supp_pub = pub.data();
    p.supp_publen = pub.size();
    bytes out(16);
    // use_keybits is on by default, and giving suppPubInfo as well is a conflict that is refused.
    EXPECT_EQ(x942kdf(hash_core_sha256(), kZz.data(), kZz.size(), p, out.data(), 16), core_status::invalid_pubinfo);
    /* An explicit suppPubInfo equal to the key bits is the same as use-keybits. */
    p.use_keybits = false;
    ASSERT_EQ(x942kdf(hash_core_sha256(), kZz.data(), kZz.size(), p, out.data(), 16), core_status::ok);
    // q has to drop the explicit suppPubInfo when it turns use_keybits on, or it would meet the
    // conflict tested above. Its output goes to a separate buffer so that out stays as the
    // reference.
    x942_params q = p;
    q.use_keybits = true;
    q.supp_pub = nullptr;
    q.supp_publen = 0;
    bytes out_q(16);
    ASSERT_EQ(x942kdf(hash_core_sha256(), kZz.data(), kZz.size(), q, out_q.data(), 16), core_status::ok);
    EXPECT_EQ(to_hex(out), to_hex(out_q));
    /* Every further field changes the result. */
    q.partyv = v.data();
    q.partyvlen = v.size();
    ASSERT_EQ(x942kdf(hash_core_sha256(), kZz.data(), kZz.size(), q, out_q.data(), 16), core_status::ok);
    EXPECT_NE(to_hex(out), to_hex(out_q));
    // Keep the result that already includes partyv. Comparing with it, rather than with out, shows
    // that suppPrivInfo changes the output by itself.
    bytes before = out_q;
    q.supp_priv = priv.data();
    q.supp_privlen = priv.size();
    ASSERT_EQ(x942kdf(hash_core_sha256(), kZz.data(), kZz.size(), q, out_q.data(), 16), core_status::ok);
    EXPECT_NE(to_hex(before), to_hex(out_q));
    // An output length of zero is refused even though the parameters were accepted just above.
    EXPECT_EQ(x942kdf(hash_core_sha256(), kZz.data(), kZz.size(), q, out_q.data(), 0), core_status::bad_length);
}

}  // namespace
