/*
 * Objects from and to text: names, and the dotted-decimal form of their
 * identifiers with arcs of any size.
 */
#include <climits>
#include <cstring>

#include <corvane/asn1.h>

#include "obj_arcs.h"
#include "obj_local.h"

namespace {

using namespace corvane::obj;

/* The dotted-text conversion raises reasons of the ASN.1 library. */
constexpr int kBufferTooSmall = ASN1_R_BUFFER_TOO_SMALL;
constexpr int kFirstNumTooLarge = ASN1_R_FIRST_NUM_TOO_LARGE;
constexpr int kInvalidDigit = ASN1_R_INVALID_DIGIT;
constexpr int kInvalidSeparator = ASN1_R_INVALID_SEPARATOR;
constexpr int kMissingSecondNumber = ASN1_R_MISSING_SECOND_NUMBER;
constexpr int kSecondNumberTooLarge = ASN1_R_SECOND_NUMBER_TOO_LARGE;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// A space separates arcs as well as a dot, so "1 2 840" reads like "1.2.840".
bool is_separator(char c) { return c == '.' || c == ' '; }

/* The value of a short run of digits, capped so that it cannot overflow. */
unsigned small_value(const char *d, size_t n)
{
    unsigned v = 0;
    // Stops once v reaches 1000, so v never exceeds 9999, which is enough for the caller's test
    // against 40.
    for (size_t i = 0; i < n && v < 1000; i++)
        v = v * 10 + static_cast<unsigned>(d[i] - '0');
    return v;
}

/* Text output truncated to the buffer, which stays terminated; counts all of it. */
struct text_out {
    char *buf;
    size_t room; /* bytes of buf, terminator included */
    size_t used = 0;
    long total = 0;

    void put(const char *s, size_t n)
    {
        total += static_cast<long>(n);
        if (buf == nullptr || room == 0)
            return;
        // One byte is kept for the terminator. With room 4 and used 2, putting "840" copies only
        // "8" yet adds 3 to total.
        size_t copy = used + 1 < room ? room - 1 - used : 0;
        if (copy > n)
            copy = n;
        std::memcpy(buf + used, s, copy);
        used += copy;
        buf[used] = '\0';
    }
    static void emit(void *self, const char *s, size_t n) { static_cast<text_out *>(self)->put(s, n); }
};

/*
 * The record of content octets: the table's own when either table has them,
 * else a new object.  Takes `content` unless it is the caller's buffer.
 */
ASN1_OBJECT *object_for_content(unsigned char *content, int len, bool callers, bool lock)
{
    // Borrows the octets for the lookup; its nid stays zero so that obj2nid searches by content.
    ASN1_OBJECT key{};
    key.length = len;
    key.data = content;
    int nid = obj2nid(&key, lock);
    if (nid != NID_undef) {
        if (!callers)
            CRVN_free(content);
        return nid2obj(nid, lock);
    }
    // The caller's buffer goes away with its stack frame, so a new object needs its own copy.
    if (callers && (content = static_cast<unsigned char *>(CRVN_memdup(content, static_cast<size_t>(len)))) == nullptr) {
        ERR_raise(ERR_LIB_OBJ, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    ASN1_OBJECT *o = ASN1_OBJECT_new();
    if (o == nullptr) {
        CRVN_free(content);
        return nullptr;
    }
    o->data = content;
    o->length = len;
    // From here ASN1_OBJECT_free releases the octets with the object; until the flag is set, a
    // failure path must free them directly.
    o->flags |= ASN1_OBJECT_FLAG_DYNAMIC_DATA;
    return o;
}

}  // namespace

// Encodes dotted text and returns the content length, or 0 on failure; with out NULL it only
// measures. The first two arcs share one sub-identifier, 40 * first + second, so "1.2.840" gives
// 42 and 840: 0x2A 0x86 0x48.
int a2d_ASN1_OBJECT(unsigned char *out, int out_len, const char *text, int text_len)
{
    if (text_len == 0)
        return 0;
    if (text == nullptr) {
        ERR_raise(ERR_LIB_ASN1, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    const char *p = text;
    const char *end = text + (text_len < 0 ? std::strlen(text) : static_cast<size_t>(text_len));
    if (*p < '0' || *p > '2') {
        ERR_raise(ERR_LIB_ASN1, kFirstNumTooLarge);
        return 0;
    }
    const unsigned first = static_cast<unsigned>(*p++ - '0');
    if (p == end) {
        ERR_raise(ERR_LIB_ASN1, kMissingSecondNumber);
        return 0;
    }
    // c is the separator before the arc about to be read, checked at the top of the loop: "12.3"
    // fails there because c is '2'.
    char c = *p++;
    size_t len = 0;
    bool second = true;
    while (p < end) {
        if (!is_separator(c)) {
            ERR_raise(ERR_LIB_ASN1, kInvalidSeparator);
            return 0;
        }
        const char *digits = p;
        while (p < end && !is_separator(*p)) {
            if (!is_digit(*p)) {
                ERR_raise(ERR_LIB_ASN1, kInvalidDigit);
                return 0;
            }
            p++;
        }
        size_t ndigits = static_cast<size_t>(p - digits);
        if (p < end)
            c = *p++;
        unsigned add = 0;
        if (second) {
            // Under first arcs 0 and 1 the second must stay below 40, else sums collide: 0.40
            // would encode like 1.0.
            if (first < 2 && small_value(digits, ndigits) >= 40) {
                ERR_raise(ERR_LIB_ASN1, kSecondNumberTooLarge);
                return 0;
            }
            add = first * 40;
            second = false;
        }
        bool too_small;
        // Bytes left after the arcs already written; 0 when out is NULL, where no room is needed.
        size_t room = out != nullptr && static_cast<size_t>(out_len > 0 ? out_len : 0) > len
                          ? static_cast<size_t>(out_len) - len
                          : 0;
        long n = corvane::obj::arc_to_base128(digits, ndigits, add, out != nullptr ? out + len : nullptr, room,
                                              &too_small);
        if (n < 0)
            return 0;
        if (too_small) {
            ERR_raise(ERR_LIB_ASN1, kBufferTooSmall);
            return 0;
        }
        // Keeps len within the int that is returned.
        if (static_cast<size_t>(n) > static_cast<size_t>(INT_MAX) - len) {
            ERR_raise(ERR_LIB_ASN1, ERR_R_PASSED_INVALID_ARGUMENT);
            return 0;
        }
        len += static_cast<size_t>(n);
    }
    return static_cast<int>(len);
}

namespace corvane::obj {

// Tries names first unless no_name is set, then dotted text. The result is a table record or a new
// object; ASN1_OBJECT_free suits both, since it leaves table records alone.
ASN1_OBJECT *txt2obj(const char *s, int no_name, bool lock)
{
    if (s == nullptr) {
        ERR_raise(ERR_LIB_OBJ, ERR_R_PASSED_NULL_PARAMETER);
        return nullptr;
    }
    if (!no_name) {
        int nid = sn2nid(s, lock);
        if (nid == NID_undef)
            nid = ln2nid(s, lock);
        if (nid != NID_undef)
            return nid2obj(nid, lock);
        // Text starting with a digit may still be an identifier; anything else could only have
        // been a name.
        if (!is_digit(*s)) {
            ERR_raise(ERR_LIB_OBJ, OBJ_R_UNKNOWN_OBJECT_NAME);
            return nullptr;
        }
    }
    // The first pass measures; the second writes with exactly that much room.
    int len = a2d_ASN1_OBJECT(nullptr, 0, s, -1);
    if (len <= 0)
        return nullptr;
    /* Identifiers of the tables are short: look them up without allocating. */
    unsigned char local[64];
    const bool on_stack = len <= static_cast<int>(sizeof(local));
    auto *content = on_stack ? local : static_cast<unsigned char *>(CRVN_malloc(static_cast<size_t>(len)));
    if (content == nullptr) {
        ERR_raise(ERR_LIB_OBJ, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    if (a2d_ASN1_OBJECT(content, len, s, -1) != len) {
        if (!on_stack)
            CRVN_free(content);
        return nullptr;
    }
    // on_stack makes object_for_content copy the octets; a heap buffer is handed over and must not
    // be freed here.
    return object_for_content(content, len, on_stack, lock);
}

}  // namespace corvane::obj

ASN1_OBJECT *OBJ_txt2obj(const char *s, int no_name) { return txt2obj(s, no_name, true); }

int OBJ_txt2nid(const char *s)
{
    ASN1_OBJECT *o = txt2obj(s, 0, true);
    // A failed conversion leaves o NULL, which obj2nid maps to NID_undef and ASN1_OBJECT_free
    // ignores.
    int nid = obj2nid(o, true);
    ASN1_OBJECT_free(o);
    return nid;
}

// Returns the full text length without the terminator, even when buf is too small or NULL, so a
// caller can measure first; 0 for an empty object, -1 for a cut-off last arc or when memory runs
// out.
int OBJ_obj2txt(char *buf, int buf_len, const ASN1_OBJECT *a, int no_name)
{
    text_out out{buf, buf != nullptr && buf_len > 0 ? static_cast<size_t>(buf_len) : 0};
    if (out.room > 0)
        buf[0] = '\0';
    if (a == nullptr || a->length <= 0 || a->data == nullptr)
        return 0;

    if (!no_name) {
        int nid = obj2nid(a, true);
        if (nid != NID_undef) {
            const char *s = OBJ_nid2ln(nid);
            if (s == nullptr)
                s = OBJ_nid2sn(nid);
            if (s != nullptr) {
                out.put(s, std::strlen(s));
                return static_cast<int>(out.total);
            }
        }
    }

    const unsigned char *p = a->data;
    const size_t n = static_cast<size_t>(a->length);
    // The last octet must end a sub-identifier; this check keeps the scan for `end` below inside
    // the data.
    if ((p[n - 1] & 0x80) != 0)
        return -1;
    bool first = true;
    for (size_t start = 0; start < n;) {
        size_t end = start;
        while (p[end] & 0x80)
            end++;
        end++;
        unsigned sub = 0;
        if (first) {
            /* The first sub-identifier holds the first two arcs. */
            unsigned long long v;
            char arc = '2';
            // Below 80 the first arc is 0 or 1: 42 gives "1" and sub 40, leaving 2. From 80 on it
            // is 2: 1079 gives "2" and leaves 999.
            if (corvane::obj::base128_small(p + start, end - start, &v) && v < 80) {
                arc = static_cast<char>('0' + v / 40);
                sub = static_cast<unsigned>(v / 40 * 40);
            } else {
                sub = 80;
            }
            out.put(&arc, 1);
            first = false;
        }
        out.put(".", 1);
        if (!corvane::obj::base128_to_decimal(p + start, end - start, sub, text_out::emit, &out))
            return -1;
        start = end;
    }
    return out.total > INT_MAX ? INT_MAX : static_cast<int>(out.total);
}
