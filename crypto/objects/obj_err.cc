/* Reason texts of the object library. */
#include "internal/err_loaders.h"
#include "obj_local.h"

namespace {

// The zero entry ends the table, so new reasons go above it.
const ERR_STRING_DATA obj_reasons[] = {
    {ERR_PACK(ERR_LIB_OBJ, 0, OBJ_R_OID_EXISTS), "oid exists"},
    {ERR_PACK(ERR_LIB_OBJ, 0, OBJ_R_UNKNOWN_NID), "unknown nid"},
    {ERR_PACK(ERR_LIB_OBJ, 0, OBJ_R_UNKNOWN_OBJECT_NAME), "unknown object name"},
    {0, nullptr},
};

}  // namespace

int crvn_err_load_OBJ_strings(void)
{
    // Looks up the first reason to see whether the table is already registered, so that a repeated
    // call does not load it again.
    if (ERR_reason_error_string(obj_reasons[0].error) == nullptr)
        ERR_load_strings_const(obj_reasons);
    return 1;
}

int ERR_load_OBJ_strings(void) { return crvn_err_load_OBJ_strings(); }
