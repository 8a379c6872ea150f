/* Shared by the MAC and KDF tests: byte helpers over the internal cores. */
#ifndef CRVN_TEST_MAC_TESTUTIL_H
#define CRVN_TEST_MAC_TESTUTIL_H

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "crypto/cipher_testutil.h"
#include "internal/hash_core.h"
#include "internal/hmac.h"

namespace crvn_test {

// Copies the characters between begin and end only, so no terminating NUL becomes part of the
// message.
inline bytes str_bytes(const std::string &s) { return bytes(s.begin(), s.end()); }

// The core writes md_size bytes and must report that length. The EXPECT checks are not fatal, so
// after a failure the caller still gets a buffer of md_size bytes to compare.
inline bytes hmac_bytes(const corvane::hash_core *md, const bytes &key, const bytes &msg)
{
    bytes out(md->md_size);
    size_t n = 0;
    EXPECT_TRUE(corvane::hmac_oneshot(md, key.data(), key.size(), msg.data(), msg.size(), out.data(), out.size(), &n));
    EXPECT_EQ(n, md->md_size);
    return out;
}

/* A CAVS record with every bracketed setting in force: "[L=20]" gives
 * section["L"] = "20", a bare "[SHA-1]" gives section["SHA-1"] = "". */
struct cavs_record {
    std::map<std::string, std::string> section;
    std::map<std::string, std::string> fields;
    bool has(const std::string &k) const { return fields.count(k) != 0; }
    // at() throws when the key is missing, so test has() first for a field that not every record
    // carries.
    bytes hex(const std::string &k) const { return from_hex(fields.at(k)); }
    long num(const std::string &k) const { return std::stol(fields.at(k)); }
    // Returns an empty string both for an absent setting and for a bare one such as "[SHA-1]".
    std::string sec(const std::string &k) const
    {
        auto i = section.find(k);
        return i == section.end() ? std::string() : i->second;
    }
};

/* Records under the vectors folder; a bracket line after records starts a
 * new group of settings. */
inline std::vector<cavs_record> read_cavs(const std::string &path)
{
    std::vector<cavs_record> out;
    // A file that cannot be opened yields no records and no error.
    std::ifstream f(path);
    std::map<std::string, std::string> section;
    bool settings_done = false;
    cavs_record cur;
    std::string line;
    // Stores a copy of the settings with each record. A record without fields is dropped, so
    // repeated blank lines add nothing.
    auto flush = [&] {
        if (!cur.fields.empty()) {
            cur.section = section;
            out.push_back(cur);
        }
        cur = cavs_record();
    };
    while (std::getline(f, line)) {
        line = trim(line);
        if (line.empty()) {
            flush();
            continue;
        }
        if (line[0] == '#')
            continue;
        size_t eq = line.find('=');
        if (line[0] == '[') {
            flush();
            // Consecutive bracket lines add up: "[SHA-1]" then "[L=20]" leaves both in force. The
            // first bracket after a field line clears them both.
            if (settings_done) {
                section.clear();
                settings_done = false;
            }
            // For "[L=20]" the closing bracket is at 5, so substr(1, 4) gives "L=20".
            std::string body = line.substr(1, line.find(']') - 1);
            size_t e = body.find('=');
            if (e == std::string::npos)
                section[trim(body)] = "";
            else
                section[trim(body.substr(0, e))] = trim(body.substr(e + 1));
            continue;
        }
        settings_done = true;
        if (eq == std::string::npos)
            cur.fields[line] = "";
        else
            cur.fields[trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
    }
    // The last record may end at end of file without a blank line.
    flush();
    return out;
}

inline std::string wycheproof_path(const std::string &name) { return vectors_dir() + "/wycheproof/" + name; }
inline std::string nist_path(const std::string &name) { return vectors_dir() + "/nist/" + name; }

inline bytes cat(const bytes &a, const bytes &b)
{
    bytes r = a;
    r.insert(r.end(), b.begin(), b.end());
    return r;
}

}  // namespace crvn_test

#endif
