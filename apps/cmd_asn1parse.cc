/* `corvane asn1parse [-in file] [-inform DER|PEM] [-i]`: one line per element
 * of a DER/BER encoding with its offset, depth, header length, length and tag. */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <corvane/asn1.h>
#include <corvane/objects.h>

#include "commands.h"

namespace {

/* Deeper input is reported, not followed: a hostile file must not exhaust the stack. */
constexpr int max_depth = 128;

// Reads a whole input into memory and prints one line per encoded element, descending into
// constructed ones. The command fills a byte vector from the named file or standard input and
// hands walk a printer holding the output stream, the start of the data and the indent flag. walk
// calls itself for nested content and print_value for primitive content. Offsets are differences
// from the printer's base pointer, so the vector must not be resized while walking. An encoding
// error at any depth makes every enclosing walk return false, and lines printed before it stay
// printed.
struct options {
    const char *in = nullptr;
    bool indent = false;
};

struct printer {
    std::FILE *out;
    const unsigned char *base;
    bool indent;
};

// Context, application and private tags print their class and number, so context tag 2 becomes
// "cont [ 2 ]" rather than INTEGER. Universal numbers above 30 print as "<ASN1 n>" and do not
// reach ASN1_tag2str. Returning a std::string copies the local buffer before it goes away.
std::string tag_name(int tag, int xclass)
{
    char buf[40];
    switch (xclass) {
    case V_ASN1_CONTEXT_SPECIFIC:
        std::snprintf(buf, sizeof(buf), "cont [ %d ]", tag);
        return buf;
    case V_ASN1_APPLICATION:
        std::snprintf(buf, sizeof(buf), "appl [ %d ]", tag);
        return buf;
    case V_ASN1_PRIVATE:
        std::snprintf(buf, sizeof(buf), "priv [ %d ]", tag);
        return buf;
    default:
        if (tag > 30) {
            std::snprintf(buf, sizeof(buf), "<ASN1 %d>", tag);
            return buf;
        }
        return ASN1_tag2str(tag);
    }
}

bool is_text_type(int tag)
{
    switch (tag) {
    case V_ASN1_PRINTABLESTRING:
    case V_ASN1_T61STRING:
    case V_ASN1_IA5STRING:
    case V_ASN1_VISIBLESTRING:
    case V_ASN1_NUMERICSTRING:
    case V_ASN1_UTCTIME:
    case V_ASN1_GENERALIZEDTIME:
    case V_ASN1_UTF8STRING:
        return true;
    default:
        return false;
    }
}

// Control bytes and DEL become dots so that a newline inside a string cannot break the
// one-line-per-element layout: 41 0A 42 prints as ":A.B". Bytes from 0x80 up go out unchanged.
void print_text(std::FILE *out, const unsigned char *p, long n)
{
    std::fputc(':', out);
    for (long i = 0; i < n; i++)
        std::fputc(p[i] < 0x20 || p[i] == 0x7f ? '.' : p[i], out);
}

void print_hex(std::FILE *out, const unsigned char *p, long n)
{
    for (long i = 0; i < n; i++)
        std::fprintf(out, "%02X", p[i]);
}

/* The value after the tag name of a primitive element (tlv..end is the element). */
void print_value(const printer &pr, int tag, const unsigned char *tlv, const unsigned char *cont, long len)
{
    // The d2i calls below parse a whole element, header included, so they get tlv and this sum: 02
    // 01 05 has a two-byte header and one content byte, giving 3.
    long total = (long)(cont - tlv) + len;
    if (tag == V_ASN1_BOOLEAN) {
        if (len == 1)
            std::fprintf(pr.out, ":%d", cont[0]);
        else
            std::fputs(":Bad boolean", pr.out);
    } else if (tag == V_ASN1_INTEGER || tag == V_ASN1_ENUMERATED) {
        const unsigned char *p = tlv;
        ASN1_INTEGER *a = tag == V_ASN1_INTEGER ? d2i_ASN1_INTEGER(nullptr, &p, total)
                                                : d2i_ASN1_ENUMERATED(nullptr, &p, total);
        if (a == nullptr) {
            std::fputs(tag == V_ASN1_INTEGER ? ":BAD INTEGER" : ":BAD ENUMERATED", pr.out);
        } else {
            std::fputs((a->type & V_ASN1_NEG) ? ":-" : ":", pr.out);
            if (a->length == 0)
                std::fputs("00", pr.out);
            print_hex(pr.out, a->data, a->length);
            ASN1_STRING_free(a);
        }
    } else if (tag == V_ASN1_OBJECT) {
        const unsigned char *p = tlv;
        ASN1_OBJECT *o = d2i_ASN1_OBJECT(nullptr, &p, total);
        char name[256];
        if (o == nullptr || OBJ_obj2txt(name, (int)sizeof(name), o, 0) < 0)
            std::fputs(":BAD OBJECT", pr.out);
        else
            std::fprintf(pr.out, ":%s", name);
        ASN1_OBJECT_free(o);
    } else if (is_text_type(tag)) {
        print_text(pr.out, cont, len);
    } else if (tag == V_ASN1_OCTET_STRING) {
        // Text needs at least one byte and each byte in 0x20 to 0x7E; a single byte outside that
        // range switches the whole string to hex. An empty string prints no value at all.
        bool printable = len > 0;
        for (long i = 0; i < len; i++)
            printable = printable && cont[i] >= 0x20 && cont[i] < 0x7f;
        if (printable) {
            print_text(pr.out, cont, len);
        } else if (len > 0) {
            std::fputs("[HEX DUMP]:", pr.out);
            print_hex(pr.out, cont, len);
        }
    }
}

/* Prints the elements in p..p+len; with until_eoc it stops after the
 * end-of-contents that closes an indefinite-length element and sets *next. */
bool walk(const printer &pr, const unsigned char *p, long len, int depth, bool until_eoc, const unsigned char **next)
{
    const unsigned char *end = p + len;
    // Depth 128 is still walked and 129 is refused. The test precedes the loop, so even an empty
    // constructed element at depth 128 triggers it.
    if (depth > max_depth) {
        std::fprintf(pr.out, "Error: nested more than %d levels deep\n", max_depth);
        return false;
    }
    while (p < end) {
        const unsigned char *op = p;
        long clen;
        int tag, xclass;
        // Moves p past the header to the content and limits the parse to what is left of this
        // level; op keeps the start for the offset and header length.
        int j = ASN1_get_object(&p, &clen, &tag, &xclass, (long)(end - op));
        if (j & ASN1_GET_OBJECT_ERROR) {
            std::fprintf(pr.out, "Error in encoding at offset %ld\n", (long)(op - pr.base));
            return false;
        }
        long hl = (long)(p - op);
        bool cons = (j & ASN1_GET_OBJECT_CONSTRUCTED) != 0;
        bool inf = (j & ASN1_GET_OBJECT_INDEFINITE) != 0;
        if (inf)
            std::fprintf(pr.out, "%5ld:d=%-2d hl=%ld l=inf  ", (long)(op - pr.base), depth, hl);
        else
            std::fprintf(pr.out, "%5ld:d=%-2d hl=%ld l=%4ld ", (long)(op - pr.base), depth, hl, clen);
        std::fputs(cons ? "cons: " : "prim: ", pr.out);
        if (pr.indent)
            std::fprintf(pr.out, "%*s", depth, "");
        // Only a universal, primitive, zero-length tag 0 counts as end-of-contents. It is printed
        // like other elements, and it ends the loop only when the caller passed until_eoc.
        bool eoc = !cons && tag == V_ASN1_EOC && xclass == V_ASN1_UNIVERSAL && clen == 0;
        std::fprintf(pr.out, "%-18s", tag_name(tag, xclass).c_str());
        // Tag numbers of other classes have no universal meaning; -1 matches no branch of
        // print_value, so a primitive context tag 2 is not shown as an INTEGER.
        if (!cons)
            print_value(pr, xclass == V_ASN1_UNIVERSAL ? tag : -1, op, p, clen);
        std::fputc('\n', pr.out);
        if (cons) {
            if (inf) {
                // The length is unknown, so the child may read up to the end of this level and
                // writes the position after its end-of-contents back to p, where the loop resumes.
                if (!walk(pr, p, (long)(end - p), depth + 1, true, &p))
                    return false;
            } else {
                // The child is confined to clen bytes and reports no position; p is advanced here
                // instead. For 30 03 02 01 05 the child sees three bytes and prints the INTEGER at
                // offset 2, depth 1.
                if (!walk(pr, p, clen, depth + 1, false, nullptr))
                    return false;
                p += clen;
            }
        } else {
            p += clen;
        }
        if (eoc && until_eoc) {
            *next = p;
            return true;
        }
    }
    // Running out of bytes is the normal end for a definite length or the top level, but an error
    // while an end-of-contents is still awaited.
    if (until_eoc) {
        std::fputs("Error: missing end-of-contents\n", pr.out);
        return false;
    }
    return true;
}

bool read_all(std::FILE *f, std::vector<unsigned char> &data)
{
    unsigned char buf[8192];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
        data.insert(data.end(), buf, buf + n);
    // fread returns 0 both at end of file and on failure, so the stream's error flag decides.
    return !std::ferror(f);
}

void usage(std::FILE *out)
{
    std::fputs("usage: corvane asn1parse [-in file] [-inform DER|PEM] [-i]\n"
               "  -in file      read from file (default: standard input)\n"
               "  -inform fmt   input format, DER (default) or PEM\n"
               "  -i            indent by depth\n",
               out);
}

/* 1 parsed, 0 help printed, -1 bad usage. */
int parse_options(int argc, char **argv, options &o)
{
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (std::strcmp(a, "-in") == 0 && i + 1 < argc) {
            o.in = argv[++i];
        } else if (std::strcmp(a, "-inform") == 0 && i + 1 < argc) {
            const char *f = argv[++i];
            if (std::strcmp(f, "PEM") == 0 || std::strcmp(f, "pem") == 0) {
                std::fputs("asn1parse: -inform PEM is not supported yet; convert the input to DER\n", stderr);
                return -1;
            }
            if (std::strcmp(f, "DER") != 0 && std::strcmp(f, "der") != 0) {
                std::fprintf(stderr, "asn1parse: unknown input format \"%s\"\n", f);
                return -1;
            }
        } else if (std::strcmp(a, "-i") == 0) {
            o.indent = true;
        } else if (std::strcmp(a, "-help") == 0 || std::strcmp(a, "-h") == 0) {
            usage(stdout);
            return 0;
        } else {
            // An -in or -inform given last fails its i + 1 < argc test and lands here too, hence
            // "incomplete".
            std::fprintf(stderr, "asn1parse: unknown or incomplete option \"%s\"\n", a);
            usage(stderr);
            return -1;
        }
    }
    return 1;
}

}  // namespace

int cmd_asn1parse(int argc, char **argv)
{
    options o;
    int r = parse_options(argc, argv, o);
    if (r <= 0)
        return r == 0 ? finish_output(0) : 1;

    std::vector<unsigned char> data;
    std::FILE *f = stdin;
    if (o.in != nullptr) {
        f = std::fopen(o.in, "rb");
        if (f == nullptr) {
            std::fprintf(stderr, "asn1parse: cannot open \"%s\"\n", o.in);
            return 1;
        }
    } else {
        use_binary_mode(stdin);
    }
    bool ok = read_all(f, data);
    if (f != stdin)
        std::fclose(f);
    if (!ok) {
        std::fputs("asn1parse: read error\n", stderr);
        return 1;
    }
    if (data.empty()) {
        std::fputs("asn1parse: no input\n", stderr);
        return 1;
    }
    printer pr{stdout, data.data(), o.indent};
    ok = walk(pr, data.data(), (long)data.size(), 0, false, nullptr);
    return finish_output(ok ? 0 : 1);
}
