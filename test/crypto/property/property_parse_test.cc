/* Definitions and queries: lexing, parsing, interning and errors. */
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/crypto.h>
#include <corvane/properr.h>

#include "internal/property.h"
#include "raised_errors.h"

namespace {

using crvn_test::drain_raised;
using crvn_test::raised;

class PropertyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx_ = CRVN_LIB_CTX_new();
        ASSERT_NE(ctx_, nullptr);
        // Tests compare the complete list of raised errors, so anything left over from creating
        // the context has to go first.
        ERR_clear_error();
    }
    void TearDown() override { CRVN_LIB_CTX_free(ctx_); }

    // The final 0 asks for a lookup only: an unknown string gives 0 and is not added. The helpers
    // can therefore check whether a string was interned without interning it.
    int name(const char *n) { return crvn_propname_intern(ctx_, n, 0); }
    int value(const char *v) { return crvn_propvalue_intern(ctx_, v, 0); }

    CRVN_LIB_CTX *ctx_ = nullptr;
};

struct list_deleter {
    void operator()(CRVN_PROP_LIST *l) const { crvn_property_free(l); }
};
using list_ptr = std::unique_ptr<CRVN_PROP_LIST, list_deleter>;

TEST_F(PropertyTest, PredefinedNumbersAreTheSameInEveryContext)
{
    const char *names[] = {"provider", "version", "fips", "output", "input", "structure"};
    // The position in this array fixes the expected number, starting at 1 because 0 means unknown.
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(name(names[i]), i + 1) << names[i];
    EXPECT_EQ(value("yes"), CRVN_PROPERTY_TRUE);
    EXPECT_EQ(value("no"), CRVN_PROPERTY_FALSE);
    EXPECT_EQ(name("colour"), 0);
    // The failed lookup above used up no number, so the first new name follows the six predefined
    // ones. Asking again must return the same number.
    EXPECT_EQ(crvn_propname_intern(ctx_, "colour", 1), 7);
    EXPECT_EQ(crvn_propname_intern(ctx_, "colour", 1), 7);
    // Values are numbered separately from names: "yes" and "no" take the first two numbers, so the
    // first new value gets 3.
    EXPECT_EQ(crvn_propvalue_intern(ctx_, "red", 1), 3);
    /* Exact comparison: case matters to the tables themselves. */
    EXPECT_EQ(value("YES"), 0);
}

TEST_F(PropertyTest, ConcurrentInterningHandsOutOneNumberPerString)
{
    std::vector<std::thread> threads;
    // All eight inner vectors exist before the threads start and each thread appends only to its
    // own, so the results need no lock. Only the interning itself is contended.
    std::vector<std::vector<int>> got(8);
    for (int t = 0; t < 8; t++)
        threads.emplace_back([this, t, &got] {
            // Every thread interns the same 50 strings in the same order, which makes them race to
            // create each one.
            for (int i = 0; i < 50; i++)
                got[t].push_back(crvn_propvalue_intern(ctx_, ("v" + std::to_string(i)).c_str(), 1));
        });
    for (auto &th : threads)
        th.join();
    // Equal vectors mean that whichever thread created a string, the others received its number.
    for (int t = 1; t < 8; t++)
        EXPECT_EQ(got[t], got[0]);
    // Two predefined values and 50 new ones come first, so the next number is 53. A string
    // interned twice, or a number lost in a race, would shift it.
    EXPECT_EQ(crvn_propvalue_intern(ctx_, "fresh", 1), 2 + 50 + 1);
}

/* One parsed clause, described by strings so the table reads naturally. */
struct clause {
    const char *name;
    // Selects which of the two fields below is compared; the other is filler.
    crvn_property_type type;
    const char *str; /* string values */
    int64_t num;     /* number values */
};

struct defn_case {
    const char *text;
    std::vector<clause> expect; /* in name-number order */
};

class DefinitionParse : public PropertyTest, public ::testing::WithParamInterface<defn_case> {};

TEST_P(DefinitionParse, Parses)
{
    const defn_case &c = GetParam();
    list_ptr l(crvn_parse_property(ctx_, c.text));
    ASSERT_NE(l, nullptr) << c.text;
    // A successful parse must leave no error behind, not even one raised on a path that was tried
    // and abandoned.
    EXPECT_TRUE(drain_raised().empty());
    ASSERT_EQ(l->num_properties, static_cast<int>(c.expect.size()));
    EXPECT_EQ(l->has_optional, 0);
    for (size_t i = 0; i < c.expect.size(); i++) {
        const CRVN_PROP_CLAUSE &p = l->properties[i];
        const clause &e = c.expect[i];
        // The lookup does not create anything, so a match also shows that the parser had interned
        // the name.
        EXPECT_EQ(p.name_idx, name(e.name)) << i;
        EXPECT_EQ(p.oper, CRVN_PROPERTY_OPER_EQ);
        // This is an assertion because the meaning of the value depends on the type: an interned
        // number for a string, the number itself otherwise.
        ASSERT_EQ(p.type, e.type) << i;
        if (e.type == CRVN_PROPERTY_TYPE_STRING)
            EXPECT_EQ(p.value, value(e.str)) << e.str;
        else
            EXPECT_EQ(p.value, e.num);
    }
}

constexpr crvn_property_type S = CRVN_PROPERTY_TYPE_STRING;
constexpr crvn_property_type N = CRVN_PROPERTY_TYPE_NUMBER;

// Unquoted text is lowered, while quoted text keeps its case, spaces and commas. A bare name means
// "yes". A leading 0x selects base 16 and a leading 0 base 8, so 0x10 and 020 are both 16. Clauses
// come back by name number, not in written order. Empty or blank text gives an empty list, not
// null.
INSTANTIATE_TEST_SUITE_P(
    Table, DefinitionParse,
    ::testing::Values(
        defn_case{"provider=default", {{"provider", S, "default", 0}}},
        defn_case{" Provider = Default ", {{"provider", S, "default", 0}}},
        defn_case{"provider='Default'", {{"provider", S, "Default", 0}}},
        defn_case{"provider=\"a, b\"", {{"provider", S, "a, b", 0}}},
        defn_case{"fips", {{"fips", S, "yes", 0}}},
        defn_case{"fips=yes,provider=default", {{"provider", S, "default", 0}, {"fips", S, "yes", 0}}},
        defn_case{"provider=default,\tfips=no", {{"provider", S, "default", 0}, {"fips", S, "no", 0}}},
        defn_case{"provider=x-y.z!", {{"provider", S, "x-y.z!", 0}}},
        defn_case{"version=16", {{"version", N, nullptr, 16}}},
        defn_case{"version=0x10", {{"version", N, nullptr, 16}}},
        defn_case{"version=0xfF", {{"version", N, nullptr, 255}}},
        defn_case{"version=020", {{"version", N, nullptr, 16}}},
        defn_case{"version=0", {{"version", N, nullptr, 0}}},
        defn_case{"version=+16", {{"version", N, nullptr, 16}}},
        defn_case{"version=-3", {{"version", N, nullptr, -3}}},
        /* 2^64 + 1 wraps to 1. */
        defn_case{"version=18446744073709551617", {{"version", N, nullptr, 1}}},
        defn_case{"", {}}, defn_case{" \t\r\n", {}}));

TEST_F(PropertyTest, DottedNamesAreCreatedByDefinitions)
{
    EXPECT_EQ(name("myprov.colour"), 0);
    list_ptr l(crvn_parse_property(ctx_, "MyProv.Colour=Red"));
    ASSERT_NE(l, nullptr);
    // The name was lowered before interning and took the first number after the six predefined
    // ones.
    EXPECT_EQ(name("myprov.colour"), 7);
    EXPECT_EQ(l->properties[0].value, value("red"));
    /* Once known, the plain part of the name is still unknown. */
    EXPECT_EQ(crvn_parse_property(ctx_, "colour=red"), nullptr);
}

TEST_F(PropertyTest, LongestNameAndValueAreAccepted)
{
    // Two characters plus 97 make 99, the longest name accepted; 100 is refused in the error
    // table. For values the corresponding limit is 999, checked here both unquoted and quoted.
    std::string n = "a." + std::string(97, 'b');
    list_ptr l(crvn_parse_property(ctx_, (n + "=" + std::string(999, 'v')).c_str()));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->properties[0].value, value(std::string(999, 'v').c_str()));
    list_ptr q(crvn_parse_property(ctx_, ("provider='" + std::string(999, 'Q') + "'").c_str()));
    EXPECT_NE(q, nullptr);
}

struct error_case {
    std::string text;
    // Errors in the order they are raised, with their exact data text.
    std::vector<raised> expect;
};

std::vector<raised> prop(int reason, const std::string &data) { return {{ERR_LIB_PROP, reason, data}}; }
// Used where reading a value fails: the inner error comes first, then the one from the clause
// around it.
std::vector<raised> prop2(int r1, const std::string &d1, int r2, const std::string &d2)
{
    return {{ERR_LIB_PROP, r1, d1}, {ERR_LIB_PROP, r2, d2}};
}

class DefinitionError : public PropertyTest, public ::testing::WithParamInterface<error_case> {};

TEST_P(DefinitionError, FailsWithExactText)
{
    EXPECT_EQ(crvn_parse_property(ctx_, GetParam().text.c_str()), nullptr);
    // Comparing the whole list also catches extra errors and a wrong order.
    EXPECT_EQ(drain_raised(), GetParam().expect);
}

// Each string is one character over the longest accepted length.
const std::string long_name(100, 'n');
const std::string long_value(1000, 'v');

// The text after the arrow is the input still unread where the error arose, so two errors for one
// clause can differ. For version=0x1g the digit reader has passed the prefix and reports 1g, while
// the clause error reports 0x1g. A capital X is no prefix, so 0X10 is read as octal and fails at
// the X. Definitions accept neither != nor a leading question mark.
INSTANTIATE_TEST_SUITE_P(
    Table, DefinitionError,
    ::testing::Values(
        error_case{"colour=red", prop(PROP_R_PARSE_FAILED, "Unknown name HERE-->colour=red")},
        error_case{"provider=default,,fips=yes", prop(PROP_R_NOT_AN_IDENTIFIER, "HERE-->,fips=yes")},
        error_case{"provider=default,", prop(PROP_R_NOT_AN_IDENTIFIER, "HERE-->")},
        error_case{"1abc=x", prop(PROP_R_NOT_AN_IDENTIFIER, "HERE-->1abc=x")},
        error_case{"a..b=x", prop(PROP_R_NOT_AN_IDENTIFIER, "HERE-->a..b=x")},
        error_case{long_name + "=x", prop(PROP_R_NAME_TOO_LONG, "HERE-->" + long_name + "=x")},
        error_case{"provider='abc", prop2(PROP_R_NO_MATCHING_STRING_DELIMITER, "HERE-->'abc", PROP_R_PARSE_FAILED,
                                          "HERE-->'abc")},
        error_case{"provider=\"abc'", prop2(PROP_R_NO_MATCHING_STRING_DELIMITER, "HERE-->\"abc'",
                                            PROP_R_PARSE_FAILED, "HERE-->\"abc'")},
        error_case{"provider='" + long_value + "'",
                   prop2(PROP_R_STRING_TOO_LONG, "HERE-->'" + long_value + "'", PROP_R_PARSE_FAILED,
                         "HERE-->'" + long_value + "'")},
        error_case{"provider=" + long_value,
                   prop2(PROP_R_STRING_TOO_LONG, "HERE-->" + long_value, PROP_R_PARSE_FAILED, "HERE-->" + long_value)},
        error_case{"version=0x1g", prop2(PROP_R_NOT_AN_HEXADECIMAL_DIGIT, "HERE-->1g", PROP_R_PARSE_FAILED,
                                         "HERE-->0x1g")},
        error_case{"version=0x", prop2(PROP_R_NOT_AN_HEXADECIMAL_DIGIT, "HERE-->0x", PROP_R_PARSE_FAILED,
                                       "HERE-->0x")},
        error_case{"version=0X10", prop2(PROP_R_NOT_AN_OCTAL_DIGIT, "HERE-->0X10", PROP_R_PARSE_FAILED,
                                         "HERE-->0X10")},
        error_case{"version=019", prop2(PROP_R_NOT_AN_OCTAL_DIGIT, "HERE-->019", PROP_R_PARSE_FAILED,
                                        "HERE-->019")},
        error_case{"version=12a", prop2(PROP_R_NOT_A_DECIMAL_DIGIT, "HERE-->12a", PROP_R_PARSE_FAILED,
                                        "HERE-->12a")},
        error_case{"version=-1x", prop2(PROP_R_NOT_A_DECIMAL_DIGIT, "HERE-->1x", PROP_R_PARSE_FAILED,
                                        "HERE-->-1x")},
        error_case{"provider=ab\x01", prop2(PROP_R_NOT_AN_ASCII_CHARACTER, "HERE-->ab\x01", PROP_R_PARSE_FAILED,
                                            "HERE-->ab\x01")},
        error_case{"provider=caf\xc3\xa9", prop2(PROP_R_NOT_AN_ASCII_CHARACTER, "HERE-->caf\xc3\xa9",
                                                 PROP_R_PARSE_FAILED, "HERE-->caf\xc3\xa9")},
        error_case{"provider=", prop(PROP_R_PARSE_FAILED, "HERE-->")},
        error_case{"provider=-x", prop(PROP_R_PARSE_FAILED, "HERE-->-x")},
        error_case{"provider=default x", prop(PROP_R_TRAILING_CHARACTERS, "HERE-->x")},
        error_case{"provider!=default", prop(PROP_R_TRAILING_CHARACTERS, "HERE-->!=default")},
        error_case{"?provider=default", prop(PROP_R_NOT_AN_IDENTIFIER, "HERE-->?provider=default")}));

// Null text gives null without an error, unlike empty text, which gives a valid empty list. A null
// result alone therefore does not prove that an error was raised.
TEST_F(PropertyTest, NullTextParsesToNothing)
{
    EXPECT_EQ(crvn_parse_property(ctx_, nullptr), nullptr);
    EXPECT_EQ(crvn_parse_query(ctx_, nullptr), nullptr);
    EXPECT_TRUE(drain_raised().empty());
}

TEST_F(PropertyTest, QueryClauses)
{
    list_ptr q(crvn_parse_query(ctx_, "?provider=default, fips!=yes, -output, version=7, input="));
    ASSERT_NE(q, nullptr);
    // The clauses are ordered by name number, so version, written fourth, comes second, ahead of
    // fips.
    ASSERT_EQ(q->num_properties, 5);
    EXPECT_EQ(q->has_optional, 1);
    const CRVN_PROP_CLAUSE *p = q->properties;
    EXPECT_EQ(p[0].name_idx, CRVN_PROPERTY_NAME_PROVIDER);
    EXPECT_EQ(p[0].optional, 1u);
    EXPECT_EQ(p[0].oper, CRVN_PROPERTY_OPER_EQ);
    EXPECT_EQ(p[1].name_idx, CRVN_PROPERTY_NAME_VERSION);
    EXPECT_EQ(p[1].type, CRVN_PROPERTY_TYPE_NUMBER);
    EXPECT_EQ(p[1].value, 7);
    EXPECT_EQ(p[2].name_idx, CRVN_PROPERTY_NAME_FIPS);
    EXPECT_EQ(p[2].oper, CRVN_PROPERTY_OPER_NE);
    EXPECT_EQ(p[2].value, CRVN_PROPERTY_TRUE);
    EXPECT_EQ(p[3].name_idx, CRVN_PROPERTY_NAME_OUTPUT);
    EXPECT_EQ(p[3].oper, CRVN_PROPERTY_OVERRIDE);
    EXPECT_EQ(p[4].name_idx, CRVN_PROPERTY_NAME_INPUT);
    // Nothing follows the equals sign. A query accepts that and marks the value undefined, while a
    // definition rejects it.
    EXPECT_EQ(p[4].type, CRVN_PROPERTY_TYPE_VALUE_UNDEFINED);
}

TEST_F(PropertyTest, QueriesNeverCreateNamesOrValues)
{
    list_ptr q(crvn_parse_query(ctx_, "myprov.colour=red,provider=nowhere"));
    ASSERT_NE(q, nullptr);
    // The unknown name has number 0 and therefore sorts ahead of provider, which is 1.
    EXPECT_EQ(q->properties[0].name_idx, 0);
    EXPECT_EQ(q->properties[0].value, 0);
    EXPECT_EQ(q->properties[1].value, 0);
    // These lookups confirm that the parse really added nothing; the zeros in the clauses alone
    // would not show it.
    EXPECT_EQ(name("myprov.colour"), 0);
    EXPECT_EQ(value("nowhere"), 0);
    EXPECT_EQ(value("red"), 0);

    /* A query kept for later, such as the context's default, interns them. */
    list_ptr kept(crvn_parse_query_ex(ctx_, "myprov.colour=red,provider=nowhere,fips!=maybe", 1));
    ASSERT_NE(kept, nullptr);
    // Checked before the comparison below, which would also hold if both sides were 0.
    EXPECT_NE(value("nowhere"), 0);
    EXPECT_EQ(kept->properties[0].value, value("nowhere"));
    // Now that the name has a real number, above the predefined ones, its clause moves from first
    // place to last, behind provider and fips.
    EXPECT_EQ(kept->properties[2].name_idx, name("myprov.colour"));
    EXPECT_NE(name("myprov.colour"), 0);
}

class QueryError : public PropertyTest, public ::testing::WithParamInterface<error_case> {};

TEST_P(QueryError, FailsWithExactText)
{
    EXPECT_EQ(crvn_parse_query(ctx_, GetParam().text.c_str()), nullptr);
    EXPECT_EQ(drain_raised(), GetParam().expect);
}

// A query may leave a value out, so what cannot be read as one is reported as trailing:
// provider=!x stops at !x. An override takes no value, so -fips=yes stops at the equals sign. A
// lone question mark still needs a name after it.
INSTANTIATE_TEST_SUITE_P(
    Table, QueryError,
    ::testing::Values(
        error_case{"provider=default x", prop(PROP_R_TRAILING_CHARACTERS, "HERE-->x")},
        error_case{"provider=default,,fips", prop(PROP_R_NOT_AN_IDENTIFIER, "HERE-->,fips")},
        error_case{"?", prop(PROP_R_NOT_AN_IDENTIFIER, "HERE-->")},
        error_case{"-fips=yes", prop(PROP_R_TRAILING_CHARACTERS, "HERE-->=yes")},
        /* The value's own error stays, and the rest is then trailing. */
        error_case{"version=12a", prop2(PROP_R_NOT_A_DECIMAL_DIGIT, "HERE-->12a", PROP_R_TRAILING_CHARACTERS,
                                        "HERE-->12a")},
        error_case{"provider=!x", prop(PROP_R_TRAILING_CHARACTERS, "HERE-->!x")},
        error_case{long_name, prop(PROP_R_NAME_TOO_LONG, "HERE-->" + long_name)}));

TEST_F(PropertyTest, ReasonTextsAreRegistered)
{
    // The reason texts are loaded explicitly, so the lookups below do not depend on an earlier
    // test having done so.
    ASSERT_TRUE(CORVANE_init_crypto(CORVANE_INIT_ERROR_STRINGS, nullptr));
    EXPECT_STREQ(ERR_reason_error_string(ERR_PACK(ERR_LIB_PROP, 0, PROP_R_PARSE_FAILED)), "parse failed");
    EXPECT_STREQ(ERR_reason_error_string(ERR_PACK(ERR_LIB_PROP, 0, PROP_R_NOT_AN_HEXADECIMAL_DIGIT)),
                 "not an hexadecimal digit");
}

}  // namespace
