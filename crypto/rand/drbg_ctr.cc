/* CTR-DRBG (SP 800-90A 10.2) over a 128-bit block cipher, with or without
 * the block-cipher derivation function. */
#include <cstring>

#include <corvane/proverr.h>

#include "internal/cryptlib.h"
#include "internal/drbg.h"

namespace corvane {

namespace {

// Keeps a key K and a counter V, produces output by encrypting successive counter values, and
// replaces both at the end of a request. Seeding and additional input go through seed_material,
// which yields seedlen bytes by derivation or by plain XOR; update then mixes those bytes into K
// and V through rekey. The callbacks gathered in drbg_ctr_mechanism work on the ctr_state hung on
// the drbg, and a cipher has to be set before instantiate, reseed or generate can succeed. K, V
// and the first key schedule must change together, because keystream_blocks reads the schedule and
// V but not K.
constexpr size_t kBlock = 16;
constexpr size_t kMaxKey = 32;
// Seed material is a new key followed by a new V, so the longest is 32 + 16 = 48 bytes, exactly
// three blocks.
constexpr size_t kMaxSeed = kMaxKey + kBlock;
/* The counter kernel XORs its key stream into an input: this one. */
constexpr size_t kZeroBlocks = 256;
// XOR with zeros leaves the bare key stream. The table's 256 blocks (4096 bytes) also cap what one
// kernel call may process.
constexpr unsigned char kZeros[kZeroBlocks * 16] = {};
/* Requests up to this many whole blocks go through a stack buffer. */
constexpr size_t kShortRequestBlocks = 4;

/* The derivation function's fixed key, cut to the key length. */
constexpr unsigned char kDfKey[kMaxKey] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f,
};

// Allocated zeroed, so cipher and schedules are null until drbg_ctr_set_cipher installs them. The
// two are set and cleared as a pair, which is why code that finds schedules non-null may read
// cipher.
struct ctr_state {
    const drbg_block_cipher *cipher;
    int use_df;
    unsigned char K[kMaxKey];
    // Holds the last counter value used, not the next one, so keystream_blocks increments before
    // it encrypts.
    unsigned char V[kBlock];
    /* BCC's first step, E(df key, IV_i), depends only on the cipher. */
    unsigned char df_iv_chain[kMaxSeed / kBlock][kBlock];
    /* Three schedules in one secure block: the working key K, the
     * derivation function's fixed key, and the key it derives. */
    unsigned char *schedules;
    size_t schedules_size;
};

ctr_state *state_of(drbg *d) { return static_cast<ctr_state *>(d->data); }
const ctr_state *state_of(const drbg *d) { return static_cast<const ctr_state *>(d->data); }

// With a schedule size of S the three slots start at 0, S and 2S. The working key must stay in the
// first slot, since ctr_verify_zeroization scans from the start of the block.
void *ks_main(ctr_state *s) { return s->schedules; }
void *ks_df(ctr_state *s) { return s->schedules + s->cipher->schedule_size; }
void *ks_tmp(ctr_state *s) { return s->schedules + 2 * s->cipher->schedule_size; }

size_t seedlen_of(const ctr_state *s) { return s->cipher->key_len + kBlock; }
// Rounded up to whole blocks: a 24-byte key gives a seedlen of 40 and therefore 3 blocks, of which
// the last 8 bytes go unused.
size_t seed_blocks(const ctr_state *s) { return (seedlen_of(s) + kBlock - 1) / kBlock; }

void inc128(unsigned char v[kBlock])
{
    // Big-endian: the carry moves towards index 0 and stops at the first byte that does not wrap.
    // A counter of all 0xff bytes becomes zero.
    for (int i = kBlock - 1; i >= 0; i--)
        if (++v[i] != 0)
            break;
}

void add128(unsigned char v[kBlock], uint64_t n)
{
    // n carries both the rest of the addend and the carry. Adding 3 to a counter ending in 01 ff:
    // 3 + 255 = 258 stores 02 and leaves 1, then 1 + 1 stores 02, giving 02 02.
    for (int i = kBlock - 1; i >= 0 && n != 0; i--) {
        n += v[i];
        v[i] = static_cast<unsigned char>(n);
        n >>= 8;
    }
}

void xor_into(unsigned char *dst, const unsigned char *src, size_t n)
{
    for (size_t i = 0; i < n; i++)
        dst[i] ^= src[i];
}

void encrypt(const ctr_state *s, const void *ks, const unsigned char in[kBlock], unsigned char out[kBlock])
{
    s->cipher->encrypt_block(in, out, ks);
}

void keystream_blocks(ctr_state *s, unsigned char *out, size_t blocks);

/* The second half of CTR_DRBG_Update: temp holds the key stream of the
 * seedlen bytes after V, provided is seedlen bytes or NULL for zeros. */
[[nodiscard]] bool rekey(ctr_state *s, unsigned char *temp, const unsigned char *provided)
{
    if (provided != nullptr)
        xor_into(temp, provided, seedlen_of(s));
    const size_t keylen = s->cipher->key_len;
    memcpy(s->K, temp, keylen);
    memcpy(s->V, temp + keylen, kBlock);
    // Until set_key has succeeded the working schedule does not belong to the new K, so callers
    // must treat a false result as an unusable state.
    return s->cipher->set_key(ks_main(s), s->K, keylen) != 0;
}

/* CTR_DRBG_Update. */
[[nodiscard]] bool update(ctr_state *s, const unsigned char *provided)
{
    unsigned char temp[kMaxSeed];
    keystream_blocks(s, temp, seed_blocks(s));
    bool ok = rekey(s, temp, provided);
    // temp holds the next K and V in clear, so it is wiped whether or not the rekeying worked.
    CRYPTO_cleanse(temp, sizeof(temp));
    return ok;
}

/* Block_Cipher_df streamed over the pieces of its input: every BCC chain
 * advances block by block as the bytes arrive. */
class block_cipher_df {
public:
    // Call begin once, then feed for the input, then finish once. The chains start from the cached
    // encryptions of their IV blocks, so the input opens directly with the length header, and
    // prepare_df must have run for this cipher.
    explicit block_cipher_df(ctr_state *s) : s_(s), chains_(seed_blocks(s))
    {
        for (size_t i = 0; i < chains_; i++)
            memcpy(chain_[i], s->df_iv_chain[i], kBlock);
    }
    ~block_cipher_df()
    {
        CRYPTO_cleanse(chain_, sizeof(chain_));
        CRYPTO_cleanse(block_, sizeof(block_));
    }

    void begin(size_t input_len)
    {
        // The header is the input length and the output length in bytes, both 32-bit big-endian.
        // For 53 input bytes and a 16-byte key it reads 00 00 00 35 00 00 00 20. The length given
        // here must match what feed receives afterwards.
        unsigned char ln[8];
        store_be32(ln, static_cast<uint32_t>(input_len));
        store_be32(ln + 4, static_cast<uint32_t>(seedlen_of(s_)));
        feed(ln, sizeof(ln));
    }

    void feed(const unsigned char *p, size_t n)
    {
        while (n > 0) {
            // fill_ is below kBlock at the top of each pass, so take is at least 1 and the loop
            // ends. Where one piece stops and the next starts has no effect on the result.
            size_t take = kBlock - fill_ < n ? kBlock - fill_ : n;
            memcpy(block_ + fill_, p, take);
            fill_ += take;
            p += take;
            n -= take;
            if (fill_ == kBlock)
                absorb();
        }
    }

    [[nodiscard]] bool finish(unsigned char out[kMaxSeed])
    {
        static const unsigned char marker = 0x80;
        // The marker byte is followed by zeros up to the block boundary. With 53 input bytes, 8 +
        // 53 + 1 = 62 bytes get 2 zeros and make 4 blocks; if the marker itself completes a block,
        // fill_ is already 0 and no padding follows.
        feed(&marker, 1);
        if (fill_ != 0) {
            memset(block_ + fill_, 0, kBlock - fill_);
            absorb();
        }
        const size_t keylen = s_->cipher->key_len, seedlen = seedlen_of(s_);
        unsigned char temp[kMaxSeed + kBlock];
        for (size_t i = 0; i < chains_; i++)
            memcpy(temp + i * kBlock, chain_[i], kBlock);
        bool ok = s_->cipher->set_key(ks_tmp(s_), temp, keylen) != 0;
        // The joined chains are a temporary key followed by a start block. They cover at least
        // seedlen = keylen + 16 bytes, so the 16 bytes read here are always filled.
        unsigned char *x = temp + keylen;
        // Each output block is the encryption of the one before it. With a 24-byte key seedlen is
        // 40, yet the round at offset 32 writes through byte 47, so out needs the full kMaxSeed
        // bytes.
        for (size_t off = 0; ok && off < seedlen; off += kBlock) {
            encrypt(s_, ks_tmp(s_), x, out + off);
            x = out + off;
        }
        CRYPTO_cleanse(temp, sizeof(temp));
        // wipe_working_state covers only the working key's slot, so the derived key's schedule has
        // to be cleared here.
        CRYPTO_cleanse(ks_tmp(s_), s_->cipher->schedule_size);
        return ok;
    }

private:
    static void store_be32(unsigned char *p, uint32_t v)
    {
        p[0] = static_cast<unsigned char>(v >> 24);
        p[1] = static_cast<unsigned char>(v >> 16);
        p[2] = static_cast<unsigned char>(v >> 8);
        p[3] = static_cast<unsigned char>(v);
    }

    void absorb()
    {
        // Every chain takes in the same block and differs only in its start value, so one pass
        // over the input serves them all. The encryption is done in place, which requires
        // encrypt_block to accept the same buffer as input and output.
        for (size_t i = 0; i < chains_; i++) {
            xor_into(chain_[i], block_, kBlock);
            encrypt(s_, ks_df(s_), chain_[i], chain_[i]);
        }
        fill_ = 0;
    }

    ctr_state *s_;
    size_t chains_;
    size_t fill_ = 0;
    unsigned char chain_[kMaxSeed / kBlock][kBlock];
    unsigned char block_[kBlock];
};

struct piece {
    const unsigned char *p;
    size_t n;
};

/* The seed material of length seedlen: derived from the concatenated
 * pieces, or (without derivation function) the first piece XOR the second,
 * both at most seedlen bytes. */
[[nodiscard]] bool seed_material(ctr_state *s, const piece (&pieces)[3], unsigned char out[kMaxSeed])
{
    if (s->use_df) {
        block_cipher_df df(s);
        size_t total = 0;
        // The total length is part of the first block, so it must be summed before any piece is
        // fed.
        for (const piece &pc : pieces)
            total += pc.n;
        df.begin(total);
        for (const piece &pc : pieces)
            if (pc.n > 0)
                df.feed(pc.p, pc.n);
        return df.finish(out);
    }
    const size_t seedlen = seedlen_of(s);
    memset(out, 0, kMaxSeed);
    // Without derivation there is no way to compress, so overlong input is refused rather than
    // cut. The third piece must be empty; ctr_instantiate puts the nonce length there, so a nonce
    // makes this mode fail.
    if (pieces[0].n > seedlen || pieces[1].n > seedlen || pieces[2].n != 0)
        return false;
    if (pieces[0].n > 0)
        memcpy(out, pieces[0].p, pieces[0].n);
    if (pieces[1].n > 0)
        xor_into(out, pieces[1].p, pieces[1].n);
    return true;
}

void wipe_working_state(ctr_state *s)
{
    // The cipher, the derivation function's schedule and df_iv_chain stay, so the generator can be
    // instantiated again without setting the cipher anew.
    CRYPTO_cleanse(s->K, sizeof(s->K));
    CRYPTO_cleanse(s->V, sizeof(s->V));
    if (s->schedules != nullptr)
        CRYPTO_cleanse(ks_main(s), s->cipher->schedule_size);
}

void apply_limits(drbg *d)
{
    ctr_state *s = state_of(d);
    const size_t keylen = s->cipher != nullptr ? s->cipher->key_len : 0;
    // A 16-byte key gives strength 128 and seedlen 32, and with the derivation function at least
    // 16 bytes of entropy and 8 of nonce. Without a cipher seedlen is 0, which is what makes
    // drbg_instantiate refuse.
    d->strength = static_cast<unsigned int>(keylen * 8);
    d->seedlen = s->cipher != nullptr ? keylen + kBlock : 0;
    d->max_request = kDrbgMaxRequest;
    if (s->use_df) {
        d->min_entropylen = keylen;
        d->max_entropylen = kDrbgMaxLength;
        d->min_noncelen = keylen / 2;
        d->max_noncelen = kDrbgMaxLength;
        d->max_perslen = kDrbgMaxLength;
        d->max_adinlen = kDrbgMaxLength;
    } else {
        /* Full-entropy input of exactly seedlen bytes and no nonce. */
        const size_t len = s->cipher != nullptr ? d->seedlen : kDrbgMaxLength;
        d->min_entropylen = len;
        d->max_entropylen = len;
        d->min_noncelen = 0;
        d->max_noncelen = 0;
        d->max_perslen = len;
        d->max_adinlen = len;
    }
}

/* Keys the derivation function and its constant first BCC steps. */
[[nodiscard]] bool prepare_df(ctr_state *s)
{
    // Runs whatever use_df says, so switching the mode later needs no further key setup.
    if (s->cipher->set_key(ks_df(s), kDfKey, s->cipher->key_len) == 0)
        return false;
    for (size_t i = 0; i < kMaxSeed / kBlock; i++) {
        // The IV is the chain number as a 32-bit big-endian integer, then zeros. All three are
        // computed, though a 16-byte key uses only two.
        unsigned char iv[kBlock] = {0, 0, 0, static_cast<unsigned char>(i)};
        encrypt(s, ks_df(s), iv, s->df_iv_chain[i]);
    }
    return true;
}

/* A changed cipher or mode invalidates whatever state there is. */
void reset_if_instantiated(drbg *d)
{
    if (d->state != kDrbgUninitialised) {
        // The wipe reads the schedule size from the current cipher, so this must happen before
        // cipher or schedules are replaced.
        wipe_working_state(state_of(d));
        d->state = kDrbgUninitialised;
    }
}

int ctr_new(drbg *d)
{
    auto *s = static_cast<ctr_state *>(CRVN_secure_zalloc(sizeof(ctr_state)));
    if (s == nullptr) {
        ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
        return 0;
    }
    s->use_df = 1;
    d->data = s;
    apply_limits(d);
    return 1;
}

void ctr_free(drbg *d)
{
    ctr_state *s = state_of(d);
    if (s == nullptr)
        return;
    // The schedules go first, because their pointer and size are stored in the state freed next.
    if (s->schedules != nullptr)
        CRVN_secure_clear_free(s->schedules, s->schedules_size);
    CRVN_secure_clear_free(s, sizeof(*s));
    d->data = nullptr;
}

int ctr_instantiate(drbg *d, const unsigned char *ent, size_t entlen, const unsigned char *nonce,
                    size_t noncelen, const unsigned char *pers, size_t perslen)
{
    ctr_state *s = state_of(d);
    if (s->cipher == nullptr || ent == nullptr)
        return 0;
    unsigned char seed[kMaxSeed];
    const piece pieces_df[3] = {{ent, entlen}, {nonce, noncelen}, {pers, perslen}};
    // In plain mode the personalisation string takes the second slot, where it is XORed onto the
    // entropy.
    const piece pieces_plain[3] = {{ent, entlen}, {pers, perslen}, {nullptr, noncelen}};
    bool ok = seed_material(s, s->use_df ? pieces_df : pieces_plain, seed);
    if (ok) {
        // update draws its key stream from the main schedule and V, so K, V and the schedule are
        // reset together first. Otherwise values left from an earlier run would enter the new
        // state.
        memset(s->K, 0, sizeof(s->K));
        memset(s->V, 0, sizeof(s->V));
        ok = s->cipher->set_key(ks_main(s), s->K, s->cipher->key_len) != 0 && update(s, seed);
    }
    CRYPTO_cleanse(seed, sizeof(seed));
    if (!ok)
        wipe_working_state(s);
    return ok ? 1 : 0;
}

int ctr_reseed(drbg *d, const unsigned char *ent, size_t entlen, const unsigned char *adin, size_t adinlen)
{
    ctr_state *s = state_of(d);
    if (s->cipher == nullptr || ent == nullptr)
        return 0;
    unsigned char seed[kMaxSeed];
    const piece pieces[3] = {{ent, entlen}, {adin, adinlen}, {nullptr, 0}};
    bool ok = seed_material(s, pieces, seed) && update(s, seed);
    CRYPTO_cleanse(seed, sizeof(seed));
    return ok ? 1 : 0;
}

/* The key stream of counters V+1, V+2, ... into whole blocks of out,
 * carrying across the low 32 bits that the ctr32 kernel wraps. */
void keystream_blocks(ctr_state *s, unsigned char *out, size_t blocks)
{
    if (blocks == 0)
        return;
    if (s->cipher->ctr32 == nullptr) {
        for (size_t i = 0; i < blocks; i++) {
            inc128(s->V);
            encrypt(s, ks_main(s), s->V, out + i * kBlock);
        }
        return;
    }
    // The kernel steps only the low 32 bits, so a run ends where they would wrap. If V ends in
    // fffffffd and 8 blocks are wanted, the first pass starts at fffffffe with room for 2; the
    // next starts at 0 with the carry in the upper bytes and makes the other 6.
    while (blocks > 0) {
        unsigned char start[kBlock];
        memcpy(start, s->V, kBlock);
        inc128(start);
        const uint64_t low =
            (uint64_t)start[12] << 24 | (uint64_t)start[13] << 16 | (uint64_t)start[14] << 8 | start[15];
        const uint64_t room = (uint64_t(1) << 32) - low;
        size_t n = blocks < room ? blocks : static_cast<size_t>(room);
        if (n > kZeroBlocks)
            n = kZeroBlocks;
        s->cipher->ctr32(kZeros, out, n, ks_main(s), start);
        // V moves on by the blocks just made and so ends on the last counter used, the same as on
        // the block-by-block path.
        add128(s->V, n);
        out += n * kBlock;
        blocks -= n;
    }
}

int ctr_generate(drbg *d, unsigned char *out, size_t outlen, const unsigned char *adin, size_t adinlen)
{
    ctr_state *s = state_of(d);
    if (s->cipher == nullptr)
        return 0;
    unsigned char derived[kMaxSeed];
    const unsigned char *provided = nullptr;
    bool ok = true;
    // Additional input is used twice: update mixes it in before any output, and provided carries
    // the same bytes into the closing rekey.
    if (adin != nullptr && adinlen > 0) {
        const piece pieces[3] = {{adin, adinlen}, {nullptr, 0}, {nullptr, 0}};
        ok = seed_material(s, pieces, derived) && update(s, derived);
        provided = derived;
    }
    if (ok) {
        /* The output and the closing update are one run of counters under
         * one key: a short request takes all of it in a single call. */
        const size_t whole = outlen / kBlock, tail = outlen % kBlock;
        // Sized for the worst case: 4 whole blocks, 1 for the tail and 3 for the update, 128 bytes
        // in all.
        unsigned char stream[kShortRequestBlocks * kBlock + kBlock + kMaxSeed];
        size_t head = 0;
        // With a 16-byte key, 20 bytes of output take 1 + 1 + 2 blocks into stream and the update
        // starts at offset 32. For 100 bytes, 6 blocks go straight to out, then 1 + 2 into stream,
        // and the update starts at offset 16.
        if (whole <= kShortRequestBlocks) {
            head = whole * kBlock;
        } else {
            keystream_blocks(s, out, whole);
            out += whole * kBlock;
        }
        const size_t tail_blocks = tail != 0 ? 1 : 0;
        keystream_blocks(s, stream, head / kBlock + tail_blocks + seed_blocks(s));
        if (head + tail > 0)
            memcpy(out, stream, head + tail);
        // The unused end of the tail block is skipped, so bytes of a block that was partly output
        // never become part of the next K or V.
        ok = rekey(s, stream + head + tail_blocks * kBlock, provided);
        CRYPTO_cleanse(stream, sizeof(stream));
    }
    CRYPTO_cleanse(derived, sizeof(derived));
    return ok ? 1 : 0;
}

int ctr_uninstantiate(drbg *d)
{
    wipe_working_state(state_of(d));
    return 1;
}

int ctr_verify_zeroization(drbg *d)
{
    const ctr_state *s = state_of(d);
    unsigned char acc = 0;
    for (unsigned char b : s->K)
        acc |= b;
    for (unsigned char b : s->V)
        acc |= b;
    /* Only the working key's schedule; the derivation function's key is public. */
    if (s->schedules != nullptr)
        for (size_t i = 0; i < s->cipher->schedule_size; i++)
            acc |= s->schedules[i];
    return acc == 0 ? 1 : 0;
}

}  // namespace

const drbg_mechanism drbg_ctr_mechanism = {
    "CTR-DRBG",
    ctr_new,
    ctr_free,
    ctr_instantiate,
    ctr_uninstantiate,
    ctr_reseed,
    ctr_generate,
    ctr_verify_zeroization,
    PROV_R_MISSING_CIPHER,
};

int drbg_ctr_set_cipher(drbg *d, const drbg_block_cipher *cipher)
{
    if (cipher == nullptr) {
        ERR_raise(ERR_LIB_PROV, PROV_R_MISSING_CIPHER);
        return 0;
    }
    // The key length limit keeps set_key within K and kDfKey, both 32 bytes. ctr32 may be null,
    // since keystream_blocks can work from encrypt_block alone.
    if ((cipher->key_len != 16 && cipher->key_len != 24 && cipher->key_len != 32)
        || cipher->set_key == nullptr || cipher->encrypt_block == nullptr || cipher->schedule_size == 0) {
        ERR_raise(ERR_LIB_PROV, PROV_R_UNABLE_TO_INITIALISE_CIPHERS);
        return 0;
    }
    const size_t size = 3 * cipher->schedule_size;
    // Allocated before anything is changed, so a failure here leaves the current cipher and any
    // running state as they were.
    auto *schedules = static_cast<unsigned char *>(CRVN_secure_zalloc(size));
    if (schedules == nullptr) {
        ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
        return 0;
    }
    reset_if_instantiated(d);
    ctr_state *s = state_of(d);
    if (s->schedules != nullptr)
        CRVN_secure_clear_free(s->schedules, s->schedules_size);
    s->schedules = schedules;
    s->schedules_size = size;
    s->cipher = cipher;
    // prepare_df works through s->cipher and s->schedules, so both must already be in place.
    if (!prepare_df(s)) {
        // On failure the generator goes back to having no cipher, and apply_limits then reports
        // seedlen 0.
        CRVN_secure_clear_free(s->schedules, s->schedules_size);
        s->schedules = nullptr;
        s->cipher = nullptr;
        apply_limits(d);
        ERR_raise(ERR_LIB_PROV, PROV_R_DERIVATION_FUNCTION_INIT_FAILED);
        return 0;
    }
    apply_limits(d);
    return 1;
}

int drbg_ctr_set_use_df(drbg *d, int use_df)
{
    ctr_state *s = state_of(d);
    use_df = use_df != 0;
    // Setting the mode already in force keeps a running state; only a real change discards it.
    if (s->use_df != use_df) {
        reset_if_instantiated(d);
        s->use_df = use_df;
    }
    apply_limits(d);
    return 1;
}

int drbg_ctr_use_df(const drbg *d) { return state_of(d)->use_df; }

const drbg_block_cipher *drbg_ctr_cipher(const drbg *d) { return state_of(d)->cipher; }

}  // namespace corvane
