/*
 * The hash table: linear hashing over chains of untyped pointers, growing
 * and shrinking one bucket at a time, with usage statistics.  Typed tables
 * (LHASH_OF) are thin wrappers that cast to and from the untyped one.
 */
#ifndef CORVANE_LHASH_H
#define CORVANE_LHASH_H

#include <stdio.h>
#include <corvane/export.h>
#include <corvane/types.h>

/* Declares a chained hash table that stores untyped pointers, and macros that generate a typed
   front end for each element type. A generated lh_T_new casts the caller's hash and comparison
   callbacks to the untyped pointer types, builds the table with CORVANE_LH_new and attaches
   matching thunks with CORVANE_LH_set_thunks. Later typed calls cast the table pointer and
   forward. LHASH_OF(T) is only declared, never completed, so a typed pointer is really a
   CORVANE_LHASH pointer under another name. Walks differ in that they bring their callback and its
   thunk with each call. */
CRVN_BEGIN_C

typedef struct corvane_lhash_st CORVANE_LHASH;

/* Has to agree with the hash function: two elements that compare as equal must also hash to the
   same value, or a lookup searches a different chain and misses the stored one. In a typed table
   the value held under this type is really an lh_T_compfunc, so it may only be called after the
   thunk has cast it back; calling a function through an incompatible type is undefined behaviour
   in C. */
typedef int (*CORVANE_LH_COMPFUNC)(const void *, const void *);
/* The result picks the chain, so the fields it reads must not change while the element is in the
   table. The width of unsigned long depends on the platform (32 bits on 64-bit Windows, 64 bits on
   64-bit Linux), so hash values should not be stored or exchanged between systems. */
typedef unsigned long (*CORVANE_LH_HASHFUNC)(const void *);
/* The element arrives non-const, so a callback can update it, but not the fields that the hash or
   comparison reads. The callback returns nothing and therefore has no way to ask the walk to stop
   early. */
typedef void (*CORVANE_LH_DOALL_FUNC)(void *);
/* The element comes first and the caller's own pointer second. That second pointer is how a
   callback collects results without globals, for example by pointing at a counter it increments
   for each element. */
typedef void (*CORVANE_LH_DOALL_FUNCARG)(void *, void *);

/*
 * Thunks let typed tables keep their callbacks' real types: the table calls
 * the thunk with the callback as it was given, and the thunk (generated per
 * element type) casts it back before the call.  A NULL thunk means the
 * callback already has the untyped signature.
 */
typedef int (*CORVANE_LH_COMPFUNC_THUNK)(const void *a, const void *b, CORVANE_LH_COMPFUNC cmp);
/* Receives the element and the callback as stored. For an element type FOO, lh_FOO_hashthunk turns
   the callback back into a function taking const FOO *, calls it with the cast element and returns
   its result unchanged. */
typedef unsigned long (*CORVANE_LH_HASHFUNC_THUNK)(const void *data, CORVANE_LH_HASHFUNC hash);
/* Handed over with each walk rather than attached to the table, since every walk may use a
   different callback. The hash and comparison thunks are attached once, through
   CORVANE_LH_set_thunks. */
typedef void (*CORVANE_LH_DOALL_FUNC_THUNK)(void *node, CORVANE_LH_DOALL_FUNC fn);
/* The argument passes through the thunk as well, so that a thunk made by DEFINE_LHASH_DOALL_ARG
   can restore the real type of both the element and the argument before the call. */
typedef void (*CORVANE_LH_DOALL_FUNCARG_THUNK)(void *node, void *arg, CORVANE_LH_DOALL_FUNCARG fn);

/* NULL functions mean CORVANE_LH_strhash and plain string comparison. */
CRVN_EXPORT CORVANE_LHASH *CORVANE_LH_new(CORVANE_LH_HASHFUNC h, CORVANE_LH_COMPFUNC c);
/* No element destructor is passed in, and lh_T_free only casts and forwards. Elements that need
   their own cleanup have to be visited with a walk before this call, because the table cannot be
   walked afterwards. */
CRVN_EXPORT void CORVANE_LH_free(CORVANE_LHASH *lh);
CRVN_EXPORT void CORVANE_LH_flush(CORVANE_LHASH *lh);
/* The table keeps the pointer it is given, so the element must stay valid for as long as it is
   stored. The result is an element pointer, which lh_T_insert casts to T *, and not a success
   flag. */
CRVN_EXPORT void *CORVANE_LH_insert(CORVANE_LHASH *lh, void *data);
/* The const argument serves as a search key. Only the fields read by the hash and comparison
   functions matter, so a partly filled element on the stack is enough to name the one to remove. */
CRVN_EXPORT void *CORVANE_LH_delete(CORVANE_LHASH *lh, const void *data);
/* Takes the same kind of key as CORVANE_LH_delete. The table is non-const even for a lookup, so
   this declaration gives no promise that concurrent lookups leave it untouched. The element comes
   back non-const; changing a field that is hashed through that pointer would leave it in the wrong
   chain. */
CRVN_EXPORT void *CORVANE_LH_retrieve(CORVANE_LHASH *lh, const void *data);
/* The callback must not insert into or delete from the table. */
CRVN_EXPORT void CORVANE_LH_doall(CORVANE_LHASH *lh, CORVANE_LH_DOALL_FUNC func);
/* The ban on inserting and deleting matters here too: either may split or merge a bucket and so
   move elements between chains in the middle of a walk. With no thunk parameter, func must really
   have the untyped signature; callbacks with typed parameters go through
   CORVANE_LH_doall_arg_thunk. */
CRVN_EXPORT void CORVANE_LH_doall_arg(CORVANE_LHASH *lh, CORVANE_LH_DOALL_FUNCARG func, void *arg);
CRVN_EXPORT int CORVANE_LH_error(CORVANE_LHASH *lh);
/* Accepts a const table, whereas the generated lh_T_num_items takes a non-const one, so code
   holding a const typed table cannot call the wrapper without a cast. */
CRVN_EXPORT unsigned long CORVANE_LH_num_items(const CORVANE_LHASH *lh);
CRVN_EXPORT unsigned long CORVANE_LH_get_down_load(const CORVANE_LHASH *lh);
CRVN_EXPORT void CORVANE_LH_set_down_load(CORVANE_LHASH *lh, unsigned long down_load);
/* As the default hash it is applied to the element pointer itself, which suits tables whose
   elements are plain strings. For a struct keyed by a string member, supply a hash function that
   calls this on the member, together with a comparison of the same member. */
CRVN_EXPORT unsigned long CORVANE_LH_strhash(const char *c);

/* Statistics to a standard stream; 1 on success, 0 when it cannot be written. */
CRVN_EXPORT int CORVANE_LH_stats(const CORVANE_LHASH *lh, FILE *fp);
CRVN_EXPORT int CORVANE_LH_node_stats(const CORVANE_LHASH *lh, FILE *fp);
/* Each of the three stream forms has a typed wrapper, which adds const to the table when it
   forwards and returns the result unchanged. */
CRVN_EXPORT int CORVANE_LH_node_usage_stats(const CORVANE_LHASH *lh, FILE *fp);
/* The same texts written to a channel; 1 when every line was written. */
CRVN_EXPORT int CORVANE_LH_stats_bio(const CORVANE_LHASH *lh, BIO *out);
/* DEFINE_LHASH_OF generates no wrappers for the channel forms, so a typed table has to be cast to
   const CORVANE_LHASH * before it is passed here. */
CRVN_EXPORT int CORVANE_LH_node_stats_bio(const CORVANE_LHASH *lh, BIO *out);
CRVN_EXPORT int CORVANE_LH_node_usage_stats_bio(const CORVANE_LHASH *lh, BIO *out);

/* The thunked forms used by typed tables. */
CRVN_EXPORT CORVANE_LHASH *CORVANE_LH_set_thunks(CORVANE_LHASH *lh, CORVANE_LH_HASHFUNC_THUNK hash_thunk,
                                                 CORVANE_LH_COMPFUNC_THUNK comp_thunk);
/* func and thunk must belong together, because the thunk decides which type func is cast back to.
   lh_T_doall pairs them: it casts fn to the untyped form and passes lh_T_doallthunk, which
   reverses that cast for each node. */
CRVN_EXPORT void CORVANE_LH_doall_thunk(CORVANE_LHASH *lh, CORVANE_LH_DOALL_FUNC func,
                                        CORVANE_LH_DOALL_FUNC_THUNK thunk);
/* Serves both typed forms with an argument. lh_T_doall_arg pairs its callback with a thunk that
   leaves arg as void *, while functions from DEFINE_LHASH_DOALL_ARG use a thunk that casts arg to
   its declared type. */
CRVN_EXPORT void CORVANE_LH_doall_arg_thunk(CORVANE_LHASH *lh, CORVANE_LH_DOALL_FUNCARG func, void *arg,
                                            CORVANE_LH_DOALL_FUNCARG_THUNK thunk);

/* ---- typed tables ------------------------------------------------------ */
#define LHASH_OF(type) struct lhash_st_##type

/*
 * DEFINE_LHASH_OF(t) declares LHASH_OF(t) holding t * and the functions
 * lh_t_new, lh_t_insert, lh_t_retrieve, ... with the element type in their
 * signatures.  lh_t_doall_arg passes a void * argument;
 * DEFINE_LHASH_DOALL_ARG(t, a) adds lh_t_doall_a for an argument of type a *.
 */
#define DEFINE_LHASH_OF(type)                                                                                \
    LHASH_OF(type);                                                                                          \
    typedef unsigned long (*lh_##type##_hashfunc)(const type *a);                                            \
    typedef int (*lh_##type##_compfunc)(const type *a, const type *b);                                       \
    typedef void (*lh_##type##_doallfunc)(type *a);                                                          \
    typedef void (*lh_##type##_doallargfunc)(type *a, void *arg);                                            \
    static inline unsigned long lh_##type##_hashthunk(const void *data, CORVANE_LH_HASHFUNC hfn)             \
    {                                                                                                        \
        return ((lh_##type##_hashfunc)(void (*)(void))hfn)((const type *)data);                              \
    }                                                                                                        \
    static inline int lh_##type##_compthunk(const void *a, const void *b, CORVANE_LH_COMPFUNC cfn)           \
    {                                                                                                        \
        return ((lh_##type##_compfunc)(void (*)(void))cfn)((const type *)a, (const type *)b);                \
    }                                                                                                        \
    static inline void lh_##type##_doallthunk(void *node, CORVANE_LH_DOALL_FUNC fn)                          \
    {                                                                                                        \
        ((lh_##type##_doallfunc)(void (*)(void))fn)((type *)node);                                           \
    }                                                                                                        \
    static inline void lh_##type##_doallargthunk(void *node, void *arg, CORVANE_LH_DOALL_FUNCARG fn)         \
    {                                                                                                        \
        ((lh_##type##_doallargfunc)(void (*)(void))fn)((type *)node, arg);                                   \
    }                                                                                                        \
    static inline LHASH_OF(type) *lh_##type##_new(lh_##type##_hashfunc hfn, lh_##type##_compfunc cfn)       \
    {                                                                                                        \
        CORVANE_LHASH *lh = CORVANE_LH_new((CORVANE_LH_HASHFUNC)(void (*)(void))hfn,                         \
                                           (CORVANE_LH_COMPFUNC)(void (*)(void))cfn);                        \
        return (LHASH_OF(type) *)CORVANE_LH_set_thunks(lh, lh_##type##_hashthunk, lh_##type##_compthunk);    \
    }                                                                                                        \
    static inline void lh_##type##_free(LHASH_OF(type) *lh)                                                  \
    {                                                                                                        \
        CORVANE_LH_free((CORVANE_LHASH *)lh);                                                                \
    }                                                                                                        \
    static inline void lh_##type##_flush(LHASH_OF(type) *lh)                                                 \
    {                                                                                                        \
        CORVANE_LH_flush((CORVANE_LHASH *)lh);                                                               \
    }                                                                                                        \
    static inline type *lh_##type##_insert(LHASH_OF(type) *lh, type *d)                                      \
    {                                                                                                        \
        return (type *)CORVANE_LH_insert((CORVANE_LHASH *)lh, d);                                            \
    }                                                                                                        \
    static inline type *lh_##type##_delete(LHASH_OF(type) *lh, const type *d)                                \
    {                                                                                                        \
        return (type *)CORVANE_LH_delete((CORVANE_LHASH *)lh, d);                                            \
    }                                                                                                        \
    static inline type *lh_##type##_retrieve(LHASH_OF(type) *lh, const type *d)                              \
    {                                                                                                        \
        return (type *)CORVANE_LH_retrieve((CORVANE_LHASH *)lh, d);                                          \
    }                                                                                                        \
    static inline int lh_##type##_error(LHASH_OF(type) *lh)                                                  \
    {                                                                                                        \
        return CORVANE_LH_error((CORVANE_LHASH *)lh);                                                        \
    }                                                                                                        \
    static inline unsigned long lh_##type##_num_items(LHASH_OF(type) *lh)                                    \
    {                                                                                                        \
        return CORVANE_LH_num_items((CORVANE_LHASH *)lh);                                                    \
    }                                                                                                        \
    static inline unsigned long lh_##type##_get_down_load(LHASH_OF(type) *lh)                                \
    {                                                                                                        \
        return CORVANE_LH_get_down_load((CORVANE_LHASH *)lh);                                                \
    }                                                                                                        \
    static inline void lh_##type##_set_down_load(LHASH_OF(type) *lh, unsigned long dl)                       \
    {                                                                                                        \
        CORVANE_LH_set_down_load((CORVANE_LHASH *)lh, dl);                                                   \
    }                                                                                                        \
    static inline void lh_##type##_doall(LHASH_OF(type) *lh, lh_##type##_doallfunc fn)                       \
    {                                                                                                        \
        CORVANE_LH_doall_thunk((CORVANE_LHASH *)lh, (CORVANE_LH_DOALL_FUNC)(void (*)(void))fn,               \
                               lh_##type##_doallthunk);                                                      \
    }                                                                                                        \
    static inline void lh_##type##_doall_arg(LHASH_OF(type) *lh, lh_##type##_doallargfunc fn, void *arg)     \
    {                                                                                                        \
        CORVANE_LH_doall_arg_thunk((CORVANE_LHASH *)lh, (CORVANE_LH_DOALL_FUNCARG)(void (*)(void))fn, arg,   \
                                   lh_##type##_doallargthunk);                                               \
    }                                                                                                        \
    static inline int lh_##type##_stats(LHASH_OF(type) *lh, FILE *fp)                                        \
    {                                                                                                        \
        return CORVANE_LH_stats((const CORVANE_LHASH *)lh, fp);                                              \
    }                                                                                                        \
    static inline int lh_##type##_node_stats(LHASH_OF(type) *lh, FILE *fp)                                   \
    {                                                                                                        \
        return CORVANE_LH_node_stats((const CORVANE_LHASH *)lh, fp);                                         \
    }                                                                                                        \
    static inline int lh_##type##_node_usage_stats(LHASH_OF(type) *lh, FILE *fp)                             \
    {                                                                                                        \
        return CORVANE_LH_node_usage_stats((const CORVANE_LHASH *)lh, fp);                                   \
    }

/* With FOO and BAR this yields lh_FOO_doall_BAR, its callback type and its thunk.
   DEFINE_LHASH_OF(FOO) must come first, since it declares the table struct at file scope. Both
   names are pasted into identifiers, so each must be a single word: unsigned char needs a typedef.
   An argument type called arg would clash with the existing lh_FOO_doall_arg, and repeating a pair
   in one translation unit redefines its functions. The step through void (*)(void) is a neutral
   function type that keeps compilers from warning about the cast between incompatible ones. */
#define DEFINE_LHASH_DOALL_ARG(type, argtype)                                                                \
    typedef void (*lh_##type##_doall_##argtype##_func)(type *a, argtype *arg);                               \
    static inline void lh_##type##_doall_##argtype##_thunk(void *node, void *arg,                            \
                                                           CORVANE_LH_DOALL_FUNCARG fn)                      \
    {                                                                                                        \
        ((lh_##type##_doall_##argtype##_func)(void (*)(void))fn)((type *)node, (argtype *)arg);              \
    }                                                                                                        \
    static inline void lh_##type##_doall_##argtype(LHASH_OF(type) *lh,                                       \
                                                   lh_##type##_doall_##argtype##_func fn, argtype *arg)      \
    {                                                                                                        \
        CORVANE_LH_doall_arg_thunk((CORVANE_LHASH *)lh, (CORVANE_LH_DOALL_FUNCARG)(void (*)(void))fn,        \
                                   (void *)arg, lh_##type##_doall_##argtype##_thunk);                        \
    }

/* Ends the C linkage block, which in C++ keeps the exported names unmangled; in C both macros
   expand to nothing. The table macros expand where they are used, so their inline functions take
   the linkage in force there and not that of this block. */
CRVN_END_C

#endif
