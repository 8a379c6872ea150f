/* Provider reasons (ERR_LIB_PROV) raised by the digest implementations. */
#ifndef CRVN_PROV_PROVIDER_REASONS_H
#define CRVN_PROV_PROVIDER_REASONS_H

#ifndef PROV_R_FAILED_TO_GET_PARAMETER
#define PROV_R_FAILED_TO_GET_PARAMETER 126
#endif
#ifndef PROV_R_FAILED_TO_SET_PARAMETER
#define PROV_R_FAILED_TO_SET_PARAMETER 127
#endif

/* Loads the texts of the reasons above (once). */
int crvn_err_load_PROV_param_strings(void);

#endif
