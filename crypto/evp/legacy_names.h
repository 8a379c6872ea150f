/*
 * The lookups the legacy digest and cipher name tables share: a name found
 * in the table or under another name of its algorithm, and the walks over
 * the table.  `Type` is the table's OBJ_NAME type, `Stage` the
 * initialisation stage that fills it.
 */
#ifndef CRVN_EVP_LEGACY_NAMES_H
#define CRVN_EVP_LEGACY_NAMES_H

#include <corvane/crypto.h>
#include <corvane/objects.h>

#include "internal/namemap.h"

namespace corvane::evp {

template <typename Method, int Type, uint64_t Stage>
struct legacy_names {
    using walk_fn = void (*)(const Method *method, const char *from, const char *to, void *arg);

    /* learn(name) relates a provider name to the algorithm's other names
     * before the name map is asked. */
    static const Method *by_name(const char *name, void (*learn)(const char *name))
    {
        if (name == nullptr || !CORVANE_init_crypto(Stage, nullptr))
            return nullptr;
        const auto *m = reinterpret_cast<const Method *>(OBJ_NAME_get(name, Type));
        if (m != nullptr)
            return m;
        /* A provider name of the same algorithm may be what the table knows. */
        learn(name);
        CRVN_NAMEMAP *nm = crvn_namemap_stored(nullptr);
        int number = nm != nullptr ? crvn_namemap_name2num(nm, name) : 0;
        if (number == 0)
            return nullptr;
        const Method *found = nullptr;
        crvn_namemap_doall_names(nm, number, try_name, &found);
        return found;
    }

    static void walk(walk_fn fn, void *arg, bool sorted)
    {
        if (fn == nullptr || !CORVANE_init_crypto(Stage, nullptr))
            return;
        walk_arg a{fn, arg};
        (sorted ? OBJ_NAME_do_all_sorted : OBJ_NAME_do_all)(Type, walk_one, &a);
    }

private:
    struct walk_arg {
        walk_fn fn;
        void *arg;
    };

    static void try_name(const char *name, void *data)
    {
        auto **found = static_cast<const Method **>(data);
        if (*found == nullptr)
            *found = reinterpret_cast<const Method *>(OBJ_NAME_get(name, Type));
    }

    static void walk_one(const OBJ_NAME *nm, void *arg)
    {
        auto *a = static_cast<walk_arg *>(arg);
        if (nm->alias)
            a->fn(nullptr, nm->name, nm->data, a->arg);
        else
            a->fn(reinterpret_cast<const Method *>(nm->data), nm->name, nullptr, a->arg);
    }
};

}  // namespace corvane::evp

#endif
