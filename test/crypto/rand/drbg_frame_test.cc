/* The DRBG frame: states, limits, reseed triggers, the parent and core
 * seed paths, and the reasons each failure reports. */
#include <cstring>

#include "rand_fixture.h"

using namespace crvn_test;
using corvane::drbg;

namespace {

/* A parent that records what it is asked and fails on demand. */
struct fake_parent {
    // Above the 256 bits an AES-256 generator needs, so the strength check passes unless a test
    // lowers it.
    unsigned int strength = 512;
    // When false, get_ctx_params leaves "strength" unset but still reports success, so the
    // generator has to notice the missing value itself.
    bool knows_strength = true;
    bool fail_generate = false;
    bool fail_lock = false;
    unsigned int reseed_counter = 0; /* like a seed source: never changes */
    // Keeps counting from one request to the next (1 to 48, then 49 onwards, wrapping after 255),
    // so consecutive seeds differ.
    unsigned char next = 1;
    // Filled only by requests that succeed, with one entry in adins for each entry here.
    std::vector<size_t> requests;
    std::vector<bytes> adins;
    int locks = 0, unlocks = 0;

    static fake_parent *of(void *p) { return static_cast<fake_parent *>(p); }
    // Counts the attempt before deciding whether to refuse it, so locks equals unlocks only in a
    // test where no lock was refused.
    static int lock(void *p)
    {
        of(p)->locks++;
        return of(p)->fail_lock ? 0 : 1;
    }
    static void unlock(void *p) { of(p)->unlocks++; }
    // Answers only the parameters present in the caller's array; one that was not asked for is not
    // an error.
    static int get_ctx_params(void *p, CRVN_PARAM params[])
    {
        CRVN_PARAM *s = CRVN_PARAM_locate(params, "strength");
        if (s != nullptr && of(p)->knows_strength && !CRVN_PARAM_set_uint(s, of(p)->strength))
            return 0;
        CRVN_PARAM *c = CRVN_PARAM_locate(params, "reseed_counter");
        return c == nullptr || CRVN_PARAM_set_uint(c, of(p)->reseed_counter);
    }
    // The strength and prediction resistance arguments are ignored. A demanded failure returns
    // before anything is recorded or next advances, so a failed call leaves no trace in requests
    // or adins.
    static int generate(void *p, unsigned char *out, size_t n, unsigned int, int, const unsigned char *adin,
                        size_t adinlen)
    {
        fake_parent *f = of(p);
        if (f->fail_generate)
            return 0;
        f->requests.push_back(n);
        f->adins.emplace_back(adin, adin + adinlen);
        for (size_t i = 0; i < n; i++)
            out[i] = f->next++;
        return 1;
    }
};

// The initialisers are positional and must follow the member order of drbg_parent_fns. Null
// entries are services this parent does not offer; having no nonce service is what makes a
// generator ask for its nonce together with the entropy.
const corvane::drbg_parent_fns fake_fns = {
    nullptr, fake_parent::lock, fake_parent::unlock, fake_parent::get_ctx_params, fake_parent::generate,
    nullptr,
};

// Each test gets a new fixture and so a parent with default settings. TearDown fails a test that
// leaves errors queued, so every expected failure has to be followed by drain_errors() before the
// test ends.
class DrbgFrame : public ::testing::Test {
protected:
    void SetUp() override { drain_errors(); }
    void TearDown() override { EXPECT_TRUE(drain_errors().empty()); }

    /* A ready CTR-DRBG (AES-256, derivation function) over the fake parent. */
    drbg_ptr ready_ctr()
    {
        drbg_ptr d = make_ctr(&parent, &fake_fns);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. Callers therefore check the pointer themselves; it can be non-null even
        // if instantiation failed.
        EXPECT_TRUE(d);
        if (d) {
            EXPECT_EQ(corvane::drbg_instantiate(d.get(), 256, 0, nullptr, 0), 1);
        }
        return d;
    }

    // The generators hold a bare pointer to this. As a fixture member it outlives the drbg_ptr
    // locals of a test body.
    fake_parent parent;
};

TEST_F(DrbgFrame, UseBeforeInstantiationIsRefused)
{
    // Created but not instantiated. Neither generate nor reseed instantiates on its own here,
    // unlike in the error state, where a call first tries to recover.
    drbg_ptr d = make_ctr(&parent, &fake_fns);
    ASSERT_TRUE(d);
    unsigned char out[16];
    EXPECT_EQ(corvane::drbg_generate(d.get(), out, sizeof(out), 0, 0, nullptr, 0), 0);
    EXPECT_EQ(drain_errors(), std::vector<unsigned long>{prov_err(PROV_R_NOT_INSTANTIATED)});
    EXPECT_EQ(corvane::drbg_reseed(d.get(), 0, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(drain_errors(), std::vector<unsigned long>{prov_err(PROV_R_NOT_INSTANTIATED)});
    EXPECT_EQ(get_param<int>(d.get(), "state"), corvane::kDrbgUninitialised);
}

TEST_F(DrbgFrame, InstantiatingTwiceIsRefused)
{
    drbg_ptr d = ready_ctr();
    ASSERT_TRUE(d);
    // The refusal is an error for the caller only: the generator stays ready and keeps its seed.
    EXPECT_EQ(corvane::drbg_instantiate(d.get(), 0, 0, nullptr, 0), 0);
    EXPECT_EQ(drain_errors(), std::vector<unsigned long>{prov_err(PROV_R_ALREADY_INSTANTIATED)});
    EXPECT_EQ(get_param<int>(d.get(), "state"), corvane::kDrbgReady);
}

TEST_F(DrbgFrame, AnUnconfiguredMechanismCannotInstantiate)
{
    // Made with drbg_new directly, so no cipher or digest has been set. The two mechanisms report
    // this with different reasons.
    drbg_ptr ctr(corvane::drbg_new(nullptr, &parent, &fake_fns, nullptr, &corvane::drbg_ctr_mechanism));
    drbg_ptr hash(corvane::drbg_new(nullptr, &parent, &fake_fns, nullptr, &corvane::drbg_hash_mechanism));
    ASSERT_TRUE(ctr && hash);
    EXPECT_EQ(corvane::drbg_instantiate(ctr.get(), 0, 0, nullptr, 0), 0);
    EXPECT_EQ(drain_errors(), std::vector<unsigned long>{prov_err(PROV_R_MISSING_CIPHER)});
    EXPECT_EQ(corvane::drbg_instantiate(hash.get(), 0, 0, nullptr, 0), 0);
    EXPECT_EQ(drain_errors(), std::vector<unsigned long>{prov_err(PROV_R_ERROR_INSTANTIATING_DRBG)});
    EXPECT_EQ(get_param<int>(ctr.get(), "state"), corvane::kDrbgUninitialised);
}

TEST_F(DrbgFrame, RequestLimits)
{
    drbg_ptr d = ready_ctr();
    ASSERT_TRUE(d);
    // One byte over the limit. The same buffer then serves for the largest accepted request,
    // size() - 1, and for an empty request, which also succeeds.
    bytes big(corvane::kDrbgMaxRequest + 1);
    EXPECT_EQ(corvane::drbg_generate(d.get(), big.data(), big.size(), 0, 0, nullptr, 0), 0);
    EXPECT_EQ(drain_errors(), std::vector<unsigned long>{prov_err(PROV_R_REQUEST_TOO_LARGE_FOR_DRBG)});
    EXPECT_EQ(corvane::drbg_generate(d.get(), big.data(), big.size() - 1, 0, 0, nullptr, 0), 1);
    EXPECT_EQ(corvane::drbg_generate(d.get(), big.data(), 0, 0, 0, nullptr, 0), 1);

    unsigned char out[8];
    // One bit more than the 256 this generator offers.
    EXPECT_EQ(corvane::drbg_generate(d.get(), out, sizeof(out), 257, 0, nullptr, 0), 0);
    EXPECT_EQ(drain_errors(), std::vector<unsigned long>{prov_err(PROV_R_INSUFFICIENT_DRBG_STRENGTH)});
    // Refused requests do not put the generator into the error state.
    EXPECT_EQ(get_param<int>(d.get(), "state"), corvane::kDrbgReady);
}

TEST_F(DrbgFrame, InputLengthLimitsWithoutDerivationFunction)
{
    /* Without the derivation function personalisation and additional input
     * are bounded by seedlen (48 bytes for AES-256). */
    drbg_ptr d = make_ctr(&parent, &fake_fns, "AES-256-CTR", false);
    ASSERT_TRUE(d);
    // One byte more than seedlen, which is the 32-byte key plus the 16-byte block.
    bytes long_input(49, 0xAA);
    EXPECT_EQ(corvane::drbg_instantiate(d.get(), 0, 0, long_input.data(), long_input.size()), 0);
    EXPECT_EQ(drain_errors(), std::vector<unsigned long>{prov_err(PROV_R_PERSONALISATION_STRING_TOO_LONG)});
    /* The default personalisation string (29 bytes) fits. */
    ASSERT_EQ(corvane::drbg_instantiate(d.get(), 0, 0, nullptr, 0), 1);
    // A single request shows two things: the refused instantiation never reached the parent, and
    // without the derivation function no nonce is added to the 48 bytes of entropy.
    EXPECT_EQ(parent.requests, std::vector<size_t>{48});
    unsigned char out[16];
    EXPECT_EQ(corvane::drbg_generate(d.get(), out, sizeof(out), 0, 0, long_input.data(), long_input.size()),
              0);
    EXPECT_EQ(drain_errors(), std::vector<unsigned long>{prov_err(PROV_R_ADDITIONAL_INPUT_TOO_LONG)});
    // The limit is inclusive: the first 48 bytes of the same input are accepted.
    EXPECT_EQ(corvane::drbg_generate(d.get(), out, sizeof(out), 0, 0, long_input.data(), 48), 1);
}

TEST_F(DrbgFrame, GivenEntropyOutsideItsBoundsFailsTheGenerator)
{
    drbg_ptr d = make_ctr(&parent, &fake_fns, "AES-128-CTR", false); /* entropy exactly 32 bytes */
    ASSERT_TRUE(d);
    ASSERT_EQ(corvane::drbg_instantiate(d.get(), 0, 0, nullptr, 0), 1);
    // One byte short of the 32 required (16-byte key plus 16-byte block). Unlike an oversized
    // request, bad entropy moves the generator to the error state.
    bytes ent(31, 1);
    EXPECT_EQ(corvane::drbg_reseed(d.get(), 0, ent.data(), ent.size(), nullptr, 0), 0);
    EXPECT_EQ(drain_errors(), std::vector<unsigned long>{rand_err(RAND_R_ENTROPY_OUT_OF_RANGE)});
    EXPECT_EQ(get_param<int>(d.get(), "state"), corvane::kDrbgError);

    /* The error state is left through one fresh instantiation. */
    ent.resize(33, 1);
    // One byte too long. Only the length error is queued, so the recovery that comes first
    // succeeded quietly; too short and too long have separate reasons.
    EXPECT_EQ(corvane::drbg_reseed(d.get(), 0, ent.data(), ent.size(), nullptr, 0), 0);
    EXPECT_EQ(drain_errors(), std::vector<unsigned long>{rand_err(RAND_R_ENTROPY_INPUT_TOO_LONG)});
    ent.resize(32);
    EXPECT_EQ(corvane::drbg_reseed(d.get(), 0, ent.data(), ent.size(), nullptr, 0), 1);
    EXPECT_EQ(get_param<int>(d.get(), "state"), corvane::kDrbgReady);
    /* Given entropy never replaces the generator's own. */
    EXPECT_EQ(parent.requests.back(), 32u);
}

TEST_F(DrbgFrame, DefaultPersonalisationIsTheNamedStringWithItsTerminator)
{
    // Both parents hand out identical entropy and nonce, so only the personalisation string could
    // make the two outputs differ.
    const bytes ent = counting_bytes(48), nonce = counting_bytes(16, 100);
    test_rand_ptr t1 = make_test_rand(256, ent, nonce), t2 = make_test_rand(256, ent, nonce);
    drbg_ptr a = make_ctr(t1.get(), &corvane::test_rand_parent_fns);
    drbg_ptr b = make_ctr(t2.get(), &corvane::test_rand_parent_fns);
    ASSERT_TRUE(a && b);
    static const char pers[] = "Corvane NIST SP 800-90A DRBG";
    // 28 characters and the terminating zero.
    ASSERT_EQ(sizeof(pers), 29u);
    ASSERT_EQ(corvane::drbg_instantiate(a.get(), 0, 0, nullptr, 0), 1);
    // The length is sizeof and not strlen: the terminator is part of the string, and dropping it
    // would give a different seed and different output.
    ASSERT_EQ(
        corvane::drbg_instantiate(b.get(), 0, 0, reinterpret_cast<const unsigned char *>(pers), sizeof(pers)),
        1);
    EXPECT_EQ(to_hex(generate(a.get(), 32)), to_hex(generate(b.get(), 32)));
}

/* The generate call on which the reseed counter first moves. */
unsigned int first_reseeding_call(drbg *d, unsigned int limit)
{
    // A result of 0 means that a generate failed or that the counter did not move within limit
    // calls; neither can equal the call number a caller expects.
    unsigned int start = reseed_counter(d);
    for (unsigned int call = 1; call <= limit; call++) {
        // Empty requests count towards the interval like any other, so no buffer is needed.
        if (corvane::drbg_generate(d, nullptr, 0, 0, 0, nullptr, 0) != 1)
            return 0;
        if (reseed_counter(d) != start)
            return call;
    }
    return 0;
}

TEST_F(DrbgFrame, ReseedsOnTheIntervalthCall)
{
    /* The primary's interval (the default), a public generator's, and a short one. */
    for (unsigned int interval : {0u, 65536u, 3u}) {
        SCOPED_TRACE(interval);
        drbg_ptr d = make_ctr(&parent, &fake_fns);
        ASSERT_TRUE(d);
        EXPECT_EQ(get_param<unsigned int>(d.get(), "reseed_requests"), 256u);
        // Zero in this loop means that the default is left in place; the expected value is then
        // 256.
        if (interval != 0)
            ASSERT_TRUE(set_reseed_limits(d.get(), interval, 0));
        else
            interval = 256;
        ASSERT_EQ(corvane::drbg_instantiate(d.get(), 0, 0, nullptr, 0), 1);
        // With an interval of 3, calls 1 and 2 after instantiation leave the counter alone and
        // call 3 reseeds. That call already counts towards the next interval, so the following
        // reseed comes 2 calls later.
        EXPECT_EQ(first_reseeding_call(d.get(), interval), interval);
        /* The reseeding call itself counts as the first since that reseed. */
        EXPECT_EQ(first_reseeding_call(d.get(), interval), interval - 1);
    }
}

TEST_F(DrbgFrame, ReseedCounterStartsAtOneAndSkipsZero)
{
    drbg_ptr d = make_ctr(&parent, &fake_fns);
    ASSERT_TRUE(d);
    // A new generator starts at 1, and instantiation counts as a seeding, which makes it 2.
    EXPECT_EQ(reseed_counter(d.get()), 1u);
    ASSERT_EQ(corvane::drbg_instantiate(d.get(), 0, 0, nullptr, 0), 1);
    EXPECT_EQ(reseed_counter(d.get()), 2u);
    // Set directly to the largest value, since counting up to it is not practical. The next step
    // would wrap to 0 but must give 1.
    d->reseed_counter = 0xFFFFFFFFu;
    ASSERT_EQ(corvane::drbg_reseed(d.get(), 0, nullptr, 0, nullptr, 0), 1);
    EXPECT_EQ(reseed_counter(d.get()), 1u);
    // Zero is the exception: it stays zero instead of advancing to 1.
    EXPECT_EQ(corvane::drbg_next_reseed_counter(0), 0u);
}

// The clock hook is a plain function without a context argument, so its value has to live at
// namespace scope and be set by the test that uses it.
int64_t fake_clock_value = 0;
int64_t fake_clock() { return fake_clock_value; }

TEST_F(DrbgFrame, ReseedsWhenTheTimeIntervalPassesOrTheClockGoesBack)
{
    drbg_ptr d = make_ctr(&parent, &fake_fns);
    ASSERT_TRUE(d);
    // Replaced before instantiation, so that the recorded seeding time also comes from the fake
    // clock.
    d->now = fake_clock;
    fake_clock_value = 1000;
    // Zero requests turns the call-count trigger off, leaving the 10-second interval as the
    // trigger under test.
    ASSERT_TRUE(set_reseed_limits(d.get(), 0, 10));
    ASSERT_EQ(corvane::drbg_instantiate(d.get(), 0, 0, nullptr, 0), 1);
    EXPECT_EQ(get_param<time_t>(d.get(), "reseed_time"), 1000);
    EXPECT_EQ(get_param<time_t>(d.get(), "reseed_time_interval"), 10);
    const unsigned int c = reseed_counter(d.get());

    // 9 seconds after seeding nothing happens; at 1010 exactly 10 have passed and the generator
    // reseeds, so the bound is inclusive. The clock then going back to 1005, before the last
    // seeding, reseeds at once.
    fake_clock_value = 1009;
    ASSERT_FALSE(generate(d.get(), 16).empty());
    EXPECT_EQ(reseed_counter(d.get()), c);
    fake_clock_value = 1010;
    ASSERT_FALSE(generate(d.get(), 16).empty());
    EXPECT_EQ(reseed_counter(d.get()), c + 1);
    EXPECT_EQ(get_param<time_t>(d.get(), "reseed_time"), 1010);
    fake_clock_value = 1005;
    ASSERT_FALSE(generate(d.get(), 16).empty());
    EXPECT_EQ(reseed_counter(d.get()), c + 2);
}

TEST_F(DrbgFrame, PredictionResistanceReseedsEveryCallAndConsumesTheInput)
{
    drbg_ptr d = ready_ctr();
    ASSERT_TRUE(d);
    const unsigned int c = reseed_counter(d.get());
    const bytes adin = {1, 2, 3};
    // Two calls are far below the 256-request interval and the fake parent's counter never
    // changes, so the two reseeds can only come from the prediction resistance argument.
    ASSERT_FALSE(generate(d.get(), 16, adin, 1).empty());
    ASSERT_FALSE(generate(d.get(), 16, adin, 1).empty());
    EXPECT_EQ(reseed_counter(d.get()), c + 2);
}

TEST_F(DrbgFrame, ParentReseedPropagatesLazily)
{
    // A real chain: the seed source feeds the primary, which feeds two children. Each level has to
    // be instantiated before the one below can draw from it.
    seed_src_ptr seed(corvane::seed_src_new(nullptr));
    ASSERT_TRUE(seed);
    ASSERT_EQ(corvane::seed_src_instantiate(seed.get(), 0, 0, nullptr, 0), 1);
    drbg_ptr primary = make_ctr(seed.get(), &corvane::seed_src_parent_fns);
    ASSERT_TRUE(primary);
    ASSERT_EQ(corvane::drbg_enable_locking(primary.get()), 1);
    ASSERT_EQ(corvane::drbg_instantiate(primary.get(), 0, 0, nullptr, 0), 1);
    drbg_ptr a = make_ctr(primary.get(), &corvane::drbg_parent_of_drbg);
    drbg_ptr b = make_ctr(primary.get(), &corvane::drbg_parent_of_drbg);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(corvane::drbg_instantiate(a.get(), 0, 0, nullptr, 0), 1);
    ASSERT_EQ(corvane::drbg_instantiate(b.get(), 0, 0, nullptr, 0), 1);
    // Each child is used once before its counter is sampled, so the comparisons below start from
    // children already in step with the primary.
    ASSERT_FALSE(generate(a.get(), 16).empty());
    ASSERT_FALSE(generate(b.get(), 16).empty());

    const unsigned int ca = reseed_counter(a.get()), cb = reseed_counter(b.get());
    ASSERT_FALSE(generate(a.get(), 16).empty());
    EXPECT_EQ(reseed_counter(a.get()), ca);

    ASSERT_EQ(corvane::drbg_reseed(primary.get(), 0, nullptr, 0, nullptr, 0), 1);
    EXPECT_EQ(reseed_counter(a.get()), ca); /* nothing happens to a child until it is used */
    // Children draw their seeds through the primary's generate, so this counter shows how often
    // they did.
    const unsigned int pulls = primary->generate_counter;
    ASSERT_FALSE(generate(a.get(), 16).empty());
    ASSERT_FALSE(generate(b.get(), 16).empty());
    EXPECT_EQ(reseed_counter(a.get()), ca + 1);
    EXPECT_EQ(reseed_counter(b.get()), cb + 1);
    EXPECT_EQ(primary->generate_counter, pulls + 2);
    // The child has now taken note of the primary's new counter, so one reseed of the primary
    // costs each child only one reseed of its own.
    ASSERT_FALSE(generate(a.get(), 16).empty());
    EXPECT_EQ(reseed_counter(a.get()), ca + 1);
}

TEST_F(DrbgFrame, ChildPassesItsAddressToTheParent)
{
    drbg_ptr a = ready_ctr(), b = ready_ctr();
    ASSERT_TRUE(a && b);
    // One entry per generator, in order of creation, since each instantiation makes a single
    // request.
    ASSERT_EQ(parent.adins.size(), 2u);
    const drbg *pa = a.get(), *pb = b.get();
    // The additional input is the pointer's own bytes, not the object it points to. Siblings over
    // one parent thus always present different input.
    EXPECT_EQ(parent.adins[0], bytes(reinterpret_cast<const unsigned char *>(&pa),
                                     reinterpret_cast<const unsigned char *>(&pa) + sizeof(pa)));
    EXPECT_EQ(parent.adins[1], bytes(reinterpret_cast<const unsigned char *>(&pb),
                                     reinterpret_cast<const unsigned char *>(&pb) + sizeof(pb)));
}

TEST_F(DrbgFrame, NonceFoldsIntoTheEntropyOfAParentWithoutNonces)
{
    /* AES-256 with derivation function: 32 bytes of entropy and a 16-byte
     * nonce in one request at instantiation, 32 bytes at reseed. */
    drbg_ptr d = ready_ctr();
    ASSERT_TRUE(d);
    ASSERT_EQ(corvane::drbg_reseed(d.get(), 0, nullptr, 0, nullptr, 0), 1);
    // 32 + 16 = 48 at instantiation; a reseed takes no nonce and asks for 32 alone.
    EXPECT_EQ(parent.requests, (std::vector<size_t>{48, 32}));
    EXPECT_EQ(parent.locks, parent.unlocks);
}

TEST_F(DrbgFrame, ParentFailuresAndTheirReasons)
{
    drbg_ptr d = make_ctr(&parent, &fake_fns);
    ASSERT_TRUE(d);
    // Lowered after creation, when the parent still offered 512: the strength is checked again
    // each time a seed is fetched, and 128 is too little for AES-256.
    parent.strength = 128;
    EXPECT_EQ(corvane::drbg_instantiate(d.get(), 0, 0, nullptr, 0), 0);
    // Errors come out oldest first, so the cause precedes the broader reason added by the caller.
    EXPECT_EQ(drain_errors(), (std::vector<unsigned long>{prov_err(PROV_R_PARENT_STRENGTH_TOO_WEAK),
                                                          prov_err(PROV_R_ERROR_RETRIEVING_ENTROPY)}));
    EXPECT_EQ(get_param<int>(d.get(), "state"), corvane::kDrbgError);

    /* The error state retries instantiation once per call. */
    parent.strength = 512;
    parent.fail_generate = true;
    unsigned char out[16];
    EXPECT_EQ(corvane::drbg_generate(d.get(), out, sizeof(out), 0, 0, nullptr, 0), 0);
    std::vector<unsigned long> errs = drain_errors();
    // Only the cause and the last entry are checked; the errors queued between them are left open.
    EXPECT_TRUE(queue_has(errs, prov_err(PROV_R_GENERATE_ERROR)));
    EXPECT_EQ(errs.back(), prov_err(PROV_R_IN_ERROR_STATE));

    parent.fail_generate = false;
    // One call both recovers and delivers output, with no separate instantiation by the caller.
    EXPECT_EQ(corvane::drbg_generate(d.get(), out, sizeof(out), 0, 0, nullptr, 0), 1);
    EXPECT_EQ(get_param<int>(d.get(), "state"), corvane::kDrbgReady);

    /* A failing reseed fails the generate with "reseed error". */
    parent.fail_generate = true;
    // Prediction resistance is requested to force a reseed. An ordinary generate would have been
    // served from the existing state without drawing from the failing parent.
    EXPECT_EQ(corvane::drbg_generate(d.get(), out, sizeof(out), 0, 1, nullptr, 0), 0);
    errs = drain_errors();
    EXPECT_TRUE(queue_has(errs, prov_err(PROV_R_ERROR_RETRIEVING_ENTROPY)));
    EXPECT_EQ(errs.back(), prov_err(PROV_R_RESEED_ERROR));
    EXPECT_EQ(get_param<int>(d.get(), "state"), corvane::kDrbgError);
    parent.fail_generate = false;
}

TEST_F(DrbgFrame, ParentThatCannotBeLockedOrRead)
{
    drbg_ptr d = ready_ctr();
    ASSERT_TRUE(d);
    const unsigned int c = reseed_counter(d.get());
    parent.fail_lock = true;
    unsigned char out[16];
    // Even without prediction resistance the parent has to be locked, because generate looks at
    // whether the parent has reseeded. A refused lock therefore fails the request.
    EXPECT_EQ(corvane::drbg_generate(d.get(), out, sizeof(out), 0, 0, nullptr, 0), 0);
    std::vector<unsigned long> errs = drain_errors();
    EXPECT_TRUE(queue_has(errs, prov_err(PROV_R_PARENT_LOCKING_NOT_ENABLED)));
    EXPECT_TRUE(queue_has(errs, prov_err(PROV_R_UNABLE_TO_LOCK_PARENT)));
    EXPECT_EQ(errs.back(), prov_err(PROV_R_RESEED_ERROR));
    parent.fail_lock = false;
    EXPECT_EQ(corvane::drbg_generate(d.get(), out, sizeof(out), 0, 0, nullptr, 0), 1);
    EXPECT_GT(reseed_counter(d.get()), c);

    // The parent's strength is read at creation, so a parent that cannot report it yields no
    // generator at all.
    parent.knows_strength = false;
    EXPECT_EQ(corvane::drbg_new(nullptr, &parent, &fake_fns, nullptr, &corvane::drbg_ctr_mechanism), nullptr);
    EXPECT_EQ(drain_errors(), std::vector<unsigned long>{prov_err(PROV_R_UNABLE_TO_GET_PARENT_STRENGTH)});

    // A copy, so the shared table stays intact. A missing generate entry does not prevent
    // creation; it is reported only when a seed is needed.
    corvane::drbg_parent_fns no_generate = fake_fns;
    no_generate.generate = nullptr;
    // Restored first, or creation would fail for the reason tested just above.
    parent.knows_strength = true;
    drbg_ptr e = make_ctr(&parent, &no_generate);
    ASSERT_TRUE(e);
    EXPECT_EQ(corvane::drbg_instantiate(e.get(), 0, 0, nullptr, 0), 0);
    EXPECT_EQ(drain_errors(),
              (std::vector<unsigned long>{prov_err(PROV_R_PARENT_CANNOT_GENERATE_RANDOM_NUMBERS),
                                          prov_err(PROV_R_ERROR_RETRIEVING_ENTROPY)}));
}

/* Core services that record the salts they are given. */
std::vector<bytes> salts;
size_t recording_nonce(const corvane::drbg *ctx, unsigned char **pout, size_t min_len, size_t max_len,
                       const void *salt, size_t salt_len)
{
    // Keeps a copy of the salt, then passes the call on to the real service, so the generator
    // still gets a genuine nonce.
    salts.emplace_back(static_cast<const unsigned char *>(salt),
                       static_cast<const unsigned char *>(salt) + salt_len);
    return corvane::drbg_core_system.get_nonce(ctx, pout, min_len, max_len, salt, salt_len);
}

TEST_F(DrbgFrame, WithoutParentTheCoreSuppliesEntropyAndSaltedNonces)
{
    // Declared before the generators that are given its address, so it is destroyed after them.
    corvane::drbg_core_fns core = corvane::drbg_core_system;
    core.get_nonce = recording_nonce;
    salts.clear();
    drbg_ptr a = make_ctr(nullptr, nullptr, "AES-256-CTR", true, &core);
    drbg_ptr b = make_ctr(nullptr, nullptr, "AES-256-CTR", true, &core);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(corvane::drbg_instantiate(a.get(), 256, 0, nullptr, 0), 1);
    ASSERT_EQ(corvane::drbg_instantiate(b.get(), 256, 0, nullptr, 0), 1);
    EXPECT_NE(to_hex(generate(a.get(), 32)), to_hex(generate(b.get(), 32)));

    ASSERT_EQ(salts.size(), 2u);
    // The salt starts with the generator's address, which alone separates two live generators.
    EXPECT_NE(salts[0], salts[1]);
    const drbg *pa = a.get();
    EXPECT_EQ(memcmp(salts[0].data(), &pa, sizeof(pa)), 0);

    /* The same generator instantiated again still gets a fresh salt. */
    ASSERT_EQ(corvane::drbg_uninstantiate(a.get()), 1);
    ASSERT_EQ(corvane::drbg_instantiate(a.get(), 256, 0, nullptr, 0), 1);
    ASSERT_EQ(salts.size(), 3u);
    // The address is the same both times, so the difference must come from the rest of the salt.
    EXPECT_NE(salts[2], salts[0]);
}

TEST_F(DrbgFrame, UninstantiateWipesTheState)
{
    // 0 is CTR, 1 is Hash and 2 is HMAC.
    for (int mech = 0; mech < 3; mech++) {
        SCOPED_TRACE(mech);
        drbg_ptr d = mech == 0 ? make_ctr(&parent, &fake_fns)
                               : make_hash(&parent, &fake_fns, corvane::hash_core_sha256(), mech == 2);
        ASSERT_TRUE(d);
        ASSERT_EQ(corvane::drbg_instantiate(d.get(), 0, 0, nullptr, 0), 1);
        ASSERT_FALSE(generate(d.get(), 16).empty());
        // Must report live state here, or the success after uninstantiation would prove nothing.
        EXPECT_EQ(corvane::drbg_verify_zeroization(d.get()), 0);
        EXPECT_EQ(corvane::drbg_uninstantiate(d.get()), 1);
        EXPECT_EQ(corvane::drbg_verify_zeroization(d.get()), 1);
        EXPECT_EQ(get_param<int>(d.get(), "state"), corvane::kDrbgUninitialised);
        EXPECT_EQ(corvane::drbg_instantiate(d.get(), 0, 0, nullptr, 0), 1);
    }
}

TEST_F(DrbgFrame, ChangingThePrimitiveResetsAnInstantiatedGenerator)
{
    drbg_ptr d = ready_ctr();
    ASSERT_TRUE(d);
    // The old state belongs to the old key size, so the generator drops back to uninitialised and
    // its strength falls from 256 to 128.
    ASSERT_EQ(corvane::drbg_ctr_set_cipher(d.get(), corvane::drbg_ctr_aes_cipher("AES-128-CTR")), 1);
    EXPECT_EQ(get_param<int>(d.get(), "state"), corvane::kDrbgUninitialised);
    EXPECT_EQ(get_param<unsigned int>(d.get(), "strength"), 128u);
    // Instantiated again so that switching the derivation function is also tried on a live
    // generator.
    ASSERT_EQ(corvane::drbg_instantiate(d.get(), 0, 0, nullptr, 0), 1);
    ASSERT_EQ(corvane::drbg_ctr_set_use_df(d.get(), 0), 1);
    EXPECT_EQ(get_param<int>(d.get(), "state"), corvane::kDrbgUninitialised);
    EXPECT_EQ(corvane::drbg_ctr_use_df(d.get()), 0);
}

TEST_F(DrbgFrame, LockingEnablesTheParentFirst)
{
    test_rand_ptr t = make_test_rand(512, counting_bytes(64));
    ASSERT_TRUE(t);
    drbg_ptr d = make_ctr(t.get(), &corvane::test_rand_parent_fns);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->lock, nullptr);
    ASSERT_EQ(corvane::drbg_enable_locking(d.get()), 1);
    EXPECT_NE(d->lock, nullptr);
    // The lock on the parent was made by the child's call; the test never enabled it itself.
    EXPECT_NE(t->lock, nullptr);
    // Enabling again must keep the existing lock, since replacing it would pull it from under
    // anyone holding it.
    CRYPTO_RWLOCK *lock = d->lock;
    ASSERT_EQ(corvane::drbg_enable_locking(d.get()), 1);
    EXPECT_EQ(d->lock, lock);
    ASSERT_EQ(corvane::drbg_lock(d.get()), 1);
    corvane::drbg_unlock(d.get());

    corvane::drbg_parent_fns refusing = corvane::test_rand_parent_fns;
    // A lambda without captures converts to the plain function pointer the table needs. The
    // refusal comes from the table alone, as t already has its lock.
    refusing.enable_locking = [](void *) { return 0; };
    drbg_ptr e = make_ctr(t.get(), &refusing);
    ASSERT_TRUE(e);
    EXPECT_EQ(corvane::drbg_enable_locking(e.get()), 0);
    EXPECT_EQ(drain_errors(), std::vector<unsigned long>{prov_err(PROV_R_PARENT_LOCKING_NOT_ENABLED)});
}

}  // namespace
