/* Creating objects from lines of text read from a channel. */
#include <cctype>
#include <cstring>

#include <corvane/bio.h>
#include <corvane/objects.h>

namespace {

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

/* Skips white space, then cuts the next word; returns it, or NULL at the end. */
char *next_word(char *&p)
{
    while (*p != '\0' && is_space(*p))
        p++;
    if (*p == '\0')
        return nullptr;
    char *word = p;
    while (*p != '\0' && !is_space(*p))
        p++;
    return word;
}

}  // namespace

extern "C" int OBJ_create_objects(BIO *in)
{
    char buf[512];
    int created = 0;
    for (;;) {
        int n = BIO_gets(in, buf, sizeof(buf));
        if (n <= 0)
            return created;
        buf[n] = '\0';
        char *nl = std::strchr(buf, '\n');
        if (nl != nullptr) {
            if (nl > buf && nl[-1] == '\r')
                nl--;
            *nl = '\0';
        }
        if (!std::isalnum(static_cast<unsigned char>(buf[0])))
            return created;

        /* "oid [sn [ln...]]": the identifier is a run of digits and dots, the
         * short name the next word, the long name the rest of the line. */
        char *p = buf;
        while (std::isdigit(static_cast<unsigned char>(*p)) || *p == '.')
            p++;
        char *after_oid = p;
        if (*p != '\0' && !is_space(*p))
            return created; /* the identifier runs into other text */
        char *sn = next_word(p);
        char *ln = nullptr;
        if (sn != nullptr && *p != '\0') {
            *p++ = '\0';
            while (*p != '\0' && is_space(*p))
                p++;
            if (*p != '\0')
                ln = p;
        }
        *after_oid = '\0';
        if (OBJ_create(buf, sn, ln) == 0)
            return created;
        created++;
    }
}
