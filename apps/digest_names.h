/* The names of a provided digest in the order its provider declares them. */
#ifndef CORVANE_APPS_DIGEST_NAMES_H
#define CORVANE_APPS_DIGEST_NAMES_H

#include <string>
#include <vector>

#include <corvane/evp.h>

/* The provider's name list for md ("SHA2-256", "SHA-256", "SHA256"), the
 * first being the name to print; falls back to the name table's order. */
std::vector<std::string> digest_names(const EVP_MD *md);

#endif
