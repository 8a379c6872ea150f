/* Building legacy cipher methods by hand.  Every field can be set once: a
 * setter refuses a field that already holds a value. */
#include <corvane/crypto.h>
#include <corvane/err.h>
#include <corvane/evp.h>

#include "internal/cryptlib.h"
#include "internal/evp_cipher_local.h"

namespace {

// Builds, copies and reads cipher methods made of plain fields and function pointers, with no
// provider behind them. EVP_CIPHER_meth_new makes a zeroed method, the setters go through set_once
// and the getters through get. Both take a pointer to member, so the same template serves lengths,
// flags and callbacks. Zero or null means unset: storing zero succeeds but leaves the field open
// for a later value. The setters take no lock, so a method should be filled in before other
// threads use it.
template <typename T>
int set_once(EVP_CIPHER *c, T EVP_CIPHER::*field, T value)
{
    if (c == nullptr || c->*field != T{})
        return 0;
    c->*field = value;
    return 1;
}

// A null method and a field never set give the same answer, zero or null.
template <typename T>
T get(const EVP_CIPHER *c, T EVP_CIPHER::*field)
{
    return c == nullptr ? T{} : c->*field;
}

}  // namespace

extern "C" {

EVP_CIPHER *EVP_CIPHER_meth_new(int cipher_type, int block_size, int key_len)
{
    // set_once depends on this zeroed memory: leftover bytes would look like values already set.
    auto *c = static_cast<EVP_CIPHER *>(CRVN_zalloc(sizeof(EVP_CIPHER)));
    // Either allocation may fail. The lock is tried only once the struct exists, and a struct
    // without a lock is given up.
    if (c == nullptr || (c->lock = CRYPTO_THREAD_lock_new()) == nullptr) {
        CRVN_free(c);
        ERR_raise(ERR_LIB_EVP, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    // The caller holds this first reference and gives it up with EVP_CIPHER_meth_free.
    c->refcount = 1;
    c->nid = cipher_type;
    c->block_size = block_size;
    c->key_length = key_len;
    return c;
}

// Fields that hold a value in the source are already taken in the copy. If the source has an IV
// length of 16, setting 8 on the copy is refused; only fields the source left unset can be filled.
EVP_CIPHER *EVP_CIPHER_meth_dup(const EVP_CIPHER *cipher)
{
    if (cipher == nullptr || cipher->prov != nullptr)
        return nullptr;
    EVP_CIPHER *to = EVP_CIPHER_meth_new(cipher->nid, cipher->block_size, cipher->key_length);
    if (to == nullptr)
        return nullptr;
    // The struct assignment overwrites the new lock and count with the source's. Putting them back
    // keeps the two methods from sharing a lock and starts the copy at one reference, whatever the
    // source's count is.
    CRYPTO_RWLOCK *lock = to->lock;
    *to = *cipher;
    to->lock = lock;
    to->refcount = 1;
    return to;
}

void EVP_CIPHER_meth_free(EVP_CIPHER *cipher) { EVP_CIPHER_free(cipher); }

int EVP_CIPHER_meth_set_iv_length(EVP_CIPHER *cipher, int iv_len)
{
    // The upper bound matters because contexts copy this many bytes into fixed IV arrays.
    return iv_len >= 0 && iv_len <= EVP_MAX_IV_LENGTH && set_once(cipher, &EVP_CIPHER::iv_length, iv_len);
}
int EVP_CIPHER_meth_set_flags(EVP_CIPHER *cipher, unsigned long flags)
{
    return set_once(cipher, &EVP_CIPHER::flags, flags);
}
int EVP_CIPHER_meth_set_impl_ctx_size(EVP_CIPHER *cipher, int ctx_size)
{
    // When a legacy method is bound, a size above 0 makes the context allocate that many zeroed
    // bytes as cipher_data; 0 means no such block.
    return ctx_size >= 0 && set_once(cipher, &EVP_CIPHER::impl_ctx_size, ctx_size);
}
int EVP_CIPHER_meth_set_init(EVP_CIPHER *cipher,
                             int (*init)(EVP_CIPHER_CTX *ctx, const unsigned char *key, const unsigned char *iv,
                                         int enc))
{
    return set_once(cipher, &EVP_CIPHER::init, init);
}
int EVP_CIPHER_meth_set_do_cipher(EVP_CIPHER *cipher,
                                  int (*do_cipher)(EVP_CIPHER_CTX *ctx, unsigned char *out,
                                                   const unsigned char *in, size_t inl))
{
    return set_once(cipher, &EVP_CIPHER::do_cipher, do_cipher);
}
int EVP_CIPHER_meth_set_cleanup(EVP_CIPHER *cipher, int (*cleanup)(EVP_CIPHER_CTX *ctx))
{
    return set_once(cipher, &EVP_CIPHER::cleanup, cleanup);
}
int EVP_CIPHER_meth_set_set_asn1_params(EVP_CIPHER *cipher,
                                        int (*set_asn1_parameters)(EVP_CIPHER_CTX *ctx, ASN1_TYPE *type))
{
    return set_once(cipher, &EVP_CIPHER::set_asn1_parameters, set_asn1_parameters);
}
int EVP_CIPHER_meth_set_get_asn1_params(EVP_CIPHER *cipher,
                                        int (*get_asn1_parameters)(EVP_CIPHER_CTX *ctx, ASN1_TYPE *type))
{
    return set_once(cipher, &EVP_CIPHER::get_asn1_parameters, get_asn1_parameters);
}
int EVP_CIPHER_meth_set_ctrl(EVP_CIPHER *cipher, int (*ctrl)(EVP_CIPHER_CTX *ctx, int type, int arg, void *ptr))
{
    return set_once(cipher, &EVP_CIPHER::ctrl, ctrl);
}

// The declarator reads from the inside out: a function that takes a method and returns a pointer
// to its init callback. The getters below have the same shape.
int (*EVP_CIPHER_meth_get_init(const EVP_CIPHER *cipher))(EVP_CIPHER_CTX *ctx, const unsigned char *key,
                                                          const unsigned char *iv, int enc)
{
    return get(cipher, &EVP_CIPHER::init);
}
int (*EVP_CIPHER_meth_get_do_cipher(const EVP_CIPHER *cipher))(EVP_CIPHER_CTX *ctx, unsigned char *out,
                                                               const unsigned char *in, size_t inl)
{
    return get(cipher, &EVP_CIPHER::do_cipher);
}
int (*EVP_CIPHER_meth_get_cleanup(const EVP_CIPHER *cipher))(EVP_CIPHER_CTX *ctx)
{
    return get(cipher, &EVP_CIPHER::cleanup);
}
int (*EVP_CIPHER_meth_get_set_asn1_params(const EVP_CIPHER *cipher))(EVP_CIPHER_CTX *ctx, ASN1_TYPE *type)
{
    return get(cipher, &EVP_CIPHER::set_asn1_parameters);
}
int (*EVP_CIPHER_meth_get_get_asn1_params(const EVP_CIPHER *cipher))(EVP_CIPHER_CTX *ctx, ASN1_TYPE *type)
{
    return get(cipher, &EVP_CIPHER::get_asn1_parameters);
}
int (*EVP_CIPHER_meth_get_ctrl(const EVP_CIPHER *cipher))(EVP_CIPHER_CTX *ctx, int type, int arg, void *ptr)
{
    return get(cipher, &EVP_CIPHER::ctrl);
}

}  // extern "C"
