/* What each mechanism sets up: strength and limits per primitive, the
 * names it accepts, and the CTR counter's carry across the 32-bit kernel. */
#include <cstring>

#include "rand_fixture.h"

using namespace crvn_test;

namespace {

// Pins down the limits each DRBG mechanism reports, the primitive names it takes, and its counter
// arithmetic. A table row picks a mechanism and an optional primitive; the parameterized test
// builds an uninstantiated generator over a test parent, applies the row and compares the bounds.
// The name tests empty the error queue first, since they compare its whole contents afterwards.
// The counter tests do instantiate: one swaps in a cipher that returns its input, so counter
// blocks show up as output, and the other runs the AES kernel and the plain block function side by
// side.
struct limits_case {
    const char *label;
    int mech; /* 0 CTR with df, 1 CTR without, 2 HASH, 3 HMAC */
    const char *prim; /* cipher or digest name; NULL for none set */
    unsigned int strength;
    // Lengths are in bytes and strength in bits. In rows with a derivation function or a digest,
    // min_entropy is strength / 8 and min_nonce is half of that: 192 bits need 24 bytes of entropy
    // and 12 of nonce.
    size_t seedlen, min_entropy, max_entropy, min_nonce, max_nonce, max_pers, max_adin;
};

// Shorthand for the table: the ceiling expected where the primitive sets no tighter one.
constexpr size_t M = corvane::kDrbgMaxLength;

// For CTR, seedlen is the key length plus the 16-byte block, so AES-192 gives 24 + 16 = 40.
// Without the derivation function, entropy must be exactly seedlen bytes, no nonce is taken, and
// the other inputs are capped at seedlen. HASH uses 55 or 111 bytes; SHA-512/224 stays at 55
// although SHA-512 has 111. For HMAC it is the digest's output length.
const limits_case kLimits[] = {
    {"ctr_df_unset", 0, nullptr, 0, 0, 0, M, 0, M, M, M},
    {"ctr_nodf_unset", 1, nullptr, 0, 0, M, M, 0, 0, M, M},
    {"ctr_df_aes128", 0, "AES-128-CTR", 128, 32, 16, M, 8, M, M, M},
    {"ctr_df_aes192", 0, "AES-192-CTR", 192, 40, 24, M, 12, M, M, M},
    {"ctr_df_aes256", 0, "AES-256-CTR", 256, 48, 32, M, 16, M, M, M},
    {"ctr_nodf_aes128", 1, "AES-128-CTR", 128, 32, 32, 32, 0, 0, 32, 32},
    {"ctr_nodf_aes256", 1, "AES-256-CTR", 256, 48, 48, 48, 0, 0, 48, 48},
    {"hash_unset", 2, nullptr, 0, 0, 0, M, 0, M, M, M},
    {"hash_sha1", 2, "SHA-1", 128, 55, 16, M, 8, M, M, M},
    {"hash_sha224", 2, "SHA-224", 192, 55, 24, M, 12, M, M, M},
    {"hash_sha256", 2, "SHA-256", 256, 55, 32, M, 16, M, M, M},
    {"hash_sha384", 2, "SHA-384", 256, 111, 32, M, 16, M, M, M},
    {"hash_sha512", 2, "SHA-512", 256, 111, 32, M, 16, M, M, M},
    {"hash_sha512_224", 2, "SHA-512/224", 192, 55, 24, M, 12, M, M, M},
    {"hmac_sha1", 3, "SHA-1", 128, 20, 16, M, 8, M, M, M},
    {"hmac_sha256", 3, "SHA-256", 256, 32, 32, M, 16, M, M, M},
    {"hmac_sha512", 3, "SHA-512", 256, 64, 32, M, 16, M, M, M},
};

class DrbgLimits : public ::testing::TestWithParam<limits_case> {};

TEST_P(DrbgLimits, StrengthAndBoundsFollowThePrimitive)
{
    const limits_case &c = GetParam();
    // Strength 1024 exceeds that of all rows, so the parent is never the limiting factor. It
    // replays no entropy, because the generator is not instantiated here.
    test_rand_ptr parent = make_test_rand(1024, {});
    ASSERT_TRUE(parent);
    // Indexed by c.mech. Entries 0 and 1 are the same mechanism; they differ just in the
    // derivation function flag switched below.
    static const corvane::drbg_mechanism *mechs[] = {
        &corvane::drbg_ctr_mechanism, &corvane::drbg_ctr_mechanism, &corvane::drbg_hash_mechanism,
        &corvane::drbg_hmac_mechanism};
    drbg_ptr d(
        corvane::drbg_new(nullptr, parent.get(), &corvane::test_rand_parent_fns, nullptr, mechs[c.mech]));
    ASSERT_TRUE(d);
    // This alone changes the bounds, even with no cipher set: the minimum entropy goes from 0 in
    // ctr_df_unset to M in ctr_nodf_unset.
    if (c.mech == 1) {
        ASSERT_EQ(corvane::drbg_ctr_set_use_df(d.get(), 0), 1);
    }
    // Rows without a primitive skip this and check the values the generator has before a cipher or
    // digest is chosen.
    if (c.prim != nullptr) {
        if (c.mech <= 1)
            ASSERT_EQ(corvane::drbg_ctr_set_cipher(d.get(), corvane::drbg_ctr_aes_cipher(c.prim)), 1);
        else if (c.mech == 2)
            ASSERT_EQ(corvane::drbg_hash_set_digest(d.get(), corvane::drbg_digest_by_name(c.prim)), 1);
        else
            ASSERT_EQ(corvane::drbg_hmac_set_digest(d.get(), corvane::drbg_digest_by_name(c.prim)), 1);
    }
    EXPECT_EQ(get_param<unsigned int>(d.get(), "strength"), c.strength);
    // Read straight from the struct, while the other limits go through the parameter query.
    EXPECT_EQ(d->seedlen, c.seedlen);
    // The request limit and the reseed interval (3600 seconds, one hour) are the same for all
    // rows, so they are not table columns.
    EXPECT_EQ(get_param<size_t>(d.get(), "max_request"), 65536u);
    EXPECT_EQ(get_param<size_t>(d.get(), "min_entropylen"), c.min_entropy);
    EXPECT_EQ(get_param<size_t>(d.get(), "max_entropylen"), c.max_entropy);
    EXPECT_EQ(get_param<size_t>(d.get(), "min_noncelen"), c.min_nonce);
    EXPECT_EQ(get_param<size_t>(d.get(), "max_noncelen"), c.max_nonce);
    EXPECT_EQ(get_param<size_t>(d.get(), "max_perslen"), c.max_pers);
    EXPECT_EQ(get_param<size_t>(d.get(), "max_adinlen"), c.max_adin);
    EXPECT_EQ(get_param<time_t>(d.get(), "reseed_time_interval"), 3600);
}

// The label becomes part of the test name, where GoogleTest accepts letters, digits and
// underscores and requires uniqueness. That is why rows carry hash_sha512_224 beside the digest
// name SHA-512/224.
INSTANTIATE_TEST_SUITE_P(Table, DrbgLimits, ::testing::ValuesIn(kLimits),
                         [](const auto &info) { return std::string(info.param.label); });

TEST(DrbgNames, CtrNeedsACounterModeAesCipher)
{
    // Errors left over from earlier tests on this thread would break the exact comparisons below,
    // which demand a single entry.
    drain_errors();
    EXPECT_EQ(corvane::drbg_ctr_aes_cipher("AES-256-CBC"), nullptr);
    EXPECT_EQ(drain_errors(), std::vector<unsigned long>{prov_err(PROV_R_REQUIRE_CTR_MODE_CIPHER)});
    EXPECT_EQ(corvane::drbg_ctr_aes_cipher("ARIA-128-CTR"), nullptr);
    EXPECT_EQ(drain_errors(), std::vector<unsigned long>{prov_err(PROV_R_UNABLE_TO_FIND_CIPHERS)});
    // Lookup ignores case, but the binding reports its canonical upper-case name.
    const corvane::drbg_block_cipher *c = corvane::drbg_ctr_aes_cipher("aes-192-ctr");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->key_len, 24u);
    EXPECT_STREQ(c->name, "AES-192-CTR");

    test_rand_ptr parent = make_test_rand(1024, {});
    drbg_ptr d(corvane::drbg_new(nullptr, parent.get(), &corvane::test_rand_parent_fns, nullptr,
                                 &corvane::drbg_ctr_mechanism));
    ASSERT_TRUE(d);
    // A null cipher is refused with an error, and the generator still has no cipher afterwards.
    EXPECT_EQ(corvane::drbg_ctr_set_cipher(d.get(), nullptr), 0);
    EXPECT_EQ(drain_errors(), std::vector<unsigned long>{prov_err(PROV_R_MISSING_CIPHER)});
    EXPECT_EQ(corvane::drbg_ctr_cipher(d.get()), nullptr);
}

TEST(DrbgNames, DigestsMustHaveAFixedLength)
{
    drain_errors();
    // One name in each case, so the refusal cannot depend on spelling.
    for (const char *xof : {"SHAKE-128", "shake256"}) {
        EXPECT_EQ(corvane::drbg_digest_by_name(xof), nullptr);
        EXPECT_EQ(drain_errors(), std::vector<unsigned long>{prov_err(PROV_R_XOF_DIGESTS_NOT_ALLOWED)});
    }
    EXPECT_EQ(corvane::drbg_digest_by_name("NO-SUCH-DIGEST"), nullptr);
    EXPECT_EQ(drain_errors(), std::vector<unsigned long>{prov_err(ERR_R_UNSUPPORTED)});
    // The alias resolves to the very same object as the accessor, so comparing pointers is enough.
    EXPECT_EQ(corvane::drbg_digest_by_name("sha2-256"), corvane::hash_core_sha256());
}

/* A stand-in cipher that returns its input, so the generator's output is
 * its counter blocks.  The key schedule is unused. */
int identity_set_key(void *, const unsigned char *, size_t) { return 1; }
void identity_block(const unsigned char in[16], unsigned char out[16], const void *) { memmove(out, in, 16); }
/* Counter mode as the kernels do it: only the low 32 bits move, wrapping. */
void identity_ctr32(const unsigned char *in, unsigned char *out, size_t blocks, const void *,
                    const unsigned char ivec[16])
{
    // Works on a copy because the caller's counter block is const; the caller has to advance its
    // own.
    unsigned char ctr[16];
    memcpy(ctr, ivec, 16);
    for (size_t i = 0; i < blocks; i++) {
        for (int j = 0; j < 16; j++)
            out[16 * i + j] = in[16 * i + j] ^ ctr[j];
        // Moves on to the next higher byte only when the current one wraps to 0, and stops after
        // byte 12. From ffffffff the low word becomes 00000000 and byte 11 is untouched, so the
        // carry is left to the generator.
        for (int j = 15; j >= 12 && ++ctr[j] == 0; j--) {
        }
    }
}

// The parameter says whether the identity cipher offers a counter kernel; both settings must give
// the same blocks.
class CtrCounter : public ::testing::TestWithParam<bool> {};

TEST_P(CtrCounter, OutputBlocksCountOnAcrossTheLow32Bits)
{
    const corvane::drbg_block_cipher identity = {
        "ID-128-CTR", 16, 1, identity_set_key, identity_block, GetParam() ? identity_ctr32 : nullptr};
    /* Without derivation function and with K = V = 0, instantiation XORs
     * the blocks 1 and 2 into the entropy: K = e[0..16) ^ 1, V = e[16..32) ^ 2.
     * Choose V = 2^32 - 3 so the output runs across the carry. */
    bytes entropy(32, 0);
    // Cancels the 1 that instantiation XORs in, which leaves K all zero.
    entropy[15] = 0x01;
    const unsigned char v[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xfd};
    // Applies the 2 in advance so that it cancels too: the last byte is stored as fd ^ 02 = ff,
    // and instantiation turns it back into fd.
    for (int i = 0; i < 16; i++)
        entropy[16 + i] = static_cast<unsigned char>(v[i] ^ (i == 15 ? 2 : 0));
    test_rand_ptr parent = make_test_rand(1024, entropy);
    drbg_ptr d(corvane::drbg_new(nullptr, parent.get(), &corvane::test_rand_parent_fns, nullptr,
                                 &corvane::drbg_ctr_mechanism));
    ASSERT_TRUE(d);
    ASSERT_EQ(corvane::drbg_ctr_set_use_df(d.get(), 0), 1);
    ASSERT_EQ(corvane::drbg_ctr_set_cipher(d.get(), &identity), 1);
    const unsigned char none = 0;
    ASSERT_EQ(corvane::drbg_instantiate(d.get(), 0, 0, &none, 0), 1);

    // Five whole blocks and a 4-byte tail, 84 bytes, so the partial last block is covered as well.
    bytes out = generate(d.get(), 5 * 16 + 4);
    ASSERT_EQ(out.size(), 84u);
    // V is incremented before use, so the first block ends in fffffffe, not fffffffd. The third
    // block is where the low word wraps: the 1 in front of 00000000 is the carry that the kernel
    // by itself would lose.
    const char *expect[] = {
        "000000000000000000000000fffffffe", "000000000000000000000000ffffffff",
        "00000000000000000000000100000000", "00000000000000000000000100000001",
        "00000000000000000000000100000002", "00000000",
    };
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(to_hex(out.data() + 16 * i, i < 5 ? 16 : 4), expect[i]) << "block " << i;
}

INSTANTIATE_TEST_SUITE_P(Kernels, CtrCounter, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "Ctr32Kernel" : "BlockByBlock"; });

TEST(DrbgMechanism, CtrWithAndWithoutCounterKernelAgree)
{
    /* The AES binding's counter kernel against its own block function. */
    const corvane::drbg_block_cipher *aes = corvane::drbg_ctr_aes_cipher("AES-128-CTR");
    ASSERT_NE(aes, nullptr);
    // A copy, so clearing the kernel pointer does not alter the shared AES binding. It is declared
    // before b and therefore outlives it.
    corvane::drbg_block_cipher blockwise = *aes;
    blockwise.ctr32 = nullptr;
    const bytes ent = counting_bytes(4096), nonce = counting_bytes(8, 9);
    // Two parents with identical input, so that draws by one generator cannot shift what the other
    // receives.
    test_rand_ptr p1 = make_test_rand(1024, ent, nonce), p2 = make_test_rand(1024, ent, nonce);
    drbg_ptr a = make_ctr(p1.get(), &corvane::test_rand_parent_fns, "AES-128-CTR");
    drbg_ptr b(corvane::drbg_new(nullptr, p2.get(), &corvane::test_rand_parent_fns, nullptr,
                                 &corvane::drbg_ctr_mechanism));
    ASSERT_TRUE(a && b);
    ASSERT_EQ(corvane::drbg_ctr_set_cipher(b.get(), &blockwise), 1);
    ASSERT_EQ(corvane::drbg_instantiate(a.get(), 0, 0, nullptr, 0), 1);
    ASSERT_EQ(corvane::drbg_instantiate(b.get(), 0, 0, nullptr, 0), 1);
    // Covers less than a block, exactly one, one byte short of two, 62 blocks plus 8 bytes, and
    // the largest permitted request. The generators carry their state from size to size, so the
    // later rounds also compare the state left by earlier ones.
    for (size_t n : {1, 16, 31, 1000, 65536}) {
        SCOPED_TRACE(n);
        bytes x = generate(a.get(), n, {7}), y = generate(b.get(), n, {7});
        // generate() returns an empty vector on failure; without this check two failed calls would
        // compare equal.
        ASSERT_EQ(x.size(), n);
        EXPECT_EQ(x, y);
    }
}

}  // namespace
