/* Authenticated ciphers beside Nettle and GnuTLS in the same process, at
 * 16 KiB: AES-GCM, AES-CCM, ChaCha20-Poly1305, and GHASH alone.  Run with
 * --benchmark_repetitions=N: the summary printed at exit compares the best
 * repetition of each operation as throughput and as a time ratio
 * (ours / theirs; below 1 is faster). */
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <nettle/ccm.h>
#include <nettle/chacha-poly1305.h>
#include <nettle/gcm.h>
#undef gcm_encrypt
#undef gcm_decrypt
#undef ccm_encrypt
#undef ccm_decrypt

#include <corvane/crypto.h>

#include "internal/aead.h"
#include "internal/aes.h"
#include "internal/cryptlib.h"

namespace {

// Times the same 16 KiB operation in several libraries and reports them side by side. Each
// benchmark prepares keys and buffers first, then passes a closure for one whole message to
// timed(), which runs the benchmark loop and stores the best time per operation in the global
// summary. The summary's destructor prints the table at exit. Rows are joined by the operation
// text, so functions that should be compared must pass exactly the same string.
constexpr size_t kLen = 16384;

/* The kernels are chosen from the capability vector the base stage fills. */
const int kInit = CORVANE_init_crypto(0, nullptr);

// best maps operation to library to time. Filling it needs no locking as long as the benchmarks
// run on one thread. The object is static, so its destructor runs at normal program exit, after
// the last benchmark has reported.
struct Summary {
    std::map<std::string, std::map<std::string, double>> best; /* seconds per operation */
    ~Summary()
    {
        if (best.empty())
            return;
        std::printf("\nbest of the repetitions at %zu bytes (MB/s; ratio = corvane time / other time):\n", kLen);
        for (const auto &[op, libs] : best) {
            // Every ratio is taken against the Corvane time, so an operation measured only for
            // other libraries, for example under a benchmark filter, is left out.
            auto c = libs.find("Corvane");
            if (c == libs.end())
                continue;
            // Bytes divided by seconds and by 1e6 gives decimal megabytes: 4 microseconds for
            // 16384 bytes is 4096 MB/s. Against another library's 5 microseconds the ratio printed
            // is 4/5, or 0.80.
            std::printf("  %-22s corvane %8.0f", op.c_str(), kLen / c->second / 1e6);
            for (const auto &[lib, t] : libs)
                if (lib != "Corvane")
                    std::printf("  %s %8.0f (ratio %.2f)", lib.c_str(), kLen / t / 1e6, c->second / t);
            std::printf("\n");
        }
    }
} summary;

// Runs body once per iteration and records the mean time of the run. The library label must be
// "Corvane" for the side that the summary compares the others with.
template <class F>
void timed(benchmark::State &state, const char *op, const char *lib, F body)
{
    // The loop is timed with a clock of its own because the summary needs the figure itself. The
    // clock is read outside the loop, so it adds no cost to single iterations.
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        body();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Without iterations there is no mean to take, and the division below would be by zero.
    if (state.iterations() == 0)
        return;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLen));
    double per = s / static_cast<double>(state.iterations());
    // Indexing creates a missing entry as 0, so 0 stands for "not measured yet". Without that test
    // std::min would keep 0 forever. The library calls a benchmark function several times while it
    // settles the iteration count, and those runs count towards the best as well.
    auto &slot = summary.best[op][lib];
    slot = slot == 0 ? per : std::min(slot, per);
}

// Fixed-content buffers for one message. out has 16 bytes beyond the message because the one-shot
// calls append the tag to the ciphertext, while the streaming calls write it to tag.
struct Data {
    std::vector<uint8_t> key, iv, aad, in, out, tag;
    Data(size_t keylen, size_t ivlen) : key(keylen, 0x42), iv(ivlen, 0x24), aad(13, 0x17), in(kLen, 0x5a),
                                        out(kLen + 16), tag(16) {}
};

/* ---- AES-GCM ---------------------------------------------------------------- */

/* Kernels are chosen when a key is set; narrow_to_128 clears the AVX-512
 * bits for that moment, to measure the 128-bit AES-NI and PCLMULQDQ path. */
template <bool Encrypt>
void gcm_corvane(benchmark::State &state, const char *op, size_t keylen, bool narrow_to_128 = false)
{
    Data d(keylen, 12);
    // The capability vector is shared by the whole process, so its value is kept and put back once
    // the kernels have been chosen.
    unsigned int saved = corvane::ia32cap[2];
    if (narrow_to_128)
        corvane::ia32cap[2] &= ~(1u << 16);
    const corvane::aes_kernel *k = corvane::aes_select_kernel();
    corvane::aes_key_schedule ks;
    k->set_encrypt_key(d.key.data(), static_cast<int>(8 * keylen), &ks);
    corvane::gcm128_ctx c;
    // The key schedule must be expanded before this call, and the GCM kernels are picked to go
    // with the AES kernel that expanded it. Both choices have to happen while the capability bits
    // are still narrowed.
    corvane::gcm_init(&c, &ks, corvane::gcm_kernels_for_aes(k));
    corvane::ia32cap[2] = saved;
    // Key setup stays outside the closure. What is timed is a full message: nonce, 13 bytes of
    // additional data, 16 KiB of text and the tag.
    timed(state, op, "Corvane", [&] {
        (void)corvane::gcm_setiv(&c, d.iv.data(), 12);
        (void)corvane::gcm_aad(&c, d.aad.data(), d.aad.size());
        // Decryption is fed the same filler bytes as encryption. That works because the tag is
        // only computed here and not compared with an expected one.
        if (Encrypt)
            (void)corvane::gcm_encrypt(&c, d.in.data(), d.out.data(), kLen);
        else
            (void)corvane::gcm_decrypt(&c, d.in.data(), d.out.data(), kLen);
        corvane::gcm_tag(&c, d.tag.data());
        // Keeps the compiler from dropping work whose result is otherwise unused.
        benchmark::DoNotOptimize(d.tag.data());
    });
}

template <bool Encrypt>
void gcm_nettle(benchmark::State &state, const char *op, size_t keylen)
{
    Data d(keylen, 12);
    // Nettle has a separate context type and function set for each key size, hence two parallel
    // branches. Any length other than 16 takes the AES-256 branch, which reads 32 key bytes, so
    // callers must pass 16 or 32.
    if (keylen == 16) {
        gcm_aes128_ctx c;
        gcm_aes128_set_key(&c, d.key.data());
        timed(state, op, "Nettle", [&] {
            gcm_aes128_set_iv(&c, 12, d.iv.data());
            gcm_aes128_update(&c, d.aad.size(), d.aad.data());
            if (Encrypt)
                gcm_aes128_encrypt(&c, kLen, d.out.data(), d.in.data());
            else
                gcm_aes128_decrypt(&c, kLen, d.out.data(), d.in.data());
            gcm_aes128_digest(&c, 16, d.tag.data());
            benchmark::DoNotOptimize(d.tag.data());
        });
    } else {
        gcm_aes256_ctx c;
        gcm_aes256_set_key(&c, d.key.data());
        timed(state, op, "Nettle", [&] {
            gcm_aes256_set_iv(&c, 12, d.iv.data());
            gcm_aes256_update(&c, d.aad.size(), d.aad.data());
            if (Encrypt)
                gcm_aes256_encrypt(&c, kLen, d.out.data(), d.in.data());
            else
                gcm_aes256_decrypt(&c, kLen, d.out.data(), d.in.data());
            gcm_aes256_digest(&c, 16, d.tag.data());
            benchmark::DoNotOptimize(d.tag.data());
        });
    }
}

/* GnuTLS's one-shot AEAD call (the encryption also writes the tag). */
void gnutls_aead(benchmark::State &state, const char *op, gnutls_cipher_algorithm_t alg, size_t keylen,
                 size_t ivlen, bool encrypt)
{
    Data d(keylen, ivlen);
    // The datum only points into d.key, so d has to outlive the init call.
    gnutls_datum_t key = {d.key.data(), static_cast<unsigned int>(keylen)};
    gnutls_aead_cipher_hd_t h;
    if (gnutls_aead_cipher_init(&h, alg, &key) < 0) {
        state.SkipWithError("GnuTLS refused the cipher");
        return;
    }
    // Decryption verifies the tag, so it needs genuine ciphertext. This message is sealed once
    // before timing starts and takes 16384 + 16 = 16400 bytes.
    std::vector<uint8_t> sealed(kLen + 16);
    size_t n = sealed.size();
    gnutls_aead_cipher_encrypt(h, d.iv.data(), ivlen, d.aad.data(), d.aad.size(), 16, d.in.data(), kLen,
                               sealed.data(), &n);
    timed(state, op, "GnuTLS", [&] {
        // len is the capacity on entry and the number of bytes written on return, so it has to be
        // set again in each iteration.
        size_t len = d.out.size();
        if (encrypt)
            gnutls_aead_cipher_encrypt(h, d.iv.data(), ivlen, d.aad.data(), d.aad.size(), 16, d.in.data(), kLen,
                                       d.out.data(), &len);
        else
            gnutls_aead_cipher_decrypt(h, d.iv.data(), ivlen, d.aad.data(), d.aad.size(), 16, sealed.data(),
                                       sealed.size(), d.out.data(), &len);
        benchmark::DoNotOptimize(d.out.data());
    });
    gnutls_aead_cipher_deinit(h);
}

void BM_Aes128GcmEncrypt_Corvane(benchmark::State &s) { gcm_corvane<true>(s, "AES-128-GCM encrypt", 16); }
void BM_Aes128GcmEncrypt_Nettle(benchmark::State &s) { gcm_nettle<true>(s, "AES-128-GCM encrypt", 16); }
void BM_Aes128GcmEncrypt_GnuTLS(benchmark::State &s)
{
    gnutls_aead(s, "AES-128-GCM encrypt", GNUTLS_CIPHER_AES_128_GCM, 16, 12, true);
}
void BM_Aes128GcmEncrypt128_Corvane(benchmark::State &s)
{
    gcm_corvane<true>(s, "AES-128-GCM enc xmm", 16, true);
}
// Nettle is not narrowed here. The same measurement as the plain AES-128 encryption runs again
// under the "xmm" label, so that the narrowed Corvane row has something to be compared with.
void BM_Aes128GcmEncrypt128_Nettle(benchmark::State &s) { gcm_nettle<true>(s, "AES-128-GCM enc xmm", 16); }
void BM_Aes128GcmDecrypt_Corvane(benchmark::State &s) { gcm_corvane<false>(s, "AES-128-GCM decrypt", 16); }
void BM_Aes128GcmDecrypt_Nettle(benchmark::State &s) { gcm_nettle<false>(s, "AES-128-GCM decrypt", 16); }
void BM_Aes128GcmDecrypt_GnuTLS(benchmark::State &s)
{
    gnutls_aead(s, "AES-128-GCM decrypt", GNUTLS_CIPHER_AES_128_GCM, 16, 12, false);
}
void BM_Aes256GcmEncrypt_Corvane(benchmark::State &s) { gcm_corvane<true>(s, "AES-256-GCM encrypt", 32); }
void BM_Aes256GcmEncrypt_Nettle(benchmark::State &s) { gcm_nettle<true>(s, "AES-256-GCM encrypt", 32); }
void BM_Aes256GcmEncrypt_GnuTLS(benchmark::State &s)
{
    gnutls_aead(s, "AES-256-GCM encrypt", GNUTLS_CIPHER_AES_256_GCM, 32, 12, true);
}
void BM_Aes256GcmDecrypt_Corvane(benchmark::State &s) { gcm_corvane<false>(s, "AES-256-GCM decrypt", 32); }
void BM_Aes256GcmDecrypt_Nettle(benchmark::State &s) { gcm_nettle<false>(s, "AES-256-GCM decrypt", 32); }
void BM_Aes256GcmDecrypt_GnuTLS(benchmark::State &s)
{
    gnutls_aead(s, "AES-256-GCM decrypt", GNUTLS_CIPHER_AES_256_GCM, 32, 12, false);
}

/* ---- GHASH alone (GMAC over 16 KiB of additional data) ------------------------- */

void ghash_corvane(benchmark::State &state, const char *op, bool narrow_to_128)
{
    Data d(16, 12);
    // xi is the running hash state. It is not cleared between iterations, so each call continues
    // from the previous result; the amount of work stays the same.
    uint8_t h[16] = {1, 2, 3}, xi[16] = {0};
    corvane::ghash_key key;
    unsigned int saved = corvane::ia32cap[2];
    if (narrow_to_128)
        corvane::ia32cap[2] &= ~(1u << 16);
    // The routine called below through key is settled during this call, which is why the
    // capability bits are narrowed before it and restored straight after.
    corvane::ghash_init(&key, h);
    corvane::ia32cap[2] = saved;
    timed(state, op, "Corvane", [&] {
        key.ghash(xi, &key, d.in.data(), kLen);
        benchmark::DoNotOptimize(xi);
    });
}

void BM_Ghash_Corvane(benchmark::State &s) { ghash_corvane(s, "GHASH", false); }
void BM_Ghash128_Corvane(benchmark::State &s) { ghash_corvane(s, "GHASH xmm", true); }

void ghash_nettle(benchmark::State &state, const char *op)
{
    Data d(16, 12);
    gcm_aes128_ctx c;
    gcm_aes128_set_key(&c, d.key.data());
    gcm_aes128_set_iv(&c, 12, d.iv.data());
    timed(state, op, "Nettle", [&] {
        // Additional data is only hashed, not encrypted, so feeding the buffer this way measures
        // GHASH alone. Nettle allows further updates only after whole blocks, and 16384 bytes are
        // exactly 1024 blocks of 16.
        gcm_aes128_update(&c, kLen, d.in.data());
        benchmark::DoNotOptimize(&c);
    });
}

void BM_Ghash_Nettle(benchmark::State &s) { ghash_nettle(s, "GHASH"); }
void BM_Ghash128_Nettle(benchmark::State &s) { ghash_nettle(s, "GHASH xmm"); }

/* ---- AES-CCM ------------------------------------------------------------------- */

void BM_Aes128Ccm_Corvane(benchmark::State &state)
{
    Data d(16, 12);
    const corvane::aes_kernel *k = corvane::aes_select_kernel();
    corvane::aes_key_schedule ks;
    k->set_encrypt_key(d.key.data(), 128, &ks);
    // The context is set up for a 16-byte tag and a 3-byte length field. CCM splits 15 bytes
    // between nonce and length field, which gives the 12-byte nonce used below; three bytes can
    // hold lengths up to 16777215.
    corvane::ccm128_ctx c;
    (void)corvane::ccm_init(&c, 16, 3, &ks, corvane::ccm_kernels_for_aes(k));
    timed(state, "AES-128-CCM encrypt", "Corvane", [&] {
        // The block count is reset by hand so that nothing is carried over from the message of the
        // previous iteration.
        c.blocks = 0;
        (void)corvane::ccm_setiv(&c, d.iv.data(), 12, kLen);
        // The order of calls matters: CCM authenticates the message length in its first block, so
        // nonce and length come first, then the additional data, then the text.
        corvane::ccm_aad(&c, d.aad.data(), d.aad.size());
        (void)corvane::ccm_encrypt(&c, d.in.data(), d.out.data(), kLen);
        corvane::ccm_tag(&c, d.tag.data());
        benchmark::DoNotOptimize(d.tag.data());
    });
}

void BM_Aes128Ccm_Nettle(benchmark::State &state)
{
    Data d(16, 12);
    ccm_aes128_ctx c;
    ccm_aes128_set_key(&c, d.key.data());
    timed(state, "AES-128-CCM encrypt", "Nettle", [&] {
        // The length passed is that of the output, ciphertext plus tag, so it is kLen + 16 and
        // fills d.out exactly.
        ccm_aes128_encrypt_message(&c, 12, d.iv.data(), d.aad.size(), d.aad.data(), 16, kLen + 16, d.out.data(),
                                   d.in.data());
        benchmark::DoNotOptimize(d.out.data());
    });
}

void BM_Aes128Ccm_GnuTLS(benchmark::State &s)
{
    gnutls_aead(s, "AES-128-CCM encrypt", GNUTLS_CIPHER_AES_128_CCM, 16, 12, true);
}

/* ---- ChaCha20-Poly1305 ---------------------------------------------------------- */

template <bool Encrypt>
void chacha_corvane(benchmark::State &state, const char *op)
{
    Data d(32, 12);
    corvane::chacha20_poly1305_ctx c;
    // Only the key is given here; the nonce is null and is set at the start of each iteration
    // instead.
    corvane::chacha20_poly1305_init(&c, d.key.data(), nullptr);
    timed(state, op, "Corvane", [&] {
        corvane::chacha20_poly1305_setiv(&c, d.iv.data());
        (void)corvane::chacha20_poly1305_aad(&c, d.aad.data(), d.aad.size());
        if (Encrypt)
            (void)corvane::chacha20_poly1305_encrypt(&c, d.in.data(), d.out.data(), kLen);
        else
            (void)corvane::chacha20_poly1305_decrypt(&c, d.in.data(), d.out.data(), kLen);
        corvane::chacha20_poly1305_tag(&c, d.tag.data());
        benchmark::DoNotOptimize(d.tag.data());
    });
}

template <bool Encrypt>
void chacha_nettle(benchmark::State &state, const char *op)
{
    Data d(32, 12);
    chacha_poly1305_ctx c;
    chacha_poly1305_set_key(&c, d.key.data());
    timed(state, op, "Nettle", [&] {
        // Setting the nonce starts a new message under the same key, so the key setup above is not
        // repeated in the timed part.
        chacha_poly1305_set_nonce(&c, d.iv.data());
        chacha_poly1305_update(&c, d.aad.size(), d.aad.data());
        if (Encrypt)
            chacha_poly1305_encrypt(&c, kLen, d.out.data(), d.in.data());
        else
            chacha_poly1305_decrypt(&c, kLen, d.out.data(), d.in.data());
        chacha_poly1305_digest(&c, 16, d.tag.data());
        benchmark::DoNotOptimize(d.tag.data());
    });
}

void BM_ChaChaPolyEncrypt_Corvane(benchmark::State &s) { chacha_corvane<true>(s, "ChaCha20-Poly1305 enc"); }
void BM_ChaChaPolyEncrypt_Nettle(benchmark::State &s) { chacha_nettle<true>(s, "ChaCha20-Poly1305 enc"); }
void BM_ChaChaPolyEncrypt_GnuTLS(benchmark::State &s)
{
    gnutls_aead(s, "ChaCha20-Poly1305 enc", GNUTLS_CIPHER_CHACHA20_POLY1305, 32, 12, true);
}
// ChaCha20-Poly1305 decryption has no GnuTLS counterpart here, so its summary line shows Nettle
// alone.
void BM_ChaChaPolyDecrypt_Corvane(benchmark::State &s) { chacha_corvane<false>(s, "ChaCha20-Poly1305 dec"); }
void BM_ChaChaPolyDecrypt_Nettle(benchmark::State &s) { chacha_nettle<false>(s, "ChaCha20-Poly1305 dec"); }

// Registration order is the order of the benchmark library's own report, which keeps competing
// rows next to each other. The summary at exit is sorted by operation text instead.
BENCHMARK(BM_Aes128GcmEncrypt_Corvane);
BENCHMARK(BM_Aes128GcmEncrypt_Nettle);
BENCHMARK(BM_Aes128GcmEncrypt_GnuTLS);
BENCHMARK(BM_Aes128GcmEncrypt128_Corvane);
BENCHMARK(BM_Aes128GcmEncrypt128_Nettle);
BENCHMARK(BM_Aes128GcmDecrypt_Corvane);
BENCHMARK(BM_Aes128GcmDecrypt_Nettle);
BENCHMARK(BM_Aes128GcmDecrypt_GnuTLS);
BENCHMARK(BM_Aes256GcmEncrypt_Corvane);
BENCHMARK(BM_Aes256GcmEncrypt_Nettle);
BENCHMARK(BM_Aes256GcmEncrypt_GnuTLS);
BENCHMARK(BM_Aes256GcmDecrypt_Corvane);
BENCHMARK(BM_Aes256GcmDecrypt_Nettle);
BENCHMARK(BM_Aes256GcmDecrypt_GnuTLS);
BENCHMARK(BM_Ghash_Corvane);
BENCHMARK(BM_Ghash_Nettle);
BENCHMARK(BM_Ghash128_Corvane);
BENCHMARK(BM_Ghash128_Nettle);
BENCHMARK(BM_Aes128Ccm_Corvane);
BENCHMARK(BM_Aes128Ccm_Nettle);
BENCHMARK(BM_Aes128Ccm_GnuTLS);
BENCHMARK(BM_ChaChaPolyEncrypt_Corvane);
BENCHMARK(BM_ChaChaPolyEncrypt_Nettle);
BENCHMARK(BM_ChaChaPolyEncrypt_GnuTLS);
BENCHMARK(BM_ChaChaPolyDecrypt_Corvane);
BENCHMARK(BM_ChaChaPolyDecrypt_Nettle);

}  // namespace
