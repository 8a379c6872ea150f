/* Shared by the cipher tests: forcing kernel paths through the capability
 * vector, reading NIST response files and Wycheproof JSON. */
#ifndef CRVN_TEST_CIPHER_TESTUTIL_H
#define CRVN_TEST_CIPHER_TESTUTIL_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

#include "internal/cryptlib.h"
#include "testutil/testutil.h"

namespace crvn_test {

using bytes = std::vector<unsigned char>;

/* Sets the capability vector for the life of the object. */
class cap_scope {
  public:
    explicit cap_scope(const unsigned int w[4])
    {
        std::memcpy(saved_, corvane::ia32cap, sizeof saved_);
        std::memcpy(corvane::ia32cap, w, sizeof saved_);
    }
    ~cap_scope() { std::memcpy(corvane::ia32cap, saved_, sizeof saved_); }
    cap_scope(const cap_scope &) = delete;
    cap_scope &operator=(const cap_scope &) = delete;

  private:
    unsigned int saved_[4];
};

struct kernel_path {
    std::string name;
    unsigned int w[4];
};

/* The processor's own leaf-7 ECX, which the probe leaves out of word 3. */
inline unsigned int cpuid7_ecx()
{
#if defined(__i386__) || defined(__x86_64__)
    unsigned int a, b, c, d;
    if (__get_cpuid_max(0, nullptr) < 7)
        return 0;
    __cpuid_count(7, 0, a, b, c, d);
    return c;
#else
    return 0;
#endif
}

/* Every path the capability vector can select that this processor can run:
 * "portable" (nothing), then each instruction set named by its bits.  The
 * real probe is the ceiling; bit 10 of word 0 is always set. */
inline std::vector<kernel_path> kernel_paths()
{
    unsigned int real[4] = {0, 0, 0, 0};
    corvane::cpuid_probe(real);
    real[3] = cpuid7_ecx();
    const struct {
        const char *name;
        unsigned int w[4];
    } wanted[] = {
        {"portable", {0x400, 0, 0, 0}},
        {"ssse3", {0x400, 1u << 9, 0, 0}},
        {"aesni", {0x400, (1u << 9) | (1u << 25), 0, 0}},
        {"avx2", {0x400, (1u << 9) | (1u << 28), 1u << 5, 0}},
        {"avx512", {0x400, (1u << 9) | (1u << 28), (1u << 5) | (1u << 16) | (1u << 30) | (1u << 31), 0}},
        {"vaes",
         {0x400, (1u << 9) | (1u << 25) | (1u << 28), (1u << 5) | (1u << 16) | (1u << 30) | (1u << 31),
          1u << 9}},
    };
    std::vector<kernel_path> out;
    for (const auto &k : wanted) {
        bool ok = true;
        for (int i = 1; i < 4; ++i)
            ok = ok && (k.w[i] & real[i]) == k.w[i];
        if (ok)
            out.push_back({k.name, {k.w[0], k.w[1], k.w[2], k.w[3]}});
    }
    return out;
}

/* The named paths this processor can run, in the order given. */
inline std::vector<std::string> kernel_names(std::initializer_list<const char *> wanted)
{
    std::vector<std::string> names;
    const auto paths = kernel_paths();
    for (const char *w : wanted)
        for (const auto &k : paths)
            if (k.name == w)
                names.push_back(k.name);
    return names;
}

inline const kernel_path &kernel_by_name(const std::string &name)
{
    static const std::vector<kernel_path> paths = kernel_paths();
    for (const auto &k : paths)
        if (k.name == name)
            return k;
    return paths.front();
}

/* gtest parameter name printer for kernel names. */
struct kernel_name_printer {
    std::string operator()(const ::testing::TestParamInfo<std::string> &info) const { return info.param; }
};

/* ---- NIST .rsp ---------------------------------------------------------- */

struct rsp_record {
    std::string section; /* e.g. "ENCRYPT" */
    std::map<std::string, std::string> fields;
    bool has(const std::string &k) const { return fields.count(k) != 0; }
    bytes hex(const std::string &k) const { return from_hex(fields.at(k)); }
};

inline std::string trim(const std::string &s)
{
    size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

/* Records of "Name = value" lines separated by blank lines, under
 * "[SECTION]" headers.  Empty when the file cannot be read. */
inline std::vector<rsp_record> read_rsp(const std::string &path)
{
    std::vector<rsp_record> out;
    std::ifstream f(path);
    std::string line, section;
    rsp_record cur;
    auto flush = [&] {
        if (!cur.fields.empty()) {
            cur.section = section;
            out.push_back(cur);
        }
        cur = rsp_record();
    };
    while (std::getline(f, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#') {
            if (line.empty())
                flush();
            continue;
        }
        if (line[0] == '[') {
            flush();
            std::string s = line.substr(1, line.find(']') - 1);
            if (s.find('=') == std::string::npos)
                section = s;
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            cur.fields[trim(line)] = "";
            continue;
        }
        cur.fields[trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
    }
    flush();
    return out;
}

/* ---- JSON (enough for Wycheproof) --------------------------------------- */

struct json {
    enum kind_t { null_v, bool_v, num_v, str_v, arr_v, obj_v } kind = null_v;
    bool b = false;
    double num = 0;
    std::string str;
    std::vector<json> arr;
    std::vector<std::pair<std::string, json>> obj;

    const json &operator[](const std::string &k) const
    {
        static const json none;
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
};

class json_parser {
  public:
    explicit json_parser(const std::string &s) : s_(s) {}
    json parse()
    {
        ws();
        json v;
        switch (s_[p_]) {
        case '{':
            v.kind = json::obj_v;
            ++p_;
            ws();
            if (s_[p_] == '}') {
                ++p_;
                return v;
            }
            for (;;) {
                ws();
                std::string k = string();
                ws();
                ++p_; /* ':' */
                json child = parse();
                v.obj.emplace_back(std::move(k), std::move(child));
                ws();
                if (s_[p_] == '}') {
                    ++p_;
                    return v;
                }
            }
        case '[':
            v.kind = json::arr_v;
            ++p_;
            ws();
            if (s_[p_] == ']') {
                ++p_;
                return v;
            }
            for (;;) {
                v.arr.push_back(parse());
                ws();
                if (s_[p_] == ']') {
                    ++p_;
                    return v;
                }
            }
        case '"':
            v.kind = json::str_v;
            v.str = string();
            return v;
        case 't':
            v.kind = json::bool_v;
            v.b = true;
            p_ += 4;
            return v;
        case 'f':
            v.kind = json::bool_v;
            p_ += 5;
            return v;
        case 'n':
            p_ += 4;
            return v;
        default: {
            v.kind = json::num_v;
            size_t used = 0;
            v.num = std::stod(s_.substr(p_, 32), &used);
            p_ += used;
            return v;
        }
        }
    }

  private:
    void ws()
    {
        while (p_ < s_.size() &&
               (s_[p_] == ' ' || s_[p_] == '\n' || s_[p_] == '\r' || s_[p_] == '\t' || s_[p_] == ','))
            ++p_;
    }
    std::string string()
    {
        std::string out;
        ++p_;
        while (s_[p_] != '"') {
            if (s_[p_] == '\\') {
                ++p_;
                char c = s_[p_];
                if (c == 'u') {
                    out += '?';
                    p_ += 4;
                } else {
                    out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
                }
                ++p_;
                continue;
            }
            out += s_[p_++];
        }
        ++p_;
        return out;
    }
    const std::string &s_;
    size_t p_ = 0;
};

/* Parses a file under the vectors folder; a null value when it is absent. */
inline json read_json(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return json();
    std::stringstream ss;
    ss << f.rdbuf();
    std::string s = ss.str();
    return json_parser(s).parse();
}

/* Calls fn(group, test) for every test of a Wycheproof file. */
template <class F>
inline size_t for_each_wycheproof(const json &doc, F fn)
{
    size_t n = 0;
    for (const auto &g : doc["testGroups"].arr)
        for (const auto &t : g["tests"].arr) {
            fn(g, t);
            ++n;
        }
    return n;
}

/* Deterministic random bytes for differential tests. */
inline bytes random_bytes(std::mt19937 &rng, size_t n)
{
    bytes b(n);
    for (auto &c : b)
        c = static_cast<unsigned char>(rng());
    return b;
}

}  // namespace crvn_test

#endif

#include "internal/modes.h"

namespace crvn_test {

/* A 16-byte block cipher as the Wycheproof CBC runner needs it: set the
 * key (false when its length is refused) and the two block functions over
 * the object that key lives in. */
struct block_cipher16 {
    std::function<bool(const bytes &key)> set_key;
    const void *enc_key;
    const void *dec_key;
    corvane::block_fn enc;
    corvane::block_fn dec;
};

/* The CBC-PKCS5 files as raw CBC: every valid test encrypts the padded
 * message to the given ciphertext and decrypts it back.  Tests of bad
 * padding exercise padding removal, which is not part of the mode. */
inline void run_wycheproof_cbc(const std::string &file, block_cipher16 c, size_t min_count)
{
    const json doc = read_json(vectors_dir() + "/wycheproof/" + file);
    ASSERT_EQ(doc.kind, json::obj_v) << file;
    size_t checked = 0;
    for_each_wycheproof(doc, [&](const json &, const json &t) {
        if (t["result"].str == "invalid")
            return;
        const bytes key = from_hex(t["key"].str), msg = from_hex(t["msg"].str), ct = from_hex(t["ct"].str);
        ASSERT_TRUE(c.set_key(key)) << file << " tcId " << t["tcId"].as_int();
        bytes padded = msg;
        const size_t pad = 16 - msg.size() % 16;
        padded.insert(padded.end(), pad, (unsigned char)pad);
        bytes out(padded.size()), iv = from_hex(t["iv"].str);
        corvane::cbc_encrypt(padded.data(), out.data(), padded.size(), c.enc_key, iv.data(), c.enc, 16);
        EXPECT_EQ(to_hex(out), to_hex(ct)) << file << " tcId " << t["tcId"].as_int();
        iv = from_hex(t["iv"].str);
        corvane::cbc_decrypt(ct.data(), out.data(), ct.size(), c.dec_key, iv.data(), c.dec, 16);
        EXPECT_EQ(out, padded) << file << " tcId " << t["tcId"].as_int();
        ++checked;
    });
    EXPECT_GE(checked, min_count) << file;
}

}  // namespace crvn_test
