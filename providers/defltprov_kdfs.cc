/* The default provider's KDFs, in publication order. */
#include <corvane/core_dispatch.h>

#include "prov/kdfs.h"

// Returns a static table of key derivation functions, closed by an all-null row that must stay
// last because no count goes with it.
const CRVN_ALGORITHM *crvn_deflt_kdfs(void)
{
    static const char kProps[] = "provider=default";
    // Plain "X942KDF" is an alias of the ASN1 row, while "X942KDF-CONCAT" shares the X963KDF
    // functions.
    static const CRVN_ALGORITHM table[] = {
        {"HKDF", kProps, crvn_kdf_hkdf_functions},
        {"SSKDF", kProps, crvn_kdf_sskdf_functions},
        {"PBKDF2", kProps, crvn_kdf_pbkdf2_functions},
        {"PKCS12KDF", kProps, crvn_kdf_pkcs12_functions},
        {"SSHKDF", kProps, crvn_kdf_sshkdf_functions},
        {"X963KDF:X942KDF-CONCAT", kProps, crvn_kdf_x963kdf_functions},
        {"TLS1-PRF", kProps, crvn_kdf_tls1_prf_functions},
        {"KBKDF", kProps, crvn_kdf_kbkdf_functions},
        {"X942KDF-ASN1:X942KDF", kProps, crvn_kdf_x942kdf_functions},
        {"SCRYPT:id-scrypt", kProps, crvn_kdf_scrypt_functions},
        {"KRB5KDF", kProps, crvn_kdf_krb5kdf_functions},
        {nullptr, nullptr, nullptr},
    };
    return table;
}
