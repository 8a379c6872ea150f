/* Reasons of the operation layer (ERR_LIB_EVP). */
#ifndef CORVANE_EVPERR_H
#define CORVANE_EVPERR_H

#include <corvane/export.h>

CRVN_BEGIN_C

#define EVP_R_DEFAULT_QUERY_PARSE_ERROR 100
#define EVP_R_INVALID_FIPS_MODE 101
#define EVP_R_UNKNOWN_OPTION 102
#define EVP_R_SET_DEFAULT_PROPERTY_FAILURE 103
#define EVP_R_ERROR_LOADING_SECTION 104

CRVN_EXPORT int ERR_load_EVP_strings(void);

CRVN_END_C

#endif
