/* Cipher methods: construction from a provider's dispatch table, fetching,
 * reference counting and the constant getters. */
#include <corvane/crypto.h>
#include <corvane/err.h>
#include <corvane/objects.h>
#include <corvane/params.h>

#include "internal/cryptlib.h"
#include "internal/evp_cipher_local.h"
#include "internal/evp_fetch.h"
#include "internal/namemap.h"
#include "internal/provider.h"

namespace {

// Starts a method with one reference, owned by the caller. Zeroed memory matters: store_once takes
// a null slot to mean unfilled. The lock also marks the method as counted, since up_ref and free
// ignore methods without one.
EVP_CIPHER *cipher_new()
{
    auto *c = static_cast<EVP_CIPHER *>(CRVN_zalloc(sizeof(EVP_CIPHER)));
    if (c == nullptr)
        return nullptr;
    c->lock = CRYPTO_THREAD_lock_new();
    if (c->lock == nullptr) {
        CRVN_free(c);
        return nullptr;
    }
    c->refcount = 1;
    return c;
}

// Restores the function's real type from the table's generic pointer. The type comes from the
// slot, so the function id in the case label must match the slot passed.
template <typename Fn>
void store_once(Fn *&slot, const CRVN_DISPATCH *d)
{
    if (slot == nullptr)
        slot = reinterpret_cast<Fn *>(d->function);
}

/* Fills the function slots (the first entry of an id wins) and reports
 * whether the set can run: both context functions, and either the three or
 * four streaming functions or a one-shot cipher function alone. */
bool load_functions(EVP_CIPHER *c, const CRVN_DISPATCH *fns)
{
    // An entry with id 0 ends the table. Unknown ids are skipped, so a provider may list functions
    // this code does not use.
    for (; fns->function_id != 0; fns++) {
        switch (fns->function_id) {
        case CRVN_FUNC_CIPHER_NEWCTX: store_once(c->newctx, fns); break;
        case CRVN_FUNC_CIPHER_ENCRYPT_INIT: store_once(c->einit, fns); break;
        case CRVN_FUNC_CIPHER_DECRYPT_INIT: store_once(c->dinit, fns); break;
        case CRVN_FUNC_CIPHER_UPDATE: store_once(c->cupdate, fns); break;
        case CRVN_FUNC_CIPHER_FINAL: store_once(c->cfinal, fns); break;
        case CRVN_FUNC_CIPHER_CIPHER: store_once(c->ccipher, fns); break;
        case CRVN_FUNC_CIPHER_FREECTX: store_once(c->freectx, fns); break;
        case CRVN_FUNC_CIPHER_DUPCTX: store_once(c->dupctx, fns); break;
        case CRVN_FUNC_CIPHER_GET_PARAMS: store_once(c->get_params, fns); break;
        case CRVN_FUNC_CIPHER_GET_CTX_PARAMS: store_once(c->get_ctx_params, fns); break;
        case CRVN_FUNC_CIPHER_SET_CTX_PARAMS: store_once(c->set_ctx_params, fns); break;
        case CRVN_FUNC_CIPHER_GETTABLE_PARAMS: store_once(c->gettable_params, fns); break;
        case CRVN_FUNC_CIPHER_GETTABLE_CTX_PARAMS: store_once(c->gettable_ctx_params, fns); break;
        case CRVN_FUNC_CIPHER_SETTABLE_CTX_PARAMS: store_once(c->settable_ctx_params, fns); break;
        default: break;
        }
    }
    // Counts the streaming slots that are filled. An encrypt-only cipher with init, update and
    // final gives 3 and passes; init and update alone give 2 and fail, even if a one-shot function
    // is present.
    int cipher_fns = (c->einit != nullptr) + (c->dinit != nullptr) + (c->cupdate != nullptr) + (c->cfinal != nullptr);
    bool ctx_fns = c->newctx != nullptr && c->freectx != nullptr;
    return ctx_fns && (cipher_fns == 3 || cipher_fns == 4 || (cipher_fns == 0 && c->ccipher != nullptr));
}

// Asks the provider once for the fixed properties and stores them, so the getters need no provider
// call. Values the provider leaves unanswered stay 0.
bool cache_constants(EVP_CIPHER *c)
{
    size_t blksz = 0, ivlen = 0, keylen = 0;
    unsigned int mode = 0;
    unsigned long flags = 0;
    CRVN_PARAM params[] = {
        CRVN_PARAM_construct_size_t("blocksize", &blksz), CRVN_PARAM_construct_size_t("ivlen", &ivlen),
        CRVN_PARAM_construct_size_t("keylen", &keylen),   CRVN_PARAM_construct_uint("mode", &mode),
        CRVN_PARAM_construct_ulong("flags", &flags),      CRVN_PARAM_construct_end(),
    };
    if (c->get_params == nullptr || !c->get_params(params))
        return false;
    // The getters return int, so the sizes are bounded before the casts below. 0x7fffffff is the
    // largest key length that still fits; the other two limits let callers use fixed-size block
    // and IV buffers.
    if (blksz > EVP_MAX_BLOCK_LENGTH || ivlen > EVP_MAX_IV_LENGTH || keylen > 0x7fffffff)
        return false;
    c->block_size = int(blksz);
    c->iv_length = int(ivlen);
    c->key_length = int(keylen);
    // The mode shares one word with the flags, and EVP_CIPHER_mode masks it out again with
    // EVP_CIPH_MODE.
    c->flags = flags | mode;
    // Derived here from the filled slots, so load_functions has to run before this function.
    if (c->ccipher != nullptr)
        c->flags |= EVP_CIPH_FLAG_CUSTOM_CIPHER;
    return true;
}

/* The nid every legacy-table entry of the number's names agrees on (0 when
 * none is known). */
struct nid_search {
    int nid;
    // Set once two names lead to different nids. nid then still holds the first one found, so it
    // must not be used without checking this.
    bool conflict;
};

// Called once for each name of the algorithm. Names without a legacy entry, or whose entry has no
// nid, do not count. If one name gives nid 5 and a later one 7, nid stays 5 and conflict is set.
void note_legacy_nid(const char *name, void *data)
{
    auto *s = static_cast<nid_search *>(data);
    const auto *legacy = reinterpret_cast<const EVP_CIPHER *>(OBJ_NAME_get(name, OBJ_NAME_TYPE_CIPHER_METH));
    if (legacy == nullptr || legacy->nid == NID_undef)
        return;
    if (s->nid == NID_undef)
        s->nid = legacy->nid;
    else if (s->nid != legacy->nid)
        s->conflict = true;
}

bool legacy_nid_of(CRVN_PROVIDER *prov, int name_id, int *nid)
{
    /* The table must be filled first, or a method built before the first
     * name lookup would keep nid 0 for as long as it is cached. */
    (void)CORVANE_init_crypto(CORVANE_INIT_CIPHER_TABLE, nullptr);
    nid_search s{NID_undef, false};
    CRVN_NAMEMAP *nm = crvn_namemap_stored(crvn_provider_libctx(prov));
    if (nm != nullptr)
        crvn_namemap_doall_names(nm, name_id, note_legacy_nid, &s);
    *nid = s.nid;
    // Finding no legacy nid is success with nid 0, as a provider may offer algorithms the table
    // does not know. Disagreement alone fails.
    return !s.conflict;
}

// Builds one method from a provider's dispatch table. It is the constructor handed to both the
// generic fetch and the enumeration, and the caller receives the single reference. Every failure
// after allocation goes through EVP_CIPHER_free, which copes with a partly filled method.
void *cipher_from_algorithm(int name_id, const CRVN_DISPATCH *fns, CRVN_PROVIDER *prov)
{
    EVP_CIPHER *c = cipher_new();
    if (c == nullptr) {
        ERR_raise(ERR_LIB_EVP, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    c->name_id = name_id;
    if (!legacy_nid_of(prov, name_id, &c->nid)) {
        ERR_raise(ERR_LIB_EVP, ERR_R_INTERNAL_ERROR);
        EVP_CIPHER_free(c);
        return nullptr;
    }
    if (!load_functions(c, fns)) {
        ERR_raise(ERR_LIB_EVP, EVP_R_INVALID_PROVIDER_FUNCTIONS);
        EVP_CIPHER_free(c);
        return nullptr;
    }
    // prov is stored only after its reference has been taken, so that EVP_CIPHER_free on the
    // earlier failure paths does not release a provider reference this method never had.
    if (prov != nullptr && !crvn_provider_up_ref(prov)) {
        EVP_CIPHER_free(c);
        return nullptr;
    }
    c->prov = prov;
    if (!cache_constants(c)) {
        ERR_raise(ERR_LIB_EVP, EVP_R_CACHE_CONSTANTS_FAILED);
        EVP_CIPHER_free(c);
        return nullptr;
    }
    return c;
}

// These two adapt the typed functions to the void pointers that the generic fetch code works with.
int up_ref_method(void *m) { return EVP_CIPHER_up_ref(static_cast<EVP_CIPHER *>(m)); }
void free_method(void *m) { EVP_CIPHER_free(static_cast<EVP_CIPHER *>(m)); }

}  // namespace

extern "C" {

// The method returned carries a reference that the caller gives up with EVP_CIPHER_free.
EVP_CIPHER *EVP_CIPHER_fetch(CRVN_LIB_CTX *ctx, const char *algorithm, const char *properties)
{
    return static_cast<EVP_CIPHER *>(crvn_evp_generic_fetch(ctx, CRVN_OPERATION_CIPHER, algorithm, properties,
                                                            cipher_from_algorithm, up_ref_method, free_method));
}

/* The predefined methods are static and have no lock: counting leaves
 * them alone. */
int EVP_CIPHER_up_ref(EVP_CIPHER *cipher)
{
    int ref = 0;
    if (cipher != nullptr && cipher->lock == nullptr)
        return 1;
    return cipher != nullptr && CRYPTO_atomic_add(&cipher->refcount, 1, &ref, cipher->lock);
}

void EVP_CIPHER_free(EVP_CIPHER *cipher)
{
    // Only the call that brings the count to 0 goes on to destroy the method. With two holders the
    // first free leaves ref at 1 and returns here. If the atomic step itself fails, nothing is
    // freed.
    int ref = 0;
    if (cipher == nullptr || cipher->lock == nullptr
        || !CRYPTO_atomic_add(&cipher->refcount, -1, &ref, cipher->lock) || ref > 0)
        return;
    if (cipher->prov != nullptr)
        crvn_provider_free(cipher->prov);
    // The lock guards the count, so it can go only now that no reference remains.
    CRYPTO_THREAD_lock_free(cipher->lock);
    CRVN_free(cipher);
}

void EVP_CIPHER_do_all_provided(CRVN_LIB_CTX *ctx, void (*fn)(EVP_CIPHER *cipher, void *arg), void *arg)
{
    // Methods are built by the same constructor as in a fetch, and free_method is passed along for
    // giving them back. A callback that wants to keep one should take its own reference.
    crvn_evp_generic_do_all(ctx, CRVN_OPERATION_CIPHER, reinterpret_cast<void (*)(void *, void *)>(fn), arg,
                            cipher_from_algorithm, free_method);
}

/* A legacy method answers name questions with the short name of its nid. */
int EVP_CIPHER_is_a(const EVP_CIPHER *cipher, const char *name)
{
    if (cipher == nullptr || name == nullptr)
        return 0;
    // Provider methods are compared by name number, so any name registered under that number
    // matches.
    if (cipher->prov != nullptr)
        return crvn_evp_is_a(cipher->prov, cipher->name_id, nullptr, name);
    const char *legacy = OBJ_nid2sn(cipher->nid);
    if (legacy == nullptr)
        return 0;
    // Accepts either the short or the long object name before turning to the names known from
    // providers.
    if (OBJ_sn2nid(name) == cipher->nid || OBJ_ln2nid(name) == cipher->nid)
        return 1;
    /* A provider's alias of the same algorithm also names it. */
    crvn_evp_cipher_learn_names(legacy);
    return crvn_evp_is_a(nullptr, 0, legacy, name);
}

const char *EVP_CIPHER_name(const EVP_CIPHER *cipher)
{
    if (cipher == nullptr)
        return nullptr;
    if (cipher->prov == nullptr)
        return OBJ_nid2sn(cipher->nid);
    // A provider method may have several names; EVP_CIPHER_names_do_all reports them all.
    return crvn_evp_first_name(cipher->prov, cipher->name_id);
}

int EVP_CIPHER_names_do_all(const EVP_CIPHER *cipher, void (*fn)(const char *name, void *data), void *data)
{
    if (cipher == nullptr || fn == nullptr)
        return 0;
    if (cipher->prov == nullptr) {
        const char *sn = OBJ_nid2sn(cipher->nid);
        if (sn != nullptr)
            fn(sn, data);
        // A static method has at most one name to report, and the call succeeds even if that name
        // is missing.
        return 1;
    }
    return crvn_evp_names_do_all(cipher->prov, cipher->name_id, fn, data);
}

int EVP_CIPHER_number(const EVP_CIPHER *cipher) { return cipher == nullptr ? 0 : cipher->name_id; }
// Null for the predefined methods. The pointer is borrowed from the cipher and takes no reference
// of its own.
const CRVN_PROVIDER *EVP_CIPHER_provider(const EVP_CIPHER *cipher) { return cipher == nullptr ? nullptr : cipher->prov; }
int EVP_CIPHER_nid(const EVP_CIPHER *cipher) { return cipher == nullptr ? 0 : cipher->nid; }
int EVP_CIPHER_block_size(const EVP_CIPHER *cipher) { return cipher == nullptr ? 0 : cipher->block_size; }
int EVP_CIPHER_key_length(const EVP_CIPHER *cipher) { return cipher == nullptr ? 0 : cipher->key_length; }
int EVP_CIPHER_iv_length(const EVP_CIPHER *cipher) { return cipher == nullptr ? 0 : cipher->iv_length; }
unsigned long EVP_CIPHER_flags(const EVP_CIPHER *cipher) { return cipher == nullptr ? 0 : cipher->flags; }
unsigned long EVP_CIPHER_mode(const EVP_CIPHER *cipher) { return EVP_CIPHER_flags(cipher) & EVP_CIPH_MODE; }
int EVP_CIPHER_impl_ctx_size(const EVP_CIPHER *cipher) { return cipher == nullptr ? 0 : cipher->impl_ctx_size; }

// Gives the nid to use as an ASN.1 algorithm type. Feedback-width and reduced-key variants
// collapse to their base cipher, so NID_AES_128_CFB8 gives NID_AES_128_CFB and NID_RC2_40_CBC
// gives NID_RC2_CBC.
int EVP_CIPHER_type(const EVP_CIPHER *cipher)
{
    int nid = EVP_CIPHER_nid(cipher);
    switch (nid) {
    case NID_RC4_40: return NID_RC4;
    case NID_DES_CFB1:
    case NID_DES_CFB8:
    case NID_DES_EDE3_CFB:
    case NID_DES_EDE3_CFB1:
    case NID_DES_EDE3_CFB8: return NID_DES_CFB;
    case NID_RC2_40_CBC:
    case NID_RC2_64_CBC: return NID_RC2_CBC;
    case NID_AES_128_CFB1:
    case NID_AES_128_CFB8: return NID_AES_128_CFB;
    case NID_AES_192_CFB1:
    case NID_AES_192_CFB8: return NID_AES_192_CFB;
    case NID_AES_256_CFB1:
    case NID_AES_256_CFB8: return NID_AES_256_CFB;
    default: break;
    }
    const ASN1_OBJECT *obj = OBJ_nid2obj(nid);
    // Other nids are returned unchanged if their object has an encoded identifier. Without one the
    // cipher cannot be named in ASN.1, and the answer is NID_undef.
    return obj != nullptr && OBJ_length(obj) > 0 ? nid : NID_undef;
}

int EVP_CIPHER_get_params(EVP_CIPHER *cipher, CRVN_PARAM params[])
{
    // Asks about the algorithm itself, so no cipher context is needed. A method without this
    // function reports 0.
    return cipher != nullptr && cipher->get_params != nullptr && cipher->get_params(params);
}

const CRVN_PARAM *EVP_CIPHER_gettable_params(const EVP_CIPHER *cipher)
{
    if (cipher == nullptr || cipher->gettable_params == nullptr)
        return nullptr;
    return cipher->gettable_params(crvn_provider_ctx(cipher->prov));
}

// Lists what can be read from a running context, whereas EVP_CIPHER_gettable_params lists what the
// method itself answers. Null means that no list is available.
const CRVN_PARAM *EVP_CIPHER_gettable_ctx_params(const EVP_CIPHER *cipher)
{
    if (cipher == nullptr || cipher->gettable_ctx_params == nullptr)
        return nullptr;
    return cipher->gettable_ctx_params(crvn_provider_ctx(cipher->prov));
}

const CRVN_PARAM *EVP_CIPHER_settable_ctx_params(const EVP_CIPHER *cipher)
{
    if (cipher == nullptr || cipher->settable_ctx_params == nullptr)
        return nullptr;
    return cipher->settable_ctx_params(crvn_provider_ctx(cipher->prov));
}

}  // extern "C"
