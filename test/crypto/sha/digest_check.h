/*
 * Drives a hash core the ways its callers do: in one call, in uneven pieces
 * that straddle block boundaries, and through a byte copy of a half-fed
 * state, so that a buffering or copying fault shows against a known answer.
 */
#ifndef CRVN_TEST_DIGEST_CHECK_H
#define CRVN_TEST_DIGEST_CHECK_H

#include <cstring>
#include <string>
#include <vector>

#include "testutil/testutil.h"

namespace crvn_test {

using bytes = std::vector<unsigned char>;

template <class Ctx>
struct hash_core {
    const char *name;
    void (*init)(Ctx *);
    void (*update)(Ctx *, const void *, size_t);
    void (*final)(Ctx *, unsigned char *, size_t outlen);
    size_t md_len;
};

template <class Ctx>
bytes digest_once(const hash_core<Ctx> &h, const bytes &msg, size_t outlen = 0)
{
    outlen = outlen ? outlen : h.md_len;
    Ctx c;
    h.init(&c);
    h.update(&c, msg.data(), msg.size());
    bytes out(outlen);
    h.final(&c, out.data(), outlen);
    return out;
}

/* Piece sizes chosen around the 64-, 128- and 136-byte block sizes. */
inline size_t piece_size(size_t i, unsigned seed)
{
    static const size_t sizes[] = {1, 63, 64, 0, 65, 3, 127, 128, 129, 135, 136, 137, 7, 200, 1000, 31};
    return sizes[(i + seed) % (sizeof(sizes) / sizeof(sizes[0]))];
}

/* Feeds `msg` in pieces; after half of it a byte copy of the state is made,
 * and both states are fed the rest and finished.  Returns both digests. */
template <class Ctx>
std::pair<bytes, bytes> digest_pieces(const hash_core<Ctx> &h, const bytes &msg, unsigned seed, size_t outlen = 0)
{
    outlen = outlen ? outlen : h.md_len;
    Ctx c, copy;
    h.init(&c);
    size_t pos = 0, i = 0;
    bool copied = false;
    while (pos < msg.size() || !copied) {
        if (!copied && pos >= msg.size() / 2) {
            std::memcpy(&copy, &c, sizeof(c));
            copied = true;
        }
        size_t n = std::min(piece_size(i++, seed), msg.size() - pos);
        h.update(&c, msg.data() + pos, n);
        if (copied)
            h.update(&copy, msg.data() + pos, n);
        pos += n;
    }
    bytes a(outlen), b(outlen);
    h.final(&c, a.data(), outlen);
    h.final(&copy, b.data(), outlen);
    return {a, b};
}

/* All three ways must give `expected`. */
template <class Ctx>
void expect_digest(const hash_core<Ctx> &h, const bytes &msg, const bytes &expected, unsigned seed)
{
    EXPECT_EQ(to_hex(digest_once(h, msg, expected.size())), to_hex(expected)) << h.name << " one call";
    auto [a, b] = digest_pieces(h, msg, seed, expected.size());
    EXPECT_EQ(to_hex(a), to_hex(expected)) << h.name << " in pieces";
    EXPECT_EQ(to_hex(b), to_hex(expected)) << h.name << " through a copy";
}

inline bytes str_bytes(const std::string &s) { return bytes(s.begin(), s.end()); }

}  // namespace crvn_test

#endif
