/* The "TLS-GROUP" capability: the key-exchange groups the TLS library may
 * offer, with their code points, strength and protocol bounds. */
#include <corvane/params.h>

#include "internal/cryptlib.h"
#include "prov/provider_ctx.h"

namespace {

// Describes the key-exchange groups as static parameter lists and hands them one at a time to a
// caller's callback. The numbers live in group_list and the names in group_params, whose records
// point into group_list by row index. Nothing is built or copied at run time, so the two tables
// have to be kept in step by hand when a group is added, moved or removed.
constexpr int TLS1_VERSION = 0x0301;
constexpr int TLS1_2_VERSION = 0x0303;
constexpr int TLS1_3_VERSION = 0x0304;
// DTLS version numbers run downwards: 0xFEFD (1.2) is numerically smaller than 0xFEFF (1.0). Code
// that checks a DTLS range has to compare the opposite way from TLS.
constexpr int DTLS1_VERSION = 0xFEFF;
constexpr int DTLS1_2_VERSION = 0xFEFD;

// One row of numbers for a group. The parameter records hold the addresses of these fields, so
// their types must match the CRVN_PARAM_uint and CRVN_PARAM_int used in GROUP.
struct group_constants {
    // The number that identifies the group in TLS messages. It is not the row's position in the
    // table.
    unsigned int group_id;
    unsigned int secbits;
    // Signed because the ffdhe rows carry -1 in both DTLS bounds. A maximum may also be 0, which
    // is not a protocol version; both values reach the callback unchanged, so the receiver must
    // test for them before comparing versions.
    int mintls, maxtls, mindtls, maxdtls;
};

/* Not const: parameter records point at non-const storage, although
 * nothing ever writes through them. */
group_constants group_list[] = {
    {1, 80, TLS1_VERSION, 0, DTLS1_VERSION, 0},   /* sect163k1 */
    {2, 80, TLS1_VERSION, 0, DTLS1_VERSION, 0},   /* sect163r1 */
    {3, 80, TLS1_VERSION, 0, DTLS1_VERSION, 0},   /* sect163r2 */
    {4, 80, TLS1_VERSION, 0, DTLS1_VERSION, 0},   /* sect193r1 */
    {5, 80, TLS1_VERSION, 0, DTLS1_VERSION, 0},   /* sect193r2 */
    {6, 112, TLS1_VERSION, 0, DTLS1_VERSION, 0},  /* sect233k1 */
    {7, 112, TLS1_VERSION, 0, DTLS1_VERSION, 0},  /* sect233r1 */
    {8, 112, TLS1_VERSION, 0, DTLS1_VERSION, 0},  /* sect239k1 */
    {9, 128, TLS1_VERSION, 0, DTLS1_VERSION, 0},  /* sect283k1 */
    {10, 128, TLS1_VERSION, 0, DTLS1_VERSION, 0}, /* sect283r1 */
    {11, 192, TLS1_VERSION, 0, DTLS1_VERSION, 0}, /* sect409k1 */
    {12, 192, TLS1_VERSION, 0, DTLS1_VERSION, 0}, /* sect409r1 */
    {13, 256, TLS1_VERSION, 0, DTLS1_VERSION, 0}, /* sect571k1 */
    {14, 256, TLS1_VERSION, 0, DTLS1_VERSION, 0}, /* sect571r1 */
    {15, 80, TLS1_VERSION, 0, DTLS1_VERSION, 0},  /* secp160k1 */
    {16, 80, TLS1_VERSION, 0, DTLS1_VERSION, 0},  /* secp160r1 */
    {17, 80, TLS1_VERSION, 0, DTLS1_VERSION, 0},  /* secp160r2 */
    {18, 80, TLS1_VERSION, 0, DTLS1_VERSION, 0},  /* secp192k1 */
    {19, 80, TLS1_VERSION, 0, DTLS1_VERSION, 0},  /* secp192r1 */
    {20, 112, TLS1_VERSION, 0, DTLS1_VERSION, 0}, /* secp224k1 */
    {21, 112, TLS1_VERSION, 0, DTLS1_VERSION, 0}, /* secp224r1 */
    {22, 128, TLS1_VERSION, 0, DTLS1_VERSION, 0}, /* secp256k1 */
    {23, 128, TLS1_VERSION, 0, DTLS1_VERSION, 0}, /* secp256r1 */
    {24, 192, TLS1_VERSION, 0, DTLS1_VERSION, 0}, /* secp384r1 */
    {25, 256, TLS1_VERSION, 0, DTLS1_VERSION, 0}, /* secp521r1 */
    {26, 128, TLS1_VERSION, TLS1_2_VERSION, DTLS1_VERSION, DTLS1_2_VERSION}, /* brainpoolP256r1 */
    {27, 192, TLS1_VERSION, TLS1_2_VERSION, DTLS1_VERSION, DTLS1_2_VERSION}, /* brainpoolP384r1 */
    {28, 256, TLS1_VERSION, TLS1_2_VERSION, DTLS1_VERSION, DTLS1_2_VERSION}, /* brainpoolP512r1 */
    {29, 128, TLS1_VERSION, 0, DTLS1_VERSION, 0},  /* x25519 */
    {30, 224, TLS1_VERSION, 0, DTLS1_VERSION, 0},  /* x448 */
    {256, 112, TLS1_3_VERSION, 0, -1, -1},         /* ffdhe2048 */
    {257, 128, TLS1_3_VERSION, 0, -1, -1},         /* ffdhe3072 */
    {258, 128, TLS1_3_VERSION, 0, -1, -1},         /* ffdhe4096 */
    {259, 128, TLS1_3_VERSION, 0, -1, -1},         /* ffdhe6144 */
    {260, 192, TLS1_3_VERSION, 0, -1, -1},         /* ffdhe8192 */
};

// The argument must be a string literal, because sizeof then counts its characters plus the
// terminator: "EC" gives 3. A char pointer would give the size of the pointer instead. The cast is
// there because parameter records hold non-const pointers.
#define TEXT(key, s) CRVN_PARAM_utf8_string(key, const_cast<char *>(s), sizeof(s))
// The index i is the zero-based row in group_list, not the group id: secp256r1 uses 22, whose row
// has id 23, and ffdhe2048 uses 30, whose row has id 256. The first name is the one used in TLS
// and the second the one used internally, which differ for secp192r1 (prime192v1) and secp256r1
// (prime256v1).
#define GROUP(tlsname, realname, alg, i)                                                            \
    {                                                                                               \
        TEXT("tls-group-name", tlsname), TEXT("tls-group-name-internal", realname),                 \
            TEXT("tls-group-alg", alg), CRVN_PARAM_uint("tls-group-id", &group_list[i].group_id),   \
            CRVN_PARAM_uint("tls-group-sec-bits", &group_list[i].secbits),                          \
            CRVN_PARAM_int("tls-min-tls", &group_list[i].mintls),                                   \
            CRVN_PARAM_int("tls-max-tls", &group_list[i].maxtls),                                   \
            CRVN_PARAM_int("tls-min-dtls", &group_list[i].mindtls),                                 \
            CRVN_PARAM_int("tls-max-dtls", &group_list[i].maxdtls), CRVN_PARAM_END                  \
    }

// Ten records per group: three texts, two unsigned numbers, four signed bounds and the end marker.
// Adding a parameter to GROUP means raising this size as well.
const CRVN_PARAM group_params[][10] = {
    GROUP("sect163k1", "sect163k1", "EC", 0),
    GROUP("sect163r1", "sect163r1", "EC", 1),
    GROUP("sect163r2", "sect163r2", "EC", 2),
    GROUP("sect193r1", "sect193r1", "EC", 3),
    GROUP("sect193r2", "sect193r2", "EC", 4),
    GROUP("sect233k1", "sect233k1", "EC", 5),
    GROUP("sect233r1", "sect233r1", "EC", 6),
    GROUP("sect239k1", "sect239k1", "EC", 7),
    GROUP("sect283k1", "sect283k1", "EC", 8),
    GROUP("sect283r1", "sect283r1", "EC", 9),
    GROUP("sect409k1", "sect409k1", "EC", 10),
    GROUP("sect409r1", "sect409r1", "EC", 11),
    GROUP("sect571k1", "sect571k1", "EC", 12),
    GROUP("sect571r1", "sect571r1", "EC", 13),
    GROUP("secp160k1", "secp160k1", "EC", 14),
    GROUP("secp160r1", "secp160r1", "EC", 15),
    GROUP("secp160r2", "secp160r2", "EC", 16),
    GROUP("secp192k1", "secp192k1", "EC", 17),
    GROUP("secp192r1", "prime192v1", "EC", 18),
    GROUP("secp224k1", "secp224k1", "EC", 19),
    GROUP("secp224r1", "secp224r1", "EC", 20),
    GROUP("secp256k1", "secp256k1", "EC", 21),
    GROUP("secp256r1", "prime256v1", "EC", 22),
    GROUP("secp384r1", "secp384r1", "EC", 23),
    GROUP("secp521r1", "secp521r1", "EC", 24),
    GROUP("brainpoolP256r1", "brainpoolP256r1", "EC", 25),
    GROUP("brainpoolP384r1", "brainpoolP384r1", "EC", 26),
    GROUP("brainpoolP512r1", "brainpoolP512r1", "EC", 27),
    GROUP("x25519", "x25519", "X25519", 28),
    GROUP("x448", "x448", "X448", 29),
    GROUP("ffdhe2048", "ffdhe2048", "DH", 30),
    GROUP("ffdhe3072", "ffdhe3072", "DH", 31),
    GROUP("ffdhe4096", "ffdhe4096", "DH", 32),
    GROUP("ffdhe6144", "ffdhe6144", "DH", 33),
    GROUP("ffdhe8192", "ffdhe8192", "DH", 34),
};

// Compares only the number of rows, 35 in each table. A row with a wrong or repeated index still
// compiles and would publish another group's numbers, so check the index whenever rows move.
static_assert(sizeof(group_params) / sizeof(group_params[0]) == sizeof(group_list) / sizeof(group_list[0]),
              "every group has its constants");

}  // namespace

// Calls cb once per group in table order, each time with a list closed by its end marker. The
// first zero returned by cb ends the walk and makes the result 0, so groups after that one are not
// reported. The lists are static, so the pointers in them stay valid after the callback returns.
int prov_tls_group_capability(CRVN_CALLBACK *cb, void *arg)
{
    for (const CRVN_PARAM *params : group_params)
        if (!cb(params, arg))
            return 0;
    return 1;
}
