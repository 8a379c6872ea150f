/*
 * Bounded string helpers. The copy and append return the length they would have needed, so a
 * result of size or more means truncation; CORVANE_strnlen reads at most maxlen characters.
 */
#include <cstring>

#include <corvane/strutil.h>

extern "C" {

size_t CORVANE_strlcpy(char *dst, const char *src, size_t size)
{
    size_t copied = 0;
    for (; size > 1 && *src != '\0'; size--, copied++)
        *dst++ = *src++;
    if (size != 0)
        *dst = '\0';
    // src now points at the uncopied rest.
    return copied + std::strlen(src);
}

size_t CORVANE_strlcat(char *dst, const char *src, size_t size)
{
    size_t l = 0;
    for (; size > 0 && *dst != '\0'; size--, dst++)
        l++;
    return l + CORVANE_strlcpy(dst, src, size);
}

size_t CORVANE_strnlen(const char *str, size_t maxlen)
{
    size_t n = 0;
    while (n < maxlen && str[n] != '\0')
        n++;
    return n;
}

}  // extern "C"
