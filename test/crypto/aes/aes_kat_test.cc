/* AES known answers (FIPS 197, SP 800-38A, the NIST KAT and MMT files)
 * through every kernel the capability vector can select. */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/aes.h>

#include "crypto/cipher_testutil.h"
#include "internal/aes.h"
#include "internal/modes.h"

namespace {

using crvn_test::bytes;
using crvn_test::from_hex;
using crvn_test::to_hex;

// Runs each test once per kernel name. SetUp narrows the capability bits to those of the named
// kernel and then asks the library to choose, so the tests exercise the selection code as well as
// the kernel it returns.
class AesKernel : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override
    {
        // The scope must exist before aes_select_kernel() runs, because the selection depends on
        // the capability bits in force at that moment.
        scope_ = std::make_unique<crvn_test::cap_scope>(crvn_test::kernel_by_name(GetParam()).w);
        k_ = corvane::aes_select_kernel();
    }
    void TearDown() override { scope_.reset(); }

    // Builds a schedule for either direction from the raw key, whose size gives the bit length: 24
    // bytes become 192. The check is an EXPECT because a fatal assertion cannot be used in a
    // function that returns a value.
    corvane::aes_key_schedule key(const bytes &k, bool enc)
    {
        corvane::aes_key_schedule ks{};
        int bits = int(k.size() * 8);
        EXPECT_EQ((enc ? k_->set_encrypt_key : k_->set_decrypt_key)(k.data(), bits, &ks), 0);
        return ks;
    }

    std::unique_ptr<crvn_test::cap_scope> scope_;
    const corvane::aes_kernel *k_ = nullptr;
};

// The two arrays are matched by index: entry i of kExpected is the name the library's kernel
// reports when the parameter is entry i of kKernelNames. A new kernel needs an entry in both, and
// the loop bound below raised.
const char *kKernelNames[] = {"portable", "ssse3", "aesni", "vaes"};
const char *kExpected[] = {"ct64", "vpaes", "aesni", "vaes"};

TEST_P(AesKernel, SelectedByCapabilityBits)
{
    for (size_t i = 0; i < 4; ++i) {
        if (GetParam() == kKernelNames[i]) {
            EXPECT_STREQ(k_->name, kExpected[i]);
        }
    }
}

/* FIPS 197 appendix C. */
struct fips_case {
    // Both members are hex text. The counter test reuses the type with a four-block ct.
    const char *key, *ct;
};
const fips_case kFips197[] = {
    {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
};

TEST_P(AesKernel, Fips197Blocks)
{
    const bytes pt = from_hex("00112233445566778899aabbccddeeff");
    for (const auto &c : kFips197) {
        bytes k = from_hex(c.key), out(16);
        // Decryption takes a schedule of its own, so both are built from the same key.
        auto ek = key(k, true), dk = key(k, false);
        k_->encrypt(pt.data(), out.data(), &ek);
        EXPECT_EQ(to_hex(out), c.ct);
        // Decrypts in place, which also checks that the kernel tolerates identical input and
        // output pointers.
        k_->decrypt(out.data(), out.data(), &dk);
        EXPECT_EQ(out, pt);
        /* The exported routines over the FIPS key record take the same path. */
        AES_KEY ak;
        ASSERT_EQ(AES_set_encrypt_key(k.data(), int(k.size() * 8), &ak), 0);
        AES_encrypt(pt.data(), out.data(), &ak);
        EXPECT_EQ(to_hex(out), c.ct);
        // Overwrites the encryption schedule in ak. That is fine here because the AES_encrypt
        // result has already been checked.
        ASSERT_EQ(AES_set_decrypt_key(k.data(), int(k.size() * 8), &ak), 0);
        AES_decrypt(out.data(), out.data(), &ak);
        EXPECT_EQ(out, pt);
    }
}

TEST_P(AesKernel, RejectsBadKeyLengths)
{
    const unsigned char k[32] = {0};
    corvane::aes_key_schedule ks;
    // 127 and 129 sit on either side of a valid size, and 257 lies just above the largest. 160 and
    // 224 are whole numbers of 32-bit words yet still no AES key size. The key pointer is valid
    // throughout, so -2 reports the length alone.
    for (int bits : {0, 64, 127, 129, 160, 224, 257, 512}) {
        EXPECT_EQ(k_->set_encrypt_key(k, bits, &ks), -2) << bits;
        EXPECT_EQ(k_->set_decrypt_key(k, bits, &ks), -2) << bits;
    }
}

/* SP 800-38A F.5: CTR through the 32-bit counter kernel and the generic
 * 128-bit counter over the block function. */
TEST_P(AesKernel, Sp80038aCtr)
{
    const char *pt = "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                     "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
    const fips_case cases[] = {
        {"2b7e151628aed2a6abf7158809cf4f3c",
         "874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff"
         "5ae4df3edbd5d35e5b4f09020db03eab1e031dda2fbe03d1792170a0f3009cee"},
        {"8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
         "1abc932417521ca24f2b0459fe7e6e0b090339ec0aa6faefd5ccc2c6f4ce8e94"
         "1e36b26bd1ebc670d1bd1d665620abf74f78a7f6d29809585a97daec58c6b050"},
        {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
         "601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c5"
         "2b0930daa23de94ce87017ba2d84988ddfc9c58db67aada613c2dd08457941a6"},
    };
    const bytes p = from_hex(pt);
    for (const auto &c : cases) {
        auto ek = key(from_hex(c.key), true);
        // The low counter word starts at 0xfcfdfeff and four blocks do not wrap it, so this vector
        // leaves the carry untested; CtrCarriesPastTheLowWord covers that.
        bytes iv = from_hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff"), out(p.size()), ecount(16);
        unsigned int num = 0;
        CRYPTO_ctr128_encrypt_ctr32(p.data(), out.data(), p.size(), &ek, iv.data(), ecount.data(), &num,
                                    k_->ctr32);
        EXPECT_EQ(to_hex(out), c.ct);
        // The first run advanced iv and may have left key stream in ecount. Both the counter and
        // num must go back to the start, or the second run would continue the stream instead of
        // repeating it.
        iv = from_hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
        num = 0;
        corvane::ctr128_encrypt(p.data(), out.data(), p.size(), &ek, iv.data(), ecount.data(), &num,
                                k_->encrypt);
        EXPECT_EQ(to_hex(out), c.ct);
    }
}

/* A counter block whose low word is about to wrap: the 32-bit kernel path
 * must carry into bytes 0-11 exactly as the 128-bit counter does, whatever
 * the split of the input. */
TEST_P(AesKernel, CtrCarriesPastTheLowWord)
{
    auto ek = key(from_hex("000102030405060708090a0b0c0d0e0f"), true);
    std::mt19937 rng(7);
    // 645 bytes, that is 40 whole blocks and a partial one, so 41 counter values are used.
    const bytes data = crvn_test::random_bytes(rng, 16 * 40 + 5);
    bytes want(data.size());
    {
        // The low word is 0xffffffe0, so 32 blocks bring it to zero. Bytes 7-11 are all 0xff as
        // well, which makes the carry run through them and end in byte 6.
        bytes iv = from_hex("00000000000000ffffffffffffffffe0"), ec(16);
        unsigned int num = 0;
        corvane::ctr128_encrypt(data.data(), want.data(), data.size(), &ek, iv.data(), ec.data(), &num,
                                k_->encrypt);
    }
    // The first call covers nothing, one byte, a block and a byte, exactly the 32 blocks up to the
    // wrap, or 33 blocks and 3 bytes. The uneven splits stop inside a block, so the second call
    // must first use up what is left in ec.
    for (size_t split : {size_t(0), size_t(1), size_t(17), size_t(16 * 32), size_t(16 * 33 + 3)}) {
        bytes iv = from_hex("00000000000000ffffffffffffffffe0"), ec(16), got(data.size());
        unsigned int num = 0;
        CRYPTO_ctr128_encrypt_ctr32(data.data(), got.data(), split, &ek, iv.data(), ec.data(), &num,
                                    k_->ctr32);
        // iv, ec and num pass from the first call to this one unchanged; together they are the
        // whole position in the stream.
        CRYPTO_ctr128_encrypt_ctr32(data.data() + split, got.data() + split, data.size() - split, &ek,
                                    iv.data(), ec.data(), &num, k_->ctr32);
        EXPECT_EQ(got, want) << "split " << split;
        // 41 increments of 0xe0 give 0x109: the last byte becomes 09 and the carry sets byte 6 to
        // 01. The partial block counts as a whole one, and the split makes no difference.
        EXPECT_EQ(to_hex(iv), "00000000000001000000000000000009");
    }
}

/* The NIST CAVP KAT and MMT files for the block modes. */
struct rsp_mode {
    // Joins the mode's spelling in the vector file names with the value run_rsp switches on.
    const char *prefix;
    enum { ecb, cbc, ofb, cfb128, cfb8, cfb1 } mode;
};

// Runs each keyed record of one file in the direction its section names and adds to *count. A
// fatal assertion leaves only this function, so the caller goes on to the next file with the count
// reached so far.
void run_rsp(const corvane::aes_kernel *k, const std::string &path, decltype(rsp_mode::mode) mode,
             size_t *count)
{
    for (const auto &r : crvn_test::read_rsp(path)) {
        if (!r.has("KEY"))
            continue;
        const bool enc = r.section == "ENCRYPT";
        const bytes key = r.hex("KEY");
        // Records without an IV get a zero block, which keeps ivc valid; the ECB branch does not
        // read it.
        const bytes iv = r.has("IV") ? r.hex("IV") : bytes(16);
        /* CFB1 records are strings of bits, most significant first. */
        auto value = [&](const char *name) {
            if (mode != rsp_mode::cfb1)
                return r.hex(name);
            // Packs the text "101" into the single byte 0xa0: character 0 goes to bit 7 and
            // character 2 to bit 5. The size is rounded up, so a lone bit still gets a byte.
            const std::string &b = r.fields.at(name);
            bytes v((b.size() + 7) / 8);
            for (size_t i = 0; i < b.size(); ++i)
                v[i / 8] |= (unsigned char)((b[i] == '1') << (7 - i % 8));
            return v;
        };
        // Taken from the plaintext in both directions, since CFB1 keeps the length. The bit count
        // cannot be recovered from the packed bytes, which are rounded up.
        const size_t nbits = mode == rsp_mode::cfb1 ? r.fields.at("PLAINTEXT").size() : 0;
        const bytes in = value(enc ? "PLAINTEXT" : "CIPHERTEXT");
        const bytes want = value(enc ? "CIPHERTEXT" : "PLAINTEXT");
        const int bits = int(key.size() * 8);
        corvane::aes_key_schedule ek{}, dk{};
        ASSERT_EQ(k->set_encrypt_key(key.data(), bits, &ek), 0);
        ASSERT_EQ(k->set_decrypt_key(key.data(), bits, &dk), 0);
        // The modes update their IV, so they work on a copy. The spare byte of out is dropped by
        // the resize before the comparison.
        bytes out(in.size() + 1, 0), ivc = iv;
        unsigned int num = 0;
        switch (mode) {
        case rsp_mode::ecb:
            (enc ? k->ecb_encrypt : k->ecb_decrypt)(in.data(), out.data(), in.size() / 16, enc ? &ek : &dk);
            break;
        case rsp_mode::cbc:
            // cbc_encrypt is optional in a kernel, and a null pointer sends encryption to the
            // generic loop over the block function. cbc_decrypt is called without such a test, so
            // every kernel has to supply it.
            if (enc && k->cbc_encrypt != nullptr)
                k->cbc_encrypt(in.data(), out.data(), in.size() / 16, &ek, ivc.data());
            else if (enc)
                corvane::cbc_encrypt(in.data(), out.data(), in.size(), &ek, ivc.data(), k->encrypt, 16);
            else
                k->cbc_decrypt(in.data(), out.data(), in.size() / 16, &dk, ivc.data());
            break;
        case rsp_mode::ofb:
            // OFB only XORs a key stream, so the same call with the encryption schedule serves
            // both directions.
            corvane::ofb_encrypt(in.data(), out.data(), in.size(), &ek, ivc.data(), &num, k->encrypt, 16);
            break;
        case rsp_mode::cfb128:
            // CFB runs the forward cipher even when decrypting, hence ek and k->encrypt. The enc
            // flag says which side is the ciphertext to feed back.
            corvane::cfb_encrypt(in.data(), out.data(), in.size(), &ek, ivc.data(), &num, enc, k->encrypt,
                                 16);
            break;
        case rsp_mode::cfb8:
            corvane::cfb8_encrypt(in.data(), out.data(), in.size(), &ek, ivc.data(), enc, k->encrypt, 16);
            break;
        case rsp_mode::cfb1:
            corvane::cfb1_encrypt(in.data(), out.data(), nbits, &ek, ivc.data(), enc, k->encrypt, 16);
            // Clears the bits past the end of the record. For 3 bits, 0xff00 >> 3 is 0x1fe0, whose
            // low byte 0xe0 keeps the top three; the expected value has zeros there because
            // value() sets only the bits it is given.
            if (nbits % 8 != 0)
                out[nbits / 8] &= (unsigned char)(0xff00 >> (nbits % 8));
            break;
        }
        out.resize(want.size());
        EXPECT_EQ(to_hex(out), to_hex(want)) << path << " COUNT " << r.fields.at("COUNT") << " " << r.section;
        ++*count;
    }
}

TEST_P(AesKernel, NistKatAndMmt)
{
    CRVN_REQUIRE_VECTORS();
    const rsp_mode modes[] = {{"ECB", rsp_mode::ecb},   {"CBC", rsp_mode::cbc},
                              {"OFB", rsp_mode::ofb},   {"CFB128", rsp_mode::cfb128},
                              {"CFB8", rsp_mode::cfb8}, {"CFB1", rsp_mode::cfb1}};
    const std::string dir = crvn_test::vectors_dir() + "/nist/aes/";
    size_t count = 0;
    for (const auto &m : modes)
        for (const char *bits : {"128", "192", "256"}) {
            // The names are put together as in kat/CBCGFSbox128.rsp. With the MMT file this makes
            // five files for each mode and key size, 90 in all.
            for (const char *kind : {"GFSbox", "KeySbox", "VarKey", "VarTxt"})
                run_rsp(k_, dir + "kat/" + m.prefix + kind + bits + ".rsp", m.mode, &count);
            run_rsp(k_, dir + "mmt/" + m.prefix + "MMT" + bits + ".rsp", m.mode, &count);
        }
    // A floor on the number of records, so that files that are missing or yield no records cannot
    // pass unnoticed.
    EXPECT_GT(count, 5000u);
}

/* The bulk kernels agree with the block function over lengths that cross
 * every lane grouping, in place and out of place. */
TEST_P(AesKernel, BulkMatchesBlockFunction)
{
    std::mt19937 rng(11);
    for (int bits : {128, 192, 256}) {
        const bytes k = crvn_test::random_bytes(rng, size_t(bits / 8));
        auto ek = key(k, true), dk = key(k, false);
        // The counts fall on, just under or just over 4, 8, 16, 32 and 64 blocks, which brings in
        // both the wide loops and their leftovers.
        for (size_t blocks : {1, 3, 4, 7, 8, 9, 15, 16, 17, 31, 33, 64, 67}) {
            const bytes in = crvn_test::random_bytes(rng, 16 * blocks);
            bytes iv = crvn_test::random_bytes(rng, 16);
            bytes want(in.size()), got(in.size());
            // The generic modes take a length in bytes, the kernels a number of blocks. The
            // generic result over the single-block function serves as the reference throughout
            // this test.
            corvane::ecb_encrypt(in.data(), want.data(), in.size(), &ek, k_->encrypt, 16);
            k_->ecb_encrypt(in.data(), got.data(), blocks, &ek);
            EXPECT_EQ(got, want) << "ecb enc " << blocks;
            corvane::ecb_encrypt(in.data(), want.data(), in.size(), &dk, k_->decrypt, 16);
            // Random data serves as ciphertext, since any 16 bytes decrypt to something; the check
            // is agreement with the reference, not a round trip.
            got = in;
            k_->ecb_decrypt(got.data(), got.data(), blocks, &dk);
            EXPECT_EQ(got, want) << "ecb dec in place " << blocks;

            // Each side gets its own IV copy because both calls update it. The copies are compared
            // afterwards, since a wrong chaining value would only show in a following call.
            bytes iv1 = iv, iv2 = iv;
            corvane::cbc_decrypt(in.data(), want.data(), in.size(), &dk, iv1.data(), k_->decrypt, 16);
            got = in;
            k_->cbc_decrypt(got.data(), got.data(), blocks, &dk, iv2.data());
            EXPECT_EQ(got, want) << "cbc dec in place " << blocks;
            EXPECT_EQ(iv1, iv2);
            if (k_->cbc_encrypt != nullptr) {
                iv1 = iv2 = iv;
                corvane::cbc_encrypt(in.data(), want.data(), in.size(), &ek, iv1.data(), k_->encrypt, 16);
                k_->cbc_encrypt(in.data(), got.data(), blocks, &ek, iv2.data());
                EXPECT_EQ(got, want) << "cbc enc " << blocks;
                EXPECT_EQ(iv1, iv2);
            }

            // The generic counter advances its block, so it gets a copy. The kernel leaves the
            // counter as it was, and iv is still needed below for the low word and as the XTS
            // tweak.
            bytes ctr = iv, ec(16);
            unsigned int num = 0;
            corvane::ctr128_encrypt(in.data(), want.data(), in.size(), &ek, ctr.data(), ec.data(), &num,
                                    k_->encrypt);
            k_->ctr32(in.data(), got.data(), blocks, &ek, iv.data());
            /* Same stream unless the random counter wrapped its low word. */
            uint32_t low = uint32_t(iv[12]) << 24 | uint32_t(iv[13]) << 16 | uint32_t(iv[14]) << 8 | iv[15];
            // The sum is taken in 64 bits so that it cannot wrap itself. With a low word of
            // 0xfffffff0, 15 blocks are compared and 16 are skipped. The last counter used is low
            // + blocks - 1, so the test is one block stricter than it needs to be.
            if (uint64_t(low) + blocks <= 0xffffffffull) {
                EXPECT_EQ(got, want) << "ctr " << blocks;
            }

            if (k_->xts_encrypt != nullptr) {
                // A plain XTS loop for reference: XOR the tweak in, encrypt, XOR it out again,
                // then double it for the next block. iv stands as the first tweak directly, with
                // no encryption under a second key, because that is what the kernel expects.
                bytes t1 = iv, t2 = iv;
                bytes x1(in.size()), x2(in.size());
                for (size_t b = 0; b < blocks; ++b) {
                    unsigned char blk[16];
                    for (int i = 0; i < 16; ++i)
                        blk[i] = in[16 * b + i] ^ t1[i];
                    k_->encrypt(blk, blk, &ek);
                    for (int i = 0; i < 16; ++i)
                        x1[16 * b + i] = blk[i] ^ t1[i];
                    corvane::xts_double(t1.data());
                }
                k_->xts_encrypt(in.data(), x2.data(), blocks, &ek, t2.data());
                EXPECT_EQ(x2, x1) << "xts " << blocks;
                // The kernel must leave the tweak for the block after the last one, so that a
                // longer message can continue from it.
                EXPECT_EQ(t2, t1);
                // The tweak has moved on by blocks doublings, so decryption has to restart from
                // the original value.
                t2 = iv;
                k_->xts_decrypt(x2.data(), x2.data(), blocks, &dk, t2.data());
                EXPECT_EQ(x2, in);
            }
        }
    }
}

/* A schedule inside a caller's allocation need not be 16-byte aligned:
 * every kernel runs from an address that is only 8-byte aligned and from a
 * memcpy'd copy. */
TEST_P(AesKernel, ScheduleAnywhereInMemory)
{
    const bytes k = from_hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    // The array is aligned to 16, so adding 8 puts the first schedule at an address that is 8
    // modulo 16. The second starts 16 bytes after the first ends. The offsets take 24 bytes beyond
    // the two schedules, which the extra 32 cover.
    alignas(16) unsigned char raw[2 * sizeof(corvane::aes_key_schedule) + 32];
    auto *ek = reinterpret_cast<corvane::aes_key_schedule *>(raw + 8);
    auto *dk = reinterpret_cast<corvane::aes_key_schedule *>(raw + 8 + sizeof(corvane::aes_key_schedule) + 16);
    ASSERT_EQ(k_->set_encrypt_key(k.data(), 256, ek), 0);
    ASSERT_EQ(k_->set_decrypt_key(k.data(), 256, dk), 0);
    corvane::aes_key_schedule copy;
    // The copy lies at another address and is used on its own below, so a schedule must not depend
    // on where it was built.
    std::memcpy(&copy, ek, sizeof copy);
    const bytes pt = from_hex("00112233445566778899aabbccddeeff");
    bytes in(16 * 40), out(in.size()), iv(16);
    // All 40 blocks are the same plaintext, so under ECB each one gives the same ciphertext.
    // Checking the last shows that the kernel got through the whole run.
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = pt[i % 16];
    k_->ecb_encrypt(in.data(), out.data(), 40, ek);
    EXPECT_EQ(to_hex(out.data() + 16 * 39, 16), "8ea2b7ca516745bfeafc49904b496089");
    k_->encrypt(pt.data(), out.data(), &copy);
    EXPECT_EQ(to_hex(out.data(), 16), "8ea2b7ca516745bfeafc49904b496089");
    // The results of these calls are not compared. They are here for their loads from the offset
    // schedules, where an instruction that demands alignment would fault.
    k_->cbc_decrypt(in.data(), out.data(), 40, dk, iv.data());
    k_->ctr32(in.data(), out.data(), 40, ek, iv.data());
    k_->xts_encrypt(in.data(), out.data(), 40, ek, iv.data());
}

/* The 32-bit counter kernels wrap the low word without carrying. */
TEST_P(AesKernel, Ctr32KernelWrapsWithoutCarry)
{
    auto ek = key(from_hex("000102030405060708090a0b0c0d0e0f"), true);
    // The first block uses the low word 0xffffffff and the second 0, with bytes 0-11 unchanged.
    // Callers that need a full 128-bit counter must carry for themselves.
    const bytes iv = from_hex("0102030405060708090a0b0cffffffff");
    // Encrypting zeros gives the bare key stream, so each output block can be compared with one
    // encrypted counter block.
    const bytes zeros(16 * 20);
    bytes ks(zeros.size()), want(16);
    k_->ctr32(zeros.data(), ks.data(), 20, &ek, iv.data());
    for (uint32_t i = 0; i < 20; ++i) {
        bytes ctr = iv;
        // Unsigned arithmetic wraps by definition: i = 1 gives 0, just as the kernel should. The
        // loop below stores the word most significant byte first in bytes 12-15.
        uint32_t c = 0xffffffffu + i;
        for (int b = 0; b < 4; ++b)
            ctr[12 + b] = (unsigned char)(c >> (24 - 8 * b));
        k_->encrypt(ctr.data(), want.data(), &ek);
        EXPECT_EQ(to_hex(ks.data() + 16 * i, 16), to_hex(want)) << i;
    }
}

/* Wycheproof's CBC-PKCS5 file as raw CBC over the kernel's block functions. */
TEST_P(AesKernel, WycheproofCbc)
{
    CRVN_REQUIRE_VECTORS();
    // Both schedules live outside the callback, which refills them for each key, while the cipher
    // description holds pointers to them. They must therefore outlive the run.
    corvane::aes_key_schedule ek, dk;
    crvn_test::run_wycheproof_cbc("aes_cbc_pkcs5_test.json",
                                  {[&](const bytes &k) {
                                       int bits = int(k.size() * 8);
                                       return k_->set_encrypt_key(k.data(), bits, &ek) == 0 &&
                                              k_->set_decrypt_key(k.data(), bits, &dk) == 0;
                                   },
                                   &ek, &dk, k_->encrypt, k_->decrypt},
                                  70);
}

INSTANTIATE_TEST_SUITE_P(Paths, AesKernel,
                         ::testing::ValuesIn(crvn_test::kernel_names({"portable", "ssse3", "aesni", "vaes"})),
                         crvn_test::kernel_name_printer());

/* The AES-NI schedule (which VAES shares) against the portable FIPS
 * expansion, round key by round key in the bytes the instructions take,
 * for both directions; nothing past the last round key is written. */
TEST(AesniSchedule, MatchesPortableExpansion)
{
    if (crvn_test::kernel_names({"aesni"}).empty())
        GTEST_SKIP() << "no AES-NI";
    std::mt19937 rng(197);
    for (int bits : {128, 192, 256}) {
        const int rounds = corvane::aes_rounds_for_bits(bits);
        // The all-zero and all-one keys join 64 random ones, so 66 keys are tried for each size.
        std::vector<bytes> keys = {bytes(size_t(bits / 8), 0x00), bytes(size_t(bits / 8), 0xff)};
        for (int i = 0; i < 64; ++i)
            keys.push_back(crvn_test::random_bytes(rng, size_t(bits / 8)));
        for (const bytes &k : keys) {
            // 60 words are the most any key needs: AES-256 has 14 rounds and so 15 round keys of
            // four words.
            uint32_t w[60];
            corvane::aes_expand_words(k.data(), bits / 32, w, corvane::aes_sub_word_ct);
            // Encryption has to come first. aes_words_to_decrypt converts w in place, and the
            // encryption words are gone afterwards.
            for (bool enc : {true, false}) {
                if (!enc)
                    corvane::aes_words_to_decrypt(w, rounds);
                bytes want;
                // The portable words hold their first byte in the top bits, so 0x2b7e1516 is
                // written out as 2b 7e 15 16. This gives the byte order of the AES-NI round keys
                // whatever the byte order of the host.
                for (int i = 0; i < 4 * (rounds + 1); ++i)
                    for (int sh : {24, 16, 8, 0})
                        want.push_back((unsigned char)(w[i] >> sh));
                corvane::aes_key_schedule ks;
                // A known pattern in place of zeros, so that any write past the last round key
                // shows up in the tail comparison.
                std::memset(&ks, 0xa5, sizeof ks);
                const corvane::aes_kernel &ni = corvane::aes_kernel_aesni;
                auto set = enc ? ni.set_encrypt_key : ni.set_decrypt_key;
                ASSERT_EQ(set(k.data(), bits, &ks), 0);
                EXPECT_EQ(ks.rounds, rounds);
                const auto *rk = reinterpret_cast<const unsigned char *>(ks.rk);
                EXPECT_EQ(to_hex(bytes(rk, rk + want.size())), to_hex(want))
                    << bits << (enc ? " enc " : " dec ") << to_hex(k);
                // For a 128-bit key the round keys fill 11 * 16 = 176 bytes, and the rest of rk
                // must still hold the pattern.
                const bytes tail(rk + want.size(), rk + sizeof ks.rk);
                EXPECT_EQ(tail, bytes(tail.size(), 0xa5)) << bits << (enc ? " enc" : " dec");
            }
        }
    }
}

/* FIPS 197 appendix A.1: the expansion of a 128-bit key, and its
 * decryption form. */
TEST(AesKeyRecord, Fips197Expansion)
{
    const bytes k = from_hex("2b7e151628aed2a6abf7158809cf4f3c");
    AES_KEY ak;
    ASSERT_EQ(AES_set_encrypt_key(k.data(), 128, &ak), 0);
    EXPECT_EQ(ak.rounds, 10);
    // Words 0-3 are the key itself, word 4 is the first one derived, and word 43 is the last of
    // the 11 round keys.
    EXPECT_EQ(ak.rd_key[0], 0x2b7e1516u);
    EXPECT_EQ(ak.rd_key[4], 0xa0fafe17u);
    EXPECT_EQ(ak.rd_key[43], 0xb6630ca6u);
    AES_KEY dk;
    ASSERT_EQ(AES_set_decrypt_key(k.data(), 128, &dk), 0);
    // The decryption form holds the round keys in reverse order, so its first four words are
    // encryption words 40-43. The two outer round keys are only moved, not transformed, which
    // allows a direct comparison.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dk.rd_key[i], ak.rd_key[40 + i]);
        EXPECT_EQ(dk.rd_key[40 + i], ak.rd_key[i]);
    }
    /* InvMixColumns of 0xd014f9a8 ... is not the identity on the middle keys. */
    EXPECT_NE(dk.rd_key[4], ak.rd_key[36]);
}

TEST(AesKeyRecord, ArgumentChecks)
{
    const unsigned char k[32] = {0};
    AES_KEY ak;
    // A null key or record gives -1, apart from the -2 for a bad length. The lengths here are
    // valid, so the pointer is the only thing to object to.
    EXPECT_EQ(AES_set_encrypt_key(nullptr, 128, &ak), -1);
    EXPECT_EQ(AES_set_encrypt_key(k, 128, nullptr), -1);
    EXPECT_EQ(AES_set_decrypt_key(nullptr, 128, &ak), -1);
    for (int bits : {0, 64, 100, 136, 255, 320}) {
        EXPECT_EQ(AES_set_encrypt_key(k, bits, &ak), -2);
        EXPECT_EQ(AES_set_decrypt_key(k, bits, &ak), -2);
    }
    // The bit count alone sets how much of the key is read: 192 uses the first 24 of the 32 bytes
    // and gives 12 rounds.
    EXPECT_EQ(AES_set_encrypt_key(k, 192, &ak), 0);
    EXPECT_EQ(ak.rounds, 12);
    EXPECT_EQ(AES_set_encrypt_key(k, 256, &ak), 0);
    EXPECT_EQ(ak.rounds, 14);
}

/* AES_cbc_encrypt over the SP 800-38A F.2.1 vector, in two calls. */
TEST(AesKeyRecord, CbcChainsAcrossCalls)
{
    const bytes k = from_hex("2b7e151628aed2a6abf7158809cf4f3c");
    const bytes pt = from_hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                              "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const std::string ct = "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
                           "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7";
    AES_KEY ak;
    ASSERT_EQ(AES_set_encrypt_key(k.data(), 128, &ak), 0);
    bytes iv = from_hex("000102030405060708090a0b0c0d0e0f"), out(pt.size());
    // The call leaves the last ciphertext block in iv, and the next call picks up from there. The
    // split of 16 and 48 bytes must give the same text as one pass over 64.
    AES_cbc_encrypt(pt.data(), out.data(), 16, &ak, iv.data(), AES_ENCRYPT);
    AES_cbc_encrypt(pt.data() + 16, out.data() + 16, 48, &ak, iv.data(), AES_ENCRYPT);
    EXPECT_EQ(to_hex(out), ct);
    ASSERT_EQ(AES_set_decrypt_key(k.data(), 128, &ak), 0);
    // Encryption left its last ciphertext block in iv, so decrypting from the first block needs
    // the original value again.
    iv = from_hex("000102030405060708090a0b0c0d0e0f");
    AES_cbc_encrypt(out.data(), out.data(), out.size(), &ak, iv.data(), AES_DECRYPT);
    EXPECT_EQ(out, pt);
}

}  // namespace
