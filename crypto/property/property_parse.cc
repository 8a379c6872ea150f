/*
 * The lexer and the two parsers: property definitions ("provider=default,
 * fips=yes") and property queries ("?provider=default,fips!=yes,-fips").
 */
#include <cstring>

#include <corvane/properr.h>

#include "internal/property.h"

namespace {

// Turns property text into a clause list sorted by name number, for definitions and for queries.
// parse_list drives both grammars: a clause parser reads name, operator and value through a shared
// text pointer, then clause_end decides whether another clause must follow. A reader that succeeds
// leaves the pointer after its token and any spaces, so the next step starts on a significant
// character. Clauses gather in a clause_list and are packed at the end; the first error discards
// them and yields null.
constexpr size_t max_name_len = 99;
// Both limits leave out the terminating zero, so the buffers are one character longer.
constexpr size_t max_value_len = 999;

// These tests compare with fixed ASCII characters, so the locale has no influence and bytes above
// 127 match none of them.
bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return is_alpha(c) || is_digit(c); }
bool is_print(char c) { return c >= 0x20 && c < 0x7f; }
char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
int hex_digit(char c)
{
    if (is_digit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
/* What may follow a value or a name without an operator. */
bool ends_token(char c) { return c == '\0' || c == ',' || is_space(c); }

const char *skip_space(const char *s)
{
    while (is_space(*s))
        s++;
    return s;
}

/* Consumes token (and the spaces after it) when the input starts with it. */
bool match(const char **s, const char *token)
{
    // On a mismatch *s stays where it was, so a caller can try one token after another.
    size_t n = std::strlen(token);
    if (std::strncmp(*s, token, n) != 0)
        return false;
    *s = skip_space(*s + n);
    return true;
}

/* A growing array of clauses, later packed into one CRVN_PROP_LIST. */
class clause_list {
public:
    // The array belongs to this object. build copies the clauses out, so the finished list never
    // points into it.
    ~clause_list() { CRVN_free(items_); }
    bool push(const CRVN_PROP_CLAUSE &c)
    {
        if (n_ == cap_) {
            // Capacity goes 4, 8, 16 and so on, which keeps the number of reallocations small.
            int cap = cap_ == 0 ? 4 : cap_ * 2;
            auto *p = static_cast<CRVN_PROP_CLAUSE *>(CRVN_realloc(items_, sizeof(CRVN_PROP_CLAUSE) * cap));
            // items_ still holds the old array here, and the destructor releases it.
            if (p == nullptr)
                return false;
            items_ = p;
            cap_ = cap;
        }
        // The array is raw memory that realloc may move, so a clause must remain a plain struct
        // without constructors or owned pointers.
        items_[n_++] = c;
        return true;
    }
    /* Sorted by name number; clauses of one name keep their order. */
    CRVN_PROP_LIST *build() const
    {
        // This sum has to agree with list_size in property_match.cc, which sizes the same struct.
        size_t size = sizeof(CRVN_PROP_LIST) + (n_ > 0 ? n_ - 1 : 0) * sizeof(CRVN_PROP_CLAUSE);
        auto *list = static_cast<CRVN_PROP_LIST *>(CRVN_zalloc(size));
        if (list == nullptr)
            return nullptr;
        list->num_properties = n_;
        for (int i = 0; i < n_; i++) {
            int j = i;
            // An insertion sort. The strict comparison keeps equal names in input order: 3, 1, 3
            // becomes 1, 3, 3 with the first 3 still ahead of the last. The merge and find_name
            // depend on the sorting.
            while (j > 0 && list->properties[j - 1].name_idx > items_[i].name_idx) {
                list->properties[j] = list->properties[j - 1];
                j--;
            }
            list->properties[j] = items_[i];
            list->has_optional |= items_[i].optional;
        }
        return list;
    }

private:
    CRVN_PROP_CLAUSE *items_ = nullptr;
    int n_ = 0;
    int cap_ = 0;
};

/* The outcome of lexing a name. */
enum class name_result { bad, ok };

/*
 * A name: identifiers joined by ".", lower-cased.  Names with a "." are
 * created when create_dotted is set; other names are only looked up, and
 * an unknown one gets number 0.
 */
name_result parse_name(CRVN_LIB_CTX *ctx, const char **t, bool create_dotted, int *idx)
{
    char name[max_name_len + 1];
    const char *s = *t;
    size_t i = 0;
    bool dotted = false;
    bool too_long = false;

    // Each round reads one identifier, and a "." demands another. "a.b" passes, while "a." and
    // "a..b" fail because no letter follows the dot.
    for (;;) {
        if (!is_alpha(*s)) {
            ERR_raise_data(ERR_LIB_PROP, PROP_R_NOT_AN_IDENTIFIER, "HERE-->%s", *t);
            return name_result::bad;
        }
        do {
            // Characters past the limit are counted but not stored, so the scan goes on to the end
            // of the name. A syntax error later in an overlong name is therefore the one reported.
            if (i < max_name_len)
                name[i] = to_lower(*s);
            else
                too_long = true;
            i++;
            s++;
        } while (is_alnum(*s) || *s == '_');
        if (*s != '.')
            break;
        dotted = true;
        if (i < max_name_len)
            name[i] = '.';
        else
            too_long = true;
        i++;
        s++;
    }
    if (too_long) {
        ERR_raise_data(ERR_LIB_PROP, PROP_R_NAME_TOO_LONG, "HERE-->%s", *t);
        return name_result::bad;
    }
    // With too_long unset, i is at most 99 and the zero fits.
    name[i] = '\0';
    *idx = crvn_propname_intern(ctx, name, create_dotted && dotted);
    *t = skip_space(s);
    return name_result::ok;
}

/* Digits in base 8, 10 or 16; overflow wraps as the arithmetic does. */
bool parse_digits(const char **t, unsigned base, int reason, uint64_t *out)
{
    const char *s = *t;
    uint64_t v = 0;
    int d;
    // hex_digit serves all bases and the comparison with base cuts it down: in base 8 the text
    // "08" stops at the 8, which then fails the ends_token test.
    while ((d = hex_digit(*s)) >= 0 && static_cast<unsigned>(d) < base) {
        v = v * base + static_cast<unsigned>(d);
        s++;
    }
    // An empty run of digits would pass as 0 here, so callers must make sure that a digit is
    // present.
    if (!ends_token(*s)) {
        ERR_raise_data(ERR_LIB_PROP, reason, "HERE-->%s", *t);
        return false;
    }
    *out = v;
    *t = skip_space(s);
    return true;
}

bool set_number(CRVN_PROP_CLAUSE *c, uint64_t v)
{
    c->type = CRVN_PROPERTY_TYPE_NUMBER;
    c->value = static_cast<int64_t>(v);
    return true;
}

// Number 0 is a failure only when creating. In a plain lookup it means that the value is unknown;
// the clause keeps 0, which no interned string has, so an "=" clause with it cannot match a
// definition.
bool set_string(CRVN_LIB_CTX *ctx, CRVN_PROP_CLAUSE *c, const char *v, bool create)
{
    int idx = crvn_propvalue_intern(ctx, v, create);
    if (idx == 0 && create)
        return false;
    c->type = CRVN_PROPERTY_TYPE_STRING;
    c->value = idx;
    return true;
}

// The prefix selects the base: "0x10" is 16, "010" is 8 and "10" is 10. A signed number is read as
// decimal even with a leading zero, so "+010" is 10. The caller's pointer moves only on success.
bool parse_number(const char **t, CRVN_PROP_CLAUSE *c)
{
    const char *s = *t;
    uint64_t v;
    bool ok;
    if (*s == '+' || *s == '-') {
        bool negative = *s == '-';
        s++;
        ok = parse_digits(&s, 10, PROP_R_NOT_A_DECIMAL_DIGIT, &v);
        // Negating in unsigned arithmetic is defined for every value: 1 becomes the largest
        // uint64_t, which the cast in set_number turns into -1.
        if (ok && negative)
            v = 0 - v;
    } else if (s[0] == '0' && s[1] == 'x') {
        s += 2;
        // Without this test "0x" alone would be taken as 0.
        if (hex_digit(*s) < 0) {
            ERR_raise_data(ERR_LIB_PROP, PROP_R_NOT_AN_HEXADECIMAL_DIGIT, "HERE-->%s", *t);
            return false;
        }
        ok = parse_digits(&s, 16, PROP_R_NOT_AN_HEXADECIMAL_DIGIT, &v);
    } else if (s[0] == '0') {
        // A lone "0" comes through here as well and gives 0.
        ok = parse_digits(&s, 8, PROP_R_NOT_AN_OCTAL_DIGIT, &v);
    } else {
        ok = parse_digits(&s, 10, PROP_R_NOT_A_DECIMAL_DIGIT, &v);
    }
    if (!ok)
        return false;
    *t = s;
    return set_number(c, v);
}

// Quoted text is kept exactly, with no escapes and no lower-casing, so "Default" in quotes differs
// from the same word unquoted, which becomes default. Commas and spaces are allowed inside, and so
// is an empty string.
bool parse_quoted(CRVN_LIB_CTX *ctx, const char **t, CRVN_PROP_CLAUSE *c, bool create)
{
    const char *s = *t;
    char quote = *s++;
    // Only the opening kind of quote ends the string, so the other kind may appear within it.
    const char *end = std::strchr(s, quote);
    if (end == nullptr) {
        ERR_raise_data(ERR_LIB_PROP, PROP_R_NO_MATCHING_STRING_DELIMITER, "HERE-->%c%s", quote, s);
        return false;
    }
    size_t len = static_cast<size_t>(end - s);
    if (len > max_value_len) {
        ERR_raise_data(ERR_LIB_PROP, PROP_R_STRING_TOO_LONG, "HERE-->%s", *t);
        return false;
    }
    char v[max_value_len + 1];
    std::memcpy(v, s, len);
    v[len] = '\0';
    if (!set_string(ctx, c, v, create))
        return false;
    *t = skip_space(end + 1);
    return true;
}

// Takes everything up to a comma, a space or the end, so in a=b=c the value is "b=c".
bool parse_unquoted(CRVN_LIB_CTX *ctx, const char **t, CRVN_PROP_CLAUSE *c, bool create)
{
    const char *s = *t;
    char v[max_value_len + 1];
    size_t i = 0;
    for (; !ends_token(*s); s++, i++) {
        if (!is_print(*s)) {
            ERR_raise_data(ERR_LIB_PROP, PROP_R_NOT_AN_ASCII_CHARACTER, "HERE-->%s", *t);
            return false;
        }
        // Tested before storing, which leaves the last element of v free for the zero.
        if (i == max_value_len) {
            ERR_raise_data(ERR_LIB_PROP, PROP_R_STRING_TOO_LONG, "HERE-->%s", *t);
            return false;
        }
        v[i] = to_lower(*s);
    }
    v[i] = '\0';
    if (!set_string(ctx, c, v, create))
        return false;
    *t = skip_space(s);
    return true;
}

/* A value of either grammar.  false without an error raised when the input
 * does not start a value at all. */
bool parse_value(CRVN_LIB_CTX *ctx, const char **t, CRVN_PROP_CLAUSE *c, bool create)
{
    const char *s = *t;
    if (*s == '"' || *s == '\'')
        return parse_quoted(ctx, t, c, create);
    // A sign counts only with a digit behind it, which also gives parse_digits the digit it needs.
    if (((*s == '+' || *s == '-') && is_digit(s[1])) || is_digit(*s))
        return parse_number(t, c);
    if (is_alpha(*s))
        return parse_unquoted(ctx, t, c, create);
    return false;
}

// A bare name means name=yes. The other fields start at zero, so the clause is mandatory until a
// caller sets optional.
CRVN_PROP_CLAUSE yes_clause(int name_idx)
{
    CRVN_PROP_CLAUSE c{};
    c.name_idx = name_idx;
    c.type = CRVN_PROPERTY_TYPE_STRING;
    c.oper = CRVN_PROPERTY_OPER_EQ;
    c.value = CRVN_PROPERTY_TRUE;
    return c;
}

/* After a clause: "," continues, the end stops, anything else is an error.
 * Sets *more and returns false on the error. */
bool clause_end(const char **s, bool *more)
{
    *more = match(s, ",");
    // After a comma another clause is required, so the trailing comma in "fips=yes," leads to an
    // error from parse_name.
    if (*more || **s == '\0')
        return true;
    ERR_raise_data(ERR_LIB_PROP, PROP_R_TRAILING_CHARACTERS, "HERE-->%s", *s);
    return false;
}

// Definitions always create their values, so the last parameter is unused and exists only to fit
// clause_parser. A dotted name is created when new, but a plain one must already be in the table.
bool parse_definition_clause(CRVN_LIB_CTX *ctx, const char **s, clause_list *out, bool)
{
    const char *start = *s;
    int idx = 0;
    if (parse_name(ctx, s, true, &idx) != name_result::ok)
        return false;
    // Number 0 also covers a dotted name that could not be stored.
    if (idx == 0) {
        ERR_raise_data(ERR_LIB_PROP, PROP_R_PARSE_FAILED, "Unknown name HERE-->%s", start);
        return false;
    }
    CRVN_PROP_CLAUSE c = yes_clause(idx);
    if (match(s, "=")) {
        const char *value = *s;
        // The general error is added after any specific one, and is the only one when no value
        // starts here.
        if (!parse_value(ctx, s, &c, true)) {
            ERR_raise_data(ERR_LIB_PROP, PROP_R_PARSE_FAILED, "HERE-->%s", value);
            return false;
        }
    }
    return out->push(c);
}

bool parse_query_clause(CRVN_LIB_CTX *ctx, const char **s, clause_list *out, bool create)
{
    CRVN_PROP_CLAUSE c{};
    if (match(s, "-")) {
        // An override keeps its place in the list but is skipped in scoring. Merged as the first
        // list, "-fips" displaces fips=yes from the second and so lifts that demand.
        c.oper = CRVN_PROPERTY_OVERRIDE;
        c.type = CRVN_PROPERTY_TYPE_VALUE_UNDEFINED;
        return parse_name(ctx, s, create, &c.name_idx) == name_result::ok && out->push(c);
    }
    c.optional = match(s, "?") ? 1 : 0;
    // An unknown name stays in the query as number 0, which no parsed definition contains. It is
    // scored as an absent property: =yes fails and !=yes holds.
    if (parse_name(ctx, s, create, &c.name_idx) != name_result::ok)
        return false;
    if (match(s, "!="))
        c.oper = CRVN_PROPERTY_OPER_NE;
    else if (match(s, "="))
        c.oper = CRVN_PROPERTY_OPER_EQ;
    else {
        CRVN_PROP_CLAUSE yes = yes_clause(c.name_idx);
        yes.optional = c.optional;
        return out->push(yes);
    }
    /* A value that does not parse leaves the clause without one; whatever
     * follows then usually fails as trailing characters. */
    if (!parse_value(ctx, s, &c, create)) {
        c.type = CRVN_PROPERTY_TYPE_VALUE_UNDEFINED;
        c.value = 0;
    }
    return out->push(c);
}

using clause_parser = bool (*)(CRVN_LIB_CTX *, const char **, clause_list *, bool create);

CRVN_PROP_LIST *parse_list(CRVN_LIB_CTX *ctx, const char *text, clause_parser parse_clause, bool create)
{
    if (text == nullptr)
        return nullptr;
    clause_list clauses;
    const char *s = skip_space(text);
    // Empty or blank text skips the loop and gives a list without clauses; null is left for null
    // input and failures.
    bool more = *s != '\0';
    while (more)
        if (!parse_clause(ctx, &s, &clauses, create) || !clause_end(&s, &more))
            return nullptr;
    return clauses.build();
}

}  // namespace

CRVN_PROP_LIST *crvn_parse_property(CRVN_LIB_CTX *ctx, const char *defn)
{
    return parse_list(ctx, defn, parse_definition_clause, true);
}

// Names and values are only looked up, so parsing queries does not make the string tables grow.
CRVN_PROP_LIST *crvn_parse_query(CRVN_LIB_CTX *ctx, const char *query)
{
    return parse_list(ctx, query, parse_query_clause, false);
}

// A nonzero create_values adds new dotted names as well as new values.
CRVN_PROP_LIST *crvn_parse_query_ex(CRVN_LIB_CTX *ctx, const char *query, int create_values)
{
    return parse_list(ctx, query, parse_query_clause, create_values != 0);
}

// build packs the header and clauses into one block, so a single free releases the list.
void crvn_property_free(CRVN_PROP_LIST *list) { CRVN_free(list); }
