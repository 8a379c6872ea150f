/* `corvane help`: the list of commands. */
#include <cstdio>

#include "commands.h"

// Refuses extra arguments with a usage line, otherwise prints the general usage followed by the
// command list.
int cmd_help(int argc, char **argv)
{
    if (argc > 1) {
        std::fputs("usage: corvane help\n", stderr);
        return 1;
    }
    std::fputs("usage: corvane <command> [options]\ncommands:\n", stdout);
    print_command_list(stdout);
    return finish_output(0);
}
