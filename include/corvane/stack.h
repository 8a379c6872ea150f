/*
 * The growable stack: an ordered array of untyped pointers with an optional
 * comparator and lazy sorting.  Typed stacks (STACK_OF) are thin wrappers
 * that cast to and from the untyped one.
 */
#ifndef CORVANE_STACK_H
#define CORVANE_STACK_H

#include <corvane/export.h>

/* Presents one untyped pointer stack behind an opaque handle and generates type-checked front ends
   for it by macro. A typed handle is a struct left incomplete here, so a generated function can
   only cast it to CORVANE_STACK and forward to the matching CORVANE_sk_ function. Callbacks are
   cast to an untyped signature on the way in and need a thunk to turn them back. The comparison
   thunk is installed in the stack when a typed stack is created or its comparator replaced, while
   the free and copy thunks are handed over with each call that uses them. */
CRVN_BEGIN_C

typedef struct corvane_stack_st CORVANE_STACK;

/* A comparator receives pointers to the two element pointers. */
typedef int (*CORVANE_sk_compfunc)(const void *, const void *);
/* Receives the element pointer itself, not a pointer to the slot as a comparator does. For a typed
   stack the value held in this type is really the address of a function taking t2 *, and calling
   it directly through this type would be undefined behaviour; it must go through the free thunk. */
typedef void (*CORVANE_sk_freefunc)(void *);
/* Takes one element as const and returns the pointer for its copy. As with the free callback, a
   typed stack passes a function of another real type here, which may be called only after the copy
   thunk has cast it back. */
typedef void *(*CORVANE_sk_copyfunc)(const void *);

/*
 * Thunks let typed stacks keep their callbacks' real types: the stack calls
 * the thunk with the callback as it was given, and the thunk (generated per
 * element type) casts it back before the call.  A NULL thunk means the
 * callback already has the untyped signature.
 */
typedef int (*CORVANE_sk_cmp_thunk)(CORVANE_sk_compfunc cmp, const void *a, const void *b);
/* The generated thunk casts fn back and calls it without testing it, so code that runs a thunk
   must already know that fn is not null. The thunk itself is non-null even when the callback is
   null. */
typedef void (*CORVANE_sk_free_thunk)(CORVANE_sk_freefunc fn, void *p);
/* The generated thunk casts its result to void *, which also drops the const of a
   DEFINE_STACK_OF_CONST element, so one untyped signature serves both kinds of stack. */
typedef void *(*CORVANE_sk_copy_thunk)(CORVANE_sk_copyfunc fn, const void *p);

/* The typed form passes its comparator in under a borrowed type and hands the returned pointer
   straight to CORVANE_sk_set_thunks, without a null check in between. No comparison can happen
   between the two calls, so the comparator is not used before its thunk is in place. */
CRVN_EXPORT CORVANE_STACK *CORVANE_sk_new(CORVANE_sk_compfunc cmp);
/* The typed form installs the comparison thunk here too, although there is no comparator yet to go
   with it. */
CRVN_EXPORT CORVANE_STACK *CORVANE_sk_new_null(void);
/* The typed form wraps this call in CORVANE_sk_set_thunks just as it does for CORVANE_sk_new, so
   any new constructor added to the macro needs the same wrapping. */
CRVN_EXPORT CORVANE_STACK *CORVANE_sk_new_reserve(CORVANE_sk_compfunc cmp, int n);
/* No element callback is passed, so the elements stay the caller's to release. Use the pop_free
   form when the stack owns what it points at. */
CRVN_EXPORT void CORVANE_sk_free(CORVANE_STACK *sk);
/* Only for callbacks that really have the untyped signature, since there is no thunk argument. The
   typed sk_name_pop_free therefore does not come here but goes to CORVANE_sk_pop_free_thunk. */
CRVN_EXPORT void CORVANE_sk_pop_free(CORVANE_STACK *sk, CORVANE_sk_freefunc fn);
/* Like CORVANE_sk_free this has no callback for the elements, so pointers that own memory must be
   released by the caller or kept elsewhere. */
CRVN_EXPORT void CORVANE_sk_zero(CORVANE_STACK *sk);

CRVN_EXPORT int CORVANE_sk_num(const CORVANE_STACK *sk);
/* The const covers the stack and not the element: a plain void * comes back even from a const
   stack. The typed wrapper casts it to t2 *, which puts the const back for stacks of const
   elements. */
CRVN_EXPORT void *CORVANE_sk_value(const CORVANE_STACK *sk, int i);
/* The index comes before the data here, while CORVANE_sk_insert takes the data first and the
   position last. */
CRVN_EXPORT void *CORVANE_sk_set(CORVANE_STACK *sk, int i, const void *data);
/* The data parameter is const void * so that stacks of const and non-const elements share one
   entry point. The constness is lost inside the untyped stack and returns only through the cast to
   t2 * in the typed value, pop, shift, delete and set wrappers. */
CRVN_EXPORT int CORVANE_sk_push(CORVANE_STACK *sk, const void *data);
CRVN_EXPORT int CORVANE_sk_unshift(CORVANE_STACK *sk, const void *data);
CRVN_EXPORT int CORVANE_sk_insert(CORVANE_STACK *sk, const void *data, int where);
CRVN_EXPORT void *CORVANE_sk_pop(CORVANE_STACK *sk);
CRVN_EXPORT void *CORVANE_sk_shift(CORVANE_STACK *sk);
CRVN_EXPORT void *CORVANE_sk_delete(CORVANE_STACK *sk, int i);
/* Takes the element pointer itself where CORVANE_sk_delete takes an index, so a caller need not
   look up the position first. */
CRVN_EXPORT void *CORVANE_sk_delete_ptr(CORVANE_STACK *sk, const void *p);
CRVN_EXPORT int CORVANE_sk_reserve(CORVANE_STACK *sk, int n);

/* Both sort the stack first when it has a comparator and is not sorted. */
CRVN_EXPORT int CORVANE_sk_find(CORVANE_STACK *sk, const void *data);
/* The key is an ordinary element pointer, not the pointer to a pointer that comparators receive.
   The stack parameter is not const because a lookup may sort: an index obtained earlier can then
   name a different element, and lookups on a stack shared between threads are not plain reads
   while it is unsorted. */
CRVN_EXPORT int CORVANE_sk_find_ex(CORVANE_STACK *sk, const void *data);
/* Sorting moves elements, so indexes saved before the call must not be reused after it. */
CRVN_EXPORT void CORVANE_sk_sort(CORVANE_STACK *sk);
/* Takes a const stack, so asking cannot trigger the lazy sort the way a find does. */
CRVN_EXPORT int CORVANE_sk_is_sorted(const CORVANE_STACK *sk);
/* Returns the comparator that was set before. The typed form casts that value back to its own
   comparator type, which is valid because a function pointer survives a round trip through another
   function pointer type, and then sets the comparison thunk again so that the new comparator is
   paired with the thunk of its element type. */
CRVN_EXPORT CORVANE_sk_compfunc CORVANE_sk_set_cmp_func(CORVANE_STACK *sk, CORVANE_sk_compfunc cmp);
/* No copy callback is involved, so both stacks point at the same elements and only one of them may
   release them. The typed wrapper does not call CORVANE_sk_set_thunks on the result, so it depends
   on the comparison thunk being carried over together with the comparator. */
CRVN_EXPORT CORVANE_STACK *CORVANE_sk_dup(const CORVANE_STACK *sk);
/* For callbacks with the untyped signature only; the typed wrapper uses the thunked form below. */
CRVN_EXPORT CORVANE_STACK *CORVANE_sk_deep_copy(const CORVANE_STACK *sk, CORVANE_sk_copyfunc copy_fn,
                                               CORVANE_sk_freefunc free_fn);

/* The thunked forms used by typed stacks. */
CRVN_EXPORT CORVANE_STACK *CORVANE_sk_set_thunks(CORVANE_STACK *sk, CORVANE_sk_cmp_thunk cmp_thunk);
/* The typed wrapper passes its thunk whatever fn is, so a test for "no callback" has to look at fn
   and not at the thunk. */
CRVN_EXPORT void CORVANE_sk_pop_free_thunk(CORVANE_STACK *sk, CORVANE_sk_freefunc fn,
                                           CORVANE_sk_free_thunk thunk);
/* Each callback is followed directly by its own thunk: copy, copy thunk, free, free thunk. There
   is no parameter for a comparison thunk, and the typed wrapper does not install one afterwards,
   so it has to come from the source stack. */
CRVN_EXPORT CORVANE_STACK *CORVANE_sk_deep_copy_thunk(const CORVANE_STACK *sk, CORVANE_sk_copyfunc copy_fn,
                                                     CORVANE_sk_copy_thunk copy_thunk,
                                                     CORVANE_sk_freefunc free_fn,
                                                     CORVANE_sk_free_thunk free_thunk);

/* ---- typed stacks ------------------------------------------------------ */
#define STACK_OF(type) struct stack_st_##type

/*
 * DEFINE_STACK_OF(t) declares STACK_OF(t) holding t * and the functions
 * sk_t_num, sk_t_value, sk_t_new, ... with the element type in their
 * signatures.  DEFINE_STACK_OF_CONST(t) holds const t *.
 * DEFINE_SPECIAL_STACK_OF(name, t) names the stack after `name`.
 */
#define CRVN_SK_DEFINE_(name, t1, t2)                                                                     \
    STACK_OF(name);                                                                                       \
    typedef int (*sk_##name##_compfunc)(const t1 *const *a, const t1 *const *b);                          \
    typedef void (*sk_##name##_freefunc)(t2 *a);                                                          \
    typedef t2 *(*sk_##name##_copyfunc)(const t1 *a);                                                     \
    static inline int sk_##name##_cmpthunk(CORVANE_sk_compfunc cmp, const void *a, const void *b)         \
    {                                                                                                     \
        return ((sk_##name##_compfunc)(void (*)(void))cmp)((const t1 *const *)a, (const t1 *const *)b);   \
    }                                                                                                     \
    static inline void sk_##name##_freethunk(CORVANE_sk_freefunc fn, void *p)                             \
    {                                                                                                     \
        ((sk_##name##_freefunc)(void (*)(void))fn)((t2 *)p);                                              \
    }                                                                                                     \
    static inline void *sk_##name##_copythunk(CORVANE_sk_copyfunc fn, const void *p)                      \
    {                                                                                                     \
        return (void *)((sk_##name##_copyfunc)(void (*)(void))fn)((const t1 *)p);                         \
    }                                                                                                     \
    static inline int sk_##name##_num(const STACK_OF(name) *sk)                                           \
    {                                                                                                     \
        return CORVANE_sk_num((const CORVANE_STACK *)sk);                                                 \
    }                                                                                                     \
    static inline t2 *sk_##name##_value(const STACK_OF(name) *sk, int i)                                  \
    {                                                                                                     \
        return (t2 *)CORVANE_sk_value((const CORVANE_STACK *)sk, i);                                      \
    }                                                                                                     \
    static inline STACK_OF(name) *sk_##name##_new(sk_##name##_compfunc cmp)                               \
    {                                                                                                     \
        return (STACK_OF(name) *)CORVANE_sk_set_thunks(                                                   \
            CORVANE_sk_new((CORVANE_sk_compfunc)(void (*)(void))cmp), sk_##name##_cmpthunk);              \
    }                                                                                                     \
    static inline STACK_OF(name) *sk_##name##_new_null(void)                                              \
    {                                                                                                     \
        return (STACK_OF(name) *)CORVANE_sk_set_thunks(CORVANE_sk_new_null(), sk_##name##_cmpthunk);      \
    }                                                                                                     \
    static inline STACK_OF(name) *sk_##name##_new_reserve(sk_##name##_compfunc cmp, int n)                \
    {                                                                                                     \
        return (STACK_OF(name) *)CORVANE_sk_set_thunks(                                                   \
            CORVANE_sk_new_reserve((CORVANE_sk_compfunc)(void (*)(void))cmp, n), sk_##name##_cmpthunk);   \
    }                                                                                                     \
    static inline int sk_##name##_reserve(STACK_OF(name) *sk, int n)                                      \
    {                                                                                                     \
        return CORVANE_sk_reserve((CORVANE_STACK *)sk, n);                                                \
    }                                                                                                     \
    static inline void sk_##name##_free(STACK_OF(name) *sk)                                               \
    {                                                                                                     \
        CORVANE_sk_free((CORVANE_STACK *)sk);                                                             \
    }                                                                                                     \
    static inline void sk_##name##_zero(STACK_OF(name) *sk)                                               \
    {                                                                                                     \
        CORVANE_sk_zero((CORVANE_STACK *)sk);                                                             \
    }                                                                                                     \
    static inline t2 *sk_##name##_delete(STACK_OF(name) *sk, int i)                                       \
    {                                                                                                     \
        return (t2 *)CORVANE_sk_delete((CORVANE_STACK *)sk, i);                                           \
    }                                                                                                     \
    static inline t2 *sk_##name##_delete_ptr(STACK_OF(name) *sk, t2 *p)                                   \
    {                                                                                                     \
        return (t2 *)CORVANE_sk_delete_ptr((CORVANE_STACK *)sk, (const void *)p);                         \
    }                                                                                                     \
    static inline int sk_##name##_push(STACK_OF(name) *sk, t2 *p)                                         \
    {                                                                                                     \
        return CORVANE_sk_push((CORVANE_STACK *)sk, (const void *)p);                                     \
    }                                                                                                     \
    static inline int sk_##name##_unshift(STACK_OF(name) *sk, t2 *p)                                      \
    {                                                                                                     \
        return CORVANE_sk_unshift((CORVANE_STACK *)sk, (const void *)p);                                  \
    }                                                                                                     \
    static inline t2 *sk_##name##_pop(STACK_OF(name) *sk)                                                 \
    {                                                                                                     \
        return (t2 *)CORVANE_sk_pop((CORVANE_STACK *)sk);                                                 \
    }                                                                                                     \
    static inline t2 *sk_##name##_shift(STACK_OF(name) *sk)                                               \
    {                                                                                                     \
        return (t2 *)CORVANE_sk_shift((CORVANE_STACK *)sk);                                               \
    }                                                                                                     \
    static inline void sk_##name##_pop_free(STACK_OF(name) *sk, sk_##name##_freefunc fn)                  \
    {                                                                                                     \
        CORVANE_sk_pop_free_thunk((CORVANE_STACK *)sk, (CORVANE_sk_freefunc)(void (*)(void))fn,           \
                                  sk_##name##_freethunk);                                                 \
    }                                                                                                     \
    static inline int sk_##name##_insert(STACK_OF(name) *sk, t2 *p, int where)                            \
    {                                                                                                     \
        return CORVANE_sk_insert((CORVANE_STACK *)sk, (const void *)p, where);                            \
    }                                                                                                     \
    static inline t2 *sk_##name##_set(STACK_OF(name) *sk, int i, t2 *p)                                   \
    {                                                                                                     \
        return (t2 *)CORVANE_sk_set((CORVANE_STACK *)sk, i, (const void *)p);                             \
    }                                                                                                     \
    static inline int sk_##name##_find(STACK_OF(name) *sk, t2 *p)                                         \
    {                                                                                                     \
        return CORVANE_sk_find((CORVANE_STACK *)sk, (const void *)p);                                     \
    }                                                                                                     \
    static inline int sk_##name##_find_ex(STACK_OF(name) *sk, t2 *p)                                      \
    {                                                                                                     \
        return CORVANE_sk_find_ex((CORVANE_STACK *)sk, (const void *)p);                                  \
    }                                                                                                     \
    static inline void sk_##name##_sort(STACK_OF(name) *sk)                                               \
    {                                                                                                     \
        CORVANE_sk_sort((CORVANE_STACK *)sk);                                                             \
    }                                                                                                     \
    static inline int sk_##name##_is_sorted(const STACK_OF(name) *sk)                                     \
    {                                                                                                     \
        return CORVANE_sk_is_sorted((const CORVANE_STACK *)sk);                                           \
    }                                                                                                     \
    static inline STACK_OF(name) *sk_##name##_dup(const STACK_OF(name) *sk)                               \
    {                                                                                                     \
        return (STACK_OF(name) *)CORVANE_sk_dup((const CORVANE_STACK *)sk);                               \
    }                                                                                                     \
    static inline STACK_OF(name) *sk_##name##_deep_copy(const STACK_OF(name) *sk,                         \
                                                        sk_##name##_copyfunc copy_fn,                     \
                                                        sk_##name##_freefunc free_fn)                     \
    {                                                                                                     \
        return (STACK_OF(name) *)CORVANE_sk_deep_copy_thunk(                                              \
            (const CORVANE_STACK *)sk, (CORVANE_sk_copyfunc)(void (*)(void))copy_fn,                      \
            sk_##name##_copythunk, (CORVANE_sk_freefunc)(void (*)(void))free_fn, sk_##name##_freethunk);  \
    }                                                                                                     \
    static inline sk_##name##_compfunc sk_##name##_set_cmp_func(STACK_OF(name) *sk,                       \
                                                                sk_##name##_compfunc cmp)                 \
    {                                                                                                     \
        sk_##name##_compfunc old = (sk_##name##_compfunc)(void (*)(void))CORVANE_sk_set_cmp_func(         \
            (CORVANE_STACK *)sk, (CORVANE_sk_compfunc)(void (*)(void))cmp);                               \
        CORVANE_sk_set_thunks((CORVANE_STACK *)sk, sk_##name##_cmpthunk);                                 \
        return old;                                                                                       \
    }

/* The macro's second argument is the bare type that comparators and copy callbacks see as const,
   and the third is the type stored and returned. Passing the same type twice gives writable
   elements: with char, a comparator receives const char *const * and the value function returns
   char *. */
#define DEFINE_SPECIAL_STACK_OF(name, type) CRVN_SK_DEFINE_(name, type, type)
/* Only the third argument gains const, so with char the push function accepts and the value
   function returns const char *. Give the type without const, because the macro adds it itself. */
#define DEFINE_SPECIAL_STACK_OF_CONST(name, type) CRVN_SK_DEFINE_(name, type, const type)
/* The type is also pasted into function and struct names, so it must be a single identifier. For
   something like "struct foo" use a typedef or the SPECIAL form, which takes the name separately.
   Each use defines functions, so repeating it for the same name in one translation unit is a
   redefinition error. */
#define DEFINE_STACK_OF(type) CRVN_SK_DEFINE_(type, type, type)
/* Generates the same function names as DEFINE_STACK_OF for the same type, so one translation unit
   can use only one of the two for a given type. */
#define DEFINE_STACK_OF_CONST(type) CRVN_SK_DEFINE_(type, type, const type)

/* Stacks of strings, used throughout the library. */
typedef char *CORVANE_STRING;
/* A separate name from CORVANE_STRING is needed because the function names are built from it:
   sk_CORVANE_STRING_push takes char * and sk_CORVANE_CSTRING_push takes const char *. */
typedef const char *CORVANE_CSTRING;
/* The element type is given as char, not CORVANE_STRING, because the macro adds the * itself;
   passing the pointer typedef would make a stack of char **. */
DEFINE_SPECIAL_STACK_OF(CORVANE_STRING, char)
DEFINE_SPECIAL_STACK_OF_CONST(CORVANE_CSTRING, char)

CRVN_END_C

#endif
