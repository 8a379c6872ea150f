/* Running a MAC through EVP_MAC with its settings as parameter records. */
#ifndef CRVN_TEST_EVP_MAC_UTIL_H
#define CRVN_TEST_EVP_MAC_UTIL_H

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/core_dispatch_mac.h>
#include <corvane/err.h>
#include <corvane/evp.h>
#include <corvane/params.h>

#include "crypto/cipher_testutil.h"

namespace crvn_test {

/* Settings of one MAC; empty strings and sizes of -1 are left out. */
struct mac_settings {
    std::string digest, cipher;
    bytes key, iv, custom, salt;
    bool has_iv = false, has_custom = false, has_salt = false;
    long size = -1;
    int xof = -1;
};

class mac_params {
  public:
    explicit mac_params(const mac_settings &s) : s_(s), size_(s.size < 0 ? 0 : size_t(s.size)), xof_(s.xof)
    {
        if (!s_.digest.empty())
            p_.push_back(CRVN_PARAM_construct_utf8_string(CRVN_MAC_PARAM_DIGEST, s_.digest.data(), 0));
        if (!s_.cipher.empty())
            p_.push_back(CRVN_PARAM_construct_utf8_string(CRVN_MAC_PARAM_CIPHER, s_.cipher.data(), 0));
        if (s.size >= 0)
            p_.push_back(CRVN_PARAM_construct_size_t(CRVN_MAC_PARAM_SIZE, &size_));
        if (s.xof >= 0)
            p_.push_back(CRVN_PARAM_construct_int(CRVN_MAC_PARAM_XOF, &xof_));
        if (s_.has_custom)
            p_.push_back(CRVN_PARAM_construct_octet_string(CRVN_MAC_PARAM_CUSTOM, s_.custom.data(), s_.custom.size()));
        if (s_.has_salt)
            p_.push_back(CRVN_PARAM_construct_octet_string(CRVN_MAC_PARAM_SALT, s_.salt.data(), s_.salt.size()));
        if (s_.has_iv)
            p_.push_back(CRVN_PARAM_construct_octet_string(CRVN_MAC_PARAM_IV, s_.iv.data(), s_.iv.size()));
        p_.push_back(CRVN_PARAM_construct_octet_string(CRVN_MAC_PARAM_KEY, s_.key.data(), s_.key.size()));
        p_.push_back(CRVN_PARAM_construct_end());
    }
    const CRVN_PARAM *get() const { return p_.data(); }

  private:
    mac_settings s_;
    size_t size_;
    int xof_;
    std::vector<CRVN_PARAM> p_;
};

/* The MAC of msg, or an empty result with *ok false when any step fails
 * (the error queue is emptied then). */
inline bytes evp_mac(const char *alg, const mac_settings &s, const bytes &msg, bool *ok = nullptr)
{
    bytes out;
    bool good = false;
    EVP_MAC *mac = EVP_MAC_fetch(nullptr, alg, nullptr);
    EVP_MAC_CTX *ctx = mac != nullptr ? EVP_MAC_CTX_new(mac) : nullptr;
    mac_params p(s);
    if (ctx != nullptr && EVP_MAC_CTX_set_params(ctx, p.get()) && EVP_MAC_init(ctx)
        && EVP_MAC_update(ctx, msg.data(), msg.size())) {
        size_t n = EVP_MAC_CTX_get_mac_size(ctx);
        out.resize(n);
        good = n > 0 && EVP_MAC_final(ctx, out.data(), &n, out.size()) && n == out.size();
    }
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(mac);
    if (!good) {
        out.clear();
        ERR_clear_error();
    }
    if (ok != nullptr)
        *ok = good;
    else
        EXPECT_TRUE(good) << alg;
    return out;
}

/* Every test of a Wycheproof MAC file through EVP: valid tags must match,
 * invalid ones must not (a refused key or size counts as not matching).
 * setup turns a group and test into the settings. */
template <class F>
inline size_t run_wycheproof_mac(const char *alg, const std::string &file, F setup)
{
    const json doc = read_json(vectors_dir() + "/wycheproof/" + file);
    EXPECT_EQ(doc.kind, json::obj_v) << file;
    return for_each_wycheproof(doc, [&](const json &g, const json &t) {
        mac_settings s = setup(g, t);
        bool ok = false;
        bytes tag = evp_mac(alg, s, from_hex(t["msg"].str), &ok);
        const size_t want = size_t(g["tagSize"].as_int()) / 8;
        bool match = ok && tag.size() >= want && to_hex(tag.data(), want) == t["tag"].str;
        EXPECT_EQ(match, t["result"].str == "valid") << file << " tcId " << t["tcId"].as_int();
    });
}

}  // namespace crvn_test

#endif
