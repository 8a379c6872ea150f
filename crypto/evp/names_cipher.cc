/* The legacy cipher name table: the short and long names of each
 * predefined method's nid, and the customary aliases. */
#include <corvane/crypto.h>
#include <corvane/err.h>
#include <corvane/evp.h>
#include <corvane/objects.h>

#include "internal/evp_cipher_local.h"
#include "internal/namemap.h"
#include "legacy_names.h"

namespace {

using names = corvane::evp::legacy_names<EVP_CIPHER, OBJ_NAME_TYPE_CIPHER_METH, CORVANE_INIT_CIPHER_TABLE>;

/* The families entered by the cipher-table stage, each in all its modes.
 * The AES-CBC-HMAC methods do not exist in this library. */
const EVP_CIPHER *(*const kPredefined[])(void) = {
#define CRVN_ENTRY(name) EVP_##name,
    CRVN_EVP_CIPHER_HANDLES(CRVN_ENTRY)
#undef CRVN_ENTRY
};

// One alias entry: a lookup of name leads to the cipher entered under target.
struct alias {
    const char *name, *target;
};

// Targets are names, not method pointers, so each must match a name in the table. Upper and lower
// case spellings are listed as separate entries. The plain family names lead to CBC: "aes128"
// gives AES-128-CBC, and "rc2" and "rc2-128" both give RC2-CBC, while "rc2-40" has a target of its
// own.
constexpr alias kAliases[] = {
    {"DESX", "DESX-CBC"}, {"desx", "DESX-CBC"}, {"DES", "DES-CBC"}, {"des", "DES-CBC"},
    {"DES3", "DES-EDE3-CBC"}, {"des3", "DES-EDE3-CBC"}, {"DES-EDE-ECB", "DES-EDE"}, {"des-ede-ecb", "DES-EDE"},
    {"DES-EDE3-ECB", "DES-EDE3"}, {"des-ede3-ecb", "DES-EDE3"}, {"des3-wrap", "id-smime-alg-CMS3DESwrap"},
    {"IDEA", "IDEA-CBC"}, {"idea", "IDEA-CBC"}, {"SEED", "SEED-CBC"}, {"seed", "SEED-CBC"},
    {"SM4", "SM4-CBC"}, {"sm4", "SM4-CBC"}, {"RC2", "RC2-CBC"}, {"rc2", "RC2-CBC"}, {"rc2-128", "RC2-CBC"},
    {"rc2-64", "RC2-64-CBC"}, {"rc2-40", "RC2-40-CBC"}, {"BF", "BF-CBC"}, {"bf", "BF-CBC"},
    {"blowfish", "BF-CBC"}, {"CAST", "CAST5-CBC"}, {"cast", "CAST5-CBC"}, {"CAST-cbc", "CAST5-CBC"},
    {"cast-cbc", "CAST5-CBC"}, {"rc5", "RC5-CBC"}, {"RC5", "RC5-CBC"}, {"aes128-wrap", "id-aes128-wrap"},
    {"AES128", "AES-128-CBC"}, {"aes128", "AES-128-CBC"}, {"aes192-wrap", "id-aes192-wrap"},
    {"AES192", "AES-192-CBC"}, {"aes192", "AES-192-CBC"}, {"aes256-wrap", "id-aes256-wrap"},
    {"AES256", "AES-256-CBC"}, {"aes256", "AES-256-CBC"}, {"ARIA128", "ARIA-128-CBC"},
    {"aria128", "ARIA-128-CBC"}, {"ARIA192", "ARIA-192-CBC"}, {"aria192", "ARIA-192-CBC"},
    {"ARIA256", "ARIA-256-CBC"}, {"aria256", "ARIA-256-CBC"}, {"CAMELLIA128", "CAMELLIA-128-CBC"},
    {"camellia128", "CAMELLIA-128-CBC"}, {"CAMELLIA192", "CAMELLIA-192-CBC"},
    {"camellia192", "CAMELLIA-192-CBC"}, {"CAMELLIA256", "CAMELLIA-256-CBC"},
    {"camellia256", "CAMELLIA-256-CBC"},
};

}  // namespace

/* A fetch enters every cipher name of the default context's providers in
 * its name map; only that side effect is wanted here. */
void crvn_evp_cipher_learn_names(const char *name)
{
    CRVN_NAMEMAP *nm = crvn_namemap_stored(nullptr);
    // A name that already has a number in the map needs no fetch, which keeps repeated lookups
    // cheap.
    if (name == nullptr || nm == nullptr || crvn_namemap_name2num(nm, name) != 0)
        return;
    // The fetch may fail for an unknown name. The mark lets its errors be dropped without touching
    // those queued earlier by the caller.
    ERR_set_mark();
    // The fetched method is released at once, since the name map entries are what the lookup
    // needs.
    EVP_CIPHER_free(EVP_CIPHER_fetch(nullptr, name, nullptr));
    ERR_pop_to_mark();
}

extern "C" {

// Enters a cipher under both names of its nid, with the method pointer itself as the table data.
// The short name is required and the long one optional. If the long name fails to enter, 0 is
// returned but the short one stays in the table.
int EVP_add_cipher(const EVP_CIPHER *c)
{
    if (c == nullptr)
        return 0;
    const char *sn = OBJ_nid2sn(c->nid);
    const char *ln = OBJ_nid2ln(c->nid);
    // The table stores plain char pointers, so the method is cast on entry. The type tag is what
    // tells readers to treat the data as an EVP_CIPHER.
    if (sn == nullptr || !OBJ_NAME_add(sn, OBJ_NAME_TYPE_CIPHER_METH, reinterpret_cast<const char *>(c)))
        return 0;
    return ln == nullptr || OBJ_NAME_add(ln, OBJ_NAME_TYPE_CIPHER_METH, reinterpret_cast<const char *>(c));
}

// Hands the shared lookup a callback that can learn provider names through a fetch.
const EVP_CIPHER *EVP_get_cipherbyname(const char *name)
{
    return names::by_name(name, crvn_evp_cipher_learn_names);
}

// Goes through the short name, so a nid is found only if its short name can be looked up. A nid
// without a name gives null.
const EVP_CIPHER *EVP_get_cipherbynid(int nid)
{
    const char *sn = OBJ_nid2sn(nid);
    return sn == nullptr ? nullptr : EVP_get_cipherbyname(sn);
}

// Chains object to nid to short name to table entry.
const EVP_CIPHER *EVP_get_cipherbyobj(const ASN1_OBJECT *obj) { return EVP_get_cipherbynid(OBJ_obj2nid(obj)); }

// The final false asks for the walk without sorting; EVP_CIPHER_do_all_sorted passes true.
void EVP_CIPHER_do_all(void (*fn)(const EVP_CIPHER *cipher, const char *from, const char *to, void *arg), void *arg)
{
    names::walk(fn, arg, false);
}

void EVP_CIPHER_do_all_sorted(void (*fn)(const EVP_CIPHER *cipher, const char *from, const char *to, void *arg),
                              void *arg)
{
    names::walk(fn, arg, true);
}

}  // extern "C"

// Enters the predefined ciphers and then the aliases that refer to them by name. The first failure
// returns 0 and leaves the earlier entries in place.
int crvn_add_all_ciphers_int(void)
{
    for (const auto handle : kPredefined) {
        const EVP_CIPHER *c = handle();
        /* The null cipher has no object names to enter. */
        if (c->nid != NID_undef && !EVP_add_cipher(c))
            return 0;
    }
    for (const alias &a : kAliases)
        if (!OBJ_NAME_add(a.name, OBJ_NAME_TYPE_CIPHER_METH | OBJ_NAME_ALIAS, a.target))
            return 0;
    return 1;
}
