/* Running out of memory at every allocation of a decode or an encode gives
 * an error and leaks nothing.  The allocator hooks must be installed before
 * the library allocates anything, so this runs in a process of its own. */
#include <cstdlib>
#include <map>
#include <string>

#include "asn1_testing.h"

using namespace asn1_testing;

namespace {

std::map<void *, size_t> *live = nullptr;
long allocations = 0;
long fail_at = -1; /* the allocation number that fails; -1 none */

bool should_fail() { return fail_at >= 0 && ++allocations == fail_at; }

void *test_malloc(size_t n, const char *, int)
{
    if (n == 0 || should_fail())
        return nullptr;
    void *p = std::malloc(n);
    if (p != nullptr)
        (*live)[p] = n;
    return p;
}

void *test_realloc(void *p, size_t n, const char *file, int line)
{
    if (p == nullptr)
        return test_malloc(n, file, line);
    if (n == 0) {
        live->erase(p);
        std::free(p);
        return nullptr;
    }
    if (should_fail())
        return nullptr;
    void *q = std::realloc(p, n);
    if (q != nullptr) {
        live->erase(p);
        (*live)[q] = n;
    }
    return q;
}

void test_free(void *p, const char *, int)
{
    if (p == nullptr)
        return;
    live->erase(p);
    std::free(p);
}

/* Installed before main, ahead of the library's first allocation. */
const bool hooks_installed = [] {
    live = new std::map<void *, size_t>;
    return CRYPTO_set_mem_functions(test_malloc, test_realloc, test_free) == 1;
}();

struct OUTER {
    ASN1_ENC_CACHE enc;
    ASN1_INTEGER *version;
    CORVANE_STACK *set;
    ASN1_TYPE *any;
    ASN1_OCTET_STRING *opt;
};
ASN1_SEQUENCE_enc(OUTER, enc, nullptr) = {
    ASN1_SIMPLE(OUTER, version, ASN1_INTEGER),
    ASN1_SET_OF(OUTER, set, ASN1_OCTET_STRING),
    ASN1_SIMPLE(OUTER, any, ASN1_ANY),
    ASN1_EXP_OPT(OUTER, opt, ASN1_OCTET_STRING, 0),
} static_ASN1_SEQUENCE_END_enc(OUTER, OUTER)

/* Fills the per-thread error state, including a text buffer in every slot
 * of the ring, so that it is not counted as a leak. */
void warm_up_error_queue()
{
    ASSERT_TRUE(hooks_installed);
    for (int i = 0; i < 2 * ERR_NUM_ERRORS; i++) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_TOO_LONG);
        ERR_add_error_data(2, "Field=warming up the error queue with a text, ", "Type=of some length");
    }
    crvn_test::drain_errors();
}

/* Repeats op with the n-th allocation failing, for every n until op no
 * longer allocates that many times; each run must leave no block behind. */
template <class Op> void every_allocation_fails(const char *what, Op op)
{
    for (long n = 1; n < 10000; n++) {
        size_t before = live->size();
        allocations = 0;
        fail_at = n;
        bool ok = op();
        fail_at = -1;
        crvn_test::drain_errors();
        ASSERT_EQ(live->size(), before) << what << ": leak with allocation " << n << " failing";
        if (allocations < n) {
            EXPECT_TRUE(ok) << what << ": fails with no allocation failing";
            EXPECT_GT(n, 1) << what << ": the allocator hooks are not in use";
            return;
        }
    }
    ADD_FAILURE() << what << ": never finished";
}

/* MANY ::= SEQUENCE OF SEQUENCE { n INTEGER }: more constructed elements
 * than the encoder records without allocating. */
struct ONE {
    ASN1_INTEGER *n;
};
ASN1_SEQUENCE(ONE) = {
    ASN1_SIMPLE(ONE, n, ASN1_INTEGER),
} static_ASN1_SEQUENCE_END(ONE)

static_DECLARE_ASN1_ITEM(MANY)
ASN1_ITEM_TEMPLATE(MANY) = ASN1_EX_TEMPLATE_TYPE(ASN1_TFLG_SEQUENCE_OF, 0, MANY, ONE)
static_ASN1_ITEM_TEMPLATE_END(MANY)

TEST(AllocationFailure, LargeEncodingsAreRightWhateverFails)
{
    warm_up_error_queue();
    std::string der = "3082" "01f4";
    for (int i = 0; i < 100; i++)
        der += "3003" "0201" + crvn_test::to_hex(std::vector<unsigned char>{(unsigned char)i});
    ASN1_VALUE *v = d2i(ASN1_ITEM_rptr(MANY), der);
    ASSERT_NE(v, nullptr);
    every_allocation_fails("encode many", [&] {
        unsigned char *out = nullptr;
        int len = ASN1_item_i2d(v, &out, ASN1_ITEM_rptr(MANY));
        if (len > 0) {
            EXPECT_EQ(crvn_test::to_hex(out, (size_t)len), der) << "the output is right even without a record";
        }
        CRYPTO_free(out, __FILE__, __LINE__);
        return len > 0;
    });
    ASN1_item_free(v, ASN1_ITEM_rptr(MANY));
}

const char *const inputs[] = {
    "3080" "020101" "3180" "040102" "2480040101040102" "0000" "0000" "3003020105" "a0800403616263" "0000" "0000",
    "3015" "020101" "3106" "040102" "040101" "0101ff" "a005" "0403616263",
};

TEST(AllocationFailure, DecodeAndEncodeLeakNothing)
{
    warm_up_error_queue();

    for (const char *hex : inputs) {
        every_allocation_fails("decode", [&] {
            ASN1_VALUE *v = d2i(ASN1_ITEM_rptr(OUTER), hex);
            bool ok = v != nullptr;
            ASN1_item_free(v, ASN1_ITEM_rptr(OUTER));
            return ok;
        });
        ASN1_VALUE *v = d2i(ASN1_ITEM_rptr(OUTER), hex);
        ASSERT_NE(v, nullptr);
        reinterpret_cast<OUTER *>(v)->enc.modified = 1;
        every_allocation_fails("encode", [&] {
            unsigned char *out = nullptr;
            int len = ASN1_item_i2d(v, &out, ASN1_ITEM_rptr(OUTER));
            CRYPTO_free(out, __FILE__, __LINE__);
            return len > 0;
        });
        every_allocation_fails("decode into", [&] {
            std::vector<unsigned char> in = crvn_test::from_hex(hex);
            const unsigned char *p = in.data();
            ASN1_VALUE *slot = ASN1_item_new(ASN1_ITEM_rptr(OUTER));
            if (slot == nullptr)
                return false;
            ASN1_VALUE *r = ASN1_item_d2i(&slot, &p, (long)in.size(), ASN1_ITEM_rptr(OUTER));
            if (r == nullptr) {
                EXPECT_EQ(slot, nullptr) << "a failed decode clears the slot";
            }
            ASN1_item_free(slot, ASN1_ITEM_rptr(OUTER));
            return r != nullptr;
        });
        ASN1_item_free(v, ASN1_ITEM_rptr(OUTER));
    }
}

}  // namespace
