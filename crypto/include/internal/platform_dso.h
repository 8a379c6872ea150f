/*
 * Loading shared libraries through the platform layer.  Names are UTF-8 and
 * used exactly as given: choosing extensions and directories is the caller's
 * business.  Nothing here touches the error queue.
 */
#ifndef CRVN_INTERNAL_PLATFORM_DSO_H
#define CRVN_INTERNAL_PLATFORM_DSO_H

#include <cstddef>

namespace corvane::platform {

using module_fn = void (*)();

/* Loads the module; nullptr on failure.  No dialog box is ever shown. */
void *module_load(const char *filename) noexcept;
bool module_unload(void *handle) noexcept;
/* The address of an exported symbol, or nullptr. */
module_fn module_symbol(void *handle, const char *symbol) noexcept;

/* The file name of the module holding addr, truncated to size - 1 bytes and
 * terminated when size > 0.  Returns the full length + 1, 0 when no module
 * holds addr, -1 when the platform cannot enumerate modules. */
int module_path_of(const void *addr, char *path, int size) noexcept;
/* The first definition of symbol in any module of the process, or nullptr. */
void *module_global_lookup(const char *symbol) noexcept;

}  // namespace corvane::platform

#endif
