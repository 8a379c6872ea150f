/*
 * Shared between the files of the object family: the built-in table lookups
 * and the table of objects added at run time.
 *
 * Functions taking `lock` take the added-object lock themselves when it is
 * true; a caller that already holds the write lock passes false.
 */
#ifndef CRVN_OBJ_LOCAL_H
#define CRVN_OBJ_LOCAL_H

#include "internal/cryptlib.h"
#include "internal/objects.h"

namespace corvane::obj {

/* The kinds of index entries of an added object. */
enum added_kind : int { kByData = 0, kBySn = 1, kByLn = 2, kByNid = 3 };

/* ---- built-in table (obj_dat.cc) ---- */
/* NIDs 0 to kNumBuiltin - 1 are built in; added objects count on from there. */
constexpr int kNumBuiltin = 1234;
/* The record of an assigned built-in NID, else NULL (no error). */
const ASN1_OBJECT *builtin_by_nid(int nid);
int builtin_sn2nid(const char *s);
int builtin_ln2nid(const char *s);
int builtin_obj2nid(const ASN1_OBJECT *o);

/* ---- added objects (obj_add.cc) ---- */
/* Objects defined by the configuration file must exist before a lookup
 * consults the added objects: requests that stage; false on failure (raised). */
[[nodiscard]] bool config_ready();
/* Request the configuration stage and take the lock; false on failure (raised). */
[[nodiscard]] bool read_lock();
[[nodiscard]] bool write_lock();
void unlock();
/* True once any object was added; the table then lives until cleanup. */
bool any_added();
/* The added object whose `kind` key equals that of `key`; caller holds the lock. */
const ASN1_OBJECT *added_find(added_kind kind, const ASN1_OBJECT *key);

/* ---- lookups over both tables (obj_dat.cc) ---- */
int sn2nid(const char *s, bool lock);
int ln2nid(const char *s, bool lock);
int obj2nid(const ASN1_OBJECT *o, bool lock);
/* The built-in or added record of a NID; raises "unknown nid" as OBJ_nid2obj does. */
ASN1_OBJECT *nid2obj(int n, bool lock);

/* ---- text (obj_txt.cc) ---- */
ASN1_OBJECT *txt2obj(const char *s, int no_name, bool lock);

}  // namespace corvane::obj

#endif
