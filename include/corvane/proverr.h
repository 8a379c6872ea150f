/* Reasons raised by the built-in providers' implementations (ERR_LIB_PROV). */
#ifndef CORVANE_PROVERR_H
#define CORVANE_PROVERR_H

#include <corvane/export.h>

/* Gives each cipher failure its own reason number and declares the loader that goes with them; the
   values must stay distinct, and they jump from 108 to 112, so code cannot treat them as a
   contiguous range. */
CRVN_BEGIN_C

/* ---- ciphers ---- */
#define PROV_R_OUTPUT_BUFFER_TOO_SMALL 100
#define PROV_R_CIPHER_OPERATION_FAILED 101
#define PROV_R_WRONG_FINAL_BLOCK_LENGTH 102
#define PROV_R_BAD_DECRYPT 103
#define PROV_R_INVALID_IVLEN 104
#define PROV_R_INVALID_KEYLEN 105
#define PROV_R_INVALID_KEY_LENGTH 106
#define PROV_R_FAILED_TO_SET_PARAMETER 107
#define PROV_R_FAILED_TO_GET_PARAMETER 108
#define PROV_R_AES_KEY_SETUP_FAILED 112

CRVN_EXPORT int ERR_load_PROV_cipher_strings(void);

CRVN_END_C

#endif
