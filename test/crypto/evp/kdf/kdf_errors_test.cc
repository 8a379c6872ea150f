/* The provided KDFs' checks: missing inputs, limits and unsupported
 * choices, each with its reason, at set time or at derive time. */
#include <cstdint>

#include <corvane/evperr.h>
#include <corvane/proverr.h>

#include "kdf_testutil.h"

using namespace crvn_test;

namespace {

// An at_set row must be refused by set_params itself. An at_derive row must be accepted there and
// refused by derive, which is where a missing input or a wrong output length can first be noticed.
enum when_t { at_set, at_derive };

struct err_case {
    const char *what;
    const char *kdf;
    kdf_params p;
    // The number of bytes asked of derive. The at_set rows never get that far and carry 0.
    size_t outlen;
    when_t when;
    int lib;
    // With 0 here only the refusal is checked, and lib is ignored.
    int reason;
};

// 16 bytes: a plain key for most rows, and exactly the AES-128 key length that the KRB5KDF rows
// need.
const char *kKey = "0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b";

// A row for a missing input supplies the others, so that the expected reason is the one raised.
// The X942KDF-ASN1 row without a secret lacks cekalg too, which pins that the secret is checked
// first. The pkcs5 rows set that parameter to 0, which turns the lower bounds on, and each then
// breaks one bound: a salt of 15 bytes where 16 pass, 999 iterations where 1000 pass, and a
// 13-byte key, which is 104 bits and under the 112 required.
std::vector<err_case> cases()
{
    // Several rows sit just past a limit. HKDF with SHA256 may give 255 blocks of 32 bytes, so 256
    // * 32 is one block too many, and extract_only wants exactly 32 bytes, so 31 fails. The two
    // TLS1-PRF seeds are joined, and 1000 + 25 exceeds 1024. KRB5KDF with AES-128 refuses 15 bytes
    // of output and a 17-byte constant, as key and block are both 16. The KBKDF feedback seed has
    // 2 bytes where an HMAC-SHA256 block has 32. For scrypt, n = 3 is not a power of two.
    return {
        {"hkdf no digest", "HKDF", kdf_params().hex("key", kKey), 16, at_derive, ERR_LIB_PROV,
         PROV_R_MISSING_MESSAGE_DIGEST},
        {"hkdf no key", "HKDF", kdf_params().str("digest", "SHA256"), 16, at_derive, ERR_LIB_PROV, PROV_R_MISSING_KEY},
        {"hkdf empty output", "HKDF", kdf_params().str("digest", "SHA256").hex("key", kKey), 0, at_derive,
         ERR_LIB_PROV, PROV_R_INVALID_KEY_LENGTH},
        {"hkdf mode 3", "HKDF", kdf_params().i("mode", 3), 0, at_set, ERR_LIB_PROV, PROV_R_INVALID_MODE},
        {"hkdf mode text", "HKDF", kdf_params().str("mode", "EXPAND"), 0, at_set, ERR_LIB_PROV, PROV_R_INVALID_MODE},
        {"hkdf extract size", "HKDF",
         kdf_params().str("digest", "SHA256").str("mode", "extract_only").hex("key", kKey), 31, at_derive,
         ERR_LIB_PROV, PROV_R_WRONG_OUTPUT_BUFFER_SIZE},
        {"hkdf 256 blocks", "HKDF", kdf_params().str("digest", "SHA256").hex("key", kKey), 256 * 32, at_derive,
         ERR_LIB_PROV, PROV_R_INVALID_KEY_LENGTH},
        {"hkdf xof digest", "HKDF", kdf_params().str("digest", "SHAKE-256"), 0, at_set, ERR_LIB_PROV,
         PROV_R_XOF_DIGESTS_NOT_ALLOWED},
        {"pbkdf2 no pass", "PBKDF2", kdf_params().text("salt", "salt"), 16, at_derive, ERR_LIB_PROV,
         PROV_R_MISSING_PASS},
        {"pbkdf2 no salt", "PBKDF2", kdf_params().text("pass", "pw"), 16, at_derive, ERR_LIB_PROV,
         PROV_R_MISSING_SALT},
        {"pbkdf2 zero iterations", "PBKDF2", kdf_params().u64("iter", 0), 0, at_set, ERR_LIB_PROV,
         PROV_R_INVALID_ITERATION_COUNT},
        {"pkcs5 short salt", "PBKDF2", kdf_params().i("pkcs5", 0).text("salt", "fifteen bytes!!"), 0, at_set,
         ERR_LIB_PROV, PROV_R_INVALID_SALT_LENGTH},
        {"pkcs5 few iterations", "PBKDF2", kdf_params().i("pkcs5", 0).u64("iter", 999), 0, at_set, ERR_LIB_PROV,
         PROV_R_INVALID_ITERATION_COUNT},
        {"pkcs5 short key", "PBKDF2",
         kdf_params().i("pkcs5", 0).text("pass", "pw").text("salt", "sixteen bytes!!!").u64("iter", 1000), 13,
         at_derive, ERR_LIB_PROV, PROV_R_INVALID_KEY_LEN},
        {"scrypt n 3", "SCRYPT", kdf_params().u64("n", 3), 0, at_set, 0, 0},
        {"scrypt r 0", "SCRYPT", kdf_params().u64("r", 0), 0, at_set, 0, 0},
        {"scrypt maxmem 0", "SCRYPT", kdf_params().u64("maxmem_bytes", 0), 0, at_set, 0, 0},
        {"scrypt no pass", "SCRYPT", kdf_params().text("salt", "s").u64("n", 2), 16, at_derive, ERR_LIB_PROV,
         PROV_R_MISSING_PASS},
        {"scrypt no salt", "SCRYPT", kdf_params().text("pass", "p").u64("n", 2), 16, at_derive, ERR_LIB_PROV,
         PROV_R_MISSING_SALT},
        {"scrypt memory", "SCRYPT", kdf_params().text("pass", "p").text("salt", "s").u64("maxmem_bytes", 1u << 20),
         16, at_derive, ERR_LIB_EVP, EVP_R_MEMORY_LIMIT_EXCEEDED},
        {"scrypt properties", "SCRYPT", kdf_params().str("properties", "provider=base"), 0, at_set, ERR_LIB_PROV,
         PROV_R_UNABLE_TO_LOAD_SHA256},
        {"sshkdf type G", "SSHKDF", kdf_params().str("type", "G"), 0, at_set, ERR_LIB_PROV, PROV_R_VALUE_ERROR},
        {"sshkdf type AB", "SSHKDF", kdf_params().str("type", "AB"), 0, at_set, ERR_LIB_PROV, PROV_R_VALUE_ERROR},
        {"sshkdf no xcghash", "SSHKDF",
         kdf_params().str("digest", "SHA1").hex("key", kKey).hex("session_id", "01").str("type", "A"), 8, at_derive,
         ERR_LIB_PROV, PROV_R_MISSING_XCGHASH},
        {"sshkdf no session id", "SSHKDF",
         kdf_params().str("digest", "SHA1").hex("key", kKey).hex("xcghash", "01").str("type", "A"), 8, at_derive,
         ERR_LIB_PROV, PROV_R_MISSING_SESSION_ID},
        {"sshkdf no type", "SSHKDF",
         kdf_params().str("digest", "SHA1").hex("key", kKey).hex("xcghash", "01").hex("session_id", "01"), 8,
         at_derive, ERR_LIB_PROV, PROV_R_MISSING_TYPE},
        {"sskdf no secret", "SSKDF", kdf_params().str("digest", "SHA256"), 8, at_derive, ERR_LIB_PROV,
         PROV_R_MISSING_SECRET},
        {"sskdf cmac", "SSKDF", kdf_params().str("mac", "CMAC"), 0, at_set, ERR_LIB_PROV, PROV_R_UNSUPPORTED_MAC_TYPE},
        {"sskdf hmac no digest", "SSKDF", kdf_params().str("mac", "HMAC").hex("secret", kKey), 8, at_derive,
         ERR_LIB_PROV, PROV_R_MISSING_MESSAGE_DIGEST},
        {"sskdf kmac short salt", "SSKDF", kdf_params().str("mac", "KMAC128").hex("secret", kKey).hex("salt", "0102"),
         8, at_derive, ERR_LIB_PROV, PROV_R_INVALID_KEY_LENGTH},
        {"x963 mac", "X963KDF", kdf_params().str("mac", "HMAC"), 0, at_set, ERR_LIB_PROV, PROV_R_NOT_SUPPORTED},
        {"x963 no digest", "X963KDF", kdf_params().hex("secret", kKey), 8, at_derive, ERR_LIB_PROV,
         PROV_R_MISSING_MESSAGE_DIGEST},
        {"tls1-prf no seed", "TLS1-PRF", kdf_params().str("digest", "SHA256").hex("secret", kKey), 8, at_derive,
         ERR_LIB_PROV, PROV_R_MISSING_SEED},
        {"tls1-prf no secret", "TLS1-PRF", kdf_params().str("digest", "SHA256").hex("seed", "01"), 8, at_derive,
         ERR_LIB_PROV, PROV_R_MISSING_SECRET},
        {"tls1-prf empty output", "TLS1-PRF", kdf_params().str("digest", "SHA256").hex("secret", "01").hex("seed", "01"),
         0, at_derive, ERR_LIB_PROV, PROV_R_INVALID_KEY_LENGTH},
        {"tls1-prf seed over 1024", "TLS1-PRF", kdf_params().oct("seed", bytes(1000)).oct("seed", bytes(25)), 0, at_set,
         0, 0},
        {"kbkdf kmac", "KBKDF", kdf_params().str("mac", "KMAC128"), 0, at_set, ERR_LIB_PROV, PROV_R_INVALID_MAC},
        {"kbkdf pipeline", "KBKDF", kdf_params().str("mode", "pipeline"), 0, at_set, ERR_LIB_PROV, PROV_R_INVALID_MODE},
        {"kbkdf no key", "KBKDF", kdf_params().str("mac", "HMAC").str("digest", "SHA256"), 8, at_derive, ERR_LIB_PROV,
         PROV_R_NO_KEY_SET},
        {"kbkdf no mac", "KBKDF", kdf_params().hex("key", kKey), 8, at_derive, ERR_LIB_PROV, PROV_R_MISSING_MAC},
        {"kbkdf cmac no cipher", "KBKDF", kdf_params().str("mac", "CMAC").hex("key", kKey), 8, at_derive, ERR_LIB_PROV,
         PROV_R_MISSING_CIPHER},
        {"kbkdf feedback seed", "KBKDF",
         kdf_params().str("mac", "HMAC").str("digest", "SHA256").str("mode", "feedback").hex("key", kKey)
             .hex("seed", "0102"),
         8, at_derive, ERR_LIB_PROV, PROV_R_INVALID_SEED_LENGTH},
        {"x942 no cek alg", "X942KDF-ASN1", kdf_params().str("digest", "SHA1").hex("secret", kKey), 16, at_derive,
         ERR_LIB_PROV, PROV_R_MISSING_CEK_ALG},
        {"x942 cbc cek alg", "X942KDF-ASN1", kdf_params().str("cekalg", "AES-128-CBC"), 0, at_set, ERR_LIB_PROV,
         PROV_R_UNSUPPORTED_CEK_ALG},
        {"x942 keybits and pubinfo", "X942KDF-ASN1",
         kdf_params().str("digest", "SHA1").hex("secret", kKey).str("cekalg", "AES-128-WRAP").hex("supp-pubinfo",
                                                                                                  "00000080"),
         16, at_derive, ERR_LIB_PROV, PROV_R_INVALID_PUBINFO},
        {"x942 no secret", "X942KDF-ASN1", kdf_params().str("digest", "SHA1"), 16, at_derive, ERR_LIB_PROV,
         PROV_R_MISSING_SECRET},
        {"krb5 no cipher", "KRB5KDF", kdf_params().hex("key", kKey).hex("constant", "01"), 16, at_derive, ERR_LIB_PROV,
         PROV_R_MISSING_CIPHER},
        {"krb5 no constant", "KRB5KDF", kdf_params().str("cipher", "AES-128-CBC").hex("key", kKey), 16, at_derive,
         ERR_LIB_PROV, PROV_R_MISSING_CONSTANT},
        {"krb5 no key", "KRB5KDF", kdf_params().str("cipher", "AES-128-CBC").hex("constant", "01"), 16, at_derive,
         ERR_LIB_PROV, PROV_R_MISSING_KEY},
        {"krb5 output size", "KRB5KDF",
         kdf_params().str("cipher", "AES-128-CBC").hex("key", kKey).hex("constant", "0000000299"), 15, at_derive,
         ERR_LIB_PROV, PROV_R_WRONG_OUTPUT_BUFFER_SIZE},
        {"krb5 long constant", "KRB5KDF",
         kdf_params().str("cipher", "AES-128-CBC").hex("key", kKey).oct("constant", bytes(17, 1)), 16, at_derive,
         ERR_LIB_PROV, PROV_R_INVALID_CONSTANT_LENGTH},
        {"krb5 stream cipher", "KRB5KDF", kdf_params().str("cipher", "AES-128-CTR"), 0, at_set, ERR_LIB_PROV,
         ERR_R_UNSUPPORTED},
        {"pkcs12 no digest", "PKCS12KDF", kdf_params().text("pass", "p").text("salt", "s").i("id", 1), 8, at_derive,
         ERR_LIB_PROV, PROV_R_MISSING_MESSAGE_DIGEST},
    };
}

TEST(KdfErrors, EachCheckRaisesItsReason)
{
    for (err_case &c : cases()) {
        SCOPED_TRACE(c.what);
        // The reason is read from the error queue later, so nothing from before this row may
        // remain in it.
        drain_errors();
        kdf_ctx_ptr ctx = new_kdf_ctx(c.kdf);
        ASSERT_NE(ctx, nullptr);
        int set = EVP_KDF_CTX_set_params(ctx.get(), c.p.get());
        if (c.when == at_set) {
            EXPECT_EQ(set, 0);
        } else {
            ASSERT_EQ(set, 1);
            // The extra byte keeps the buffer non-empty in the rows with outlen 0, so that derive
            // refuses the length and not a null pointer. The fill value marks bytes that were
            // never written: after the failure each requested byte must still be 0xAA or have been
            // cleared to 0.
            bytes out(c.outlen + 1, 0xAA);
            EXPECT_EQ(EVP_KDF_derive(ctx.get(), out.data(), c.outlen), 0);
            /* No partial key is left behind. */
            for (size_t i = 0; i < c.outlen; i++)
                ASSERT_TRUE(out[i] == 0 || out[i] == 0xAA) << i;
        }
        if (c.reason != 0) {
            EXPECT_LAST_ERROR(c.lib, c.reason);
        }
        drain_errors();
    }
}

TEST(KdfErrors, LimitsThatAreAccepted)
{
    kdf_params hkdf;
    hkdf.str("digest", "SHA256").hex("key", kKey);
    // The block counter of HKDF is a single byte, so 255 blocks are the most it can give: 255 * 32
    // = 8160 bytes, or 255 * 64 hex digits.
    EXPECT_EQ(kdf_hex("HKDF", hkdf, 255 * 32).size(), 255 * 64u);
    kdf_params lower;
    lower.str("digest", "SHA256").str("mode", "extract_only").hex("key", kKey);
    // The one length extract_only takes with SHA256; the table above refuses 31.
    EXPECT_EQ(kdf_hex("HKDF", lower, 32).size(), 64u);
    kdf_params pb;
    pb.text("pass", "pw").text("salt", "salt").u64("iter", 1);
    // One iteration, a 4-byte salt and a 1-byte key all pass, because the pkcs5 bounds do not
    // apply unless they are asked for.
    EXPECT_EQ(kdf_hex("PBKDF2", pb, 1).size(), 2u);
    kdf_params seed;
    // Repeated seed entries are appended to each other: 1000 + 24 = 1024 bytes, exactly the limit.
    seed.str("digest", "SHA256").hex("secret", "01").oct("seed", bytes(1000)).oct("seed", bytes(24));
    EXPECT_EQ(kdf_hex("TLS1-PRF", seed, 8).size(), 16u);
    // The two ends of the accepted range of types; the table above refuses G, the letter after it.
    for (const char *t : {"A", "F"}) {
        kdf_params ssh;
        ssh.str("digest", "SHA1").hex("key", kKey).hex("xcghash", "01").hex("session_id", "02").str("type", t);
        EXPECT_EQ(kdf_hex("SSHKDF", ssh, 8).size(), 16u) << t;
    }
}

/* The lower bounds are off by default and apply at derive time to inputs
 * set before they were turned on. */
TEST(KdfErrors, Pkcs5ChecksTurnedOnLater)
{
    kdf_ctx_ptr ctx = new_kdf_ctx("PBKDF2");
    kdf_params small;
    // Both values are below the bounds of 16 salt bytes and 1000 iterations, and are stored while
    // those bounds are off.
    small.text("pass", "pw").text("salt", "salt").u64("iter", 1);
    ASSERT_EQ(EVP_KDF_CTX_set_params(ctx.get(), small.get()), 1);
    bytes out(16);
    ASSERT_EQ(EVP_KDF_derive(ctx.get(), out.data(), out.size()), 1);
    kdf_params on;
    // The sense is inverted: 0 turns the checks on. This call brings no salt or count of its own,
    // so it succeeds although the stored ones are too small, and the refusal comes from derive.
    on.i("pkcs5", 0);
    ASSERT_EQ(EVP_KDF_CTX_set_params(ctx.get(), on.get()), 1);
    EXPECT_EQ(EVP_KDF_derive(ctx.get(), out.data(), out.size()), 0);
    EXPECT_NE(last_error(), 0u);
    kdf_params off;
    // Any nonzero value turns the checks off, not just 1. The derive that follows gets no new
    // inputs, so the failed one must have left the password, salt and count in place.
    off.i("pkcs5", 7);
    ASSERT_EQ(EVP_KDF_CTX_set_params(ctx.get(), off.get()), 1);
    EXPECT_EQ(EVP_KDF_derive(ctx.get(), out.data(), out.size()), 1);
}

/* A 5-byte secret: P_MD5 keyed with bytes 1-3 XOR P_SHA1 keyed with bytes 3-5. */
TEST(KdfErrors, Tls1PrfMd5Sha1SplitsAnOddSecret)
{
    kdf_params both, md5, sha1;
    // Each half has (5 + 1) / 2 = 3 bytes, so the middle byte 03 belongs to both: MD5 gets 01 02
    // 03 and SHA1 gets 03 04 05.
    both.str("digest", "MD5-SHA1").hex("secret", "0102030405").text("seed", "seed");
    md5.str("digest", "MD5").hex("secret", "010203").text("seed", "seed");
    sha1.str("digest", "SHA1").hex("secret", "030405").text("seed", "seed");
    // 40 bytes take three MD5 blocks of 16 but two SHA1 blocks of 20, so the two streams change
    // blocks at different places and the XOR must run over bytes, not blocks.
    bytes a = from_hex(kdf_hex("TLS1-PRF", md5, 40)), b = from_hex(kdf_hex("TLS1-PRF", sha1, 40));
    // The loop below indexes b by the length of a, so both lengths must be settled first.
    ASSERT_EQ(a.size(), 40u);
    ASSERT_EQ(b.size(), 40u);
    for (size_t i = 0; i < a.size(); i++)
        a[i] ^= b[i];
    EXPECT_EQ(kdf_hex("TLS1-PRF", both, 40), to_hex(a));
}

}  // namespace
