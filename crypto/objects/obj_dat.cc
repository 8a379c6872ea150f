/*
 * Lookups between NIDs, names and encodings over the built-in table (its
 * records and three sorted indexes are generated from objects.txt) and the
 * objects added at run time, which are consulted first.
 */
#include <cstring>

#include "obj_local.h"

namespace {

#include "objects/obj_dat.inc"

static_assert(CRVN_NUM_NID == corvane::obj::kNumBuiltin, "the generated table and the NID counter disagree");

/*
 * Binary search of an index of NIDs.  `cmp(nid)` orders the key against the
 * record of `nid`.  Equal encodings may appear more than once in the
 * encoding index (two names for one arc); the first, lowest NID wins.
 */
template <typename Cmp>
int search_index(const unsigned short *index, int num, Cmp cmp)
{
    int lo = 0, hi = num;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        int c = cmp(index[mid]);
        if (c < 0) {
            hi = mid;
        } else if (c > 0) {
            lo = mid + 1;
        } else {
            while (mid > 0 && cmp(index[mid - 1]) == 0)
                --mid;
            return index[mid];
        }
    }
    return NID_undef;
}

int compare_encoding(const ASN1_OBJECT *a, const ASN1_OBJECT *b)
{
    if (a->length != b->length)
        return a->length < b->length ? -1 : 1;
    return a->length == 0 ? 0 : std::memcmp(a->data, b->data, static_cast<size_t>(a->length));
}

}  // namespace

namespace corvane::obj {

const ASN1_OBJECT *builtin_by_nid(int nid)
{
    if (nid < 0 || nid >= CRVN_NUM_NID)
        return nullptr;
    const ASN1_OBJECT *o = &nid_objs[nid];
    return nid == NID_undef || o->nid != NID_undef ? o : nullptr;
}

int builtin_sn2nid(const char *s)
{
    return search_index(sn_objs, CRVN_NUM_SN, [s](int nid) { return std::strcmp(s, nid_objs[nid].sn); });
}

int builtin_ln2nid(const char *s)
{
    return search_index(ln_objs, CRVN_NUM_LN, [s](int nid) { return std::strcmp(s, nid_objs[nid].ln); });
}

int builtin_obj2nid(const ASN1_OBJECT *o)
{
    return search_index(obj_objs, CRVN_NUM_OBJ, [o](int nid) { return compare_encoding(o, &nid_objs[nid]); });
}

/*
 * An added object of one kind, looked up under the read lock unless the
 * caller holds the lock.  `*failed` tells that the added objects could not
 * be consulted, which fails the whole lookup.
 */
static const ASN1_OBJECT *find_added(added_kind kind, const ASN1_OBJECT *key, bool lock, bool *failed)
{
    *failed = lock && !config_ready();
    if (*failed || !any_added())
        return nullptr;
    if (lock && !read_lock()) {
        *failed = true;
        return nullptr;
    }
    const ASN1_OBJECT *found = added_find(kind, key);
    if (lock)
        unlock();
    return found;
}

ASN1_OBJECT *nid2obj(int n, bool lock)
{
    if (n >= 0 && n < CRVN_NUM_NID) {
        const ASN1_OBJECT *o = builtin_by_nid(n);
        if (o == nullptr)
            ERR_raise(ERR_LIB_OBJ, OBJ_R_UNKNOWN_NID);
        return const_cast<ASN1_OBJECT *>(o);
    }
    ASN1_OBJECT key{};
    key.nid = n;
    bool failed;
    const ASN1_OBJECT *o = find_added(kByNid, &key, lock, &failed);
    /* With no added objects at all, an unknown NID is no error. */
    if (o == nullptr && !failed && any_added())
        ERR_raise(ERR_LIB_OBJ, OBJ_R_UNKNOWN_NID);
    return const_cast<ASN1_OBJECT *>(o);
}

int sn2nid(const char *s, bool lock)
{
    if (s == nullptr)
        return NID_undef;
    ASN1_OBJECT key{};
    key.sn = s;
    bool failed;
    if (const ASN1_OBJECT *o = find_added(kBySn, &key, lock, &failed))
        return o->nid;
    return failed ? NID_undef : builtin_sn2nid(s);
}

int ln2nid(const char *s, bool lock)
{
    if (s == nullptr)
        return NID_undef;
    ASN1_OBJECT key{};
    key.ln = s;
    bool failed;
    if (const ASN1_OBJECT *o = find_added(kByLn, &key, lock, &failed))
        return o->nid;
    return failed ? NID_undef : builtin_ln2nid(s);
}

int obj2nid(const ASN1_OBJECT *o, bool lock)
{
    if (o == nullptr)
        return NID_undef;
    if (o->nid != NID_undef)
        return o->nid;
    if (o->length <= 0 || o->data == nullptr)
        return NID_undef;
    bool failed;
    if (const ASN1_OBJECT *a = find_added(kByData, o, lock, &failed))
        return a->nid;
    return failed ? NID_undef : builtin_obj2nid(o);
}

}  // namespace corvane::obj

using namespace corvane::obj;

ASN1_OBJECT *OBJ_nid2obj(int n) { return nid2obj(n, true); }

const char *OBJ_nid2sn(int n)
{
    const ASN1_OBJECT *o = nid2obj(n, true);
    return o == nullptr ? nullptr : o->sn;
}

const char *OBJ_nid2ln(int n)
{
    const ASN1_OBJECT *o = nid2obj(n, true);
    return o == nullptr ? nullptr : o->ln;
}

int OBJ_sn2nid(const char *s) { return sn2nid(s, true); }
int OBJ_ln2nid(const char *s) { return ln2nid(s, true); }
int OBJ_obj2nid(const ASN1_OBJECT *o) { return obj2nid(o, true); }
