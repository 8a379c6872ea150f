/* Reader for NIST CAVP response files: "[Name = value]" section lines and
 * records of "Name = hex" lines separated by blank lines. */
#ifndef CRVN_TEST_RSP_H
#define CRVN_TEST_RSP_H

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "testutil/testutil.h"

namespace crvn_test {

struct rsp_record {
    std::map<std::string, std::string> section; /* the bracketed values in force */
    std::map<std::string, std::string> fields;
    int line = 0;

    std::vector<unsigned char> hex(const std::string &key) const { return from_hex(fields.at(key)); }
    long num(const std::string &key) const { return std::stol(fields.at(key)); }
};

inline std::string rsp_trim(const std::string &s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    size_t e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

/* Returns the records of `relpath` under the vectors folder; an unreadable
 * file is an empty list, which callers treat as a failure. */
inline std::vector<rsp_record> read_rsp(const std::string &relpath)
{
    std::vector<rsp_record> out;
    std::ifstream in(vectors_dir() + "/" + relpath);
    std::map<std::string, std::string> section;
    rsp_record cur;
    std::string line;
    int n = 0;
    auto flush = [&] {
        if (!cur.fields.empty())
            out.push_back(cur);
        cur = rsp_record();
    };
    while (std::getline(in, line)) {
        ++n;
        line = rsp_trim(line);
        if (line.empty()) {
            flush();
            continue;
        }
        if (line[0] == '#')
            continue;
        bool bracket = line.front() == '[' && line.back() == ']';
        std::string body = bracket ? line.substr(1, line.size() - 2) : line;
        size_t eq = body.find('=');
        std::string key = rsp_trim(body.substr(0, eq));
        std::string value = eq == std::string::npos ? std::string() : rsp_trim(body.substr(eq + 1));
        if (bracket) {
            flush();
            section[key] = value;
            continue;
        }
        if (cur.fields.empty()) {
            cur.section = section;
            cur.line = n;
        }
        cur.fields[key] = value;
    }
    flush();
    return out;
}

/* The message of a byte-oriented record: "Len" is in bits and a zero
 * length still carries one placeholder byte. */
inline std::vector<unsigned char> rsp_message(const rsp_record &r)
{
    std::vector<unsigned char> msg = r.hex("Msg");
    msg.resize((size_t)r.num("Len") / 8);
    return msg;
}

}  // namespace crvn_test

#endif
