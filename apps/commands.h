/*
 * The commands of the corvane tool.  A command is one file defining
 * `int cmd_<name>(int argc, char **argv)` (argv[0] is the command's name)
 * and one line in the list below, which keeps the help text in order.
 */
#ifndef CORVANE_APPS_COMMANDS_H
#define CORVANE_APPS_COMMANDS_H

#include <cstdio>

#define CORVANE_APP_COMMANDS(X)                   \
    X(asn1parse, "print the elements of a DER or BER encoding") \
    X(dgst, "print the message digest of files") \
    X(enc, "encrypt or decrypt with a raw key and IV") \
    X(help, "list the commands")                  \
    X(kdf, "derive a key with a key-derivation function") \
    X(list, "list the algorithms the providers offer") \
    X(mac, "print the message authentication code of a file") \
    X(prime, "test numbers for primality or generate a prime") \
    X(rand, "write random bytes")                 \
    X(version, "print version and build information")

#define CORVANE_APP_DECLARE(name, summary) int cmd_##name(int argc, char **argv);
CORVANE_APP_COMMANDS(CORVANE_APP_DECLARE)
#undef CORVANE_APP_DECLARE

struct app_command {
    const char *name;
    const char *summary;
    int (*run)(int argc, char **argv);
};

#define CORVANE_APP_ENTRY(name, summary) {#name, summary, cmd_##name},
inline constexpr app_command app_commands[] = {CORVANE_APP_COMMANDS(CORVANE_APP_ENTRY)};
#undef CORVANE_APP_ENTRY

/* Writes one line per command: its name and summary. */
void print_command_list(std::FILE *out);

/* Puts a standard stream into binary mode, so that bytes pass unchanged
 * where the C run time translates line ends (Windows). */
void use_binary_mode(std::FILE *stream);

/* Flushes standard output; returns the exit code (1 when writing failed). */
int finish_output(int code);

#endif
