/*
 * The CORVANE_ia32cap override: "[~]number[:[~]number]".  The first number
 * sets words 0-1 of the capability vector, or with "~" clears those bits of
 * the processor's own values; the second does the same for words 2-3.
 */
#include <cstdint>
#include <cstring>

#include "internal/cryptlib.h"

namespace corvane {

namespace {

constexpr unsigned int bit(int n) { return 1u << n; }

/* Turning off FXSR (word 0 bit 24) also turns off what needs the SSE state:
 * carry-less multiply, XOP, AES and AVX (word 1 bits 1, 11, 25, 28). */
constexpr unsigned int kFxsr = bit(24);
constexpr unsigned int kNeedsFxsr = ~(bit(1) | bit(11) | bit(25) | bit(28));
static_assert(kNeedsFxsr == 0xEDFFF7FDu);

int digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 99;
}

/* Unsigned 64-bit with C prefixes ("0x" hexadecimal, "0" octal); stops at
 * the first character that is not a digit of the base; wraps on overflow. */
uint64_t parse_number(const char *s)
{
    unsigned base = 10;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s += 2;
    } else if (s[0] == '0') {
        base = 8;
        ++s;
    }
    uint64_t v = 0;
    for (int d; (d = digit_value(*s)) < static_cast<int>(base); ++s)
        v = v * base + static_cast<unsigned>(d);
    return v;
}

unsigned int low(uint64_t v) { return static_cast<unsigned int>(v); }
unsigned int high(uint64_t v) { return static_cast<unsigned int>(v >> 32); }

}  // namespace

void ia32cap_apply(const char *text, unsigned int cap[4], cpuid_probe_fn probe) noexcept
{
    if (text[0] == '~') {
        uint64_t mask = parse_number(text + 1);
        probe(cap);
        cap[0] &= ~low(mask);
        cap[1] &= ~high(mask);
        if ((low(mask) & kFxsr) != 0)
            cap[1] &= kNeedsFxsr;
    } else if (text[0] == ':') {
        probe(cap);
    } else {
        uint64_t v = parse_number(text);
        cap[0] = low(v);
        cap[1] = high(v);
    }

    const char *second = std::strchr(text, ':');
    if (second == nullptr) {
        cap[2] = 0;
        cap[3] = 0;
    } else if (second[1] == '~') {
        uint64_t mask = parse_number(second + 2);
        cap[2] &= ~low(mask);
        cap[3] &= ~high(mask);
    } else {
        uint64_t v = parse_number(second + 1);
        cap[2] = low(v);
        cap[3] = high(v);
    }
    cap[0] |= bit(10);
}

}  // namespace corvane
