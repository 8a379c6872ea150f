/* The reason-table loaders of every library, run by the error-strings stage. */
#ifndef CRVN_INTERNAL_ERR_LOADERS_H
#define CRVN_INTERNAL_ERR_LOADERS_H

int crvn_err_load_CRYPTO_strings(void);
int crvn_err_load_BN_strings(void);
int crvn_err_load_OBJ_strings(void);
int crvn_err_load_BIO_strings(void);
int crvn_err_load_ASN1_strings(void);
int crvn_err_load_DSO_strings(void);
int crvn_err_load_PROP_strings(void);
int crvn_err_load_EVP_strings(void);
int crvn_err_load_RAND_strings(void);

/* The parameter-failure reasons of the built-in providers. */
int crvn_err_load_PROV_param_strings(void);
int crvn_err_load_PROV_cipher_strings(void);
int crvn_err_load_PROV_mac_strings(void);
/* The MAC reasons of the operation layer. */
int crvn_err_load_EVP_mac_strings(void);
int crvn_err_load_PROV_kdf_strings(void);
int crvn_err_load_EVP_kdf_strings(void);

#endif
