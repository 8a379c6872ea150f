/* The calling thread's queued errors with their texts, for exact checks. */
#ifndef CRVN_TEST_RAISED_ERRORS_H
#define CRVN_TEST_RAISED_ERRORS_H

#include <ostream>
#include <string>
#include <vector>

#include <corvane/err.h>

namespace crvn_test {

struct raised {
    int lib;
    int reason;
    std::string data;
    bool operator==(const raised &o) const { return lib == o.lib && reason == o.reason && data == o.data; }
};

inline std::ostream &operator<<(std::ostream &os, const raised &r)
{
    return os << "{lib " << r.lib << ", reason " << r.reason << ", \"" << r.data << "\"}";
}

/* Empties the queue, oldest first. */
inline std::vector<raised> drain_raised()
{
    std::vector<raised> out;
    const char *data = nullptr;
    int flags = 0;
    unsigned long e;
    while ((e = ERR_get_error_all(nullptr, nullptr, nullptr, &data, &flags)) != 0)
        out.push_back({ERR_GET_LIB(e), ERR_GET_REASON(e), (flags & ERR_TXT_STRING) != 0 && data ? data : ""});
    return out;
}

}  // namespace crvn_test

#endif
