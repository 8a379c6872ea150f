/* Registration of the reason texts that the string and hexadecimal helpers raise. */
#ifndef CRVN_INTERNAL_STRUTIL_ERR_H
#define CRVN_INTERNAL_STRUTIL_ERR_H

/* Registers the CRYPTO reasons of <corvane/strutil.h> once; returns 1. */
int crvn_err_load_strutil_strings(void);

#endif
