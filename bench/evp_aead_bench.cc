/* The provider's authenticated ciphers through the operation layer, beside
 * Nettle, GnuTLS's one-shot AEAD call and libsodium in the same process, at
 * 16 KiB per message with 13 bytes of additional data.  Each Corvane
 * message is a full round through EVP: new IV, additional data, data,
 * final and the tag as a parameter.  Run with --benchmark_repetitions=N:
 * the summary printed at exit compares the best repetition of each
 * operation (ratio = corvane time / other time; below 1 is faster). */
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
#include <sodium.h>

#include <corvane/crypto.h>
#include <corvane/evp.h>
#include <corvane/params.h>

namespace {

// Plaintext bytes per message. Buffers that must also hold an attached 16-byte tag are sized kLen
// + 16, which is 16400.
constexpr size_t kLen = 16384;

// Filled by timed() and printed by its own destructor at process exit, because the object has
// static storage. The outer key is the operation text and the inner key the library name, so
// libraries share a row only when their registrations spell the operation identically.
struct Summary {
    std::map<std::string, std::map<std::string, double>> best; /* seconds per message */
    ~Summary()
    {
        // Nothing was timed, for instance when the benchmarks were merely listed, so no heading is
        // printed.
        if (best.empty())
            return;
        std::printf("\nbest of the repetitions at %zu bytes (MB/s; ratio = corvane time / other time):\n",
                    kLen);
        for (const auto &[op, libs] : best) {
            // Corvane's time is the numerator of each ratio, so an operation without one, as after
            // a filter that selects another library, gets no line.
            auto c = libs.find("Corvane");
            if (c == libs.end())
                continue;
            // Bytes over seconds over a million gives MB/s: 4 microseconds per message is 16384 /
            // 0.000004 / 1e6 = 4096 MB/s.
            std::printf("  %-22s corvane %8.0f", op.c_str(), kLen / c->second / 1e6);
            // With Corvane at 4 microseconds and the other library at 5, the ratio is 4 / 5 =
            // 0.80.
            for (const auto &[lib, t] : libs)
                if (lib != "Corvane")
                    std::printf("  %s %8.0f (ratio %.2f)", lib.c_str(), kLen / t / 1e6, c->second / t);
            std::printf("\n");
        }
    }
} summary;

// Runs one library's message loop and folds its mean time per message into the summary. Whatever
// lies between the two clock reads is spread over the iterations, so key setup belongs before the
// call.
template <class F> void timed(benchmark::State &state, const std::string &op, const char *lib, F body)
{
    // The benchmark library's own timer feeds its usual report; this second clock feeds the
    // summary.
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        body();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // A loop that ran no iteration has no mean, and the division below would be by zero.
    if (state.iterations() == 0)
        return;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLen));
    double per = s / static_cast<double>(state.iterations());
    // operator[] creates a missing entry as 0.0, so zero means "no result yet" and the first time
    // is stored as it is; a plain minimum would keep the zero. Means of 4.2, 4.0 and 4.5
    // microseconds leave 4.0.
    auto &slot = summary.best[op][lib];
    slot = slot == 0 ? per : std::min(slot, per);
}

struct Data {
    // The callers below pass 12 for the IV and 16 for the tag as literals, so these sizes and
    // those literals must change together. The 16 spare bytes in out are for the calls that append
    // the tag to the ciphertext: GnuTLS's and Nettle's CCM.
    std::vector<uint8_t> key, iv, aad, in, out, tag;
    Data(size_t keylen)
        : key(keylen, 0x42), iv(12, 0x24), aad(13, 0x17), in(kLen, 0x5a), out(kLen + 16), tag(16)
    {}
};

/* ---- Corvane through EVP ------------------------------------------------------ */

struct Evp {
    // Both handles belong to this object and are released in its destructor. The constructor loads
    // the key once, after which run() can be called for any number of messages.
    EVP_CIPHER *cipher = nullptr;
    EVP_CIPHER_CTX *ctx = nullptr;
    bool ccm = false;
    Evp(const char *name, const Data &d, int enc)
    {
        cipher = EVP_CIPHER_fetch(nullptr, name, nullptr);
        ctx = EVP_CIPHER_CTX_new();
        ccm = std::string(name).find("CCM") != std::string::npos;
        // Binds the cipher and direction without a key or IV, so that the lengths can be set
        // before the key goes in.
        EVP_CipherInit_ex(ctx, cipher, nullptr, nullptr, nullptr, enc);
        size_t ivlen = 12, taglen = 16;
        // The parameter holds the address of ivlen, not its value, so the variable must live until
        // set_params has read it.
        CRVN_PARAM p[] = {CRVN_PARAM_construct_size_t("ivlen", &ivlen), CRVN_PARAM_construct_end()};
        EVP_CIPHER_CTX_set_params(ctx, p);
        if (ccm) {
            // A tag parameter without data conveys just the length. CCM encodes the tag length in
            // the first block it authenticates, so it has to be settled before a message starts.
            CRVN_PARAM t[] = {CRVN_PARAM_construct_octet_string("tag", nullptr, taglen),
                              CRVN_PARAM_construct_end()};
            EVP_CIPHER_CTX_set_params(ctx, t);
        }
        // Loads the key alone; the IV arrives with each message. The direction given here has to
        // match the one later passed to run().
        EVP_CipherInit_ex(ctx, nullptr, nullptr, d.key.data(), nullptr, enc);
    }
    ~Evp()
    {
        EVP_CIPHER_CTX_free(ctx);
        EVP_CIPHER_free(cipher);
    }
    /* One message; false when any step fails. */
    bool run(Data &d, const uint8_t *in, int enc)
    {
        int outl = 0, fin = 0;
        // The null cipher and key keep what is already loaded, so a message pays for a new IV but
        // not for key setup.
        if (!EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, d.iv.data(), enc))
            return false;
        // One parameter over d.tag serves both directions: when decrypting, its bytes are the
        // expected tag handed in; when encrypting, it is the buffer the tag is written to.
        CRVN_PARAM tag[] = {CRVN_PARAM_construct_octet_string("tag", d.tag.data(), 16),
                            CRVN_PARAM_construct_end()};
        // The expected tag goes in ahead of the data, so that it is present by the time the
        // message is checked.
        if (!enc && !EVP_CIPHER_CTX_set_params(ctx, tag))
            return false;
        // CCM also encodes the message length in its first block, ahead of the additional data, so
        // the total must be declared first. A length with null input and output does that.
        if (ccm && !EVP_CipherUpdate(ctx, nullptr, &outl, nullptr, int(kLen)))
            return false;
        // The || chain fixes the order: additional data, marked by the null output, then the
        // message, then final. The message call overwrites the outl left by the additional data,
        // so final writes directly behind the message.
        if (!EVP_CipherUpdate(ctx, nullptr, &outl, d.aad.data(), int(d.aad.size())) ||
            !EVP_CipherUpdate(ctx, d.out.data(), &outl, in, int(kLen)) ||
            !EVP_CipherFinal_ex(ctx, d.out.data() + outl, &fin))
            return false;
        // The tag can be fetched only once final has run. When decrypting there is nothing to
        // fetch, and getting this far is the success.
        return !enc || EVP_CIPHER_CTX_get_params(ctx, tag);
    }
};

void corvane_aead(benchmark::State &state, const std::string &op, const char *name, size_t keylen,
                  bool encrypt)
{
    // One message is sealed untimed before either direction is timed. That gives decryption a
    // matching ciphertext, and leaves its tag in d.tag, where run() picks it up.
    Data d(keylen);
    std::vector<uint8_t> sealed;
    {
        Evp e(name, d, 1);
        if (!e.run(d, d.in.data(), 1)) {
            state.SkipWithError("encryption failed");
            return;
        }
        // Copied out because the timed loop writes its output over d.out. The tag is not part of
        // this copy.
        sealed.assign(d.out.begin(), d.out.begin() + kLen);
    }
    Evp e(name, d, encrypt ? 1 : 0);
    bool ok = true;
    timed(state, op, "Corvane", [&] {
        // The &= runs the message whatever ok already holds and keeps an earlier failure, so a
        // single bad message is still reported after the loop.
        ok &= e.run(d, encrypt ? d.in.data() : sealed.data(), encrypt ? 1 : 0);
        benchmark::DoNotOptimize(d.out.data());
    });
    if (!ok)
        state.SkipWithError("a message failed");
}

/* ---- Nettle ------------------------------------------------------------------------ */

template <class Ctx, class SetKey, class SetIv, class Update, class Crypt, class Digest>
void nettle_gcm_like(benchmark::State &state, const std::string &op, Data &d, SetKey sk, SetIv si, Update up,
                     Crypt cr, Digest dg)
{
    // The caller names Ctx, while the function types are deduced from the arguments. Keying
    // happens once, outside the timed loop.
    Ctx c;
    sk(&c, d.key.data());
    timed(state, op, "Nettle", [&] {
        // Setting the IV starts a new message. The additional data must precede the crypt call,
        // and the digest comes last because the tag covers both. The input is d.in in either
        // direction; only the function behind cr differs.
        si(&c, d.iv.data());
        up(&c, d.aad.size(), d.aad.data());
        cr(&c, kLen, d.out.data(), d.in.data());
        dg(&c, 16, d.tag.data());
        benchmark::DoNotOptimize(d.tag.data());
    });
}

void nettle_gcm(benchmark::State &state, const std::string &op, size_t keylen, bool encrypt)
{
    Data d(keylen);
    // keylen must be 16 or 32: any value but 16 takes the 256-bit branch, whose key function reads
    // 32 bytes. GCM's IV setter takes a length, so a lambda fixes it at 12 to fit the two-argument
    // call in nettle_gcm_like.
    if (keylen == 16)
        nettle_gcm_like<gcm_aes128_ctx>(
            state, op, d, gcm_aes128_set_key,
            [](gcm_aes128_ctx *c, const uint8_t *iv) { gcm_aes128_set_iv(c, 12, iv); }, gcm_aes128_update,
            encrypt ? gcm_aes128_encrypt : gcm_aes128_decrypt, gcm_aes128_digest);
    else
        nettle_gcm_like<gcm_aes256_ctx>(
            state, op, d, gcm_aes256_set_key,
            [](gcm_aes256_ctx *c, const uint8_t *iv) { gcm_aes256_set_iv(c, 12, iv); }, gcm_aes256_update,
            encrypt ? gcm_aes256_encrypt : gcm_aes256_decrypt, gcm_aes256_digest);
}

void nettle_chacha(benchmark::State &state, const std::string &op, bool encrypt)
{
    Data d(32);
    // The nonce size is fixed for this cipher, so its setter already has the two-argument shape
    // and needs no lambda.
    nettle_gcm_like<chacha_poly1305_ctx>(
        state, op, d, chacha_poly1305_set_key, chacha_poly1305_set_nonce, chacha_poly1305_update,
        encrypt ? chacha_poly1305_encrypt : chacha_poly1305_decrypt, chacha_poly1305_digest);
}

void nettle_ccm(benchmark::State &state, const std::string &op)
{
    Data d(16);
    ccm_aes128_ctx c;
    ccm_aes128_set_key(&c, d.key.data());
    timed(state, op, "Nettle", [&] {
        // This call takes the whole message at once, and its length argument counts the tag: 16384
        // + 16 = 16400 bytes go to d.out, ciphertext first and tag behind it.
        ccm_aes128_encrypt_message(&c, 12, d.iv.data(), d.aad.size(), d.aad.data(), 16, kLen + 16,
                                   d.out.data(), d.in.data());
        benchmark::DoNotOptimize(d.out.data());
    });
}

/* ---- GnuTLS ------------------------------------------------------------------------ */

void gnutls_aead(benchmark::State &state, const std::string &op, gnutls_cipher_algorithm_t alg, size_t keylen,
                 bool encrypt)
{
    Data d(keylen);
    gnutls_datum_t key = {d.key.data(), static_cast<unsigned int>(keylen)};
    gnutls_aead_cipher_hd_t h;
    if (gnutls_aead_cipher_init(&h, alg, &key) < 0) {
        state.SkipWithError("GnuTLS refused the cipher");
        return;
    }
    // Holds ciphertext and tag together, the form in which the one-shot decrypt call expects them.
    std::vector<uint8_t> sealed(kLen + 16);
    size_t n = sealed.size();
    gnutls_aead_cipher_encrypt(h, d.iv.data(), 12, d.aad.data(), d.aad.size(), 16, d.in.data(), kLen,
                               sealed.data(), &n);
    timed(state, op, "GnuTLS", [&] {
        // An in-out value: the room in d.out on entry, the bytes written on return. It is
        // therefore reset to the full capacity for each message.
        size_t len = d.out.size();
        if (encrypt)
            gnutls_aead_cipher_encrypt(h, d.iv.data(), 12, d.aad.data(), d.aad.size(), 16, d.in.data(), kLen,
                                       d.out.data(), &len);
        else
            gnutls_aead_cipher_decrypt(h, d.iv.data(), 12, d.aad.data(), d.aad.size(), 16, sealed.data(),
                                       sealed.size(), d.out.data(), &len);
        benchmark::DoNotOptimize(d.out.data());
    });
    gnutls_aead_cipher_deinit(h);
}

/* ---- libsodium (AES-256-GCM needs AES-NI; it has no AES-128-GCM or CCM) ---------- */

void sodium_aead(benchmark::State &state, const std::string &op, bool aes, bool encrypt)
{
    // The order of the tests matters, because sodium_init() detects the CPU features that the
    // availability call reports. It returns 1 when already initialised, as on later runs, so only
    // a negative result is a failure.
    if (sodium_init() < 0 || (aes && !crypto_aead_aes256gcm_is_available())) {
        state.SkipWithError("libsodium cannot run this cipher here");
        return;
    }
    Data d(32);
    // Both ciphers have the same signatures and take a 32-byte key and a 12-byte nonce, so the
    // choice can be made once, outside the loop.
    auto seal =
        aes ? crypto_aead_aes256gcm_encrypt_detached : crypto_aead_chacha20poly1305_ietf_encrypt_detached;
    auto open =
        aes ? crypto_aead_aes256gcm_decrypt_detached : crypto_aead_chacha20poly1305_ietf_decrypt_detached;
    unsigned long long maclen = 0;
    std::vector<uint8_t> sealed(kLen);
    // Prepares the ciphertext and the tag that open() needs. The tag is detached, so sealed is
    // exactly kLen bytes. The null argument is the secret nonce, which these ciphers do not use.
    seal(sealed.data(), d.tag.data(), &maclen, d.in.data(), kLen, d.aad.data(), d.aad.size(), nullptr,
         d.iv.data(), d.key.data());
    timed(state, op, "libsodium", [&] {
        if (encrypt)
            seal(d.out.data(), d.tag.data(), &maclen, d.in.data(), kLen, d.aad.data(), d.aad.size(), nullptr,
                 d.iv.data(), d.key.data());
        else
            benchmark::DoNotOptimize(open(d.out.data(), nullptr, sealed.data(), kLen, d.tag.data(),
                                          d.aad.data(), d.aad.size(), d.iv.data(), d.key.data()));
        benchmark::DoNotOptimize(d.out.data());
    });
}

// Defines one benchmark function and registers it. The id becomes part of the function name, so it
// must be unique within a library, and the semicolon after each use completes the BENCHMARK line.
#define AEAD_OP(id, op, name, keylen, enc)                                                                   \
    void BM_##id##_Corvane(benchmark::State &s) { corvane_aead(s, op, name, keylen, enc); }                  \
    BENCHMARK(BM_##id##_Corvane)

AEAD_OP(Aes128GcmEnc, "AES-128-GCM encrypt", "AES-128-GCM", 16, true);
AEAD_OP(Aes128GcmDec, "AES-128-GCM decrypt", "AES-128-GCM", 16, false);
AEAD_OP(Aes256GcmEnc, "AES-256-GCM encrypt", "AES-256-GCM", 32, true);
AEAD_OP(Aes256GcmDec, "AES-256-GCM decrypt", "AES-256-GCM", 32, false);
AEAD_OP(ChaChaEnc, "ChaCha20-Poly1305 enc", "ChaCha20-Poly1305", 32, true);
AEAD_OP(ChaChaDec, "ChaCha20-Poly1305 dec", "ChaCha20-Poly1305", 32, false);
AEAD_OP(Aes128Ccm, "AES-128-CCM encrypt", "AES-128-CCM", 16, true);

// These wrappers bind the arguments, since BENCHMARK registers a function that takes just the
// state.
void BM_Aes128GcmEnc_Nettle(benchmark::State &s) { nettle_gcm(s, "AES-128-GCM encrypt", 16, true); }
void BM_Aes128GcmDec_Nettle(benchmark::State &s) { nettle_gcm(s, "AES-128-GCM decrypt", 16, false); }
void BM_Aes256GcmEnc_Nettle(benchmark::State &s) { nettle_gcm(s, "AES-256-GCM encrypt", 32, true); }
void BM_Aes256GcmDec_Nettle(benchmark::State &s) { nettle_gcm(s, "AES-256-GCM decrypt", 32, false); }
void BM_ChaChaEnc_Nettle(benchmark::State &s) { nettle_chacha(s, "ChaCha20-Poly1305 enc", true); }
void BM_ChaChaDec_Nettle(benchmark::State &s) { nettle_chacha(s, "ChaCha20-Poly1305 dec", false); }
void BM_Aes128Ccm_Nettle(benchmark::State &s) { nettle_ccm(s, "AES-128-CCM encrypt"); }
BENCHMARK(BM_Aes128GcmEnc_Nettle);
BENCHMARK(BM_Aes128GcmDec_Nettle);
BENCHMARK(BM_Aes256GcmEnc_Nettle);
BENCHMARK(BM_Aes256GcmDec_Nettle);
BENCHMARK(BM_ChaChaEnc_Nettle);
BENCHMARK(BM_ChaChaDec_Nettle);
BENCHMARK(BM_Aes128Ccm_Nettle);

// keylen must fit the algorithm, since it sets both the size of the key buffer and the size
// reported to GnuTLS.
#define GNUTLS_OP(id, op, alg, keylen, enc)                                                                  \
    void BM_##id##_GnuTLS(benchmark::State &s) { gnutls_aead(s, op, alg, keylen, enc); }                     \
    BENCHMARK(BM_##id##_GnuTLS)

GNUTLS_OP(Aes128GcmEnc, "AES-128-GCM encrypt", GNUTLS_CIPHER_AES_128_GCM, 16, true);
GNUTLS_OP(Aes128GcmDec, "AES-128-GCM decrypt", GNUTLS_CIPHER_AES_128_GCM, 16, false);
GNUTLS_OP(Aes256GcmEnc, "AES-256-GCM encrypt", GNUTLS_CIPHER_AES_256_GCM, 32, true);
GNUTLS_OP(Aes256GcmDec, "AES-256-GCM decrypt", GNUTLS_CIPHER_AES_256_GCM, 32, false);
GNUTLS_OP(ChaChaEnc, "ChaCha20-Poly1305 enc", GNUTLS_CIPHER_CHACHA20_POLY1305, 32, true);
GNUTLS_OP(ChaChaDec, "ChaCha20-Poly1305 dec", GNUTLS_CIPHER_CHACHA20_POLY1305, 32, false);
GNUTLS_OP(Aes128Ccm, "AES-128-CCM encrypt", GNUTLS_CIPHER_AES_128_CCM, 16, true);

// The two flags are aes, then encrypt.
void BM_Aes256GcmEnc_Sodium(benchmark::State &s) { sodium_aead(s, "AES-256-GCM encrypt", true, true); }
void BM_Aes256GcmDec_Sodium(benchmark::State &s) { sodium_aead(s, "AES-256-GCM decrypt", true, false); }
void BM_ChaChaEnc_Sodium(benchmark::State &s) { sodium_aead(s, "ChaCha20-Poly1305 enc", false, true); }
void BM_ChaChaDec_Sodium(benchmark::State &s) { sodium_aead(s, "ChaCha20-Poly1305 dec", false, false); }
BENCHMARK(BM_Aes256GcmEnc_Sodium);
BENCHMARK(BM_Aes256GcmDec_Sodium);
BENCHMARK(BM_ChaChaEnc_Sodium);
BENCHMARK(BM_ChaChaDec_Sodium);

}  // namespace
