/* Reason texts of library 37, the shared-library layer. */
#include "internal/cryptlib.h"
#include "internal/dso.h"
#include "internal/err_loaders.h"

namespace {

// Supplies the message texts for the shared-library layer's error reasons. Each reason is packed
// with the library number into the code under which its text is looked up. The loader hands the
// table to the error code unless it is already there, and the public function is a plain call to
// that loader.
constexpr unsigned long dso_code(int reason) { return ERR_PACK(ERR_LIB_DSO, 0, reason); }

// The zero row ends the table, since no row count is passed on; new reasons go above it.
const ERR_STRING_DATA dso_reasons[] = {
    {dso_code(DSO_R_CTRL_FAILED), "control command failed"},
    {dso_code(DSO_R_FILENAME_TOO_BIG), "filename too big"},
    {dso_code(DSO_R_CLEANUP_FAILED), "cleanup method function failed"},
    {dso_code(DSO_R_LOAD_FAILED), "could not load the shared library"},
    {dso_code(DSO_R_NULL_HANDLE), "a null shared library handle was used"},
    {dso_code(DSO_R_STACK_ERROR), "the meth_data stack is corrupt"},
    {dso_code(DSO_R_SYM_FAILURE), "could not bind to the requested symbol name"},
    {dso_code(DSO_R_UNLOAD_FAILED), "could not unload the shared library"},
    {dso_code(DSO_R_UNSUPPORTED), "functionality not supported"},
    {dso_code(DSO_R_NAME_TRANSLATION_FAILED), "name translation failed"},
    {dso_code(DSO_R_DSO_ALREADY_LOADED), "dso already loaded"},
    {dso_code(DSO_R_NO_FILENAME), "no filename"},
    {dso_code(DSO_R_SET_FILENAME_FAILED), "set filename failed"},
    {dso_code(DSO_R_EMPTY_FILE_STRUCTURE), "empty file structure"},
    {dso_code(DSO_R_FAILURE), "failure"},
    {dso_code(DSO_R_INCORRECT_FILE_SYNTAX), "incorrect file syntax"},
    {0, nullptr},
};

}  // namespace

int crvn_err_load_DSO_strings(void)
{
    // The first row stands for the whole table: if its text is found, nothing is registered again
    // and the call still succeeds.
    if (ERR_reason_error_string(dso_reasons[0].error) == nullptr)
        return ERR_load_strings_const(dso_reasons);
    return 1;
}

int ERR_load_DSO_strings(void) { return crvn_err_load_DSO_strings(); }
