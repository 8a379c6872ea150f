/*
 * Hash-table lookups: CORVANE_LHASH with its default string hash and
 * comparison against std::unordered_map over the same keys, probed in the
 * same shuffled order.  Both find every key (hits); a second pair probes
 * keys that are absent (misses).
 */
#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include <corvane/lhash.h>

namespace {

struct Keys {
    std::vector<std::string> stored; /* the table's keys */
    // Separate strings with equal text, so a lookup cannot succeed by comparing addresses and has
    // to compare characters.
    std::vector<std::string> hits;   /* equal copies, shuffled */
    std::vector<std::string> misses;
};

/* Names of the length and shape the library's tables hold (algorithm and
 * property names). */
const Keys &keys(size_t n)
{
    // Builds each size once and returns a reference into the cache. References to unordered_map
    // elements survive rehashing, so adding another size does not disturb keys already handed out.
    static std::unordered_map<size_t, Keys> cache;
    auto it = cache.find(n);
    if (it != cache.end())
        return it->second;
    Keys k;
    // Seeding with n makes the generated names the same on each run, so results from different
    // runs are comparable.
    std::mt19937 rng(static_cast<unsigned>(n));
    char buf[48];
    for (size_t i = 0; i < n; i++) {
        // The index keeps names unique even if two random parts are equal, and the different
        // prefixes mean a miss can never equal a stored key. The longest text, with a 20-digit
        // index, is 36 characters and fits the buffer.
        std::snprintf(buf, sizeof(buf), "alg-%zu-%08x", i, static_cast<unsigned>(rng()));
        k.stored.emplace_back(buf);
        std::snprintf(buf, sizeof(buf), "absent-%zu-%08x", i, static_cast<unsigned>(rng()));
        k.misses.emplace_back(buf);
    }
    k.hits = k.stored;
    // Probing in shuffled order keeps lookups from following the order of insertion, which would
    // favour the caches.
    std::shuffle(k.hits.begin(), k.hits.end(), rng);
    std::shuffle(k.misses.begin(), k.misses.end(), rng);
    return cache.emplace(n, std::move(k)).first->second;
}

void lhash_lookup(benchmark::State &state, bool hit)
{
    const Keys &k = keys(static_cast<size_t>(state.range(0)));
    CORVANE_LHASH *lh = CORVANE_LH_new(nullptr, nullptr);
    // The table is given pointers into k.stored, which the cache in keys() keeps alive and
    // unchanged. Filling it happens before the timed loop.
    for (const std::string &s : k.stored)
        CORVANE_LH_insert(lh, const_cast<char *>(s.c_str()));
    const std::vector<std::string> &probes = hit ? k.hits : k.misses;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CORVANE_LH_retrieve(lh, probes[i].c_str()));
        // Wraps with a compare instead of a division, which would add to each timed lookup. The
        // list must not be empty, because probes[0] is read first.
        if (++i == probes.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
    CORVANE_LH_free(lh);
}

void map_lookup(benchmark::State &state, bool hit)
{
    const Keys &k = keys(static_cast<size_t>(state.range(0)));
    // Views into k.stored, so the map copies no key text. Unlike the C strings given to the other
    // table, a view carries its length and needs no scan for the terminator.
    std::unordered_map<std::string_view, const char *> map;
    for (const std::string &s : k.stored)
        map.emplace(s, s.c_str());
    const std::vector<std::string> &probes = hit ? k.hits : k.misses;
    size_t i = 0;
    for (auto _ : state) {
        auto it = map.find(std::string_view(probes[i]));
        benchmark::DoNotOptimize(it == map.end() ? nullptr : it->second);
        if (++i == probes.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

/* The hashes alone, over the same keys: most of the difference above. */
void BM_Strhash(benchmark::State &state)
{
    const Keys &k = keys(static_cast<size_t>(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CORVANE_LH_strhash(k.hits[i].c_str()));
        if (++i == k.hits.size())
            i = 0;
    }
}

void BM_StdHash(benchmark::State &state)
{
    const Keys &k = keys(static_cast<size_t>(state.range(0)));
    // The same hash that map_lookup() uses by default for its string_view keys.
    std::hash<std::string_view> hash;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(hash(std::string_view(k.hits[i])));
        if (++i == k.hits.size())
            i = 0;
    }
}

void BM_LhashHit(benchmark::State &s) { lhash_lookup(s, true); }
void BM_UnorderedMapHit(benchmark::State &s) { map_lookup(s, true); }
void BM_LhashMiss(benchmark::State &s) { lhash_lookup(s, false); }
void BM_UnorderedMapMiss(benchmark::State &s) { map_lookup(s, false); }

}  // namespace

BENCHMARK(BM_LhashHit)->Arg(64)->Arg(1024)->Arg(65536);
BENCHMARK(BM_UnorderedMapHit)->Arg(64)->Arg(1024)->Arg(65536);
BENCHMARK(BM_LhashMiss)->Arg(64)->Arg(1024)->Arg(65536);
BENCHMARK(BM_UnorderedMapMiss)->Arg(64)->Arg(1024)->Arg(65536);
BENCHMARK(BM_Strhash)->Arg(1024);
BENCHMARK(BM_StdHash)->Arg(1024);
