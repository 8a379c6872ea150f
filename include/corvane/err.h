/*
 * Declares the library's error reporting: a failure is packed into one number, recorded with its
 * source position and optional text, read back later and turned into words. Raising follows a
 * fixed order, ERR_new, ERR_set_debug, then ERR_set_error, which the ERR_raise macros keep for
 * their callers. ERR_PACK puts the library number in bits 23 to 30 and the reason in the bits
 * below, while bit 31 marks an operating-system error whose remaining bits are the system's own
 * number. The reading functions return that packed code, which the ERR_GET_ macros split and the
 * text functions describe.
 */
#ifndef CORVANE_ERR_H
#define CORVANE_ERR_H

#include <stdarg.h>
#include <stdio.h>
#include <corvane/export.h>
#include <corvane/types.h>

CRVN_BEGIN_C

/* ---- library numbers -------------------------------------------------- */
#define ERR_LIB_NONE 1
#define ERR_LIB_SYS 2
#define ERR_LIB_BN 3
#define ERR_LIB_RSA 4
#define ERR_LIB_DH 5
#define ERR_LIB_EVP 6
#define ERR_LIB_BUF 7
#define ERR_LIB_OBJ 8
#define ERR_LIB_PEM 9
#define ERR_LIB_DSA 10
#define ERR_LIB_X509 11
#define ERR_LIB_ASN1 13
#define ERR_LIB_CONF 14
#define ERR_LIB_CRYPTO 15
#define ERR_LIB_EC 16
#define ERR_LIB_SSL 20
#define ERR_LIB_BIO 32
#define ERR_LIB_PKCS7 33
#define ERR_LIB_X509V3 34
#define ERR_LIB_PKCS12 35
#define ERR_LIB_RAND 36
#define ERR_LIB_DSO 37
#define ERR_LIB_ENGINE 38
#define ERR_LIB_OCSP 39
#define ERR_LIB_UI 40
#define ERR_LIB_COMP 41
#define ERR_LIB_ECDSA 42
#define ERR_LIB_ECDH 43
#define ERR_LIB_STORE 44
#define ERR_LIB_FIPS 45
#define ERR_LIB_CMS 46
#define ERR_LIB_TS 47
#define ERR_LIB_HMAC 48
#define ERR_LIB_CT 50
#define ERR_LIB_ASYNC 51
#define ERR_LIB_KDF 52
#define ERR_LIB_SM2 53
#define ERR_LIB_ESS 54
#define ERR_LIB_PROP 55
#define ERR_LIB_CRMF 56
#define ERR_LIB_PROV 57
#define ERR_LIB_CMP 58
#define ERR_LIB_ENCODER 59
#define ERR_LIB_DECODER 60
#define ERR_LIB_HTTP 61
#define ERR_LIB_MAX 128
#define ERR_LIB_USER 128

/* ---- packed codes ----------------------------------------------------- */
#define ERR_SYSTEM_FLAG ((unsigned int)0x80000000u)
#define ERR_SYSTEM_MASK ((unsigned int)0x7FFFFFFFu)
#define ERR_LIB_OFFSET 23
#define ERR_LIB_MASK 0xFF
#define ERR_REASON_MASK 0x7FFFFF
#define ERR_RFLAGS_OFFSET 18
#define ERR_RFLAG_FATAL (0x1 << ERR_RFLAGS_OFFSET)
#define ERR_RFLAG_COMMON (0x2 << ERR_RFLAGS_OFFSET)

#define ERR_SYSTEM_ERROR(errcode) (((errcode) & ERR_SYSTEM_FLAG) != 0)
#define ERR_GET_LIB(errcode) \
    (ERR_SYSTEM_ERROR(errcode) ? ERR_LIB_SYS : (int)(((errcode) >> ERR_LIB_OFFSET) & ERR_LIB_MASK))
#define ERR_GET_REASON(errcode) \
    (ERR_SYSTEM_ERROR(errcode) ? (int)((errcode) & ERR_SYSTEM_MASK) : (int)((errcode) & ERR_REASON_MASK))
#define ERR_FATAL_ERROR(errcode) ((ERR_GET_REASON(errcode) & ERR_RFLAG_FATAL) != 0)
#define ERR_COMMON_ERROR(errcode) ((ERR_GET_REASON(errcode) & ERR_RFLAG_COMMON) != 0)
#define ERR_PACK(lib, func, reason)                                                       \
    ((lib) == ERR_LIB_SYS ? (unsigned long)(ERR_SYSTEM_FLAG | ((unsigned long)(reason))) \
                          : ((((unsigned long)(lib) & ERR_LIB_MASK) << ERR_LIB_OFFSET)    \
                             | (((unsigned long)(reason)) & ERR_REASON_MASK)))

/* ---- common reasons --------------------------------------------------- */
#define ERR_R_SYS_LIB (ERR_LIB_SYS | ERR_RFLAG_COMMON)
#define ERR_R_BN_LIB (ERR_LIB_BN | ERR_RFLAG_COMMON)
#define ERR_R_RSA_LIB (ERR_LIB_RSA | ERR_RFLAG_COMMON)
#define ERR_R_DH_LIB (ERR_LIB_DH | ERR_RFLAG_COMMON)
#define ERR_R_EVP_LIB (ERR_LIB_EVP | ERR_RFLAG_COMMON)
#define ERR_R_BUF_LIB (ERR_LIB_BUF | ERR_RFLAG_COMMON)
#define ERR_R_OBJ_LIB (ERR_LIB_OBJ | ERR_RFLAG_COMMON)
#define ERR_R_PEM_LIB (ERR_LIB_PEM | ERR_RFLAG_COMMON)
#define ERR_R_DSA_LIB (ERR_LIB_DSA | ERR_RFLAG_COMMON)
#define ERR_R_X509_LIB (ERR_LIB_X509 | ERR_RFLAG_COMMON)
#define ERR_R_ASN1_LIB (ERR_LIB_ASN1 | ERR_RFLAG_COMMON)
#define ERR_R_EC_LIB (ERR_LIB_EC | ERR_RFLAG_COMMON)
#define ERR_R_BIO_LIB (ERR_LIB_BIO | ERR_RFLAG_COMMON)
#define ERR_R_PKCS7_LIB (ERR_LIB_PKCS7 | ERR_RFLAG_COMMON)
#define ERR_R_X509V3_LIB (ERR_LIB_X509V3 | ERR_RFLAG_COMMON)
#define ERR_R_ENGINE_LIB (ERR_LIB_ENGINE | ERR_RFLAG_COMMON)
#define ERR_R_UI_LIB (ERR_LIB_UI | ERR_RFLAG_COMMON)
#define ERR_R_ECDSA_LIB (ERR_LIB_ECDSA | ERR_RFLAG_COMMON)
#define ERR_R_STORE_LIB (ERR_LIB_STORE | ERR_RFLAG_COMMON)
#define ERR_R_NESTED_ASN1_ERROR (266 | ERR_RFLAG_COMMON)
#define ERR_R_MISSING_ASN1_EOS (267 | ERR_RFLAG_COMMON)
#define ERR_R_FATAL (0 | ERR_RFLAG_FATAL | ERR_RFLAG_COMMON)
#define ERR_R_MALLOC_FAILURE (256 | ERR_R_FATAL)
#define ERR_R_SHOULD_NOT_HAVE_BEEN_CALLED (257 | ERR_R_FATAL)
#define ERR_R_PASSED_NULL_PARAMETER (258 | ERR_R_FATAL)
#define ERR_R_INTERNAL_ERROR (259 | ERR_R_FATAL)
#define ERR_R_DISABLED (260 | ERR_R_FATAL)
#define ERR_R_INIT_FAIL (261 | ERR_R_FATAL)
#define ERR_R_PASSED_INVALID_ARGUMENT (262 | ERR_RFLAG_COMMON)
#define ERR_R_OPERATION_FAIL (263 | ERR_R_FATAL)
#define ERR_R_INVALID_PROVIDER_FUNCTIONS (264 | ERR_R_FATAL)
#define ERR_R_INTERRUPTED_OR_CANCELLED (265 | ERR_RFLAG_COMMON)
#define ERR_R_UNSUPPORTED (268 | ERR_RFLAG_COMMON)
#define ERR_R_FETCH_FAILED (269 | ERR_RFLAG_COMMON)

/* ---- reasons of the common libcrvcore routines (ERR_LIB_CRYPTO) ------- */
#define CRYPTO_R_TOO_SMALL_BUFFER 116
#define CRYPTO_R_ODD_NUMBER_OF_DIGITS 103
#define CRYPTO_R_ILLEGAL_HEX_DIGIT 102
#define CRYPTO_R_HEX_STRING_TOO_SHORT 121
#define CRYPTO_R_TOO_MANY_BYTES 122
#define CRYPTO_R_STRING_TOO_LONG 123
#define CRYPTO_R_SECURE_MALLOC_FAILURE 124
#define CRYPTO_R_PROVIDER_ALREADY_EXISTS 125
#define CRYPTO_R_PROVIDER_SECTION_ERROR 126
#define CRYPTO_R_BAD_ALGORITHM_NAME 127
#define CRYPTO_R_CONFLICTING_NAMES 128

/* ---- queue entries and string tables ---------------------------------- */
#define ERR_TXT_MALLOCED 0x01
#define ERR_TXT_STRING 0x02
#define ERR_FLAG_MARK 0x01
#define ERR_FLAG_CLEAR 0x02
#define ERR_NUM_ERRORS 16
#define ERR_MAX_DATA_SIZE 1024

typedef struct ERR_string_data_st {
    /* A code in the layout of ERR_PACK. Library 37 (ERR_LIB_DSO) with reason 103 gives 37 << 23 |
       103 = 0x12800067; shifting right by 23 and masking with 0xFF gives back 37, and masking with
       0x7FFFFF gives back 103. */
    unsigned long error;
    const char *string;
} ERR_STRING_DATA;
/* The same struct under a second name, so tables declared with either one fit the loaders below. */
typedef ERR_STRING_DATA ERR_REASON_TEXT;

/* The struct stays incomplete here, so callers can hold a pointer to the state but cannot reach
   into it or allocate one. */
typedef struct err_state_st ERR_STATE;

/* Raising. */
CRVN_EXPORT void ERR_new(void);
/* Belongs between ERR_new and ERR_set_error. The position has to be that of the failing code,
   which is why ERR_raise_data supplies it from a macro and not from inside a function. */
CRVN_EXPORT void ERR_set_debug(const char *file, int line, const char *func);
/* A NULL fmt means there is no extra text; ERR_raise depends on that. Otherwise the arguments
   after fmt must match it. */
CRVN_EXPORT void ERR_set_error(int lib, int reason, const char *fmt, ...);
/* After this call args is indeterminate under the C rules for va_list: the caller may only end it
   with va_end, and needs a va_copy made beforehand to walk the arguments again. */
CRVN_EXPORT void ERR_vset_error(int lib, int reason, const char *fmt, va_list args);
CRVN_EXPORT void ERR_set_error_data(char *data, int flags);
/* C gives the callee no means of counting variadic arguments, so num has to match what is passed;
   a larger num would read arguments that do not exist. */
CRVN_EXPORT void ERR_add_error_data(int num, ...);
/* Returns 0 when the text could not be stored (the error itself stays). */
CRVN_EXPORT int ERR_add_error_vdata(int num, va_list args);
CRVN_EXPORT void ERR_add_error_txt(const char *sepr, const char *txt);

/* Goes through ERR_raise_data with a NULL format, so the two macros record the same position
   details. */
#define ERR_raise(lib, reason) ERR_raise_data((lib), (reason), NULL)
/* Has no parameter list on purpose: the argument list written after the name is applied to the
   value of the comma expression, which is ERR_set_error. Any number of format arguments therefore
   works without a variadic macro. ERR_new and ERR_set_debug run before the call itself, but C does
   not fix their order against the evaluation of the arguments, so an argument should not raise or
   read errors. */
#define ERR_raise_data (ERR_new(), ERR_set_debug(__FILE__, __LINE__, __func__), ERR_set_error)

/* Reading. */
CRVN_EXPORT unsigned long ERR_get_error(void);
CRVN_EXPORT unsigned long ERR_get_error_line(const char **file, int *line);
CRVN_EXPORT unsigned long ERR_get_error_line_data(const char **file, int *line, const char **data, int *flags);
/* The one form of the get group that also hands out the function name; the shorter forms have no
   output for it. */
CRVN_EXPORT unsigned long ERR_get_error_all(const char **file, int *line, const char **func, const char **data,
                                            int *flags);
/* Codes packed with the library numbers above are nonzero, since those numbers start at 1. That
   leaves 0 free to stand for no error. */
CRVN_EXPORT unsigned long ERR_peek_error(void);
CRVN_EXPORT unsigned long ERR_peek_error_line(const char **file, int *line);
CRVN_EXPORT unsigned long ERR_peek_error_func(const char **func);
CRVN_EXPORT unsigned long ERR_peek_error_data(const char **data, int *flags);
CRVN_EXPORT unsigned long ERR_peek_error_line_data(const char **file, int *line, const char **data, int *flags);
CRVN_EXPORT unsigned long ERR_peek_error_all(const char **file, int *line, const char **func, const char **data,
                                             int *flags);
CRVN_EXPORT unsigned long ERR_peek_last_error(void);
CRVN_EXPORT unsigned long ERR_peek_last_error_line(const char **file, int *line);
CRVN_EXPORT unsigned long ERR_peek_last_error_func(const char **func);
CRVN_EXPORT unsigned long ERR_peek_last_error_data(const char **data, int *flags);
CRVN_EXPORT unsigned long ERR_peek_last_error_line_data(const char **file, int *line, const char **data,
                                                        int *flags);
CRVN_EXPORT unsigned long ERR_peek_last_error_all(const char **file, int *line, const char **func,
                                                  const char **data, int *flags);

CRVN_EXPORT void ERR_clear_error(void);
CRVN_EXPORT int ERR_set_mark(void);
CRVN_EXPORT int ERR_pop_to_mark(void);
CRVN_EXPORT int ERR_clear_last_mark(void);
CRVN_EXPORT ERR_STATE *ERR_get_state(void);
CRVN_EXPORT void ERR_remove_state(unsigned long pid);
CRVN_EXPORT void ERR_remove_thread_state(void *tid);

/* Texts. */
CRVN_EXPORT int ERR_load_strings(int lib, ERR_STRING_DATA *str);
/* Gets neither a library number nor a count, so the codes in the table must already carry their
   library and the table must mark its own end. */
CRVN_EXPORT int ERR_load_strings_const(const ERR_STRING_DATA *str);
CRVN_EXPORT int ERR_unload_strings(int lib, ERR_STRING_DATA *str);
/* The system flag has to be tested before the library field is read, as ERR_GET_LIB does. System
   error 2 packs to 0x80000002, and its bits 23 to 30 are 0, not ERR_LIB_SYS. */
CRVN_EXPORT const char *ERR_lib_error_string(unsigned long e);
/* The code holds no function: ERR_PACK ignores its func argument, so equal library and reason give
   equal codes whatever func was. The recorded name comes from ERR_peek_error_func and its
   relatives. */
CRVN_EXPORT const char *ERR_func_error_string(unsigned long e);
/* Common reasons carry flag bits inside the reason field. ERR_R_MALLOC_FAILURE is 256 with bits 18
   and 19 set, 0xC0100, so ERR_FATAL_ERROR and ERR_COMMON_ERROR both hold for it. A library's own
   reason must stay below 0x40000 or it would be taken for a flagged one. */
CRVN_EXPORT const char *ERR_reason_error_string(unsigned long e);
CRVN_EXPORT void ERR_error_string_n(unsigned long e, char *buf, size_t len);
/* Takes no buffer length, so the size of buf rests with the caller; ERR_error_string_n is the form
   that is told the limit. */
CRVN_EXPORT char *ERR_error_string(unsigned long e, char *buf);
CRVN_EXPORT void ERR_print_errors_cb(int (*cb)(const char *str, size_t len, void *u), void *u);
CRVN_EXPORT void ERR_print_errors_fp(FILE *fp);
CRVN_EXPORT void ERR_print_errors(BIO *bp);
/* Appends the text held in a memory channel to the newest error entry. */
CRVN_EXPORT void ERR_add_error_mem_bio(const char *separator, BIO *bio);
/* A library number has to fit the eight bits ERR_PACK keeps. 256 + 37 would pack as 37 and be
   mistaken for ERR_LIB_DSO. The fixed libraries end at 61, well below ERR_LIB_USER at 128. */
CRVN_EXPORT int ERR_get_next_error_library(void);

CRVN_EXPORT int ERR_load_ERR_strings(void);
CRVN_EXPORT int ERR_load_CRYPTO_strings(void);
CRVN_EXPORT int ERR_load_KDF_strings(void);

CRVN_END_C

#endif
