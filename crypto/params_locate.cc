/* Finding records by key and tracking which ones a setter has written. */
#include <cstring>

#include <corvane/params.h>

extern "C" {

CRVN_PARAM *CRVN_PARAM_locate(CRVN_PARAM *p, const char *key)
{
    return const_cast<CRVN_PARAM *>(CRVN_PARAM_locate_const(p, key));
}

const CRVN_PARAM *CRVN_PARAM_locate_const(const CRVN_PARAM *p, const char *key)
{
    if (p == nullptr || key == nullptr)
        return nullptr;
    /* Comparing the first character inline spares most calls to strcmp. */
    for (; p->key != nullptr; p++)
        if (p->key[0] == key[0] && std::strcmp(key, p->key) == 0)
            return p;
    return nullptr;
}

int CRVN_PARAM_modified(const CRVN_PARAM *p)
{
    return p != nullptr && p->return_size != CRVN_PARAM_NOT_SET;
}

void CRVN_PARAM_set_all_unmodified(CRVN_PARAM *p)
{
    if (p == nullptr)
        return;
    for (; p->key != nullptr; p++)
        p->return_size = CRVN_PARAM_NOT_SET;
}

}  // extern "C"
