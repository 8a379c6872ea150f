/* Self-test reports and the per-context callback. */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/crypto.h>
#include <corvane/params.h>
#include <corvane/self_test.h>

namespace {

// Follows self-test events from the library to a callback and back. Each event reaches watch as a
// parameter list; watch appends it as one line to the seen object passed as its argument and
// returns that object's answer. The answer matters for the corrupt event, where it decides whether
// the byte is changed. The remaining tests cover a handle without a callback, a null handle, and
// callbacks stored per library context.
struct seen {
    std::vector<std::string> reports; /* "phase/type/desc" */
    // 1 leaves the byte offered for corruption as it is; 0 has it changed.
    int answer = 1;
};

// Any parameter may be absent. Its pointer then stays null and is logged as "?", since a
// std::string must not be built from null.
int watch(const CRVN_PARAM params[], void *arg)
{
    auto *s = static_cast<seen *>(arg);
    const char *phase = nullptr, *type = nullptr, *desc = nullptr;
    const CRVN_PARAM *p;
    if ((p = CRVN_PARAM_locate_const(params, CRVN_PROV_PARAM_SELF_TEST_PHASE)) != nullptr)
        CRVN_PARAM_get_utf8_string_ptr(p, &phase);
    if ((p = CRVN_PARAM_locate_const(params, CRVN_PROV_PARAM_SELF_TEST_TYPE)) != nullptr)
        CRVN_PARAM_get_utf8_string_ptr(p, &type);
    if ((p = CRVN_PARAM_locate_const(params, CRVN_PROV_PARAM_SELF_TEST_DESC)) != nullptr)
        CRVN_PARAM_get_utf8_string_ptr(p, &desc);
    s->reports.push_back(std::string(phase ? phase : "?") + "/" + (type ? type : "?") + "/" + (desc ? desc : "?"));
    return s->answer;
}

TEST(SelfTest, ReportsEachPhase)
{
    seen s;
    CRVN_SELF_TEST *st = CRVN_SELF_TEST_new(watch, &s);
    ASSERT_NE(st, nullptr);
    unsigned char byte = 0x00;
    CRVN_SELF_TEST_onbegin(st, "KAT_Digest", "SHA2-256");
    // The corrupt event is reported even though the answer of 1 leaves the byte untouched.
    EXPECT_EQ(CRVN_SELF_TEST_oncorrupt_byte(st, &byte), 0);
    EXPECT_EQ(byte, 0x00);
    CRVN_SELF_TEST_onend(st, 1);
    CRVN_SELF_TEST_onbegin(st, "KAT_Cipher", "AES-128-ECB");
    // A result of 0 is reported as "Fail", and 1 as "Pass".
    CRVN_SELF_TEST_onend(st, 0);
    CRVN_SELF_TEST_onend(st, 1); /* after an end everything reads "None" */
    EXPECT_EQ(s.reports, (std::vector<std::string>{"Start/KAT_Digest/SHA2-256", "Corrupt/KAT_Digest/SHA2-256",
                                                   "Pass/KAT_Digest/SHA2-256", "Start/KAT_Cipher/AES-128-ECB",
                                                   "Fail/KAT_Cipher/AES-128-ECB", "Pass/None/None"}));
    CRVN_SELF_TEST_free(st);
}

TEST(SelfTest, ACallbackAnsweringZeroCorruptsTheByte)
{
    seen s;
    s.answer = 0;
    CRVN_SELF_TEST *st = CRVN_SELF_TEST_new(watch, &s);
    ASSERT_NE(st, nullptr);
    unsigned char bytes[2] = {0x00, 0x00};
    // No onbegin is needed before this call.
    EXPECT_EQ(CRVN_SELF_TEST_oncorrupt_byte(st, bytes), 1);
    // Only the lowest bit of the first byte changes; the second byte shows that nothing beyond it
    // is touched.
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(bytes[1], 0x00);
    EXPECT_EQ(CRVN_SELF_TEST_oncorrupt_byte(st, bytes), 1);
    // A second corruption restores 0x00, so the bit is flipped rather than set.
    EXPECT_EQ(bytes[0], 0x00);
    CRVN_SELF_TEST_free(st);
}

TEST(SelfTest, WithoutACallbackNothingHappens)
{
    CRVN_SELF_TEST *st = CRVN_SELF_TEST_new(nullptr, nullptr);
    ASSERT_NE(st, nullptr);
    unsigned char byte = 0x00;
    CRVN_SELF_TEST_onbegin(st, "t", "d");
    // With no callback there is no answer of 0, so the byte stays intact.
    EXPECT_EQ(CRVN_SELF_TEST_oncorrupt_byte(st, &byte), 0);
    CRVN_SELF_TEST_onend(st, 0);
    EXPECT_EQ(byte, 0x00);
    CRVN_SELF_TEST_free(st);
    // A null handle is accepted by all four calls, so callers need not check for one.
    CRVN_SELF_TEST_onbegin(nullptr, "t", "d");
    EXPECT_EQ(CRVN_SELF_TEST_oncorrupt_byte(nullptr, &byte), 0);
    CRVN_SELF_TEST_onend(nullptr, 1);
    CRVN_SELF_TEST_free(nullptr);
}

TEST(SelfTest, CallbackPerContext)
{
    CRVN_LIB_CTX *a = CRVN_LIB_CTX_new();
    CRVN_LIB_CTX *b = CRVN_LIB_CTX_new();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    seen s;
    // Both start out non-null, so reading null afterwards proves that the getter wrote them.
    CRVN_CALLBACK *cb = watch;
    void *arg = &s;
    CRVN_SELF_TEST_get_callback(a, &cb, &arg);
    EXPECT_EQ(cb, nullptr);
    EXPECT_EQ(arg, nullptr);
    CRVN_SELF_TEST_set_callback(a, watch, &s);
    CRVN_SELF_TEST_get_callback(a, &cb, &arg);
    EXPECT_EQ(cb, watch);
    EXPECT_EQ(arg, &s);
    CRVN_SELF_TEST_get_callback(a, nullptr, &arg); /* either output may be omitted */
    CRVN_SELF_TEST_get_callback(a, &cb, nullptr);
    // cb still holds watch from context a, so a null here shows both that it was overwritten and
    // that b does not share a's callback.
    CRVN_SELF_TEST_get_callback(b, &cb, &arg);
    EXPECT_EQ(cb, nullptr);
    CRVN_LIB_CTX_free(a);
    CRVN_LIB_CTX_free(b);
}

}  // namespace
