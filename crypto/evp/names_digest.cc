/* The legacy digest name table: short and long names of each method's
 * nid, with its signature algorithm's names as aliases. */
#include <corvane/crypto.h>
#include <corvane/evp.h>
#include <corvane/objects.h>

#include "internal/evp_md.h"
#include "internal/namemap.h"

namespace {

bool add_alias(const char *alias, const char *target)
{
    return alias == nullptr || OBJ_NAME_add(alias, OBJ_NAME_TYPE_MD_METH | OBJ_NAME_ALIAS, target) != 0;
}

struct by_number {
    const EVP_MD *found;
};

void try_name(const char *name, void *data)
{
    auto *s = static_cast<by_number *>(data);
    if (s->found == nullptr)
        s->found = reinterpret_cast<const EVP_MD *>(OBJ_NAME_get(name, OBJ_NAME_TYPE_MD_METH));
}

struct do_all_arg {
    void (*fn)(const EVP_MD *md, const char *from, const char *to, void *arg);
    void *arg;
};

void do_all_one(const OBJ_NAME *nm, void *arg)
{
    auto *a = static_cast<do_all_arg *>(arg);
    if (nm->alias)
        a->fn(nullptr, nm->name, nm->data, a->arg);
    else
        a->fn(reinterpret_cast<const EVP_MD *>(nm->data), nm->name, nullptr, a->arg);
}

}  // namespace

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
    if (md->pkey_type != NID_undef && md->pkey_type != md->type)
        return add_alias(OBJ_nid2sn(md->pkey_type), sn) && add_alias(OBJ_nid2ln(md->pkey_type), sn);
    return 1;
}

const EVP_MD *EVP_get_digestbyname(const char *name)
{
    if (name == nullptr || !CORVANE_init_crypto(CORVANE_INIT_DIGEST_TABLE, nullptr))
        return nullptr;
    const auto *md = reinterpret_cast<const EVP_MD *>(OBJ_NAME_get(name, OBJ_NAME_TYPE_MD_METH));
    if (md != nullptr)
        return md;
    /* A provider name of the same algorithm may be what the table knows. */
    crvn_evp_md_learn_names(name);
    CRVN_NAMEMAP *nm = crvn_namemap_stored(nullptr);
    int number = nm != nullptr ? crvn_namemap_name2num(nm, name) : 0;
    if (number == 0)
        return nullptr;
    by_number s{nullptr};
    crvn_namemap_doall_names(nm, number, try_name, &s);
    return s.found;
}

void EVP_MD_do_all(void (*fn)(const EVP_MD *md, const char *from, const char *to, void *arg), void *arg)
{
    if (fn == nullptr || !CORVANE_init_crypto(CORVANE_INIT_DIGEST_TABLE, nullptr))
        return;
    do_all_arg a{fn, arg};
    OBJ_NAME_do_all(OBJ_NAME_TYPE_MD_METH, do_all_one, &a);
}

void EVP_MD_do_all_sorted(void (*fn)(const EVP_MD *md, const char *from, const char *to, void *arg), void *arg)
{
    if (fn == nullptr || !CORVANE_init_crypto(CORVANE_INIT_DIGEST_TABLE, nullptr))
        return;
    do_all_arg a{fn, arg};
    OBJ_NAME_do_all_sorted(OBJ_NAME_TYPE_MD_METH, do_all_one, &a);
}

/* The digest-table stage of library initialisation. */
int crvn_add_all_digests_int(void)
{
    const auto alias = [](const char *a, const char *t) {
        return OBJ_NAME_add(a, OBJ_NAME_TYPE_MD_METH | OBJ_NAME_ALIAS, t) != 0;
    };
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
