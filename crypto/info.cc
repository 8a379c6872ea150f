/* CORVANE_info and the process-level odds and ends beside it. */
#include <cstdio>
#include <cstring>

#include "internal/buildinf.h"
#include "internal/cryptlib.h"
#include "internal/platform.h"

namespace plat = corvane::platform;

namespace {

constexpr const char *kCpuPrefix = "CPUINFO: ";
constexpr const char *kSeedSource = "os-specific";

CRYPTO_ONCE info_once = CRYPTO_ONCE_STATIC_INIT;
char cpu_text[128];

#if defined(__i386__) || defined(__x86_64__)
/* Appends as much of s as fits, keeping the text terminated. */
size_t append(size_t len, const char *s)
{
    size_t n = std::strlen(s);
    size_t room = sizeof cpu_text - 1 - len;
    if (n > room)
        n = room;
    std::memcpy(cpu_text + len, s, n);
    cpu_text[len + n] = '\0';
    return len + n;
}

/* Appends " env:<raw value>" when CORVANE_ia32cap is set, truncated to what
 * the text has room for. */
void append_env(size_t len)
{
    static const char kName[] = "CORVANE_ia32cap";
    char small[sizeof cpu_text];
    long n = plat::getenv_copy(kName, small, sizeof small);
    if (n < 0)
        return;
    const char *value = small;
    char *big = nullptr;
    if (n >= static_cast<long>(sizeof small)) {
        big = static_cast<char *>(CRVN_zalloc(static_cast<size_t>(n) + 1));
        if (big != nullptr)
            plat::getenv_copy(kName, big, static_cast<size_t>(n) + 1);
        value = big != nullptr ? big : "";
    }
    append(append(len, " env:"), value);
    CRVN_free(big);
}

void build_info()
{
    using u64 = unsigned long long;
    const unsigned int *cap = corvane::ia32cap;
    int n = std::snprintf(cpu_text, sizeof cpu_text, "%sCORVANE_ia32cap=0x%llx:0x%llx", kCpuPrefix,
                          static_cast<u64>(cap[0]) | static_cast<u64>(cap[1]) << 32,
                          static_cast<u64>(cap[2]) | static_cast<u64>(cap[3]) << 32);
    if (n > 0 && static_cast<size_t>(n) < sizeof cpu_text)
        append_env(static_cast<size_t>(n));
}
#else
/* Without the x86 vector there are no processor settings to report. */
void build_info() {}
#endif

}  // namespace

const char *corvane::cpu_info_text() noexcept
{
    /* The vector is filled by the base stage.  A request for no options
     * returns at once without running it, so ask for the base explicitly. */
    CORVANE_init_crypto(CORVANE_INIT_BASE_ONLY, nullptr);
    CRYPTO_THREAD_run_once(&info_once, build_info);
    return cpu_text;
}

extern "C" {

const char *CORVANE_info(int type)
{
    switch (type) {
    case CORVANE_INFO_CONFIG_DIR:
    case CORVANE_INFO_MODULES_DIR:
        return CRVN_BUILDINF_DEFAULT_DIR;
    case CORVANE_INFO_ENGINES_DIR:
        return CRVN_BUILDINF_ENGINES_DIR;
    case CORVANE_INFO_DSO_EXTENSION:
        return plat::module_extension;
    case CORVANE_INFO_DIR_FILENAME_SEPARATOR:
        return plat::dir_separator;
    case CORVANE_INFO_LIST_SEPARATOR:
        return plat::list_separator;
    case CORVANE_INFO_SEED_SOURCE:
        return kSeedSource;
    case CORVANE_INFO_CPU_SETTINGS: {
        const char *text = corvane::cpu_info_text();
        return text[0] == '\0' ? nullptr : text + std::strlen(kCpuPrefix);
    }
    default:
        return nullptr;
    }
}

int CORVANE_isservice(void) { return 1; }

void CORVANE_die(const char *message, const char *file, int line)
{
    /* Written piece by piece so that no message is too long to report. */
    char num[16];
    std::snprintf(num, sizeof num, "%d", line);
    plat::write_stderr(file != nullptr ? file : "");
    plat::write_stderr(":");
    plat::write_stderr(num);
    plat::write_stderr(": Corvane internal error: ");
    plat::write_stderr(message != nullptr ? message : "");
    plat::write_stderr("\n");
    plat::abort_process(3);
}

}  // extern "C"
