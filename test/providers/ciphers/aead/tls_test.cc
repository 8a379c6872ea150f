/* The TLS 1.2 record modes of GCM, CCM and ChaCha20-Poly1305: one call
 * seals or opens one record in place; each record is checked against the
 * plain mode with the nonce and additional data the record layout implies
 * (RFC 5288, RFC 6655, RFC 7905). */
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include <corvane/err.h>
#include <corvane/proverr.h>

#include "aead_evp_util.h"
#include "prov/ciphercommon_aead.h"

namespace crvn_test {
namespace {

// Seals and opens TLS records in place and checks them against one-shot opening. A context gets
// its key and fixed IV part once; then, for each record, the 13-byte header goes in as "tlsaad"
// and one EVP_Cipher call handles the whole buffer. Sealing returns the record size, opening
// returns the text size, and failure returns -1. The header length handed in when opening covers
// the full record, while the plain-mode check uses the text length. This helper takes the queued
// errors to look for a reason, so ask it once per failure.
bool raised(int reason)
{
    bool found = false;
    for (unsigned long e : drain_errors())
        found = found || (ERR_GET_LIB(e) == ERR_LIB_PROV && ERR_GET_REASON(e) == reason);
    return found;
}

/* Sequence number, type 23, version 1.2 and a length. */
bytes tls_aad(uint64_t seq, size_t len)
{
    bytes a(13);
    // The sequence number goes in big-endian: for 0x0102030405060708 the first shift is 56 and
    // gives 0x01, the last is 0 and gives 0x08. The length keeps its low 16 bits, so 300 becomes
    // 0x01, 0x2c.
    for (int i = 0; i < 8; i++)
        a[i] = static_cast<unsigned char>(seq >> (56 - 8 * i));
    a[8] = 23;
    a[9] = 3;
    a[10] = 3;
    a[11] = static_cast<unsigned char>(len >> 8);
    a[12] = static_cast<unsigned char>(len);
    return a;
}

// Reads exactly 8 bytes, most significant first, so p must point at that many; it undoes the
// layout tls_aad gives the sequence number.
uint64_t be64(const unsigned char *p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; i++)
        v = v << 8 | p[i];
    return v;
}

// Bytes rise by 7 modulo 256, so seed 3 gives 3, 10, 17. Neighbouring bytes differ, which makes
// shifted or swapped output show up in a comparison.
bytes payload(size_t n, unsigned char seed)
{
    bytes b(n);
    for (size_t i = 0; i < n; i++)
        b[i] = static_cast<unsigned char>(seed + 7 * i);
    return b;
}

// Returns a context ready for its first record, or null when any step fails, which callers must
// assert on. A ccm_tag of 0 leaves the IV and tag lengths at the cipher's defaults.
ctx_ptr tls_ctx(const char *name, const bytes &key, int enc, const bytes &fixed, size_t ccm_tag = 0)
{
    cipher_ptr c = fetch(name);
    ctx_ptr ctx(EVP_CIPHER_CTX_new());
    if (!c || !EVP_CipherInit_ex(ctx.get(), c.get(), nullptr, nullptr, nullptr, enc))
        return nullptr;
    // The lengths are set between choosing the cipher and setting the key, because CCM needs them
    // before it starts. A null tag pointer passes only the length.
    if (ccm_tag != 0 &&
        (!set_size(ctx.get(), "ivlen", 12) || !set_octets(ctx.get(), "tag", nullptr, ccm_tag)))
        return nullptr;
    // The fixed IV part follows the key, when direction and lengths are settled.
    if (!EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, key.data(), nullptr, enc) ||
        !set_octets(ctx.get(), "tlsivfixed", fixed.data(), fixed.size()))
        return nullptr;
    return ctx;
}

/* ---- GCM ---------------------------------------------------------------- */

TEST(TlsGcm, RecordsMatchThePlainModeAndCountUp)
{
    bytes key(16, 0x2b), fixed = from_hex("a1a2a3a4");
    ctx_ptr enc = tls_ctx("AES-128-GCM", key, 1, fixed);
    ctx_ptr dec = tls_ctx("AES-128-GCM", key, 0, fixed);
    ASSERT_TRUE(enc && dec);
    uint64_t first_explicit = 0;
    for (uint64_t seq = 0; seq < 3; seq++) {
        // Text lengths are 10, 27 and 44, so no record ends on a block boundary; the records are
        // 34, 51 and 68 bytes long.
        size_t plen = 10 + 17 * seq;
        bytes pt = payload(plen, static_cast<unsigned char>(seq));
        bytes rec(8 + plen + 16);
        std::copy(pt.begin(), pt.end(), rec.begin() + 8);
        // For sealing, the header length counts the explicit nonce and the text but not the tag:
        // 18 for the first record. The tag size is reported back through "tlsaadpad".
        bytes aad = tls_aad(seq, 8 + plen);
        ASSERT_TRUE(set_octets(enc.get(), "tlsaad", aad.data(), aad.size()));
        EXPECT_EQ(get_size(enc.get(), "tlsaadpad"), 16u);
        ASSERT_EQ(EVP_Cipher(enc.get(), rec.data(), rec.data(), unsigned(rec.size())), int(rec.size()));
        // The sealing call itself writes the explicit nonce into the first 8 bytes. Its starting
        // value is not assumed, so later records are compared with the first one.
        uint64_t expl = be64(rec.data());
        if (seq == 0)
            first_explicit = expl;
        EXPECT_EQ(expl, first_explicit + seq) << "the explicit nonce counts up";

        /* The same record opened by the plain mode. */
        aead_msg m;
        m.key = key;
        m.iv = fixed;
        m.iv.insert(m.iv.end(), rec.begin(), rec.begin() + 8);
        // The authenticated length is that of the text alone, 10 for the first record, although 18
        // was handed to the sealing side.
        m.aad = tls_aad(seq, plen);
        m.text.assign(rec.begin() + 8, rec.end() - 16);
        m.tag.assign(rec.end() - 16, rec.end());
        bytes out;
        ASSERT_TRUE(aead_open("AES-128-GCM", m, out));
        EXPECT_EQ(out, pt);

        // Opening is told the full record length, 34 for the first record, from which nonce and
        // tag take 24. This comes after the plain-mode check because it overwrites the ciphertext
        // in rec.
        aad = tls_aad(seq, rec.size());
        ASSERT_TRUE(set_octets(dec.get(), "tlsaad", aad.data(), aad.size()));
        ASSERT_EQ(EVP_Cipher(dec.get(), rec.data(), rec.data(), unsigned(rec.size())), int(plen));
        EXPECT_EQ(bytes(rec.begin() + 8, rec.begin() + 8 + long(plen)), pt);
    }
    /* Counted across records, not per additional data. */
    EXPECT_EQ(static_cast<corvane::prov_gcm_ctx *>(enc->alg_ctx)->tls_enc_records, 3u);
}

TEST(TlsGcm, TamperedRecordFailsAndIsWiped)
{
    bytes key(32, 0x11), fixed = from_hex("01020304");
    ctx_ptr enc = tls_ctx("AES-256-GCM", key, 1, fixed);
    ctx_ptr dec = tls_ctx("AES-256-GCM", key, 0, fixed);
    ASSERT_TRUE(enc && dec);
    const size_t plen = 40;
    // One flip in each region: byte 3 is in the explicit nonce, byte 13 in the ciphertext and byte
    // 50 in the tag.
    for (size_t flip : {size_t(3), size_t(8 + 5), size_t(8 + plen + 2)}) {
        bytes rec(8 + plen + 16);
        // The temporary payload lives until the end of this statement, long enough for the copy.
        std::copy_n(payload(plen, 9).begin(), plen, rec.begin() + 8);
        bytes aad = tls_aad(5, 8 + plen);
        ASSERT_TRUE(set_octets(enc.get(), "tlsaad", aad.data(), aad.size()));
        ASSERT_EQ(EVP_Cipher(enc.get(), rec.data(), rec.data(), unsigned(rec.size())), int(rec.size()));
        rec[flip] ^= 0x40;
        aad = tls_aad(5, rec.size());
        ASSERT_TRUE(set_octets(dec.get(), "tlsaad", aad.data(), aad.size()));
        EXPECT_EQ(EVP_Cipher(dec.get(), rec.data(), rec.data(), unsigned(rec.size())), -1) << flip;
        // Decryption works in place, so after a bad tag the text area must hold zeros and not the
        // unauthenticated plaintext.
        EXPECT_EQ(bytes(rec.begin() + 8, rec.begin() + 8 + long(plen)), bytes(plen, 0)) << flip;
        drain_errors();
    }
}

TEST(TlsGcm, ParameterRules)
{
    bytes key(16, 3), fixed = from_hex("0a0b0c0d");
    ctx_ptr enc = tls_ctx("AES-128-GCM", key, 1, fixed);
    ASSERT_TRUE(enc);
    // An 8-byte buffer receives just the explicit part of the IV, and each successful read moves
    // the counter on by one.
    bytes a(8), b(8);
    ASSERT_TRUE(get_octets(enc.get(), "tlsivgen", a));
    ASSERT_TRUE(get_octets(enc.get(), "tlsivgen", b));
    EXPECT_EQ(be64(b.data()), be64(a.data()) + 1);
    bytes none;
    EXPECT_FALSE(get_octets(enc.get(), "tlsivgen", none)) << "no room for the whole IV";
    EXPECT_TRUE(raised(PROV_R_FAILED_TO_GET_PARAMETER));
    bytes whole(12);
    ASSERT_TRUE(get_octets(enc.get(), "tlsivgen", whole));
    // One above b, not two: the refused read before it did not use up a counter value. In the
    // 12-byte form the counter starts after the 4 fixed bytes.
    EXPECT_EQ(be64(whole.data() + 4), be64(b.data()) + 1);
    bytes iv(12);
    ASSERT_TRUE(get_octets(enc.get(), "iv", iv));
    EXPECT_EQ(bytes(iv.begin(), iv.begin() + 4), fixed);
    EXPECT_FALSE(set_octets(enc.get(), "tlsivinv", a.data(), 8)) << "encrypting";
    drain_errors();
    // A fixed part needs at least 4 bytes and must leave 8 of the 12 for the counter, so 3 is too
    // short and 5 leaves only 7.
    bytes short_fixed(3), long_fixed(5);
    EXPECT_FALSE(set_octets(enc.get(), "tlsivfixed", short_fixed.data(), 3));
    EXPECT_FALSE(set_octets(enc.get(), "tlsivfixed", long_fixed.data(), 5)) << "leaves under 8 bytes";
    EXPECT_TRUE(raised(PROV_R_FAILED_TO_GET_PARAMETER));
    /* The whole IV, given as the all-ones size or as exactly the IV. */
    bytes full = from_hex("000102030405060708090a0b");
    for (size_t len : {SIZE_MAX, size_t(12)}) {
        ASSERT_TRUE(set_octets(enc.get(), "tlsivfixed", full.data(), len)) << len;
        bytes gen(12);
        ASSERT_TRUE(get_octets(enc.get(), "tlsivgen", gen));
        // The first generated IV is the one that was set, so the value is handed out before it is
        // incremented.
        EXPECT_EQ(gen, full) << len;
    }
    bytes aad12(12);
    EXPECT_FALSE(set_octets(enc.get(), "tlsaad", aad12.data(), 12));
    EXPECT_TRUE(raised(PROV_R_INVALID_AAD));

    ctx_ptr dec = tls_ctx("AES-128-GCM", key, 0, fixed);
    // 20 is below the 24 bytes that nonce and tag need. A length of 24, accepted next, stands for
    // a record with empty text.
    bytes aad = tls_aad(0, 20);
    EXPECT_FALSE(set_octets(dec.get(), "tlsaad", aad.data(), aad.size())) << "shorter than nonce and tag";
    EXPECT_TRUE(raised(PROV_R_INVALID_AAD));
    aad = tls_aad(0, 24);
    EXPECT_TRUE(set_octets(dec.get(), "tlsaad", aad.data(), aad.size()));
    EXPECT_EQ(get_size(dec.get(), "tlsaadpad"), 16u);
    bytes rec(23);
    EXPECT_EQ(EVP_Cipher(dec.get(), rec.data(), rec.data(), 23), -1) << "a record shorter than 24 bytes";
    drain_errors();
}

TEST(TlsGcm, TooManyRecords)
{
    bytes key(16, 4), fixed = from_hex("00000001");
    ctx_ptr enc = tls_ctx("AES-128-GCM", key, 1, fixed);
    ASSERT_TRUE(enc);
    // The counter is set by hand, since sealing that many records is out of reach. One record
    // brings it to UINT64_MAX and the next one must be refused.
    static_cast<corvane::prov_gcm_ctx *>(enc->alg_ctx)->tls_enc_records = UINT64_MAX - 1;
    // The header length of 12 is the 8-byte nonce plus 4 bytes of text. The buffer is sealed over
    // and over, as only the return values matter here.
    bytes rec(8 + 4 + 16), aad = tls_aad(1, 12);
    ASSERT_TRUE(set_octets(enc.get(), "tlsaad", aad.data(), 13));
    EXPECT_EQ(EVP_Cipher(enc.get(), rec.data(), rec.data(), unsigned(rec.size())), int(rec.size()));
    ASSERT_TRUE(set_octets(enc.get(), "tlsaad", aad.data(), 13));
    EXPECT_EQ(EVP_Cipher(enc.get(), rec.data(), rec.data(), unsigned(rec.size())), -1);
    EXPECT_TRUE(raised(PROV_R_TOO_MANY_RECORDS));
    /* A new fixed IV starts a new nonce space. */
    ASSERT_TRUE(set_octets(enc.get(), "tlsivfixed", fixed.data(), 4));
    ASSERT_TRUE(set_octets(enc.get(), "tlsaad", aad.data(), 13));
    EXPECT_EQ(EVP_Cipher(enc.get(), rec.data(), rec.data(), unsigned(rec.size())), int(rec.size()));
}

/* ---- CCM ---------------------------------------------------------------- */

class TlsCcm : public ::testing::TestWithParam<size_t> {};

TEST_P(TlsCcm, RecordsMatchThePlainModeAndTamperingFails)
{
    const size_t M = GetParam();
    bytes key(16, 0x5c), fixed = from_hex("c0c1c2c3");
    ctx_ptr enc = tls_ctx("AES-128-CCM", key, 1, fixed, M);
    ctx_ptr dec = tls_ctx("AES-128-CCM", key, 0, fixed, M);
    ASSERT_TRUE(enc && dec);
    // The second number has eight different bytes, so a wrong byte order in the nonce cannot go
    // unnoticed.
    for (uint64_t seq : {uint64_t(0), uint64_t(0x0102030405060708)}) {
        const size_t plen = 33;
        bytes pt = payload(plen, 1);
        // M shapes the record: 33 bytes of text give 57 bytes with a 16-byte tag and 49 with an
        // 8-byte one.
        bytes rec(8 + plen + M);
        std::copy(pt.begin(), pt.end(), rec.begin() + 8);
        bytes aad = tls_aad(seq, 8 + plen);
        ASSERT_TRUE(set_octets(enc.get(), "tlsaad", aad.data(), 13));
        EXPECT_EQ(get_size(enc.get(), "tlsaadpad"), M);
        ASSERT_EQ(EVP_Cipher(enc.get(), rec.data(), rec.data(), unsigned(rec.size())), int(rec.size()));
        EXPECT_EQ(be64(rec.data()), seq) << "the sequence number is the explicit nonce";

        aead_msg m;
        m.key = key;
        m.iv = fixed;
        m.iv.insert(m.iv.end(), rec.begin(), rec.begin() + 8);
        m.aad = tls_aad(seq, plen);
        m.text.assign(rec.begin() + 8, rec.end() - long(M));
        m.tag.assign(rec.end() - long(M), rec.end());
        bytes out;
        ASSERT_TRUE(aead_open("AES-128-CCM", m, out));
        EXPECT_EQ(out, pt);

        // The damage is done to a copy, so that the intact record can be opened afterwards with
        // the same context, showing that a failure does not spoil it.
        bytes bad = rec;
        bad[8 + 3] ^= 1;
        aad = tls_aad(seq, rec.size());
        ASSERT_TRUE(set_octets(dec.get(), "tlsaad", aad.data(), 13));
        EXPECT_EQ(EVP_Cipher(dec.get(), bad.data(), bad.data(), unsigned(bad.size())), -1);
        EXPECT_EQ(bytes(bad.begin() + 8, bad.begin() + 8 + long(plen)), bytes(plen, 0));
        drain_errors();
        ASSERT_TRUE(set_octets(dec.get(), "tlsaad", aad.data(), 13));
        ASSERT_EQ(EVP_Cipher(dec.get(), rec.data(), rec.data(), unsigned(rec.size())), int(plen));
        EXPECT_EQ(bytes(rec.begin() + 8, rec.begin() + 8 + long(plen)), pt);
    }
    // One byte less than nonce and tag together: 23 for a 16-byte tag, 15 for an 8-byte one. CCM
    // reports this as invalid data, where GCM reports invalid additional data.
    bytes aad = tls_aad(0, 8 + M - 1);
    EXPECT_FALSE(set_octets(dec.get(), "tlsaad", aad.data(), 13));
    EXPECT_TRUE(raised(PROV_R_INVALID_DATA));
    // The fixed part is 4 bytes; the rest of the 12-byte nonce comes from the record.
    bytes f3(3);
    EXPECT_FALSE(set_octets(dec.get(), "tlsivfixed", f3.data(), 3));
    EXPECT_TRUE(raised(PROV_R_INVALID_IVLEN));
}

INSTANTIATE_TEST_SUITE_P(TagLengths, TlsCcm, ::testing::Values(size_t(16), size_t(8)));

/* ---- ChaCha20-Poly1305 ------------------------------------------------------ */

TEST(TlsChaCha, RecordsMatchThePlainModeAndTamperingFails)
{
    bytes key(32, 0x77), fixed = from_hex("000102030405060708090a0b");
    ctx_ptr enc = tls_ctx("ChaCha20-Poly1305", key, 1, fixed);
    ctx_ptr dec = tls_ctx("ChaCha20-Poly1305", key, 0, fixed);
    ASSERT_TRUE(enc && dec);
    for (uint64_t seq : {uint64_t(1), uint64_t(0xfedcba9876543210)}) {
        const size_t plen = 70;
        bytes pt = payload(plen, 3);
        // There is no explicit nonce in this layout: the text starts at offset 0 and only the tag
        // is added.
        bytes rec(plen + 16);
        std::copy(pt.begin(), pt.end(), rec.begin());
        bytes aad = tls_aad(seq, plen);
        ASSERT_TRUE(set_octets(enc.get(), "tlsaad", aad.data(), 13));
        EXPECT_EQ(get_size(enc.get(), "tlsaadpad"), 16u);
        ASSERT_EQ(EVP_Cipher(enc.get(), rec.data(), rec.data(), unsigned(rec.size())), int(rec.size()));

        aead_msg m;
        m.key = key;
        m.iv = fixed;
        // The sequence number is XORed into the last 8 bytes of the 12-byte IV. For sequence 1
        // only the final byte changes, from 0x0b to 0x0a.
        for (int i = 0; i < 8; i++)
            m.iv[4 + i] ^= aad[i];
        // The header is used unchanged, because its length was already that of the text.
        m.aad = aad;
        m.text.assign(rec.begin(), rec.end() - 16);
        m.tag.assign(rec.end() - 16, rec.end());
        bytes out;
        ASSERT_TRUE(aead_open("ChaCha20-Poly1305", m, out));
        EXPECT_EQ(out, pt);

        bytes bad = rec;
        // This damages the second byte of the tag, leaving the ciphertext intact; the text must be
        // wiped all the same.
        bad[plen + 1] ^= 1;
        aad = tls_aad(seq, rec.size());
        ASSERT_TRUE(set_octets(dec.get(), "tlsaad", aad.data(), 13));
        EXPECT_EQ(EVP_Cipher(dec.get(), bad.data(), bad.data(), unsigned(bad.size())), -1);
        EXPECT_EQ(bytes(bad.begin(), bad.begin() + long(plen)), bytes(plen, 0));
        drain_errors();
        ASSERT_TRUE(set_octets(dec.get(), "tlsaad", aad.data(), 13));
        ASSERT_EQ(EVP_Cipher(dec.get(), rec.data(), rec.data(), unsigned(rec.size())), int(plen));
        EXPECT_EQ(bytes(rec.begin(), rec.begin() + long(plen)), pt);
    }
    // One byte short of the 16-byte tag.
    bytes aad = tls_aad(0, 15);
    EXPECT_FALSE(set_octets(dec.get(), "tlsaad", aad.data(), 13));
    EXPECT_TRUE(raised(PROV_R_INVALID_AAD));
}

}  // namespace
}  // namespace crvn_test
