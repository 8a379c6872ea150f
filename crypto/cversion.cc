/* The library's version numbers and the texts that describe its build. */
#include "internal/buildinf.h"
#include "internal/cryptlib.h"

// Answers queries about the library's version and build, mostly from literals and constants fixed
// at compile time. The version strings are joined with their neighbours in kTexts, which
// Corvane_version searches by type code; the processor description is the one text fetched at run
// time.
#define CRVN_VERSION_STR "3.0.0"
#define CRVN_PRE_RELEASE_STR "-alpha12-dev"
#define CRVN_BUILD_METADATA_STR ""

// Minor has eight bits and patch sixteen before they run into the next field; 3.0.0 packs to
// 0x30000000. The pre-release text has no place in the number.
static_assert(CORVANE_VERSION_NUMBER
                  == ((CORVANE_VERSION_MAJOR << 28) | (CORVANE_VERSION_MINOR << 20)
                      | (CORVANE_VERSION_PATCH << 4)),
              "the packed version number agrees with its parts");

namespace {

struct version_text {
    int type;
    const char *text;
};

constexpr version_text kTexts[] = {
    {CORVANE_VERSION, "Corvane " CRVN_VERSION_STR CRVN_PRE_RELEASE_STR " "},
    {CORVANE_CFLAGS, "compiler: " CRVN_BUILDINF_COMPILER},
    {CORVANE_BUILT_ON, "built on: " CRVN_BUILDINF_DATE},
    {CORVANE_PLATFORM, "platform: " CRVN_BUILDINF_PLATFORM},
    {CORVANE_DIR, "CORVANEDIR: \"" CRVN_BUILDINF_DEFAULT_DIR "\""},
    {CORVANE_ENGINES_DIR, "ENGINESDIR: \"" CRVN_BUILDINF_ENGINES_DIR "\""},
    {CORVANE_VERSION_STRING, CRVN_VERSION_STR},
    {CORVANE_FULL_VERSION_STRING, CRVN_VERSION_STR CRVN_PRE_RELEASE_STR},
    {CORVANE_MODULES_DIR, "MODULESDIR: \"" CRVN_BUILDINF_MODULES_DIR "\""},
};

}  // namespace

extern "C" {

unsigned int CORVANE_version_major(void) { return CORVANE_VERSION_MAJOR; }
unsigned int CORVANE_version_minor(void) { return CORVANE_VERSION_MINOR; }
unsigned int CORVANE_version_patch(void) { return CORVANE_VERSION_PATCH; }
const char *CORVANE_version_pre_release(void) { return CRVN_PRE_RELEASE_STR; }
const char *CORVANE_version_build_metadata(void) { return CRVN_BUILD_METADATA_STR; }
unsigned long Corvane_version_num(void) { return CORVANE_VERSION_NUMBER; }

// An unknown type yields a fixed text, not null, so callers can print the result directly.
const char *Corvane_version(int type)
{
    // Handled before the search because kTexts has no row for it.
    if (type == CORVANE_CPU_INFO) {
        const char *text = corvane::cpu_info_text();
        return text[0] != '\0' ? text : "CPUINFO: N/A";
    }
    for (const version_text &t : kTexts)
        if (t.type == type)
            return t.text;
    return "not available";
}

}  // extern "C"
