/* A small JSON reader for the Wycheproof files: objects, arrays, strings
 * (with \uXXXX kept as UTF-8), numbers, true, false and null. */
#ifndef CRVN_TEST_JSON_READER_H
#define CRVN_TEST_JSON_READER_H

#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace json {

// One struct serves every kind of value: kind tells which of the other fields carries data, and
// the rest keep their defaults.
struct node {
    enum kind_t { null_v, bool_v, number_v, string_v, array_v, object_v } kind = null_v;
    bool b = false;
    double number = 0;
    std::string str;
    std::vector<node> items;
    std::map<std::string, node> members;

    // An absent key, or a node that is not an object, yields a shared null node instead of an
    // exception, so lookups can be chained. Use has() to tell an absent key from an explicit null.
    const node &operator[](const std::string &key) const
    {
        static const node missing;
        auto i = members.find(key);
        return i == members.end() ? missing : i->second;
    }
    bool has(const std::string &key) const { return members.count(key) != 0; }
};

// Recursive descent over a single cursor, i_, which each step leaves just behind what it read. The
// text is held by reference and must outlive the parser. A parser is good for one parse(), since
// the cursor is not rewound.
class parser {
public:
    explicit parser(const std::string &text) : s_(text) {}

    node parse()
    {
        node n = value();
        skip();
        // Whitespace may follow the value, but "1 2" is refused.
        if (i_ != s_.size())
            fail("trailing text");
        return n;
    }

private:
    const std::string &s_;
    size_t i_ = 0;

    [[noreturn]] void fail(const char *what) { throw std::runtime_error(std::string("json: ") + what); }

    void skip()
    {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t'))
            i_++;
    }

    // Leading whitespace is skipped even when the character does not match, so this suits
    // punctuation between values and not the inside of a string.
    bool take(char c)
    {
        skip();
        if (i_ < s_.size() && s_[i_] == c) {
            i_++;
            return true;
        }
        return false;
    }

    void expect(char c)
    {
        if (!take(c))
            fail("unexpected character");
    }

    void literal(const char *word)
    {
        for (const char *w = word; *w; w++)
            if (i_ >= s_.size() || s_[i_++] != *w)
                fail("bad literal");
    }

    // Four hex digits reach at most 0xFFFF, which fits in three bytes. For example 0xE9 becomes C3
    // A9: 0xC0 | 3, then 0x80 | 0x29.
    static void put_utf8(std::string &out, unsigned int cp)
    {
        if (cp < 0x80) {
            out += (char)cp;
        } else if (cp < 0x800) {
            out += (char)(0xC0 | (cp >> 6));
            out += (char)(0x80 | (cp & 0x3F));
        } else {
            out += (char)(0xE0 | (cp >> 12));
            out += (char)(0x80 | ((cp >> 6) & 0x3F));
            out += (char)(0x80 | (cp & 0x3F));
        }
    }

    // The caller has already consumed the opening quote; the closing one is consumed here.
    std::string string_body()
    {
        std::string out;
        while (i_ < s_.size() && s_[i_] != '"') {
            char c = s_[i_++];
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i_ >= s_.size())
                fail("bad escape");
            char e = s_[i_++];
            switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u': {
                // Checked first because substr would quietly return fewer than four characters at
                // the end of the text.
                if (i_ + 4 > s_.size())
                    fail("bad escape");
                put_utf8(out, (unsigned int)std::stoul(s_.substr(i_, 4), nullptr, 16));
                i_ += 4;
                break;
            }
            // Covers the quote, the backslash and the slash, which stand for themselves.
            default: out += e; break;
            }
        }
        if (i_ >= s_.size())
            fail("unterminated string");
        i_++;
        return out;
    }

    // The first character decides the kind, and whatever matches no other branch is tried as a
    // number. Containers call back into this method for their elements.
    node value()
    {
        skip();
        if (i_ >= s_.size())
            fail("unexpected end");
        node n;
        char c = s_[i_];
        if (c == '{') {
            i_++;
            n.kind = node::object_v;
            // The empty object is handled before the loop, which insists on a member. For the same
            // reason a comma before the closing brace fails.
            if (take('}'))
                return n;
            do {
                expect('"');
                std::string key = string_body();
                expect(':');
                // A repeated key overwrites the earlier value.
                n.members[key] = value();
            } while (take(','));
            expect('}');
        } else if (c == '[') {
            i_++;
            n.kind = node::array_v;
            if (take(']'))
                return n;
            do {
                n.items.push_back(value());
            } while (take(','));
            expect(']');
        } else if (c == '"') {
            i_++;
            n.kind = node::string_v;
            n.str = string_body();
        } else if (c == 't') {
            literal("true");
            n.kind = node::bool_v;
            n.b = true;
        } else if (c == 'f') {
            literal("false");
            n.kind = node::bool_v;
        } else if (c == 'n') {
            // kind is already null_v by default.
            literal("null");
        } else {
            size_t used = 0;
            n.kind = node::number_v;
            // Copies at most 40 characters rather than the rest of the text. stod reports how many
            // it used, 2 for "12,3", and throws when there is no number at all.
            n.number = std::stod(s_.substr(i_, 40), &used);
            i_ += used;
        }
        return n;
    }
};

// Returns false when the file cannot be opened. The content is appended, so whatever out already
// holds stays in front.
inline bool read_file(const std::string &path, std::string &out)
{
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
        out.append(buf, n);
    std::fclose(f);
    return true;
}

}  // namespace json

#endif
