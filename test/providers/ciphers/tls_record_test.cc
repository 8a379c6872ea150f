/* The TLS record mode of the CBC ciphers: records padded on encryption,
 * padding and MAC removed on decryption, and a bad padding of any shape
 * answered with a random MAC rather than an early failure. */
#include <cstring>

#include "prov_cipher_util.h"

namespace {

using namespace crvn_test;

constexpr unsigned int kSsl3 = 0x300, kTls1 = 0x301, kTls11 = 0x302, kTls12 = 0x303, kDtls1 = 0xFEFF,
                       kDtls12 = 0xFEFD;

bool explicit_iv(unsigned int v) { return v != kTls1 && v != kSsl3; }

/* A context in TLS record mode. */
struct tls_ctx {
    prov_cipher c;
    prov_ctx ctx;
    tls_ctx(const char *name, bool enc, const bytes &key, const bytes &iv, unsigned int version,
            size_t macsize)
        : c(name), ctx(c)
    {
        EXPECT_TRUE(ctx.init(enc, key, iv));
        EXPECT_TRUE(ctx.set_uint("tls-version", version));
        EXPECT_TRUE(ctx.set_size("tls-mac-size", macsize));
    }
    /* In place, with room for the padding. */
    bool record(bytes &buf, size_t &outl, size_t room)
    {
        size_t len = buf.size();
        buf.resize(len + room);
        bool ok = c.update(ctx.get(), buf.data(), &outl, buf.size(), buf.data(), len) == 1;
        return ok;
    }
    bytes mac(size_t macsize)
    {
        unsigned char *p = nullptr;
        CRVN_PARAM q[] = {CRVN_PARAM_construct_octet_ptr("tls-mac", reinterpret_cast<void **>(&p), 0),
                          CRVN_PARAM_construct_end()};
        if (c.get_ctx_params(ctx.get(), q) != 1 || p == nullptr)
            return {};
        return bytes(p, p + macsize);
    }
};

/* Plain CBC without padding, for building and reading records by hand. */
bytes raw_cbc(const char *name, bool enc, const bytes &key, const bytes &iv, const bytes &in)
{
    bytes out;
    EXPECT_TRUE(evp_crypt(name, enc, key, iv, in, out, {}, false));
    return out;
}

struct cipher_case {
    const char *name;
    size_t keylen, bs;
};

const cipher_case kCiphers[] = {{"AES-128-CBC", 16, 16}, {"AES-256-CBC", 32, 16}, {"DES-EDE3-CBC", 24, 8}};

TEST(TlsRecord, GoodRecordsRoundTrip)
{
    std::mt19937 rng(5246);
    for (const auto &c : kCiphers)
        for (unsigned int v : {kTls1, kTls11, kTls12, kDtls1, kDtls12, kSsl3})
            for (size_t macsize : {0u, 20u, 32u})
                for (size_t len : {0u, 1u, 15u, 16u, 17u, 100u}) {
                    const bytes key = random_bytes(rng, c.keylen), iv = random_bytes(rng, c.bs),
                                payload = random_bytes(rng, len), mac = random_bytes(rng, macsize);
                    const size_t ivlen = explicit_iv(v) ? c.bs : 0;
                    bytes rec = random_bytes(rng, ivlen);
                    rec.insert(rec.end(), payload.begin(), payload.end());
                    rec.insert(rec.end(), mac.begin(), mac.end());
                    const size_t plain_len = rec.size();
                    tls_ctx enc(c.name, true, key, iv, v, macsize);
                    size_t n = 0;
                    ASSERT_TRUE(enc.record(rec, n, c.bs)) << c.name << " " << v;
                    const size_t p = c.bs - plain_len % c.bs;
                    ASSERT_EQ(n, plain_len + p);
                    rec.resize(n);
                    /* The padding as the version defines it. */
                    bytes plain = raw_cbc(c.name, false, key, iv, rec);
                    EXPECT_EQ(plain[n - 1], p - 1);
                    for (size_t i = plain_len; i + 1 < n; ++i)
                        EXPECT_EQ(plain[i], v == kSsl3 ? 0 : p - 1) << c.name << " " << v;

                    tls_ctx dec(c.name, false, key, iv, v, macsize);
                    ASSERT_TRUE(dec.record(rec, n, 0)) << c.name << " v " << v << " len " << len;
                    EXPECT_EQ(n, len);
                    EXPECT_EQ(to_hex(rec.data() + ivlen, len), to_hex(payload));
                    if (macsize > 0) {
                        EXPECT_EQ(to_hex(dec.mac(macsize)), to_hex(mac)) << c.name << " " << v;
                    }
                }
}

/* SSL 3.0 leaves the filler undefined: any content is accepted, only the
 * length must stay below a block. */
TEST(TlsRecord, Ssl3PaddingContentIsFree)
{
    const bytes key(16, 9), iv(16, 3), mac(20, 0xaa);
    bytes plain(11, 0x41);
    plain.insert(plain.end(), mac.begin(), mac.end());
    for (unsigned char filler : {0x00, 0x37, 0xff})
        for (size_t n : {0u, 15u}) {
            bytes rec = plain;
            rec.resize(rec.size() + n, filler);
            rec.push_back((unsigned char)n);
            if (rec.size() % 16 != 0)
                continue;
            rec = raw_cbc("AES-128-CBC", true, key, iv, rec);
            tls_ctx dec("AES-128-CBC", false, key, iv, kSsl3, 20);
            size_t outl = 0;
            ASSERT_TRUE(dec.record(rec, outl, 0));
            EXPECT_EQ(outl, 11u);
            EXPECT_EQ(dec.mac(20), mac);
        }
    /* A length of a whole block or more is bad: the MAC comes back random. */
    bytes rec = plain;
    rec.resize(48 - 1, 0x10);
    rec.push_back(16);
    rec = raw_cbc("AES-128-CBC", true, key, iv, rec);
    tls_ctx dec("AES-128-CBC", false, key, iv, kSsl3, 20);
    size_t outl = 0;
    ASSERT_TRUE(dec.record(rec, outl, 0));
    EXPECT_EQ(outl, 48u - 20u);
    EXPECT_NE(dec.mac(20), mac);
}

struct bad_shape {
    const char *what;
    size_t len;          /* payload bytes after the explicit IV */
    unsigned char n;     /* the padding length byte */
    size_t flip;         /* 1-based position from the end to spoil, 0 for none */
};

/* Records of 64 bytes after the explicit IV, a 20-byte MAC; the padding is
 * wrong in each of the ways a record can carry. */
const bad_shape kBadShapes[] = {
    {"first padding byte wrong", 31, 12, 13},
    {"middle padding byte wrong", 31, 12, 6},
    {"byte next to the length wrong", 31, 12, 2},
    {"length byte larger than the record", 0, 200, 0},
    {"length 255 in a short record", 43, 255, 0},
    {"padding reaches into the MAC", 0, 50, 0},
    {"padding covers the whole record", 0, 63, 0},
};

bytes bad_record(const bad_shape &s, const bytes &mac)
{
    bytes rec(16, 0x01); /* explicit IV */
    rec.insert(rec.end(), s.len, 0x61);
    rec.insert(rec.end(), mac.begin(), mac.end());
    while (rec.size() < 16 + 64)
        rec.push_back(s.n);
    if (s.flip != 0)
        rec[rec.size() - s.flip] ^= 0x01;
    return rec;
}

TEST(TlsRecord, BadPaddingGivesARandomMacNotAnError)
{
    const bytes key(16, 0x11), iv(16, 0x22), mac(20, 0x5c);
    for (const auto &s : kBadShapes) {
        const bytes plain = bad_record(s, mac);
        ASSERT_EQ(plain.size(), 80u) << s.what;
        bytes macs[2];
        for (auto &got : macs) {
            bytes rec = raw_cbc("AES-128-CBC", true, key, iv, plain);
            tls_ctx dec("AES-128-CBC", false, key, iv, kTls12, 20);
            size_t outl = 0;
            ASSERT_TRUE(dec.record(rec, outl, 0)) << s.what;
            /* Nothing but the MAC is removed. */
            EXPECT_EQ(outl, 64u - 20u) << s.what;
            got = dec.mac(20);
            EXPECT_NE(got, mac) << s.what;
        }
        EXPECT_NE(macs[0], macs[1]) << s.what << ": the replacement MAC is fresh";
        /* Without a MAC the padding verdict is the result. */
        bytes rec = raw_cbc("AES-128-CBC", true, key, iv, plain);
        tls_ctx dec("AES-128-CBC", false, key, iv, kTls12, 0);
        size_t outl = 0;
        EXPECT_FALSE(dec.record(rec, outl, 0)) << s.what;
        EXPECT_TRUE(has_reason(ERR_LIB_PROV, PROV_R_CIPHER_OPERATION_FAILED));
    }
}

/* The same record made good decodes: the shapes above differ from a good
 * one in the padding only. */
TEST(TlsRecord, GoodTwinOfTheBadShapes)
{
    const bytes key(16, 0x11), iv(16, 0x22), mac(20, 0x5c);
    bad_shape good{"good", 31, 12, 0};
    bytes rec = raw_cbc("AES-128-CBC", true, key, iv, bad_record(good, mac));
    tls_ctx dec("AES-128-CBC", false, key, iv, kTls12, 20);
    size_t outl = 0;
    ASSERT_TRUE(dec.record(rec, outl, 0));
    EXPECT_EQ(outl, 31u);
    EXPECT_EQ(dec.mac(20), mac);
}

TEST(TlsRecord, RecordsTooShortOrMisusedFail)
{
    const bytes key(16, 1), iv(16, 2);
    struct {
        const char *what;
        unsigned int version;
        size_t len, macsize;
    } cases[] = {
        {"shorter than the explicit IV", kTls12, 0, 0},
        {"no room for the MAC and length byte", kTls1, 16, 16},
        {"after the explicit IV, no room for the MAC", kTls11, 32, 20},
        {"not whole blocks", kTls1, 40, 0},
        {"unknown version", 0x304, 48, 20},
        {"MAC longer than any digest", kTls1, 160, 65},
    };
    for (const auto &c : cases) {
        bytes rec(c.len, 0);
        if (c.len % 16 == 0)
            rec = raw_cbc("AES-128-CBC", true, key, iv, rec);
        tls_ctx dec("AES-128-CBC", false, key, iv, c.version, c.macsize);
        size_t outl = 0;
        EXPECT_FALSE(dec.record(rec, outl, 0)) << c.what;
        EXPECT_TRUE(has_reason(ERR_LIB_PROV, PROV_R_CIPHER_OPERATION_FAILED)) << c.what;
    }

    tls_ctx enc("AES-128-CBC", true, key, iv, kTls12, 20);
    bytes in(40, 7), out(64);
    size_t n = 0;
    /* Records are processed in place only, with room for the padding. */
    EXPECT_EQ(enc.c.update(enc.ctx.get(), out.data(), &n, out.size(), in.data(), in.size()), 0);
    EXPECT_EQ(enc.c.update(enc.ctx.get(), in.data(), &n, in.size(), in.data(), in.size()), 0);
    EXPECT_TRUE(has_reason(ERR_LIB_PROV, PROV_R_CIPHER_OPERATION_FAILED));
    /* And are never finalised. */
    EXPECT_EQ(enc.c.final(enc.ctx.get(), out.data(), &n, out.size()), 0);
    EXPECT_TRUE(has_reason(ERR_LIB_PROV, PROV_R_CIPHER_OPERATION_FAILED));
    /* Padding must be on. */
    ASSERT_TRUE(enc.ctx.set_uint("padding", 0));
    bytes rec(40, 7);
    EXPECT_FALSE(enc.record(rec, n, 16));
    EXPECT_TRUE(has_reason(ERR_LIB_PROV, PROV_R_CIPHER_OPERATION_FAILED));
}

/* A copy of a context owns its own copy of the extracted MAC. */
TEST(TlsRecord, DuplicateKeepsItsOwnMac)
{
    const bytes key(16, 4), iv(16, 5), mac(32, 0x77);
    bad_shape good{"good", 3, 28, 0};
    bytes rec = raw_cbc("AES-128-CBC", true, key, iv, bad_record(good, mac));
    auto *dec = new tls_ctx("AES-128-CBC", false, key, iv, kTls12, 32);
    size_t outl = 0;
    ASSERT_TRUE(dec->record(rec, outl, 0));
    void *dup = dec->c.dupctx(dec->ctx.get());
    ASSERT_NE(dup, nullptr);
    prov_cipher c("AES-128-CBC");
    delete dec;
    unsigned char *p = nullptr;
    CRVN_PARAM q[] = {CRVN_PARAM_construct_octet_ptr("tls-mac", reinterpret_cast<void **>(&p), 0),
                      CRVN_PARAM_construct_end()};
    ASSERT_EQ(c.get_ctx_params(dup, q), 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(bytes(p, p + 32), mac);
    c.freectx(dup);
}

/* Stream modes split off the MAC as a pointer into the record. */
TEST(TlsRecord, StreamModeSplitsOffTheMac)
{
    const bytes key(16, 6), iv(16, 8), mac(20, 0x33);
    bytes plain(30, 0x44);
    plain.insert(plain.end(), mac.begin(), mac.end());
    bytes rec;
    ASSERT_TRUE(evp_crypt("AES-128-CTR", true, key, iv, plain, rec));
    tls_ctx dec("AES-128-CTR", false, key, iv, kTls12, 20);
    size_t outl = 0;
    ASSERT_TRUE(dec.record(rec, outl, 0));
    EXPECT_EQ(outl, 30u);
    EXPECT_EQ(dec.mac(20), mac);
    bytes tiny(10, 0);
    tls_ctx dec2("AES-128-CTR", false, key, iv, kTls12, 20);
    EXPECT_FALSE(dec2.record(tiny, outl, 0));
    EXPECT_TRUE(has_reason(ERR_LIB_PROV, PROV_R_CIPHER_OPERATION_FAILED));
}

}  // namespace
