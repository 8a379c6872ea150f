/*
 * Object lookups: OBJ_obj2nid on a record that carries its NID (what every
 * decoded identifier of the table is) and on one that carries only octets
 * (a binary search of the encoding index), and OBJ_txt2nid by short name,
 * long name and dotted text.  GnuTLS's own OID-to-digest and name-to-digest
 * lookups run beside them as the reference.
 */
#include <algorithm>
#include <vector>

#include <benchmark/benchmark.h>

#ifdef CRVN_HAVE_GNUTLS
#include <gnutls/gnutls.h>
#endif

#include <corvane/objects.h>

#include "internal/objects.h"

namespace {

const char kSha256Dotted[] = "2.16.840.1.101.3.4.2.1";

/* These machines are noisy: compare the best of several repetitions (--benchmark_repetitions). */
double best(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }

void BM_obj2nid_with_nid(benchmark::State &state)
{
    const ASN1_OBJECT *o = OBJ_nid2obj(NID_SHA256);
    for (auto _ : state)
        benchmark::DoNotOptimize(OBJ_obj2nid(o));
}
BENCHMARK(BM_obj2nid_with_nid)->ComputeStatistics("min", best);

/* Identifiers near both ends of the index and in the middle. */
void BM_obj2nid_octets_only(benchmark::State &state)
{
    static const int nids[] = {NID_SHA256, NID_CN, NID_rsaEncryption, NID_ED25519, NID_id_tc26_gost_3410_2012_512_paramSetC};
    const ASN1_OBJECT *like = OBJ_nid2obj(nids[state.range(0)]);
    ASN1_OBJECT *o = ASN1_OBJECT_new();
    o->data = like->data;
    o->length = like->length;
    for (auto _ : state)
        benchmark::DoNotOptimize(OBJ_obj2nid(o));
    o->data = nullptr;
    o->length = 0;
    ASN1_OBJECT_free(o);
    state.SetLabel(OBJ_nid2sn(nids[state.range(0)]));
}
BENCHMARK(BM_obj2nid_octets_only)->DenseRange(0, 4)->ComputeStatistics("min", best);

void BM_txt2nid(benchmark::State &state)
{
    static const char *texts[] = {"SHA256", "sha256", kSha256Dotted};
    const char *text = texts[state.range(0)];
    for (auto _ : state)
        benchmark::DoNotOptimize(OBJ_txt2nid(text));
    state.SetLabel(text);
}
BENCHMARK(BM_txt2nid)->DenseRange(0, 2)->ComputeStatistics("min", best);

void BM_sn2nid(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(OBJ_sn2nid("SHA256"));
}
BENCHMARK(BM_sn2nid)->ComputeStatistics("min", best);

#ifdef CRVN_HAVE_GNUTLS
void BM_gnutls_oid_to_digest(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(gnutls_oid_to_digest(kSha256Dotted));
}
BENCHMARK(BM_gnutls_oid_to_digest)->ComputeStatistics("min", best);

void BM_gnutls_digest_get_id(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(gnutls_digest_get_id("SHA256"));
}
BENCHMARK(BM_gnutls_digest_get_id)->ComputeStatistics("min", best);
#endif

}  // namespace
