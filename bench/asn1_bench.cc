/* d2i and i2d of a 2 KiB certificate-like structure, beside Nettle's DER
 * iterator walking the same bytes (Nettle only walks: it builds no values).
 * Compare the "min" rows of a run with --benchmark_repetitions. */
#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <corvane/asn1t.h>
#include <corvane/err.h>
#include <corvane/objects.h>

namespace nettle_ref {
#include <nettle/asn1.h>
}

namespace {

/* ATTR ::= SEQUENCE { type OBJECT IDENTIFIER, value DirectoryString } */
struct ATTR {
    ASN1_OBJECT *type;
    ASN1_STRING *value;
};
// Each template ties a struct member to its ASN.1 type. The entries stand in encoding order, so
// moving one changes the format that is read and written, not just the layout of this table.
ASN1_SEQUENCE(ATTR) = {
    ASN1_SIMPLE(ATTR, type, ASN1_OBJECT),
    ASN1_SIMPLE(ATTR, value, DIRECTORYSTRING),
} static_ASN1_SEQUENCE_END(ATTR)

/* RDN ::= SET OF ATTR */
static_DECLARE_ASN1_ITEM(RDN)
ASN1_ITEM_TEMPLATE(RDN) = ASN1_EX_TEMPLATE_TYPE(ASN1_TFLG_SET_OF, 0, RDN, ATTR)
static_ASN1_ITEM_TEMPLATE_END(RDN)

/* EXT ::= SEQUENCE { id OBJECT IDENTIFIER, critical BOOLEAN DEFAULT FALSE, value OCTET STRING } */
struct EXT {
    ASN1_OBJECT *id;
    // Unlike its neighbours this member is held by value, not through a pointer, so an absent
    // field is expressed by the default and not by null.
    ASN1_BOOLEAN critical;
    ASN1_OCTET_STRING *value;
};
// ASN1_FBOOLEAN makes a missing critical field decode as false and leaves a false one out when
// encoding. The sample omits it in the same cases, which the byte comparison in BM_corvane_i2d
// depends on.
ASN1_SEQUENCE(EXT) = {
    ASN1_SIMPLE(EXT, id, ASN1_OBJECT),
    ASN1_OPT(EXT, critical, ASN1_FBOOLEAN),
    ASN1_SIMPLE(EXT, value, ASN1_OCTET_STRING),
} static_ASN1_SEQUENCE_END(EXT)

/* REC ::= SEQUENCE { version [0] EXPLICIT INTEGER, serial INTEGER, issuer SEQUENCE OF RDN,
 *                    notBefore Time, notAfter Time, subject SEQUENCE OF RDN, key BIT STRING,
 *                    extensions [3] EXPLICIT SEQUENCE OF EXT } */
struct REC {
    ASN1_INTEGER *version;
    ASN1_INTEGER *serial;
    // Each element of this stack is an RDN, which is itself a stack of ATTR values.
    CORVANE_STACK *issuer;
    ASN1_TIME *not_before;
    ASN1_TIME *not_after;
    CORVANE_STACK *subject;
    ASN1_BIT_STRING *key;
    CORVANE_STACK *extensions;
};
// The explicit tag numbers 0 and 3 correspond to the bytes 0xa0 and 0xa3 that sample() writes.
ASN1_SEQUENCE(REC) = {
    ASN1_EXP(REC, version, ASN1_INTEGER, 0),
    ASN1_SIMPLE(REC, serial, ASN1_INTEGER),
    ASN1_SEQUENCE_OF(REC, issuer, RDN),
    ASN1_SIMPLE(REC, not_before, ASN1_TIME),
    ASN1_SIMPLE(REC, not_after, ASN1_TIME),
    ASN1_SEQUENCE_OF(REC, subject, RDN),
    ASN1_SIMPLE(REC, key, ASN1_BIT_STRING),
    ASN1_EXP_SEQUENCE_OF(REC, extensions, EXT, 3),
} static_ASN1_SEQUENCE_END(REC)

/* DER helpers for building the sample by hand. */
std::string tlv(int tag, const std::string &content)
{
    std::string out(1, (char)tag);
    size_t n = content.size();
    // DER requires the shortest length form: one byte below 128, 0x81 and one byte below 256,
    // otherwise 0x82 and two bytes. A content of 1351 bytes gets 82 05 47. Two bytes end at 65535,
    // so longer contents must not be passed.
    if (n < 128) {
        out += (char)n;
    } else if (n < 256) {
        out += (char)0x81;
        out += (char)n;
    } else {
        out += (char)0x82;
        out += (char)(n >> 8);
        out += (char)n;
    }
    return out + content;
}

std::string oid(const std::string &content) { return tlv(0x06, content); }

// variant indexes cn and must be 0 or 1; sample() uses 0 for the issuer and 1 for the subject.
// Only the last attribute differs between the two.
std::string name(int variant)
{
    static const char *const cn[] = {"Example Root Certification Authority", "www.example.org"};
    std::string rdns;
    rdns += tlv(0x31, tlv(0x30, oid("\x55\x04\x06") + tlv(0x13, "NL")));
    rdns += tlv(0x31, tlv(0x30, oid("\x55\x04\x0a") + tlv(0x0c, "Corvane Benchmark Organisation B.V.")));
    rdns += tlv(0x31, tlv(0x30, oid("\x55\x04\x0b") + tlv(0x0c, "Performance Measurement Unit")));
    rdns += tlv(0x31, tlv(0x30, oid("\x55\x04\x03") + tlv(0x0c, cn[variant])));
    return tlv(0x30, rdns);
}

std::vector<unsigned char> sample()
{
    std::string body;
    body += tlv(0xa0, tlv(0x02, "\x02"));
    body += tlv(0x02, std::string("\x01\x23\x45\x67\x89\xab\xcd\xef\x10\x32\x54\x76\x98\xba\xdc\xfe", 16));
    body += name(0);
    // The two dates use different tags, UTCTime and GeneralizedTime, so both forms that ASN1_TIME
    // accepts are decoded.
    body += tlv(0x17, "250101000000Z");
    body += tlv(0x18, "20991231235959Z");
    body += name(1);
    // The first content byte of a BIT STRING counts the unused bits, here none. It is built with a
    // count and a character because the literal "\0" would convert to an empty string.
    body += tlv(0x03, std::string(1, '\0') + std::string(1350, '\x5a'));
    std::string exts;
    for (int i = 0; i < 10; i++) {
        std::string e = oid(std::string("\x55\x1d", 2) + (char)(0x0e + i));
        // Written for i = 0, 3, 6 and 9. The other six extensions leave the field out, since DER
        // does not encode a default value.
        if (i % 3 == 0)
            e += tlv(0x01, "\xff");
        e += tlv(0x04, tlv(0x04, std::string(40, (char)('a' + i))));
        exts += tlv(0x30, e);
    }
    body += tlv(0xa3, tlv(0x30, exts));
    std::string der = tlv(0x30, body);
    return std::vector<unsigned char>(der.begin(), der.end());
}

const std::vector<unsigned char> &der_sample()
{
    // Built on the first call and shared by all three benchmarks, which fetch it before their
    // timed loops start.
    static const std::vector<unsigned char> der = sample();
    return der;
}

void BM_corvane_d2i(benchmark::State &state)
{
    const std::vector<unsigned char> &der = der_sample();
    for (auto _ : state) {
        // Decoding advances the pointer past what it read, so every iteration needs a fresh one.
        const unsigned char *p = der.data();
        ASN1_VALUE *v = ASN1_item_d2i(nullptr, &p, (long)der.size(), ASN1_ITEM_rptr(REC));
        if (v == nullptr) {
            state.SkipWithError("decode failed");
            break;
        }
        // The release is inside the loop, so the reported time covers building and freeing the
        // whole structure.
        ASN1_item_free(v, ASN1_ITEM_rptr(REC));
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)der.size());
}

void BM_corvane_i2d(benchmark::State &state)
{
    const std::vector<unsigned char> &der = der_sample();
    const unsigned char *p = der.data();
    ASN1_VALUE *v = ASN1_item_d2i(nullptr, &p, (long)der.size(), ASN1_ITEM_rptr(REC));
    // The buffer has the size of the sample, which relies on the encoding being no longer than the
    // bytes it was decoded from.
    std::vector<unsigned char> out(der.size());
    for (auto _ : state) {
        if (v == nullptr) {
            state.SkipWithError("decode failed");
            break;
        }
        // The encoder moves q past its output; starting again from out.data() makes each iteration
        // overwrite the same buffer.
        unsigned char *q = out.data();
        int n = ASN1_item_i2d(v, &q, ASN1_ITEM_rptr(REC));
        benchmark::DoNotOptimize(n);
    }
    // Checks outside the timed loop that the last encoding reproduces the sample byte for byte, so
    // a fast but wrong encoder is reported as an error.
    if (v != nullptr && std::memcmp(out.data(), der.data(), der.size()) != 0)
        state.SkipWithError("encoding differs from the sample");
    ASN1_item_free(v, ASN1_ITEM_rptr(REC));
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)der.size());
}

/* Visits every element below it, as the decoder does. */
bool nettle_walk(nettle_ref::asn1_der_iterator *it, nettle_ref::asn1_iterator_result r, int &count)
{
    using namespace nettle_ref;
    // r is the result of the call that placed the iterator, so the first element is handled before
    // the first advance. An empty constructed element gives END at once and counts as success.
    for (; r != ASN1_ITERATOR_END; r = asn1_der_iterator_next(it)) {
        if (r == ASN1_ITERATOR_ERROR)
            return false;
        count++;
        if (r == ASN1_ITERATOR_CONSTRUCTED) {
            // Each nesting level gets its own iterator, leaving the outer one in place to continue
            // after the recursion.
            asn1_der_iterator inner;
            if (!nettle_walk(&inner, asn1_der_decode_constructed(it, &inner), count))
                return false;
        }
    }
    return true;
}

void BM_nettle_der_walk(benchmark::State &state)
{
    const std::vector<unsigned char> &der = der_sample();
    for (auto _ : state) {
        nettle_ref::asn1_der_iterator it;
        int count = 0;
        if (!nettle_walk(&it, nettle_ref::asn1_der_iterator_first(&it, der.size(), der.data()), count)) {
            state.SkipWithError("nettle walk failed");
            break;
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)der.size());
}

// The library passes one value per repetition. The vector must not be empty, because the result of
// min_element is dereferenced.
double min_of(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }

// Adds a "min" row over the repetitions, next to the library's own aggregate rows.
BENCHMARK(BM_corvane_d2i)->ComputeStatistics("min", min_of);
BENCHMARK(BM_corvane_i2d)->ComputeStatistics("min", min_of);
BENCHMARK(BM_nettle_der_walk)->ComputeStatistics("min", min_of);

}  // namespace
