/*
 * DER elements written backwards: content first, then the level close
 * puts the length in front of it, then the identifier goes in front of
 * that.  A context tag is one more level around the element.
 */
#include "internal/der.h"

namespace {

int start_context(WPACKET *pkt, int tag)
{
    if (tag < 0)
        return 1;
    CRVN_PACKET_ASSERT(tag <= 30);
    return WPACKET_start_sub_packet(pkt);
}

/* Closes the context level; the tag goes on only if the close wrote a length. */
int end_context(WPACKET *pkt, int tag)
{
    if (tag < 0)
        return 1;
    CRVN_PACKET_ASSERT(tag <= 30);
    size_t before, after;
    if (!WPACKET_get_total_written(pkt, &before) || !WPACKET_close(pkt) || !WPACKET_get_total_written(pkt, &after))
        return 0;
    return before == after || WPACKET_put_bytes_u8(pkt, DER_C_CONTEXT | tag);
}

/* One primitive element: the content bytes, their length, the identifier. */
int write_primitive(WPACKET *pkt, int tag, unsigned int identifier, const unsigned char *content, size_t n)
{
    return start_context(pkt, tag) && WPACKET_start_sub_packet(pkt) && WPACKET_memcpy(pkt, content, n)
           && WPACKET_close(pkt) && WPACKET_put_bytes_u8(pkt, identifier) && end_context(pkt, tag);
}

}  // namespace

int der_write_precompiled(WPACKET *pkt, int tag, const unsigned char *precompiled, size_t n)
{
    return start_context(pkt, tag) && WPACKET_memcpy(pkt, precompiled, n) && end_context(pkt, tag);
}

int der_write_boolean(WPACKET *pkt, int tag, int b)
{
    /* DER has no empty BOOLEAN: false is the one content byte 00. */
    const unsigned char content = b ? 0xFF : 0x00;
    return write_primitive(pkt, tag, DER_P_BOOLEAN, &content, 1);
}

int der_write_uint32(WPACKET *pkt, int tag, uint32_t v)
{
    /* Fewest big-endian bytes, with a zero in front when the top bit is set. */
    unsigned char content[5];
    size_t n = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto byte = static_cast<unsigned char>(v >> shift);
        if (n == 0 && byte == 0 && shift > 0)
            continue;
        if (n == 0 && (byte & 0x80) != 0)
            content[n++] = 0x00;
        content[n++] = byte;
    }
    return write_primitive(pkt, tag, DER_P_INTEGER, content, n);
}

int der_write_null(WPACKET *pkt, int tag) { return write_primitive(pkt, tag, DER_P_NULL, nullptr, 0); }

int der_write_octet_string(WPACKET *pkt, int tag, const unsigned char *data, size_t n)
{
    return write_primitive(pkt, tag, DER_P_OCTET_STRING, data, n);
}

int der_write_octet_string_uint32(WPACKET *pkt, int tag, uint32_t v)
{
    const unsigned char content[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                                      static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    return write_primitive(pkt, tag, DER_P_OCTET_STRING, content, sizeof(content));
}

int der_write_open_sequence(WPACKET *pkt, int tag)
{
    return start_context(pkt, tag) && WPACKET_start_sub_packet(pkt);
}

int der_write_close_sequence(WPACKET *pkt, int tag)
{
    size_t before, after;
    if (!WPACKET_get_total_written(pkt, &before) || !WPACKET_close(pkt) || !WPACKET_get_total_written(pkt, &after))
        return 0;
    /* A SEQUENCE dropped for being empty takes its enclosing level with it. */
    const int ok = before != after ? WPACKET_put_bytes_u8(pkt, DER_P_SEQUENCE)
                                   : WPACKET_set_flags(pkt, WPACKET_FLAG_DROP_IF_EMPTY);
    return ok && end_context(pkt, tag);
}
