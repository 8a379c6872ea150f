/* `corvane version [-a|-v|-b|-p|-f|-d|-e|-m|-c|-o ...]`: version and build texts. */
#include <cstdio>
#include <cstring>

#include <corvane/crypto.h>

#include "commands.h"

namespace {

// Prints version and build texts chosen by option. One table ties each option to a selector and
// its help line, and the same table drives lookup, usage text and the output of "-a". Selectors
// that are not negative go to Corvane_version, while a negative one prints the whole labelled list
// from CORVANE_info. The command first checks every argument and only then walks them again to
// print.
void print_version_text(int type) { std::printf("%s\n", Corvane_version(type)); }

struct info_line {
    int type;
    const char *label;
};

/* The values of CORVANE_info, each with a label. */
constexpr info_line kInfoLines[] = {
    {CORVANE_INFO_CONFIG_DIR, "config directory"},
    {CORVANE_INFO_ENGINES_DIR, "engines directory"},
    {CORVANE_INFO_MODULES_DIR, "modules directory"},
    {CORVANE_INFO_DSO_EXTENSION, "module extension"},
    {CORVANE_INFO_DIR_FILENAME_SEPARATOR, "directory separator"},
    {CORVANE_INFO_LIST_SEPARATOR, "list separator"},
    {CORVANE_INFO_SEED_SOURCE, "seed source"},
    {CORVANE_INFO_CPU_SETTINGS, "CPU settings"},
};

void print_info()
{
    for (const info_line &l : kInfoLines) {
        const char *v = CORVANE_info(l.type);
        // A value the library does not have comes back null and is shown as N/A, since a null
        // pointer must not reach %s.
        std::printf("%s: %s\n", l.label, v != nullptr ? v : "N/A");
    }
}

struct option {
    const char *name;
    int type; /* Corvane_version type, or -1 for the CORVANE_info values */
    const char *help;
};

/* In the order "-a" prints them. */
constexpr option kOptions[] = {
    {"-v", CORVANE_VERSION, "the library version"},
    {"-b", CORVANE_BUILT_ON, "the build date"},
    {"-p", CORVANE_PLATFORM, "the build platform"},
    {"-f", CORVANE_CFLAGS, "the compiler command line"},
    {"-d", CORVANE_DIR, "the configuration directory"},
    {"-e", CORVANE_ENGINES_DIR, "the engines directory"},
    {"-m", CORVANE_MODULES_DIR, "the modules directory"},
    {"-c", CORVANE_CPU_INFO, "the processor settings"},
    {"-o", -1, "the library's platform values (CORVANE_info)"},
};

void print_option(const option &o)
{
    if (o.type < 0)
        print_info();
    else
        print_version_text(o.type);
}

void usage(std::FILE *out)
{
    std::fputs("usage: corvane version [options]\n"
               "with no option, prints the library version\n"
               "  -a  everything below, in this order\n",
               out);
    for (const option &o : kOptions)
        std::fprintf(out, "  %s  %s\n", o.name, o.help);
}

// Returns null for an unknown name. "-a" has no table entry, so callers have to test for it before
// looking an argument up.
const option *find_option(const char *arg)
{
    for (const option &o : kOptions)
        if (std::strcmp(arg, o.name) == 0)
            return &o;
    return nullptr;
}

}  // namespace

int cmd_version(int argc, char **argv)
{
    /* Check every argument before printing anything. */
    for (int i = 1; i < argc; i++) {
        // Help ends the command before any value is printed, so "-v -h" shows only the usage text.
        // Arguments are checked left to right, so an unknown option placed before -h is reported
        // instead.
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "-help") == 0) {
            usage(stdout);
            return finish_output(0);
        }
        if (std::strcmp(argv[i], "-a") != 0 && find_option(argv[i]) == nullptr) {
            std::fprintf(stderr, "corvane version: unknown option \"%s\"\n", argv[i]);
            usage(stderr);
            return 1;
        }
    }
    if (argc == 1)
        print_version_text(CORVANE_VERSION);
    // Output follows the order of the arguments and repeats are not merged: "-v -a" prints the
    // library version twice.
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "-a") == 0) {
            for (const option &o : kOptions)
                print_option(o);
        } else {
            // The first loop has already returned for names that find_option does not know, so the
            // result here is not null.
            print_option(*find_option(argv[i]));
        }
    }
    return finish_output(0);
}
