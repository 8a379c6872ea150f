/* The corvane command-line tool: `corvane <command> [options]`. */
#include <cstdio>
#include <cstring>

#include <corvane/bio.h>

#include "commands.h"

void use_binary_mode(std::FILE *stream)
{
    /* A file channel made without the text flag switches its stream to
     * binary mode; the stream stays open when the channel goes. */
    BIO_free(BIO_new_fp(stream, BIO_NOCLOSE));
}

void print_command_list(std::FILE *out)
{
    for (const app_command &c : app_commands)
        std::fprintf(out, "  %-10s %s\n", c.name, c.summary);
}

int finish_output(int code)
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("corvane: cannot write to standard output\n", stderr);
        return 1;
    }
    return code;
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fputs("usage: corvane <command> [options]\ncommands:\n", stderr);
        print_command_list(stderr);
        return 1;
    }
    for (const app_command &c : app_commands)
        if (std::strcmp(argv[1], c.name) == 0)
            return c.run(argc - 1, argv + 1);
    std::fprintf(stderr, "corvane: unknown command \"%s\"\ncommands:\n", argv[1]);
    print_command_list(stderr);
    return 1;
}
