/* Triple DES through the operation layer against Nettle's des3: every mode
 * of both key forms over random keys, lengths and split points, and the CMS
 * key wrap taken apart with Nettle's CBC and SHA-1. */
#ifdef CRVN_TEST_HAVE_REFERENCE

#include <algorithm>

#include <nettle/cbc.h>
#include <nettle/cfb.h>
#include <nettle/des.h>
#include <nettle/sha1.h>
#undef cbc_encrypt
#undef cbc_decrypt
#undef cfb_encrypt
#undef cfb8_encrypt

#include "prov_cipher_util.h"

namespace {

using namespace crvn_test;

// Selects the branch in reference(). Only ecb and cbc pad there; the other modes return exactly as
// many bytes as they are given.
enum class ref_mode { ecb, cbc, ofb, cfb, cfb8, cfb1 };

/* The reference output for one whole message; padding is added for the
 * block modes. */
bytes reference(ref_mode m, bool enc, const bytes &key24, const bytes &iv_in, const bytes &in)
{
    // The reference works with three keys only, so key24 must hold 24 bytes; the caller expands a
    // two-key value first.
    des3_ctx k;
    des3_set_key(&k, key24.data());
    // The IV is copied because the chaining modes below advance it in place as their register.
    bytes iv = iv_in, data = in;
    if (enc && (m == ref_mode::ecb || m == ref_mode::cbc)) {
        // The pad length is 1 to 8, never 0: 13 bytes get three bytes of value 3, and 16 bytes get
        // a full block of eights.
        const size_t p = 8 - data.size() % 8;
        data.insert(data.end(), p, (unsigned char)p);
    }
    bytes out(data.size());
    switch (m) {
    case ref_mode::ecb:
        (enc ? des3_encrypt : des3_decrypt)(&k, data.size(), out.data(), data.data());
        break;
    case ref_mode::cbc:
        // Nettle's generic CBC calls expect a cipher function that takes an untyped context
        // pointer, hence the casts.
        if (enc)
            nettle_cbc_encrypt(&k, (nettle_cipher_func *)des3_encrypt, 8, iv.data(), data.size(), out.data(),
                               data.data());
        else
            nettle_cbc_decrypt(&k, (nettle_cipher_func *)des3_decrypt, 8, iv.data(), data.size(), out.data(),
                               data.data());
        break;
    case ref_mode::ofb:
        // The register is encrypted onto itself at every eighth byte and used as keystream, so
        // both directions are the same. Ten bytes take two encryptions, at i = 0 and i = 8, and
        // the rest of the second block is dropped.
        for (size_t i = 0; i < data.size(); ++i) {
            if (i % 8 == 0)
                des3_encrypt(&k, 8, iv.data(), iv.data());
            out[i] = data[i] ^ iv[i % 8];
        }
        break;
    // Both directions pass des3_encrypt, because CFB makes its keystream by encrypting the
    // register, also when decrypting. The same holds for cfb8.
    case ref_mode::cfb:
        (enc ? nettle_cfb_encrypt : nettle_cfb_decrypt)(&k, (nettle_cipher_func *)des3_encrypt, 8, iv.data(),
                                                        data.size(), out.data(), data.data());
        break;
    case ref_mode::cfb8:
        (enc ? nettle_cfb8_encrypt : nettle_cfb8_decrypt)(&k, (nettle_cipher_func *)des3_encrypt, 8, iv.data(),
                                                          data.size(), out.data(), data.data());
        break;
    case ref_mode::cfb1:
        /* One bit per block encryption, most significant bit first; the
         * register shifts in the ciphertext bit. */
        for (size_t bit = 0; bit < 8 * data.size(); ++bit) {
            unsigned char ks[8];
            des3_encrypt(&k, 8, ks, iv.data());
            // Bit 10 of the message lies in byte 1 at shift 5, counting from the top.
            const int shift = 7 - int(bit % 8);
            const unsigned char pbit = (data[bit / 8] >> shift) & 1, cbit = pbit ^ (ks[0] >> 7);
            // out starts as all zeros, so setting bits with OR is enough.
            out[bit / 8] = (unsigned char)(out[bit / 8] | (cbit << shift));
            // pbit is the input bit and cbit the output bit in both directions. The register needs
            // the ciphertext bit, which is the output when encrypting and the input when
            // decrypting.
            const unsigned char feed = enc ? cbit : pbit;
            // Shifts the 64-bit register left by one. Going upwards, iv[j + 1] is still unshifted
            // when its top bit is read, so iv[7] has to be changed last.
            for (int j = 0; j < 7; ++j)
                iv[j] = (unsigned char)(iv[j] << 1 | iv[j + 1] >> 7);
            iv[7] = (unsigned char)(iv[7] << 1 | feed);
        }
        break;
    }
    if (!enc && (m == ref_mode::ecb || m == ref_mode::cbc) && !out.empty())
        out.resize(out.size() - out.back());
    return out;
}

struct mode_case {
    const char *name;
    ref_mode mode;
    size_t keylen;
};

TEST(TdesVsNettle, EveryModeAtRandomLengthsAndSplits)
{
    // The two-key form has only four rows because the cipher table lists no CFB1 or CFB8 for it.
    const mode_case cases[] = {
        {"DES-EDE3-ECB", ref_mode::ecb, 24},  {"DES-EDE3-CBC", ref_mode::cbc, 24},
        {"DES-EDE3-OFB", ref_mode::ofb, 24},  {"DES-EDE3-CFB", ref_mode::cfb, 24},
        {"DES-EDE3-CFB8", ref_mode::cfb8, 24}, {"DES-EDE3-CFB1", ref_mode::cfb1, 24},
        {"DES-EDE-ECB", ref_mode::ecb, 16},   {"DES-EDE-CBC", ref_mode::cbc, 16},
        {"DES-EDE-OFB", ref_mode::ofb, 16},   {"DES-EDE-CFB", ref_mode::cfb, 16},
    };
    // One generator feeds all the cases in turn, so adding a case or another draw changes the data
    // of every later trial.
    std::mt19937 rng(67);
    for (const auto &c : cases)
        for (int trial = 0; trial < 25; ++trial) {
            const bytes key = random_bytes(rng, c.keylen), iv = random_bytes(rng, 8);
            bytes key24 = key;
            // The two-key form uses its first key again as the third, so K1 K2 becomes K1 K2 K1
            // for the reference.
            if (c.keylen == 16)
                key24.insert(key24.end(), key.begin(), key.begin() + 8);
            // Lengths run from 0 to 199. An empty message still encrypts to one block of padding
            // in ECB and CBC.
            const size_t len = rng() % 200;
            const bytes pt = random_bytes(rng, len);
            // The modulus is len + 1, which allows cuts at both ends and avoids a division by zero
            // for an empty message. The cuts may coincide.
            std::vector<size_t> cuts = {rng() % (len + 1), rng() % (len + 1)};
            std::sort(cuts.begin(), cuts.end());
            bytes ct, back;
            ASSERT_TRUE(evp_crypt(c.name, true, key, iv, pt, ct, cuts)) << c.name;
            EXPECT_EQ(to_hex(ct), to_hex(reference(c.mode, true, key24, iv, pt))) << c.name << " len " << len;
            // Decryption uses only the larger cut, so its chunks generally differ from those of
            // encryption. The cut fits, as the ciphertext is never shorter than the plaintext.
            ASSERT_TRUE(evp_crypt(c.name, false, key, iv, ct, back, {cuts[1]})) << c.name;
            EXPECT_EQ(back, pt) << c.name << " len " << len;
        }
}

/* RFC 3217 section 3.2, step by step with Nettle: the wrapped key opens to
 * the key and its SHA-1 check value. */
TEST(TdesVsNettle, CmsKeyWrapOpensWithTheReference)
{
    std::mt19937 rng(3218);
    prov_cipher c("DES3-WRAP");
    for (int trial = 0; trial < 8; ++trial) {
        const bytes kek = random_bytes(rng, 24), cek = random_bytes(rng, 24);
        prov_ctx ctx(c);
        ASSERT_TRUE(ctx.init(true, kek));
        bytes wrapped;
        // The wrap adds 16 bytes: an 8-byte IV and an 8-byte check value.
        ASSERT_TRUE(ctx.update(wrapped, cek, cek.size() + 16));
        ASSERT_EQ(wrapped.size(), 40u);

        des3_ctx k;
        des3_set_key(&k, kek.data());
        // The outer CBC layer uses the fixed IV of RFC 3217, so the key-encryption key is all that
        // is needed to open it.
        bytes iv = from_hex("4adda22c79e82105"), temp3(40);
        nettle_cbc_decrypt(&k, (nettle_cipher_func *)des3_decrypt, 8, iv.data(), 40, temp3.data(),
                           wrapped.data());
        // Wrapping reverses the byte order between its two CBC passes, so the reversal must be
        // undone over all 40 bytes before the inner layer is decrypted.
        std::reverse(temp3.begin(), temp3.end());
        // After the reversal the first 8 bytes are the inner IV; the other 32 decrypt to the
        // 24-byte key and its check value.
        bytes iv2(temp3.begin(), temp3.begin() + 8), cekicv(32);
        nettle_cbc_decrypt(&k, (nettle_cipher_func *)des3_decrypt, 8, iv2.data(), 32, cekicv.data(),
                           temp3.data() + 8);
        EXPECT_EQ(to_hex(cekicv.data(), 24), to_hex(cek));
        sha1_ctx sha;
        unsigned char md[20];
        sha1_init(&sha);
        sha1_update(&sha, 24, cek.data());
        sha1_digest(&sha, 20, md);
        // The check value is the first 8 of the 20 bytes of the SHA-1 digest.
        EXPECT_EQ(to_hex(cekicv.data() + 24, 8), to_hex(md, 8));
    }
}

}  // namespace

#endif
