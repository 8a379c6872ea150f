/* The default provider's cipher table, in the order it is published. */
#include <corvane/core_dispatch.h>

#include "prov/ciphers_aes.h"
#include "prov/ciphers_aria.h"
#include "prov/ciphers_camellia.h"
#include "prov/ciphers_chacha.h"
#include "prov/ciphers_des.h"
#include "prov/ciphers_null.h"
#include "prov/ciphers_sm4.h"
#include "prov/defltprov_ciphers.h"

namespace {

using namespace corvane;

// The property string shared by all the rows. It ties each implementation to this provider, so
// that a fetch whose property query asks for provider=default can select it. Because the rows all
// point at this one constant, a change here applies to the whole table, while a row needing
// further properties would have to carry a string of its own.
constexpr const char *deflt = "provider=default";

}  // namespace

// Each row holds the names, the property string and the implementation's dispatch table. Colons
// separate the names of one cipher: "AES-256-CBC:AES256" is found under either. Short aliases fix
// a mode, so moving one to another row changes what its users get. AES256, ARIA256, CAMELLIA256
// and SM4 mean CBC, as does DES3, but DES-EDE3 and DES-EDE mean ECB. No name appears in two rows;
// keep it so, or one name would stand for two implementations. Check the key size in both columns
// when adding a row, since the compiler cannot tell a 128-bit table from a 256-bit one.
const CRVN_ALGORITHM *crvn_deflt_ciphers(void)
{
    /* Built on first use, after every implementation table is in place. */
    static const CRVN_ALGORITHM table[] = {
        {"NULL", deflt, prov_null_functions},
        {"AES-256-ECB", deflt, prov_aes256ecb_functions},
        {"AES-192-ECB", deflt, prov_aes192ecb_functions},
        {"AES-128-ECB", deflt, prov_aes128ecb_functions},
        {"AES-256-CBC:AES256", deflt, prov_aes256cbc_functions},
        {"AES-192-CBC:AES192", deflt, prov_aes192cbc_functions},
        {"AES-128-CBC:AES128", deflt, prov_aes128cbc_functions},
        {"AES-128-CBC-CTS", deflt, prov_aes128cbc_cts_functions},
        {"AES-192-CBC-CTS", deflt, prov_aes192cbc_cts_functions},
        {"AES-256-CBC-CTS", deflt, prov_aes256cbc_cts_functions},
        {"AES-256-OFB", deflt, prov_aes256ofb_functions},
        {"AES-192-OFB", deflt, prov_aes192ofb_functions},
        {"AES-128-OFB", deflt, prov_aes128ofb_functions},
        {"AES-256-CFB", deflt, prov_aes256cfb_functions},
        {"AES-192-CFB", deflt, prov_aes192cfb_functions},
        {"AES-128-CFB", deflt, prov_aes128cfb_functions},
        {"AES-256-CFB1", deflt, prov_aes256cfb1_functions},
        {"AES-192-CFB1", deflt, prov_aes192cfb1_functions},
        {"AES-128-CFB1", deflt, prov_aes128cfb1_functions},
        {"AES-256-CFB8", deflt, prov_aes256cfb8_functions},
        {"AES-192-CFB8", deflt, prov_aes192cfb8_functions},
        {"AES-128-CFB8", deflt, prov_aes128cfb8_functions},
        {"AES-256-CTR", deflt, prov_aes256ctr_functions},
        {"AES-192-CTR", deflt, prov_aes192ctr_functions},
        {"AES-128-CTR", deflt, prov_aes128ctr_functions},
        {"AES-256-XTS", deflt, prov_aes256xts_functions},
        {"AES-128-XTS", deflt, prov_aes128xts_functions},
        {"AES-256-WRAP:id-aes256-wrap:AES256-WRAP", deflt, prov_aes256wrap_functions},
        {"AES-192-WRAP:id-aes192-wrap:AES192-WRAP", deflt, prov_aes192wrap_functions},
        {"AES-128-WRAP:id-aes128-wrap:AES128-WRAP", deflt, prov_aes128wrap_functions},
        {"AES-256-WRAP-PAD:id-aes256-wrap-pad:AES256-WRAP-PAD", deflt, prov_aes256wrappad_functions},
        {"AES-192-WRAP-PAD:id-aes192-wrap-pad:AES192-WRAP-PAD", deflt, prov_aes192wrappad_functions},
        {"AES-128-WRAP-PAD:id-aes128-wrap-pad:AES128-WRAP-PAD", deflt, prov_aes128wrappad_functions},
        {"AES-256-WRAP-INV:AES256-WRAP-INV", deflt, prov_aes256wrapinv_functions},
        {"AES-192-WRAP-INV:AES192-WRAP-INV", deflt, prov_aes192wrapinv_functions},
        {"AES-128-WRAP-INV:AES128-WRAP-INV", deflt, prov_aes128wrapinv_functions},
        {"AES-256-WRAP-PAD-INV:AES256-WRAP-PAD-INV", deflt, prov_aes256wrappadinv_functions},
        {"AES-192-WRAP-PAD-INV:AES192-WRAP-PAD-INV", deflt, prov_aes192wrappadinv_functions},
        {"AES-128-WRAP-PAD-INV:AES128-WRAP-PAD-INV", deflt, prov_aes128wrappadinv_functions},
        {"ARIA-256-ECB", deflt, prov_aria256ecb_functions},
        {"ARIA-192-ECB", deflt, prov_aria192ecb_functions},
        {"ARIA-128-ECB", deflt, prov_aria128ecb_functions},
        {"ARIA-256-CBC:ARIA256", deflt, prov_aria256cbc_functions},
        {"ARIA-192-CBC:ARIA192", deflt, prov_aria192cbc_functions},
        {"ARIA-128-CBC:ARIA128", deflt, prov_aria128cbc_functions},
        {"ARIA-256-OFB", deflt, prov_aria256ofb_functions},
        {"ARIA-192-OFB", deflt, prov_aria192ofb_functions},
        {"ARIA-128-OFB", deflt, prov_aria128ofb_functions},
        {"ARIA-256-CFB", deflt, prov_aria256cfb_functions},
        {"ARIA-192-CFB", deflt, prov_aria192cfb_functions},
        {"ARIA-128-CFB", deflt, prov_aria128cfb_functions},
        {"ARIA-256-CFB1", deflt, prov_aria256cfb1_functions},
        {"ARIA-192-CFB1", deflt, prov_aria192cfb1_functions},
        {"ARIA-128-CFB1", deflt, prov_aria128cfb1_functions},
        {"ARIA-256-CFB8", deflt, prov_aria256cfb8_functions},
        {"ARIA-192-CFB8", deflt, prov_aria192cfb8_functions},
        {"ARIA-128-CFB8", deflt, prov_aria128cfb8_functions},
        {"ARIA-256-CTR", deflt, prov_aria256ctr_functions},
        {"ARIA-192-CTR", deflt, prov_aria192ctr_functions},
        {"ARIA-128-CTR", deflt, prov_aria128ctr_functions},
        {"CAMELLIA-256-ECB", deflt, prov_cam256ecb_functions},
        {"CAMELLIA-192-ECB", deflt, prov_cam192ecb_functions},
        {"CAMELLIA-128-ECB", deflt, prov_cam128ecb_functions},
        {"CAMELLIA-256-CBC:CAMELLIA256", deflt, prov_cam256cbc_functions},
        {"CAMELLIA-192-CBC:CAMELLIA192", deflt, prov_cam192cbc_functions},
        {"CAMELLIA-128-CBC:CAMELLIA128", deflt, prov_cam128cbc_functions},
        {"CAMELLIA-256-OFB", deflt, prov_cam256ofb_functions},
        {"CAMELLIA-192-OFB", deflt, prov_cam192ofb_functions},
        {"CAMELLIA-128-OFB", deflt, prov_cam128ofb_functions},
        {"CAMELLIA-256-CFB", deflt, prov_cam256cfb_functions},
        {"CAMELLIA-192-CFB", deflt, prov_cam192cfb_functions},
        {"CAMELLIA-128-CFB", deflt, prov_cam128cfb_functions},
        {"CAMELLIA-256-CFB1", deflt, prov_cam256cfb1_functions},
        {"CAMELLIA-192-CFB1", deflt, prov_cam192cfb1_functions},
        {"CAMELLIA-128-CFB1", deflt, prov_cam128cfb1_functions},
        {"CAMELLIA-256-CFB8", deflt, prov_cam256cfb8_functions},
        {"CAMELLIA-192-CFB8", deflt, prov_cam192cfb8_functions},
        {"CAMELLIA-128-CFB8", deflt, prov_cam128cfb8_functions},
        {"CAMELLIA-256-CTR", deflt, prov_cam256ctr_functions},
        {"CAMELLIA-192-CTR", deflt, prov_cam192ctr_functions},
        {"CAMELLIA-128-CTR", deflt, prov_cam128ctr_functions},
        {"DES-EDE3-ECB:DES-EDE3", deflt, prov_tdes_ede3_ecb_functions},
        {"DES-EDE3-CBC:DES3", deflt, prov_tdes_ede3_cbc_functions},
        {"DES-EDE3-OFB", deflt, prov_tdes_ede3_ofb_functions},
        {"DES-EDE3-CFB", deflt, prov_tdes_ede3_cfb_functions},
        {"DES-EDE3-CFB8", deflt, prov_tdes_ede3_cfb8_functions},
        {"DES-EDE3-CFB1", deflt, prov_tdes_ede3_cfb1_functions},
        {"DES3-WRAP:id-smime-alg-CMS3DESwrap", deflt, prov_tdes_wrap_cbc_functions},
        {"DES-EDE-ECB:DES-EDE", deflt, prov_tdes_ede2_ecb_functions},
        {"DES-EDE-CBC", deflt, prov_tdes_ede2_cbc_functions},
        {"DES-EDE-OFB", deflt, prov_tdes_ede2_ofb_functions},
        {"DES-EDE-CFB", deflt, prov_tdes_ede2_cfb_functions},
        {"SM4-ECB", deflt, prov_sm4ecb_functions},
        {"SM4-CBC:SM4", deflt, prov_sm4cbc_functions},
        {"SM4-CTR", deflt, prov_sm4ctr_functions},
        {"SM4-OFB:SM4-OFB128", deflt, prov_sm4ofb_functions},
        {"SM4-CFB:SM4-CFB128", deflt, prov_sm4cfb_functions},
        {"ChaCha20", deflt, prov_chacha20_functions},
        {nullptr, nullptr, nullptr},
    };
    // The table has static storage, so the pointer stays valid after the return, is the same on
    // every call and must not be freed. That matters because deflt_query passes it on with
    // *no_cache set to 0, which lets the core hold on to it. Initialization of a local static
    // happens once, even when several threads make the first call together. No length is returned:
    // readers stop at the row of null pointers, so new rows belong above it.
    return table;
}
