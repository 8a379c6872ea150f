/* The built-in block ciphers as block_core records. */
#include <cstring>

#include "internal/aes.h"
#include "internal/block_core.h"
#include "internal/des.h"

namespace corvane {
namespace {

/* The kernel is fixed when the key is expanded, since the schedule layout
 * belongs to it. */
struct aes_block_key {
    const aes_kernel *k;
    aes_key_schedule ks;
};

// Serves all three AES records; key_len in the record tells them apart, so a 24-byte key is
// refused by kAes128 and kAes256.
bool aes_set(const block_core *c, void *ks, const unsigned char *key, size_t keylen) noexcept
{
    if (keylen != c->key_len)
        return false;
    aes_block_key *a = static_cast<aes_block_key *>(ks);
    a->k = aes_select_kernel();
    // The kernel takes the key length in bits (16 bytes become 128) and returns 0 on success,
    // which is turned into true here.
    return a->k->set_encrypt_key(key, (int)keylen * 8, &a->ks) == 0;
}

// Uses the kernel stored by aes_set instead of selecting again, so ks must have been filled by a
// successful aes_set.
void aes_enc(const void *ks, const unsigned char *in, unsigned char *out) noexcept
{
    const aes_block_key *a = static_cast<const aes_block_key *>(ks);
    a->k->encrypt(in, out, &a->ks);
}

bool des_set(const block_core *c, void *ks, const unsigned char *key, size_t keylen) noexcept
{
    return keylen == c->key_len && des_ede_set_key(key, keylen, static_cast<des_ede_key *>(ks));
}

void des_enc(const void *ks, const unsigned char *in, unsigned char *out) noexcept { des_ede_encrypt(in, out, ks); }

// Stops the build if a schedule outgrows kBlockMaxSchedule, the bound for storage that holds any
// core's schedule.
static_assert(sizeof(aes_block_key) <= kBlockMaxSchedule && sizeof(des_ede_key) <= kBlockMaxSchedule);

// The records name CBC, but their functions only expand a key and encrypt a single block; chaining
// is left to the user of the record.
constexpr block_core kAes128 = {"AES-128-CBC", 16, 16, sizeof(aes_block_key), aes_set, aes_enc};
constexpr block_core kAes192 = {"AES-192-CBC", 16, 24, sizeof(aes_block_key), aes_set, aes_enc};
constexpr block_core kAes256 = {"AES-256-CBC", 16, 32, sizeof(aes_block_key), aes_set, aes_enc};
constexpr block_core kDesEde = {"DES-EDE-CBC", 8, 16, sizeof(des_ede_key), des_set, des_enc};
constexpr block_core kDesEde3 = {"DES-EDE3-CBC", 8, 24, sizeof(des_ede_key), des_set, des_enc};

struct block_name {
    const char *stem;  /* compared up to an optional "-CBC"/"-ECB" */
    const block_core *core;
};
constexpr block_name kNames[] = {
    {"AES-128", &kAes128}, {"AES128", &kAes128}, {"AES-192", &kAes192}, {"AES192", &kAes192},
    {"AES-256", &kAes256}, {"AES256", &kAes256}, {"DES-EDE", &kDesEde}, {"DES-EDE3", &kDesEde3},
    {"DES3", &kDesEde3},
};

char upper(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c; }

// Compares without regard to the case of name; stem must be in upper case, since only name is
// converted.
bool matches(const char *stem, const char *name) noexcept
{
    // The end of name also stops the loop, because a zero byte never equals a remaining stem
    // character.
    while (*stem != 0 && upper(*name) == *stem) {
        stem++;
        name++;
    }
    if (*stem != 0)
        return false;
    if (*name == 0)
        return true;
    // Whatever follows the stem must be a four-character mode. This keeps "DES-EDE" from accepting
    // "DES-EDE3": the rest, "3", has length 1, and the search goes on to the next entry.
    if (std::strlen(name) != 4)
        return false;
    char mode[5] = {upper(name[0]), upper(name[1]), upper(name[2]), upper(name[3]), 0};
    return std::strcmp(mode, "-CBC") == 0 || std::strcmp(mode, "-ECB") == 0;
}

}  // namespace

// Returns a pointer to a static record that the caller must not free, or null for a null or
// unknown name. "aes-256-ecb" yields the same record as "AES256".
const block_core *block_core_by_name(const char *name) noexcept
{
    if (name == nullptr)
        return nullptr;
    for (const block_name &n : kNames)
        if (matches(n.stem, name))
            return n.core;
    return nullptr;
}

const block_core *block_core_aes128() noexcept { return &kAes128; }
const block_core *block_core_aes192() noexcept { return &kAes192; }
const block_core *block_core_aes256() noexcept { return &kAes256; }
const block_core *block_core_des_ede() noexcept { return &kDesEde; }
const block_core *block_core_des_ede3() noexcept { return &kDesEde3; }

}  // namespace corvane
