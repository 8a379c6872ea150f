/* The legacy digest name table: short and long names of each method's
 * nid, with its signature algorithm's names as aliases. */
#include <corvane/crypto.h>
#include <corvane/evp.h>
#include <corvane/objects.h>

#include "internal/evp_md.h"
#include "internal/namemap.h"
#include "legacy_names.h"

namespace {

using names = corvane::evp::legacy_names<EVP_MD, OBJ_NAME_TYPE_MD_METH, CORVANE_INIT_DIGEST_TABLE>;

// A null alias counts as success, because a nid may lack one of its two names. The result is false
// only when the table refuses an entry.
bool add_alias(const char *alias, const char *target)
{
    return alias == nullptr || OBJ_NAME_add(alias, OBJ_NAME_TYPE_MD_METH | OBJ_NAME_ALIAS, target) != 0;
}

}  // namespace

// Enters the method under its short and long names, then points the signature algorithm's names at
// the short one. A nid without a short name fails, while a missing long name is skipped. Entries
// made before a failure remain.
int EVP_add_digest(const EVP_MD *md)
{
    if (md == nullptr)
        return 0;
    const char *sn = OBJ_nid2sn(md->type);
    const char *ln = OBJ_nid2ln(md->type);
    if (sn == nullptr || !OBJ_NAME_add(sn, OBJ_NAME_TYPE_MD_METH, reinterpret_cast<const char *>(md)))
        return 0;
    if (ln != nullptr && !OBJ_NAME_add(ln, OBJ_NAME_TYPE_MD_METH, reinterpret_cast<const char *>(md)))
        return 0;
    // The second test keeps a digest whose two nids are equal from having its own name replaced by
    // an alias to itself.
    if (md->pkey_type != NID_undef && md->pkey_type != md->type)
        return add_alias(OBJ_nid2sn(md->pkey_type), sn) && add_alias(OBJ_nid2ln(md->pkey_type), sn);
    return 1;
}

// Shares the lookup used for ciphers, with the digest callback for learning provider names.
const EVP_MD *EVP_get_digestbyname(const char *name) { return names::by_name(name, crvn_evp_md_learn_names); }

void EVP_MD_do_all(void (*fn)(const EVP_MD *md, const char *from, const char *to, void *arg), void *arg)
{
    // Here false means unsorted; the sorted variant below differs only in this flag.
    names::walk(fn, arg, false);
}

void EVP_MD_do_all_sorted(void (*fn)(const EVP_MD *md, const char *from, const char *to, void *arg), void *arg)
{
    names::walk(fn, arg, true);
}

/* The digest-table stage of library initialisation. */
int crvn_add_all_digests_int(void)
{
    // Unlike add_alias, this takes names that are known to be present, so it has no null case.
    const auto alias = [](const char *a, const char *t) {
        return OBJ_NAME_add(a, OBJ_NAME_TYPE_MD_METH | OBJ_NAME_ALIAS, t) != 0;
    };
    // One && chain, so the first failure skips everything after it and gives 0. Each literal alias
    // follows the digest it belongs to: "ripemd" and "rmd160" come after EVP_ripemd160 has entered
    // its short name.
    return EVP_add_digest(EVP_md4()) && EVP_add_digest(EVP_md5()) && alias("ssl3-md5", SN_MD5)
           && EVP_add_digest(EVP_md5_sha1()) && EVP_add_digest(EVP_sha1()) && alias("ssl3-sha1", SN_SHA1)
           && alias(SN_RSA_SHA1_2, SN_RSA_SHA1) && EVP_add_digest(EVP_mdc2()) && EVP_add_digest(EVP_ripemd160())
           && alias("ripemd", SN_RIPEMD160) && alias("rmd160", SN_RIPEMD160) && EVP_add_digest(EVP_sha224())
           && EVP_add_digest(EVP_sha256()) && EVP_add_digest(EVP_sha384()) && EVP_add_digest(EVP_sha512())
           && EVP_add_digest(EVP_sha512_224()) && EVP_add_digest(EVP_sha512_256())
           && EVP_add_digest(EVP_whirlpool()) && EVP_add_digest(EVP_sm3()) && EVP_add_digest(EVP_blake2b512())
           && EVP_add_digest(EVP_blake2s256()) && EVP_add_digest(EVP_sha3_224()) && EVP_add_digest(EVP_sha3_256())
           && EVP_add_digest(EVP_sha3_384()) && EVP_add_digest(EVP_sha3_512()) && EVP_add_digest(EVP_shake128())
           && EVP_add_digest(EVP_shake256());
}
