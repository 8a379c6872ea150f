/*
 * The context's default property query, its "fips" shortcut, and the
 * "alg_section" configuration module that sets them.
 */
#include <cstring>

#include <corvane/evp.h>

#include "internal/evp_fetch.h"
#include "internal/property.h"
#include "internal/trace.h"

namespace {

// Changes and reads a library context's default property query. The setters parse text into a list
// and end in install, which hands the list to the context and then flushes cached method choices.
// install frees a list that is refused, so callers give up ownership by calling it. The fips
// switch first merges its clause with the present query, through a callback. Configuration entries
// reach the same two internal setters with loadconfig 0, where the public calls pass 1.
int install(CRVN_LIB_CTX *ctx, CRVN_PROP_LIST *list, int loadconfig)
{
    if (!crvn_global_properties_set(ctx, loadconfig, list)) {
        crvn_property_free(list);
        ERR_raise(ERR_LIB_EVP, ERR_R_INTERNAL_ERROR);
        return 0;
    }
    /* Cached choices were made under the old query. */
    (void)crvn_evp_method_store_flush(ctx, 0);
    return 1;
}

// Carries data into and out of merge_in_front. clause is only borrowed; result belongs to the
// function that started the merge. had_global tells "nothing to merge with" from "merge failed",
// as both leave result null.
struct fips_merge {
    const CRVN_PROP_LIST *clause;
    CRVN_PROP_LIST *result;
    bool had_global;
};

// Answers 1 even when the merge fails, so the caller must look at result. A zero from
// crvn_global_properties_with can then be treated as an access failure.
int merge_in_front(const CRVN_PROP_LIST *global, void *arg)
{
    auto *m = static_cast<fips_merge *>(arg);
    m->had_global = global != nullptr;
    if (global != nullptr)
        m->result = crvn_propq_merge(m->clause, global);
    return 1;
}

int is_fips(const CRVN_PROP_LIST *global, void *arg)
{
    return crvn_propq_is_enabled(static_cast<CRVN_LIB_CTX *>(arg), "fips", global);
}

}  // namespace

int crvn_evp_set_default_properties_int(CRVN_LIB_CTX *ctx, const char *propq, int loadconfig)
{
    // A null query skips parsing and installs a null list, replacing whatever default was there.
    CRVN_PROP_LIST *list = nullptr;
    /* The query outlives this call: values it names must match definitions
     * that providers register later. */
    if (propq != nullptr && (list = crvn_parse_query_ex(ctx, propq, 1)) == nullptr) {
        ERR_raise(ERR_LIB_EVP, EVP_R_DEFAULT_QUERY_PARSE_ERROR);
        return 0;
    }
    return install(ctx, list, loadconfig);
}

int crvn_evp_default_properties_enable_fips_int(CRVN_LIB_CTX *ctx, int enable, int loadconfig)
{
    // Switching off uses "-fips", which drops the demand on that property; it does not ask for
    // fips=no.
    CRVN_PROP_LIST *clause = crvn_parse_query(ctx, enable ? "fips=yes" : "-fips");
    if (clause == nullptr) {
        ERR_raise(ERR_LIB_EVP, EVP_R_DEFAULT_QUERY_PARSE_ERROR);
        return 0;
    }
    fips_merge m{clause, nullptr, false};
    if (!crvn_global_properties_with(ctx, loadconfig, merge_in_front, &m, 0)) {
        crvn_property_free(clause);
        ERR_raise(ERR_LIB_EVP, ERR_R_INTERNAL_ERROR);
        return 0;
    }
    // With no query to merge into, the clause itself becomes the default and install takes it
    // over, so it is not freed here.
    if (!m.had_global)
        return install(ctx, clause, loadconfig);
    // The merged list is a separate object, so the clause is finished with whether or not the
    // merge worked.
    crvn_property_free(clause);
    if (m.result == nullptr) {
        ERR_raise(ERR_LIB_EVP, ERR_R_MALLOC_FAILURE);
        return 0;
    }
    return install(ctx, m.result, loadconfig);
}

extern "C" {

int EVP_set_default_properties(CRVN_LIB_CTX *ctx, const char *query)
{
    return crvn_evp_set_default_properties_int(ctx, query, 1);
}

int EVP_default_properties_enable_fips(CRVN_LIB_CTX *ctx, int enable)
{
    return crvn_evp_default_properties_enable_fips_int(ctx, enable, 1);
}

int EVP_default_properties_is_fips_enabled(CRVN_LIB_CTX *ctx)
{
    return crvn_global_properties_with(ctx, 1, is_fips, crvn_lib_ctx_get_concrete(ctx), 0);
}

}  // extern "C"

namespace {

// Only a is folded to lower case, so b must be lower case already, as the words in parse_bool are.
// "Yes" matches "yes": 'Y' becomes 'y' and the rest is equal.
bool equals_ignoring_case(const char *a, const char *b)
{
    for (; *a != '\0' && *b != '\0'; a++, b++) {
        char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a - 'A' + 'a') : *a;
        if (x != *b)
            return false;
    }
    // True only if both strings end together, so "ye" does not match "yes".
    return *a == *b;
}

/* 1 true, 0 false, -1 not a boolean. */
int parse_bool(const char *v)
{
    constexpr const char *yes[] = {"1", "y", "yes", "true", "on"};
    constexpr const char *no[] = {"0", "n", "no", "false", "off"};
    if (v == nullptr)
        return -1;
    for (const char *t : yes)
        if (equals_ignoring_case(v, t))
            return 1;
    for (const char *f : no)
        if (equals_ignoring_case(v, f))
            return 0;
    return -1;
}

int alg_section_entry(CRVN_LIB_CTX *ctx, const CRVN_CONF_PAIR &e)
{
    int ok;
    if (e.name == nullptr) {
        ERR_raise(ERR_LIB_EVP, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    // Option names are compared exactly; only the boolean value ignores case.
    if (std::strcmp(e.name, "fips_mode") == 0) {
        int on = parse_bool(e.value);
        if (on < 0) {
            ERR_raise(ERR_LIB_EVP, EVP_R_INVALID_FIPS_MODE);
            return 0;
        }
        ok = crvn_evp_default_properties_enable_fips_int(ctx, on, 0);
    } else if (std::strcmp(e.name, "default_properties") == 0) {
        // This replaces the whole query. A default_properties entry after fips_mode therefore
        // drops the fips clause, while the opposite order merges the clause into the new query.
        ok = crvn_evp_set_default_properties_int(ctx, e.value, 0);
    } else {
        ERR_raise_data(ERR_LIB_EVP, EVP_R_UNKNOWN_OPTION, "name=%s, value=%s", e.name,
                       e.value != nullptr ? e.value : "<NULL>");
        return 0;
    }
    // Queued on top of the setter's own error, so the cause stays visible below it.
    if (!ok)
        ERR_raise(ERR_LIB_EVP, EVP_R_SET_DEFAULT_PROPERTY_FAILURE);
    return ok;
}

}  // namespace

// Entries are applied in order, and the first bad one stops the load. Those before it stay in
// force. A non-null section with no entries succeeds.
int crvn_evp_alg_section_load(CRVN_LIB_CTX *ctx, const char *module_name, const char *value,
                              const CRVN_CONF_PAIR *entries, size_t num_entries)
{
    crvn_trace_printf(CRVN_TRACE_CATEGORY_CONF, "Loading EVP module: name %s, value %s\n", module_name, value);
    if (entries == nullptr) {
        ERR_raise(ERR_LIB_EVP, EVP_R_ERROR_LOADING_SECTION);
        return 0;
    }
    for (size_t i = 0; i < num_entries; i++)
        if (!alg_section_entry(ctx, entries[i]))
            return 0;
    return 1;
}
