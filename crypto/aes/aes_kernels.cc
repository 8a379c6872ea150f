/* Choice of the AES kernel from the capability vector, and the exported
 * single-block and CBC routines over the FIPS key record. */
#include <cstring>

#include <corvane/aes.h>

#include "aes_local.h"
#include "internal/aes.h"
#include "internal/cpuid_ext.h"
#include "internal/cryptlib.h"
#include "internal/modes.h"

namespace corvane {

namespace {

constexpr unsigned int kW1Ssse3 = 1u << 9;
constexpr unsigned int kW1Aes = 1u << 25;

constexpr bool kX86 =
#if defined(__i386__) || defined(__x86_64__)
    true;
#else
    false;
#endif

}  // namespace

bool aes_cap_aesni() noexcept { return kX86 && (ia32cap[1] & kW1Aes) != 0; }

bool aes_cap_vpaes() noexcept { return kX86 && (ia32cap[1] & kW1Ssse3) != 0; }

/* VAES is announced in leaf 7 ECX, which the capability vector does not
 * carry; as for the GCM kernels it counts only with the vector's AVX-512
 * bits, so that clearing those through CORVANE_ia32cap turns it off. */
bool aes_cap_vaes() noexcept
{
    return aes_cap_aesni() && (ia32cap[2] & IA32CAP2_AVX512_FBWVL) == IA32CAP2_AVX512_FBWVL &&
           (cpuid_leaf7_ecx() & CPUID7_ECX_VAES) != 0;
}

const aes_kernel *aes_select_kernel() noexcept
{
#if defined(__i386__) || defined(__x86_64__)
    if (aes_cap_vaes())
        return &aes_kernel_vaes;
    if (aes_cap_aesni())
        return &aes_kernel_aesni;
    if (aes_cap_vpaes())
        return &aes_kernel_vpaes;
#endif
    return &aes_kernel_ct64;
}

}  // namespace corvane

using namespace corvane;

extern "C" void AES_encrypt(const unsigned char *in, unsigned char *out, const AES_KEY *key)
{
#if defined(__i386__) || defined(__x86_64__)
    if (aes_cap_aesni()) {
        aes_aesni_encrypt_words(key->rd_key, key->rounds, in, out);
        return;
    }
#endif
    aes_ct64_encrypt_words(key->rd_key, key->rounds, in, out);
}

extern "C" void AES_decrypt(const unsigned char *in, unsigned char *out, const AES_KEY *key)
{
#if defined(__i386__) || defined(__x86_64__)
    if (aes_cap_aesni()) {
        aes_aesni_decrypt_words(key->rd_key, key->rounds, in, out);
        return;
    }
#endif
    aes_ct64_decrypt_words(key->rd_key, key->rounds, in, out);
}

namespace {

void encrypt_fn(const unsigned char in[16], unsigned char out[16], const void *key)
{
    AES_encrypt(in, out, static_cast<const AES_KEY *>(key));
}

void decrypt_fn(const unsigned char in[16], unsigned char out[16], const void *key)
{
    AES_decrypt(in, out, static_cast<const AES_KEY *>(key));
}

}  // namespace

extern "C" void AES_cbc_encrypt(const unsigned char *in, unsigned char *out, size_t length,
                                const AES_KEY *key, unsigned char *ivec, const int enc)
{
    if (enc)
        cbc_encrypt(in, out, length, key, ivec, encrypt_fn, 16);
    else
        cbc_decrypt(in, out, length, key, ivec, decrypt_fn, 16);
}
