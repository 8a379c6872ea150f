/* The dispatch tables of the built-in KDF implementations and the default
 * provider's KDF table (operation 4). */
#ifndef CRVN_PROV_KDFS_H
#define CRVN_PROV_KDFS_H

#include <corvane/core_dispatch.h>

/* Publishes the KDF dispatch tables as arrays, not as pointers like the digests. Their bound is
   unknown here, so sizeof doesn't compile and a reader must walk to the terminating entry. */
extern const CRVN_DISPATCH crvn_kdf_hkdf_functions[];
extern const CRVN_DISPATCH crvn_kdf_sskdf_functions[];
extern const CRVN_DISPATCH crvn_kdf_pbkdf2_functions[];
extern const CRVN_DISPATCH crvn_kdf_pkcs12_functions[];
extern const CRVN_DISPATCH crvn_kdf_sshkdf_functions[];
extern const CRVN_DISPATCH crvn_kdf_x963kdf_functions[];
extern const CRVN_DISPATCH crvn_kdf_tls1_prf_functions[];
extern const CRVN_DISPATCH crvn_kdf_kbkdf_functions[];
extern const CRVN_DISPATCH crvn_kdf_x942kdf_functions[];
extern const CRVN_DISPATCH crvn_kdf_scrypt_functions[];
extern const CRVN_DISPATCH crvn_kdf_krb5kdf_functions[];

/* The result is read-only and has no matching free here, so callers only borrow it. */
const CRVN_ALGORITHM *crvn_deflt_kdfs(void);

#endif
