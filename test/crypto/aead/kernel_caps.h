/* Forcing kernel choices by editing the capability vector in-process: a
 * scope saves the four words, lets the test clear bits, and restores them. */
#ifndef CRVN_TEST_KERNEL_CAPS_H
#define CRVN_TEST_KERNEL_CAPS_H

#include <string>
#include <vector>

#include <corvane/crypto.h>

#include "internal/cryptlib.h"

namespace crvn_test {

class CapScope {
public:
    CapScope()
    {
        CORVANE_init_crypto(0, nullptr); /* the probe runs in the base stage */
        for (int i = 0; i < 4; i++)
            saved_[i] = corvane::ia32cap[i];
    }
    ~CapScope()
    {
        for (int i = 0; i < 4; i++)
            corvane::ia32cap[i] = saved_[i];
    }
    CapScope(const CapScope &) = delete;
    CapScope &operator=(const CapScope &) = delete;

    void clear(int word, unsigned int bits) { corvane::ia32cap[word] &= ~bits; }

private:
    unsigned int saved_[4];
};

/* One kernel configuration: a name and the bits it clears. */
struct cap_mask {
    const char *name;
    unsigned int clear[4];
};

inline void apply(CapScope &scope, const cap_mask &m)
{
    for (int w = 0; w < 4; w++)
        scope.clear(w, m.clear[w]);
}

}  // namespace crvn_test

#endif
