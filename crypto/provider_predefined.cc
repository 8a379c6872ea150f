/* The providers compiled into the library, registered in every store. */
#include "internal/provider.h"

const crvn_builtin_provider crvn_builtin_providers[] = {
    {"default", crvn_default_provider_init, 1},
    {"base", crvn_base_provider_init, 0},
    {"null", crvn_null_provider_init, 0},
    {nullptr, nullptr, 0},
};
