/*
 * Walks fuzzed bytes as TLS-like nested length-prefixed structures with
 * the packet reader, then writes what it read back through the writer and
 * checks that the two agree.  Any out-of-bounds read or a disagreement is
 * a finding.
 */
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "internal/packet.h"

namespace {

/* The first byte picks how the rest is framed. */
enum frame { f_u8, f_u16, f_u24 };

bool take_prefixed(PACKET *pkt, PACKET *sub, unsigned int kind)
{
    switch (kind % 3) {
    case f_u8:
        return PACKET_get_prefixed_u8(pkt, sub);
    case f_u16:
        return PACKET_get_prefixed_u16(pkt, sub);
    default:
        return PACKET_get_prefixed_u24(pkt, sub);
    }
}

bool start_prefixed(WPACKET *w, unsigned int kind) { return WPACKET_start_sub_packet_len__(w, kind % 3 + 1); }

/*
 * Reads a vector of items; each item is a u16 type followed by a prefixed
 * body, which is itself walked as a vector when the type's low bit is set.
 * Mirrors everything read into the writer.
 */
bool walk(PACKET *pkt, WPACKET *w, unsigned int kind, int depth)
{
    while (PACKET_remaining(pkt) > 0) {
        const size_t before = PACKET_remaining(pkt);
        unsigned int type;
        PACKET body;
        if (!PACKET_get_net_u16(pkt, &type))
            return PACKET_remaining(pkt) == before;
        if (!take_prefixed(pkt, &body, type >> 1)) {
            /* A failed read consumes nothing. */
            if (PACKET_remaining(pkt) != before - 2)
                abort();
            return true;
        }
        if (!WPACKET_put_bytes_u16(w, type) || !start_prefixed(w, type >> 1))
            return false;
        if ((type & 1) != 0 && depth < 8) {
            if (!walk(&body, w, kind, depth + 1))
                return false;
        } else {
            PACKET copy = body;
            const unsigned char *bytes;
            if (!PACKET_get_bytes(&copy, &bytes, PACKET_remaining(&body)) || !WPACKET_memcpy(w, bytes, PACKET_remaining(&body)))
                return false;
            unsigned char *dup = nullptr;
            size_t dup_len = 0;
            char *str = nullptr;
            if (!PACKET_dup(&body, &dup, &dup_len) || !PACKET_dup_string(&body, &str))
                abort();
            if (dup_len != PACKET_remaining(&body) || (dup_len > 0 && !PACKET_equal(&body, dup, dup_len)))
                abort();
            if (std::strlen(str) > dup_len)
                abort();
            (void)PACKET_has_zero_byte(&body);
            CRVN_free(dup);
            CRVN_free(str);
        }
        if (!WPACKET_close(w))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    PACKET pkt;
    if (size == 0 || !PACKET_init(&pkt, data, size))
        return 0;
    unsigned int kind;
    if (!PACKET_get_u8(&pkt, &kind))
        return 0;
    PACKET outer;
    if (kind & 0x80) {
        if (!PACKET_as_prefixed_u16(&pkt, &outer))
            return 0;
    } else {
        outer = pkt;
    }

    /* Count first, then write for real into a buffer of exactly that size. */
    WPACKET count;
    if (!WPACKET_init_counting(&count, 0))
        return 0;
    PACKET first = outer;
    const bool counted = walk(&first, &count, kind, 0);
    size_t need = 0;
    if (!WPACKET_get_total_written(&count, &need))
        abort();
    WPACKET_cleanup(&count);
    if (!counted || need == 0)
        return 0;

    unsigned char *buf = static_cast<unsigned char *>(std::malloc(need));
    WPACKET w;
    if (buf == nullptr || !WPACKET_init_static_len(&w, buf, need, 0)) {
        std::free(buf);
        return 0;
    }
    PACKET second = outer;
    if (!walk(&second, &w, kind, 0))
        abort();
    size_t got = 0;
    if (!WPACKET_get_total_written(&w, &got) || got != need || !WPACKET_finish(&w))
        abort();

    /* What was written reads back the same way. */
    PACKET again;
    if (!PACKET_init(&again, buf, got))
        abort();
    WPACKET recount;
    if (WPACKET_init_counting(&recount, 0)) {
        size_t n = 0;
        if (!walk(&again, &recount, kind, 0) || !WPACKET_get_total_written(&recount, &n) || n != got)
            abort();
        WPACKET_cleanup(&recount);
    }
    std::free(buf);
    return 0;
}
