/*
 * DER writer over a backwards WPACKET.  Since the writer runs from the end
 * of the buffer, a structure is written last field first: open a SEQUENCE,
 * write its fields in reverse order, close it.  Every function takes a
 * context tag: -1 for none, 0 to 30 to wrap the element in the constructed
 * context-specific tag [tag].
 */
#ifndef CRVN_INTERNAL_DER_H
#define CRVN_INTERNAL_DER_H

#include <stddef.h>
#include <stdint.h>

#include "internal/packet.h"

#define DER_NO_CONTEXT -1

#define DER_P_BOOLEAN 0x01
#define DER_P_INTEGER 0x02
#define DER_P_OCTET_STRING 0x04
#define DER_P_NULL 0x05
#define DER_P_SEQUENCE 0x30
#define DER_C_CONTEXT 0xA0

/* An element encoded in advance, written as it stands. */
[[nodiscard]] int der_write_precompiled(WPACKET *pkt, int tag, const unsigned char *precompiled, size_t n);
/* BOOLEAN with content FF for true and 00 for false. */
[[nodiscard]] int der_write_boolean(WPACKET *pkt, int tag, int b);
[[nodiscard]] int der_write_uint32(WPACKET *pkt, int tag, uint32_t v);
[[nodiscard]] int der_write_null(WPACKET *pkt, int tag);
[[nodiscard]] int der_write_octet_string(WPACKET *pkt, int tag, const unsigned char *data, size_t n);
/* OCTET STRING of exactly four bytes holding v big-endian. */
[[nodiscard]] int der_write_octet_string_uint32(WPACKET *pkt, int tag, uint32_t v);
[[nodiscard]] int der_write_open_sequence(WPACKET *pkt, int tag);
[[nodiscard]] int der_write_close_sequence(WPACKET *pkt, int tag);

#endif
