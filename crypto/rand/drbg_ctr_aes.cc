/* The AES ciphers a CTR-DRBG can run on, bound to the AES kernels. */
#include <cstdint>
#include <cstring>

#include <corvane/proverr.h>

#include "internal/aes.h"
#include "internal/cryptlib.h"
#include "internal/drbg.h"

namespace corvane {

namespace {

/* A schedule is only ever used with the kernel that made it. */
struct aes_drbg_schedule {
    // aes_set_key records the kernel here for the later calls. A schedule wiped to zeros has none
    // and must be keyed again before use.
    const aes_kernel *kernel;
    aes_key_schedule ks;
};

/* The caller's storage carries no alignment promise, and the kernels store
 * round keys with aligned vector moves: the schedule sits at the first
 * suitably aligned address inside it. */
constexpr size_t kAlign = alignof(aes_drbg_schedule);
// The extra kAlign - 1 bytes cover the worst starting address.
constexpr size_t kStorage = sizeof(aes_drbg_schedule) + kAlign - 1;

aes_drbg_schedule *aligned(void *p)
{
    // Rounds up to a multiple of kAlign: with 16, address 0x1001 becomes 0x1010. The result
    // depends on the address, so a keyed schedule must not be copied elsewhere.
    auto a = (reinterpret_cast<uintptr_t>(p) + kAlign - 1) & ~static_cast<uintptr_t>(kAlign - 1);
    return reinterpret_cast<aes_drbg_schedule *>(a);
}

const aes_drbg_schedule *aligned(const void *p) { return aligned(const_cast<void *>(p)); }

int aes_set_key(void *schedule, const unsigned char *key, size_t key_len)
{
    aes_drbg_schedule *s = aligned(schedule);
    s->kernel = aes_select_kernel();
    // The kernel takes the key length in bits and returns 0 on success, the reverse of what this
    // callback reports.
    return s->kernel->set_encrypt_key(key, static_cast<int>(key_len * 8), &s->ks) == 0 ? 1 : 0;
}

void aes_block(const unsigned char in[16], unsigned char out[16], const void *schedule)
{
    const aes_drbg_schedule *s = aligned(schedule);
    s->kernel->encrypt(in, out, &s->ks);
}

void aes_ctr32(const unsigned char *in, unsigned char *out, size_t blocks, const void *schedule,
               const unsigned char ivec[16])
{
    const aes_drbg_schedule *s = aligned(schedule);
    if (s->kernel->ctr32 != nullptr) {
        s->kernel->ctr32(in, out, blocks, &s->ks, ivec);
        return;
    }
    unsigned char ctr[16], ks[16];
    memcpy(ctr, ivec, 16);
    for (size_t i = 0; i < blocks; i++) {
        s->kernel->encrypt(ctr, ks, &s->ks);
        for (int j = 0; j < 16; j++)
            out[16 * i + j] = in[16 * i + j] ^ ks[j];
        // Only the last four bytes count, wrapping without a carry into byte 11, so
        // keystream_blocks splits its runs at that point.
        for (int j = 15; j >= 12; j--)
            if (++ctr[j] != 0)
                break;
    }
    CRYPTO_cleanse(ks, sizeof(ks));
}

constexpr drbg_block_cipher kAesCiphers[] = {
    {"AES-128-CTR", 16, kStorage, aes_set_key, aes_block, aes_ctr32},
    {"AES-192-CTR", 24, kStorage, aes_set_key, aes_block, aes_ctr32},
    {"AES-256-CTR", 32, kStorage, aes_set_key, aes_block, aes_ctr32},
};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_text(const char *a, const char *b)
{
    for (; *a != '\0' && *b != '\0'; a++, b++)
        if (lower(*a) != lower(*b))
            return false;
    // Equal only if both strings ended together; a mere prefix leaves a terminator against a
    // character.
    return *a == *b;
}

bool ends_in_ctr(const char *name)
{
    size_t n = strlen(name);
    // The length test comes first because a shorter name would put the pointer before its start.
    return n >= 3 && same_text(name + n - 3, "ctr");
}

}  // namespace

const drbg_block_cipher *drbg_ctr_aes_cipher(const char *name)
{
    if (name == nullptr) {
        ERR_raise(ERR_LIB_PROV, PROV_R_MISSING_CIPHER);
        return nullptr;
    }
    // Tested before the lookup, so "AES-128-CBC" is reported as the wrong mode and not as an
    // unknown cipher.
    if (!ends_in_ctr(name)) {
        ERR_raise(ERR_LIB_PROV, PROV_R_REQUIRE_CTR_MODE_CIPHER);
        return nullptr;
    }
    // The result points into a static table, so the caller must not free it.
    for (const drbg_block_cipher &c : kAesCiphers)
        if (same_text(name, c.name))
            return &c;
    ERR_raise(ERR_LIB_PROV, PROV_R_UNABLE_TO_FIND_CIPHERS);
    return nullptr;
}

}  // namespace corvane
