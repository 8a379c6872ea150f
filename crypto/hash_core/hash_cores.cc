/*
 * The built-in digests as hash_core records.  Each adapter forwards to the
 * digest core; the Merkle-Damgard ones also expose their block function and
 * the serialisation of their chaining value.
 */
#include <cstring>

#include <corvane/crypto.h>

#include "internal/blake2.h"
#include "internal/hash_core.h"
#include "internal/keccak.h"
#include "internal/md5.h"
#include "internal/md5_sha1.h"
#include "internal/md_bytes.h"
#include "internal/sha.h"
#include "internal/sm3.h"

namespace corvane {
namespace {

// Describes each digest by a constant record of sizes and function pointers, so callers can drive
// any of them through an untyped state buffer. Small templates cast that buffer to the digest's
// own context and call its init, update and final. Digests built on chained blocks also point to a
// second record for running raw blocks and writing out the chaining value. Lookup by name, or a
// fixed accessor, yields a pointer to the shared record. The caller supplies the state, runs init
// first, and passes the record back as the first argument.
template <class Ctx, void (*Init)(Ctx *) noexcept>
bool plain_init(const hash_core *, void *st) noexcept
{
    Init(static_cast<Ctx *>(st));
    return true;
}

// The core's function is a template argument, so each digest gets its own adapter with a direct
// call inside. The core returns nothing, hence the constant true.
template <class Ctx, void (*Update)(Ctx *, const void *, size_t) noexcept>
bool plain_update(const hash_core *, void *st, const void *p, size_t n) noexcept
{
    Update(static_cast<Ctx *>(st), p, n);
    return true;
}

// No length is passed on, so a final shared by two digests, such as sha256_final, must take the
// output size from the context that init prepared.
template <class Ctx, void (*Final)(Ctx *, unsigned char *) noexcept>
bool plain_final(const hash_core *, void *st, unsigned char *md) noexcept
{
    Final(static_cast<Ctx *>(st), md);
    return true;
}

/* ---- block functions and chaining values ------------------------------ */

template <class Ctx, class Word, void (*Block)(Word *, const void *, size_t) noexcept>
void compress(void *st, const unsigned char *blocks, size_t n) noexcept
{
    Block(static_cast<Ctx *>(st)->h, blocks, n);
}

// Writes the four state words in little-endian order, 16 bytes in all, without padding or
// finishing the hash.
void md5_serialize(const void *st, unsigned char *md) noexcept
{
    const md5_ctx *c = static_cast<const md5_ctx *>(st);
    for (int i = 0; i < 4; i++)
        store_le32(md + 4 * i, c->h[i]);
}

// Size picks how many words are written: 28 gives 7 words for SHA-224, leaving out the eighth, and
// 32 gives all 8.
template <class Ctx, size_t Size>
void be32_serialize(const void *st, unsigned char *md) noexcept
{
    const Ctx *c = static_cast<const Ctx *>(st);
    for (size_t i = 0; i < Size / 4; i++)
        store_be32(md + 4 * i, c->h[i]);
}

/* SHA-512/224 ends in the middle of a word. */
template <size_t Size>
void be64_serialize(const void *st, unsigned char *md) noexcept
{
    const sha512_ctx *c = static_cast<const sha512_ctx *>(st);
    // All eight words are expanded first and then cut. For Size 28 that is three whole words, 24
    // bytes, and half of the fourth.
    unsigned char full[64];
    for (size_t i = 0; i < 8; i++)
        store_be64(full + 8 * i, c->h[i]);
    std::memcpy(md, full, Size);
    // The buffer also held state words that the output leaves out, so it is wiped.
    CRYPTO_cleanse(full, sizeof(full));
}

// Does the work of the compress template through an ordinary call, which allows argument
// conversions that a template argument of function pointer type would not.
void sm3_compress(void *st, const unsigned char *blocks, size_t n) noexcept
{
    sm3_block_data_order(static_cast<sm3_ctx *>(st)->h, blocks, n);
}

// MD5 is the only record here with a little-endian serializer, and the only one whose last field
// is false.
constexpr hash_core_md kMd5Blocks = {compress<md5_ctx, uint32_t, md5_block_data_order>, md5_serialize, 8, false};
constexpr hash_core_md kSha1Blocks = {compress<sha1_ctx, uint32_t, sha1_block_data_order>,
                                      be32_serialize<sha1_ctx, 20>, 8, true};
// Same block function and context as SHA-256; only the length written by the serializer differs.
constexpr hash_core_md kSha224Blocks = {compress<sha256_ctx, uint32_t, sha256_block_data_order>,
                                        be32_serialize<sha256_ctx, 28>, 8, true};
constexpr hash_core_md kSha256Blocks = {compress<sha256_ctx, uint32_t, sha256_block_data_order>,
                                        be32_serialize<sha256_ctx, 32>, 8, true};
// The 64-bit family shares sha512_block_data_order and has 16 in the third field, where the 32-bit
// digests have 8.
constexpr hash_core_md kSha384Blocks = {compress<sha512_ctx, uint64_t, sha512_block_data_order>,
                                        be64_serialize<48>, 16, true};
constexpr hash_core_md kSha512Blocks = {compress<sha512_ctx, uint64_t, sha512_block_data_order>,
                                        be64_serialize<64>, 16, true};
constexpr hash_core_md kSha512_224Blocks = {compress<sha512_ctx, uint64_t, sha512_block_data_order>,
                                            be64_serialize<28>, 16, true};
constexpr hash_core_md kSha512_256Blocks = {compress<sha512_ctx, uint64_t, sha512_block_data_order>,
                                            be64_serialize<32>, 16, true};
constexpr hash_core_md kSm3Blocks = {sm3_compress, be32_serialize<sm3_ctx, 32>, 8, true};

/* ---- Keccak and BLAKE2 ------------------------------------------------- */

template <size_t Bits>
bool sha3_init_n(const hash_core *, void *st) noexcept
{
    return sha3_init(static_cast<keccak_ctx *>(st), Bits);
}
// One adapter serves all SHA-3 sizes, since the rate was fixed in the context by init. Unlike the
// plain adapters, it passes on the core's own result.
bool keccak_update_any(const hash_core *, void *st, const void *p, size_t n) noexcept
{
    return keccak_update(static_cast<keccak_ctx *>(st), p, n);
}
// The output length comes from the record, so h must be the record the state was initialised with:
// 28 bytes for SHA3-224, 64 for SHA3-512.
bool keccak_final_any(const hash_core *h, void *st, unsigned char *md) noexcept
{
    return keccak_final(static_cast<keccak_ctx *>(st), md, h->md_size);
}

// Fills six consecutive fields of a hash_core, from the context size to two null pointers. The
// records are initialised by position, so this order must match the struct, and a name and two
// sizes must come before it.
#define CRVN_HASH(ctx, init, update, final) \
    sizeof(ctx), plain_init<ctx, init>, plain_update<ctx, update>, plain_final<ctx, final>, nullptr, nullptr

constexpr hash_core kMd5 = {"MD5", 64, 16, CRVN_HASH(md5_ctx, md5_init, md5_update, md5_final), &kMd5Blocks};
constexpr hash_core kSha1 = {"SHA1", 64, 20, CRVN_HASH(sha1_ctx, sha1_init, sha1_update, sha1_final),
                             &kSha1Blocks};
// SHA-224 differs from SHA-256 in its init and output size, and borrows the rest.
constexpr hash_core kSha224 = {"SHA2-224", 64, 28,
                               CRVN_HASH(sha256_ctx, sha224_init, sha256_update, sha256_final), &kSha224Blocks};
constexpr hash_core kSha256 = {"SHA2-256", 64, 32,
                               CRVN_HASH(sha256_ctx, sha256_init, sha256_update, sha256_final), &kSha256Blocks};
constexpr hash_core kSha384 = {"SHA2-384", 128, 48,
                               CRVN_HASH(sha512_ctx, sha384_init, sha512_update, sha512_final), &kSha384Blocks};
constexpr hash_core kSha512 = {"SHA2-512", 128, 64,
                               CRVN_HASH(sha512_ctx, sha512_init, sha512_update, sha512_final), &kSha512Blocks};
constexpr hash_core kSha512_224 = {"SHA2-512/224", 128, 28,
                                   CRVN_HASH(sha512_ctx, sha512_224_init, sha512_update, sha512_final),
                                   &kSha512_224Blocks};
constexpr hash_core kSha512_256 = {"SHA2-512/256", 128, 32,
                                   CRVN_HASH(sha512_ctx, sha512_256_init, sha512_update, sha512_final),
                                   &kSha512_256Blocks};
constexpr hash_core kSm3 = {"SM3", 64, 32, CRVN_HASH(sm3_ctx, sm3_init, sm3_update, sm3_final), &kSm3Blocks};
// The output is the MD5 and SHA-1 digests together, 16 + 20 = 36 bytes. The null last field means
// no block-level access is offered.
constexpr hash_core kMd5Sha1 = {"MD5-SHA1", 64, 36,
                                CRVN_HASH(md5_sha1_ctx, md5_sha1_init, md5_sha1_update, md5_sha1_final), nullptr};
constexpr hash_core kBlake2b = {"BLAKE2B-512", 128, 64,
                                CRVN_HASH(blake2b_ctx, blake2b512_init, blake2b_update, blake2b_final), nullptr};
constexpr hash_core kBlake2s = {"BLAKE2S-256", 64, 32,
                                CRVN_HASH(blake2s_ctx, blake2s256_init, blake2s_update, blake2s_final), nullptr};

// Derives the name and output size from bits, so SHA3-256 gets 256 / 8 = 32 bytes. It fills the
// same fields as the other records, with the last three null.
#define CRVN_SHA3(bits, rate)                                                                       \
    {"SHA3-" #bits, rate, bits / 8, sizeof(keccak_ctx), sha3_init_n<bits>, keccak_update_any, \
     keccak_final_any, nullptr, nullptr, nullptr}
// The rate is the 200-byte Keccak state less twice the output size: 200 - 2 * 28 = 144 here, and
// 200 - 2 * 64 = 72 for SHA3-512.
constexpr hash_core kSha3_224 = CRVN_SHA3(224, 144);
constexpr hash_core kSha3_256 = CRVN_SHA3(256, 136);
constexpr hash_core kSha3_384 = CRVN_SHA3(384, 104);
constexpr hash_core kSha3_512 = CRVN_SHA3(512, 72);

// Stops the build if one of these contexts outgrows the common state limit. A new digest with a
// larger context belongs in this check.
static_assert(sizeof(keccak_ctx) <= kHashMaxState && sizeof(blake2b_ctx) <= kHashMaxState &&
              sizeof(sha512_ctx) <= kHashMaxState && sizeof(md5_sha1_ctx) <= kHashMaxState);

/* Every published name of each digest. */
struct hash_name {
    const char *name;
    const hash_core *core;
};
// Matching ignores case but not punctuation, so "SHA256" and "SHA-256" need separate rows. Several
// rows may share a record.
constexpr hash_name kNames[] = {
    {"SHA1", &kSha1},           {"SHA-1", &kSha1},
    {"SSL3-SHA1", &kSha1},      {"SHA2-224", &kSha224},
    {"SHA-224", &kSha224},      {"SHA224", &kSha224},
    {"SHA2-256", &kSha256},     {"SHA-256", &kSha256},
    {"SHA256", &kSha256},       {"SHA2-384", &kSha384},
    {"SHA-384", &kSha384},      {"SHA384", &kSha384},
    {"SHA2-512", &kSha512},     {"SHA-512", &kSha512},
    {"SHA512", &kSha512},       {"SHA2-512/224", &kSha512_224},
    {"SHA-512/224", &kSha512_224}, {"SHA512-224", &kSha512_224},
    {"SHA2-512/256", &kSha512_256}, {"SHA-512/256", &kSha512_256},
    {"SHA512-256", &kSha512_256}, {"SHA3-224", &kSha3_224},
    {"SHA3-256", &kSha3_256},   {"SHA3-384", &kSha3_384},
    {"SHA3-512", &kSha3_512},   {"BLAKE2S-256", &kBlake2s},
    {"BLAKE2s256", &kBlake2s},  {"BLAKE2B-512", &kBlake2b},
    {"BLAKE2b512", &kBlake2b},  {"SM3", &kSm3},
    {"MD5", &kMd5},             {"SSL3-MD5", &kMd5},
    {"MD5-SHA1", &kMd5Sha1},
};

// Compares without regard to ASCII case and independently of the locale. Both strings must end
// with a zero byte.
bool same_name(const char *a, const char *b) noexcept
{
    for (;; a++, b++) {
        unsigned char x = (unsigned char)*a, y = (unsigned char)*b;
        if (x >= 'a' && x <= 'z')
            x = (unsigned char)(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = (unsigned char)(y - 'a' + 'A');
        // A shorter string fails here, because its terminator differs from the other's next
        // character: "SHA2" does not match "SHA2-224".
        if (x != y)
            return false;
        if (x == 0)
            return true;
    }
}

}  // namespace

// Scans the table in order and returns the first match, or null for a null or unknown name. The
// record is static, so it is never freed.
const hash_core *hash_core_by_name(const char *name) noexcept
{
    if (name == nullptr)
        return nullptr;
    for (const hash_name &n : kNames)
        if (same_name(n.name, name))
            return n.core;
    return nullptr;
}

// The accessors return the same addresses as the name lookup, so two cores can be compared by
// pointer.
const hash_core *hash_core_md5() noexcept { return &kMd5; }
const hash_core *hash_core_sha1() noexcept { return &kSha1; }
const hash_core *hash_core_sha224() noexcept { return &kSha224; }
const hash_core *hash_core_sha256() noexcept { return &kSha256; }
const hash_core *hash_core_sha384() noexcept { return &kSha384; }
const hash_core *hash_core_sha512() noexcept { return &kSha512; }
const hash_core *hash_core_sha512_224() noexcept { return &kSha512_224; }
const hash_core *hash_core_sha512_256() noexcept { return &kSha512_256; }
const hash_core *hash_core_sha3_224() noexcept { return &kSha3_224; }
const hash_core *hash_core_sha3_256() noexcept { return &kSha3_256; }
const hash_core *hash_core_sha3_384() noexcept { return &kSha3_384; }
const hash_core *hash_core_sha3_512() noexcept { return &kSha3_512; }
const hash_core *hash_core_sm3() noexcept { return &kSm3; }
const hash_core *hash_core_md5_sha1() noexcept { return &kMd5Sha1; }
const hash_core *hash_core_blake2b512() noexcept { return &kBlake2b; }
const hash_core *hash_core_blake2s256() noexcept { return &kBlake2s; }

}  // namespace corvane
