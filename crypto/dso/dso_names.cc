/* File names of shared-library objects: the given name, its conversion to
 * the platform's file name and its merging with a directory. */
#include "dso_local.h"

extern "C" {

// Keeps the name an object was asked to load and turns names into the form the platform expects.
// Conversion and merging prefer the object's own callback to the method's, and DSO_FLAG_KEEP_NAME
// switches both off. DSO_get_filename returns the stored pointer itself, which a later
// DSO_set_filename frees, whereas a converted name is the caller's to free.
const char *DSO_get_filename(DSO *dso)
{
    if (dso == nullptr) {
        ERR_raise(ERR_LIB_DSO, ERR_R_PASSED_NULL_PARAMETER);
        return nullptr;
    }
    return dso->filename;
}

int DSO_set_filename(DSO *dso, const char *filename)
{
    if (dso == nullptr || filename == nullptr) {
        ERR_raise(ERR_LIB_DSO, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    // After a successful load the given name is frozen, so that it keeps matching the module that
    // was loaded from it.
    if (dso->loaded_filename != nullptr) {
        ERR_raise(ERR_LIB_DSO, DSO_R_DSO_ALREADY_LOADED);
        return 0;
    }
    // Copying before freeing keeps the old name if the allocation fails, and lets filename be the
    // very pointer that DSO_get_filename returned.
    char *copy = CRVN_strdup(filename);
    if (copy == nullptr) {
        ERR_raise(ERR_LIB_DSO, ERR_R_MALLOC_FAILURE);
        return 0;
    }
    CRVN_free(dso->filename);
    dso->filename = copy;
    return 1;
}

char *DSO_convert_filename(DSO *dso, const char *filename)
{
    if (dso == nullptr) {
        ERR_raise(ERR_LIB_DSO, ERR_R_PASSED_NULL_PARAMETER);
        return nullptr;
    }
    // platform_load passes null to have the stored name converted.
    if (filename == nullptr)
        filename = dso->filename;
    if (filename == nullptr) {
        ERR_raise(ERR_LIB_DSO, DSO_R_NO_FILENAME);
        return nullptr;
    }
    char *result = nullptr;
    if ((DSO_flags(dso) & DSO_FLAG_KEEP_NAME) == 0) {
        DSO_NAME_CONVERTER_FUNC conv = dso->name_converter != nullptr ? dso->name_converter
                                                                      : dso->meth->dso_name_converter;
        if (conv != nullptr)
            result = conv(dso, filename);
    }
    // A converter that returns null does not fail the call; the name is then copied unchanged, as
    // it is when there is no converter.
    if (result == nullptr) {
        result = CRVN_strdup(filename);
        if (result == nullptr) {
            ERR_raise(ERR_LIB_DSO, DSO_R_NAME_TRANSLATION_FAILED);
            return nullptr;
        }
    }
    return result;
}

char *DSO_merge(DSO *dso, const char *filespec, const char *dirspec)
{
    if (dso == nullptr || filespec == nullptr) {
        ERR_raise(ERR_LIB_DSO, ERR_R_PASSED_NULL_PARAMETER);
        return nullptr;
    }
    // Null here means that no merging was done; no error is raised.
    if ((DSO_flags(dso) & DSO_FLAG_KEEP_NAME) != 0)
        return nullptr;
    DSO_MERGER_FUNC merge = dso->merger != nullptr ? dso->merger : dso->meth->dso_merger;
    return merge != nullptr ? merge(dso, filespec, dirspec) : nullptr;
}

}  // extern "C"
