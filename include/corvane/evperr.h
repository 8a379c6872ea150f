/* Reasons of the operation layer (ERR_LIB_EVP). */
#ifndef CORVANE_EVPERR_H
#define CORVANE_EVPERR_H

#include <corvane/export.h>

CRVN_BEGIN_C

/*
 * Reasons shared with the established numbering keep their numbers; reasons
 * this library introduced are numbered from 230 up so they never collide.
 */
#define EVP_R_DEFAULT_QUERY_PARSE_ERROR 230
#define EVP_R_INVALID_FIPS_MODE 231
#define EVP_R_UNKNOWN_OPTION 232
#define EVP_R_SET_DEFAULT_PROPERTY_FAILURE 233
#define EVP_R_ERROR_LOADING_SECTION 234
#define EVP_R_MESSAGE_DIGEST_IS_NULL 235
#define EVP_R_NO_DIGEST_SET 236
#define EVP_R_UPDATE_ERROR 189
#define EVP_R_FINAL_ERROR 188
#define EVP_R_NOT_XOF_OR_INVALID_LENGTH 237
#define EVP_R_INITIALIZATION_ERROR 134
#define EVP_R_INPUT_NOT_INITIALIZED 111
#define EVP_R_NOT_ABLE_TO_COPY_CTX 190
#define EVP_R_CTRL_NOT_IMPLEMENTED 132
#define EVP_R_CANNOT_GET_PARAMETERS 197
#define EVP_R_CACHE_CONSTANTS_FAILED 225

/* ---- cipher operations ---- */
#define EVP_R_WRONG_FINAL_BLOCK_LENGTH 109
#define EVP_R_INVALID_KEY_LENGTH 130
#define EVP_R_NO_CIPHER_SET 131
#define EVP_R_CTRL_OPERATION_NOT_IMPLEMENTED 133
#define EVP_R_DATA_NOT_MULTIPLE_OF_BLOCK_LENGTH 138
#define EVP_R_INVALID_OPERATION 148
#define EVP_R_PARTIALLY_OVERLAPPING 162
#define EVP_R_INVALID_PROVIDER_FUNCTIONS 193
#define EVP_R_CANNOT_SET_PARAMETERS 198

/* ---- MAC operations ---- */
#define EVP_R_NO_KEY_SET 250

/* ---- key derivation ---- */
#define EVP_R_MEMORY_LIMIT_EXCEEDED 260
#define EVP_R_PBKDF2_ERROR 261
#define EVP_R_PARAMETER_TOO_LARGE 262

CRVN_EXPORT int ERR_load_EVP_strings(void);

CRVN_END_C

#endif
