/* A JSON reader sufficient for the Wycheproof files (objects, arrays,
 * strings, numbers, true, false, null), and a walk over their tests. */
#ifndef CRVN_TEST_WYCHEPROOF_JSON_H
#define CRVN_TEST_WYCHEPROOF_JSON_H

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace crvn_test::wp {

// Every kind shares this one struct: kind tells which member is meaningful and the others keep
// their defaults. Reading the wrong member therefore gives an empty or zero result instead of an
// error.
struct value {
    enum kind_t { null_v, bool_v, num_v, str_v, arr_v, obj_v } kind = null_v;
    bool b = false;
    double num = 0;
    std::string str;
    std::vector<value> arr;
    std::vector<std::pair<std::string, value>> obj;

    // Searches in file order, so the first of duplicate keys wins. A missing key returns a shared
    // null value, which lets chained lookups such as g["tests"].arr end in an empty array. The
    // reference otherwise lives only as long as this value does.
    const value &operator[](const std::string &k) const
    {
        static const value none;
        for (const auto &kv : obj)
            if (kv.first == k)
                return kv.second;
        return none;
    }
    bool has(const std::string &k) const
    {
        for (const auto &kv : obj)
            if (kv.first == k)
                return true;
        return false;
    }
    int as_int() const { return static_cast<int>(num); }
    bool has_flag(const std::string &f) const
    {
        for (const auto &v : (*this)["flags"].arr)
            if (v.str == f)
                return true;
        return false;
    }
};

// Recursive descent over one cursor, p_, which the helpers advance as they accept text. The input
// is held by reference and must outlive the parser.
class parser {
public:
    explicit parser(const std::string &s) : s_(s) {}

    value parse_document()
    {
        value v = parse();
        skip();
        if (p_ != s_.size())
            fail("trailing text");
        return v;
    }

private:
    [[noreturn]] void fail(const char *what) const
    {
        throw std::runtime_error(std::string("json: ") + what + " at offset " + std::to_string(p_));
    }
    void skip()
    {
        while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\n' || s_[p_] == '\r' || s_[p_] == '\t'))
            ++p_;
    }
    // Skips white space but does not consume the character it returns, so parse() can choose a
    // branch before committing to it.
    char peek()
    {
        skip();
        if (p_ >= s_.size())
            fail("unexpected end");
        return s_[p_];
    }
    void expect(char c)
    {
        if (peek() != c)
            fail("unexpected character");
        ++p_;
    }
    // Leaves p_ alone on a mismatch, so the words can be tried in turn. It skips no white space
    // itself and relies on the peek() at the top of parse().
    bool literal(const char *word)
    {
        size_t n = std::char_traits<char>::length(word);
        if (s_.compare(p_, n, word) != 0)
            return false;
        p_ += n;
        return true;
    }

    value parse()
    {
        value v;
        char c = peek();
        if (c == '{') {
            v.kind = value::obj_v;
            ++p_;
            // An empty object has to be caught before the loop, which demands a key first. For the
            // same reason a trailing comma, as in {"a":1,}, fails: string() meets the brace where
            // it expects a quote.
            if (peek() == '}') {
                ++p_;
                return v;
            }
            for (;;) {
                std::string k = string();
                expect(':');
                v.obj.emplace_back(std::move(k), parse());
                if (peek() == ',') {
                    ++p_;
                    continue;
                }
                expect('}');
                return v;
            }
        }
        if (c == '[') {
            v.kind = value::arr_v;
            ++p_;
            if (peek() == ']') {
                ++p_;
                return v;
            }
            for (;;) {
                v.arr.push_back(parse());
                if (peek() == ',') {
                    ++p_;
                    continue;
                }
                expect(']');
                return v;
            }
        }
        if (c == '"') {
            v.kind = value::str_v;
            v.str = string();
            return v;
        }
        if (literal("true")) {
            v.kind = value::bool_v;
            v.b = true;
            return v;
        }
        if (literal("false")) {
            v.kind = value::bool_v;
            return v;
        }
        if (literal("null"))
            return v;
        // strtod stops at the first character that cannot belong to a number, and the terminating
        // NUL of c_str() bounds it at the end of the input. An end equal to start means nothing
        // was converted.
        const char *start = s_.c_str() + p_;
        char *end = nullptr;
        v.kind = value::num_v;
        v.num = std::strtod(start, &end);
        if (end == start)
            fail("bad value");
        p_ += static_cast<size_t>(end - start);
        return v;
    }

    // White space is skipped only before the opening quote; after it, bytes are taken as they
    // stand. An escape is consumed as a pair, so \" adds a quote without ending the string.
    std::string string()
    {
        expect('"');
        std::string out;
        while (p_ < s_.size() && s_[p_] != '"') {
            char c = s_[p_++];
            if (c != '\\') {
                out += c;
                continue;
            }
            if (p_ >= s_.size())
                fail("unterminated escape");
            char e = s_[p_++];
            switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u': out += '?'; p_ += 4; break; /* not needed by any hex field */
            default: out += e; break;
            }
        }
        if (p_ >= s_.size())
            fail("unterminated string");
        ++p_;
        return out;
    }

    const std::string &s_;
    size_t p_ = 0;
};

/* The parsed file; a null value when it cannot be read. */
inline value read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return value();
    std::stringstream ss;
    ss << f.rdbuf();
    // The text needs a named variable because the parser keeps only a reference to it. The
    // returned value owns copies of its strings, so it may outlive s.
    std::string s = ss.str();
    return parser(s).parse_document();
}

/* Calls fn(group, test) for every test of every group; returns the count. */
template <class F>
size_t for_each_test(const value &doc, F fn)
{
    // The count is returned so that a caller can tell a missing or empty file from one whose tests
    // all ran.
    size_t n = 0;
    for (const auto &g : doc["testGroups"].arr)
        for (const auto &t : g["tests"].arr) {
            fn(g, t);
            ++n;
        }
    return n;
}

}  // namespace crvn_test::wp

#endif
