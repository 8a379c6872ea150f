/*
 * Wire data: PACKET, a bounds-checked read-only cursor whose operations are
 * inline (every read consumes exactly what it returns, or nothing and
 * fails), and WPACKET, a writer of big-endian integers and byte strings with
 * nested length-prefixed sub-packets.  A WPACKET writes into a growable
 * buffer, a fixed buffer (forwards, or backwards from its end for DER), or
 * nowhere at all, only counting.
 */
#ifndef CRVN_INTERNAL_PACKET_H
#define CRVN_INTERNAL_PACKET_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <corvane/buffer.h>
#include <corvane/crypto.h>
#include <corvane/export.h>

/* ==== reader ============================================================ */

typedef struct {
    const unsigned char *curr; /* next unread byte */
    size_t remaining;          /* bytes left */
} PACKET;

static inline void packet_forward(PACKET *pkt, size_t len)
{
    pkt->curr += len;
    pkt->remaining -= len;
}

[[nodiscard]] static inline int PACKET_init(PACKET *pkt, const unsigned char *buf, size_t len)
{
    if (buf == NULL && len != 0)
        return 0;
    pkt->curr = buf;
    pkt->remaining = len;
    return 1;
}

static inline void PACKET_null_init(PACKET *pkt)
{
    pkt->curr = NULL;
    pkt->remaining = 0;
}

static inline size_t PACKET_remaining(const PACKET *pkt) { return pkt->remaining; }

static inline const unsigned char *PACKET_data(const PACKET *pkt) { return pkt->curr; }

/* ---- peeking: read without consuming ---- */

[[nodiscard]] static inline int PACKET_peek_u8(const PACKET *pkt, unsigned int *data)
{
    if (pkt->remaining < 1)
        return 0;
    *data = *pkt->curr;
    return 1;
}

[[nodiscard]] static inline int PACKET_peek_net_u16(const PACKET *pkt, unsigned int *data)
{
    if (pkt->remaining < 2)
        return 0;
    *data = ((unsigned int)pkt->curr[0] << 8) | pkt->curr[1];
    return 1;
}

[[nodiscard]] static inline int PACKET_peek_net_u24(const PACKET *pkt, unsigned long *data)
{
    if (pkt->remaining < 3)
        return 0;
    *data = ((unsigned long)pkt->curr[0] << 16) | ((unsigned long)pkt->curr[1] << 8) | pkt->curr[2];
    return 1;
}

[[nodiscard]] static inline int PACKET_peek_net_u32(const PACKET *pkt, unsigned long *data)
{
    if (pkt->remaining < 4)
        return 0;
    *data = ((unsigned long)pkt->curr[0] << 24) | ((unsigned long)pkt->curr[1] << 16)
            | ((unsigned long)pkt->curr[2] << 8) | pkt->curr[3];
    return 1;
}

[[nodiscard]] static inline int PACKET_peek_bytes(const PACKET *pkt, const unsigned char **data, size_t len)
{
    if (pkt->remaining < len)
        return 0;
    *data = pkt->curr;
    return 1;
}

[[nodiscard]] static inline int PACKET_peek_sub(const PACKET *pkt, PACKET *subpkt, size_t len)
{
    if (pkt->remaining < len)
        return 0;
    subpkt->curr = pkt->curr;
    subpkt->remaining = len;
    return 1;
}

/* ---- reading: consume on success, nothing on failure ---- */

[[nodiscard]] static inline int PACKET_get_u8(PACKET *pkt, unsigned int *data)
{
    if (!PACKET_peek_u8(pkt, data))
        return 0;
    packet_forward(pkt, 1);
    return 1;
}

[[nodiscard]] static inline int PACKET_get_net_u16(PACKET *pkt, unsigned int *data)
{
    if (!PACKET_peek_net_u16(pkt, data))
        return 0;
    packet_forward(pkt, 2);
    return 1;
}

[[nodiscard]] static inline int PACKET_get_net_u24(PACKET *pkt, unsigned long *data)
{
    if (!PACKET_peek_net_u24(pkt, data))
        return 0;
    packet_forward(pkt, 3);
    return 1;
}

[[nodiscard]] static inline int PACKET_get_net_u32(PACKET *pkt, unsigned long *data)
{
    if (!PACKET_peek_net_u32(pkt, data))
        return 0;
    packet_forward(pkt, 4);
    return 1;
}

[[nodiscard]] static inline int PACKET_get_bytes(PACKET *pkt, const unsigned char **data, size_t len)
{
    if (!PACKET_peek_bytes(pkt, data, len))
        return 0;
    packet_forward(pkt, len);
    return 1;
}

[[nodiscard]] static inline int PACKET_get_sub(PACKET *pkt, PACKET *subpkt, size_t len)
{
    if (!PACKET_peek_sub(pkt, subpkt, len))
        return 0;
    packet_forward(pkt, len);
    return 1;
}

[[nodiscard]] static inline int PACKET_skip(PACKET *pkt, size_t len)
{
    if (pkt->remaining < len)
        return 0;
    packet_forward(pkt, len);
    return 1;
}

[[nodiscard]] static inline int PACKET_copy_bytes(PACKET *pkt, unsigned char *data, size_t len)
{
    if (pkt->remaining < len)
        return 0;
    if (len > 0)
        memcpy(data, pkt->curr, len);
    packet_forward(pkt, len);
    return 1;
}

/* ---- length-prefixed vectors ---- */

/* Splits off `len` bytes that follow a prefix of `prefix` bytes. */
[[nodiscard]] static inline int packet_take_prefixed(PACKET *pkt, PACKET *subpkt, size_t prefix, size_t len)
{
    if (pkt->remaining - prefix < len)
        return 0;
    subpkt->curr = pkt->curr + prefix;
    subpkt->remaining = len;
    packet_forward(pkt, prefix + len);
    return 1;
}

[[nodiscard]] static inline int PACKET_get_prefixed_u8(PACKET *pkt, PACKET *subpkt)
{
    unsigned int len;
    return PACKET_peek_u8(pkt, &len) && packet_take_prefixed(pkt, subpkt, 1, len);
}

[[nodiscard]] static inline int PACKET_get_prefixed_u16(PACKET *pkt, PACKET *subpkt)
{
    unsigned int len;
    return PACKET_peek_net_u16(pkt, &len) && packet_take_prefixed(pkt, subpkt, 2, len);
}

[[nodiscard]] static inline int PACKET_get_prefixed_u24(PACKET *pkt, PACKET *subpkt)
{
    unsigned long len;
    return PACKET_peek_net_u24(pkt, &len) && packet_take_prefixed(pkt, subpkt, 3, len);
}

/* As the get_prefixed forms, and the vector must fill the rest of the reader. */
[[nodiscard]] static inline int PACKET_as_prefixed_u8(PACKET *pkt, PACKET *subpkt)
{
    unsigned int len;
    return PACKET_peek_u8(pkt, &len) && pkt->remaining - 1 == len && packet_take_prefixed(pkt, subpkt, 1, len);
}

[[nodiscard]] static inline int PACKET_as_prefixed_u16(PACKET *pkt, PACKET *subpkt)
{
    unsigned int len;
    return PACKET_peek_net_u16(pkt, &len) && pkt->remaining - 2 == len
           && packet_take_prefixed(pkt, subpkt, 2, len);
}

/* ---- copies and comparisons ---- */

/*
 * Replaces *data with a copy of the remaining bytes (NULL and 0 when none
 * remain).  Fails only when the copy cannot be allocated.
 */
[[nodiscard]] static inline int PACKET_dup(const PACKET *pkt, unsigned char **data, size_t *len)
{
    CRVN_free(*data);
    *data = NULL;
    *len = 0;
    if (pkt->remaining == 0)
        return 1;
    unsigned char *copy = (unsigned char *)CRVN_malloc(pkt->remaining);
    if (copy == NULL)
        return 0;
    memcpy(copy, pkt->curr, pkt->remaining);
    *data = copy;
    *len = pkt->remaining;
    return 1;
}

/* Replaces *str with the remaining bytes as text, stopping at a zero byte. */
[[nodiscard]] static inline int PACKET_dup_string(const PACKET *pkt, char **str)
{
    CRVN_free(*str);
    /* An empty reader may have no bytes at all behind it. */
    *str = CRVN_strndup(pkt->remaining > 0 ? (const char *)pkt->curr : "", pkt->remaining);
    return *str != NULL;
}

/* True when exactly num bytes remain and they equal ptr; takes time
 * independent of the bytes' values, since callers compare secrets. */
[[nodiscard]] static inline int PACKET_equal(const PACKET *pkt, const void *ptr, size_t num)
{
    if (pkt->remaining != num)
        return 0;
    const unsigned char *a = pkt->curr;
    const unsigned char *b = (const unsigned char *)ptr;
    unsigned char diff = 0;
    for (size_t i = 0; i < num; i++)
        diff |= (unsigned char)(a[i] ^ b[i]);
    return diff == 0;
}

[[nodiscard]] static inline int PACKET_has_zero_byte(const PACKET *pkt)
{
    return pkt->remaining > 0 && memchr(pkt->curr, 0, pkt->remaining) != NULL;
}

/* ==== writer ============================================================ */

/* Programming errors in the use of a writer stop the process. */
#define CRVN_PACKET_ASSERT(e) ((e) ? (void)0 : CORVANE_die("Assertion failed: " #e, __FILE__, __LINE__))

/* Level flags. */
#define WPACKET_FLAG_NONEMPTY 1      /* closing the level while empty fails */
#define WPACKET_FLAG_DROP_IF_EMPTY 2 /* closing it while empty removes it, prefix included */

typedef struct wpacket_level_st WPACKET_LEVEL;
struct wpacket_level_st {
    WPACKET_LEVEL *parent; /* next outer level; NULL for the root */
    size_t prefix_offset;  /* where this level's length prefix sits */
    size_t prefix_len;     /* 0 to 4 bytes; 0: none (backwards: a DER length on close) */
    size_t content_start;  /* value of written at which the content begins */
    unsigned int flags;
};

/*
 * How a writer reaches a growable buffer: its bytes, its current length,
 * and growing it to a new length (returning 0 on failure).  WPACKET_init
 * uses a BUF_MEM; anything with these three operations will do.
 */
typedef struct {
    unsigned char *(*data)(void *buf);
    size_t (*length)(const void *buf);
    int (*grow)(void *buf, size_t len);
} WPACKET_GROW_METHOD;

typedef struct {
    void *grow_buf;                      /* growable mode: the buffer */
    const WPACKET_GROW_METHOD *grow_meth; /* and how to reach it */
    unsigned char *staticbuf;            /* fixed mode: the buffer */
    size_t staticlen;                    /* and its length */
    size_t curr;                         /* next byte, from the start (or from the end backwards) */
    size_t written;                      /* bytes written in all */
    size_t maxsize;                      /* limit on written; SIZE_MAX for none */
    WPACKET_LEVEL *subs;                 /* innermost open level; NULL when finished */
    unsigned int endfirst : 1;           /* backwards mode */
} WPACKET;

CRVN_BEGIN_C

/* ---- set-up ---- */
CRVN_EXPORT int WPACKET_init(WPACKET *pkt, BUF_MEM *buf);
CRVN_EXPORT int WPACKET_init_with_prefix(WPACKET *pkt, BUF_MEM *buf, size_t lenbytes);
int WPACKET_init_growable(WPACKET *pkt, void *buf, const WPACKET_GROW_METHOD *meth, size_t lenbytes);
CRVN_EXPORT int WPACKET_init_static_len(WPACKET *pkt, unsigned char *buf, size_t len, size_t lenbytes);
CRVN_EXPORT int WPACKET_init_counting(WPACKET *pkt, size_t lenbytes);
CRVN_EXPORT int WPACKET_init_backwards(WPACKET *pkt, unsigned char *buf, size_t len);
CRVN_EXPORT int WPACKET_init_counting_backwards(WPACKET *pkt);

/* ---- levels ---- */
CRVN_EXPORT int WPACKET_set_flags(WPACKET *pkt, unsigned int flags);
CRVN_EXPORT int WPACKET_close(WPACKET *pkt);
CRVN_EXPORT int WPACKET_fill_lengths(WPACKET *pkt);
CRVN_EXPORT int WPACKET_finish(WPACKET *pkt);
CRVN_EXPORT void WPACKET_cleanup(WPACKET *pkt);
CRVN_EXPORT int WPACKET_start_sub_packet_len__(WPACKET *pkt, size_t lenbytes);
CRVN_EXPORT int WPACKET_start_sub_packet(WPACKET *pkt);
#define WPACKET_start_sub_packet_u8(pkt) WPACKET_start_sub_packet_len__((pkt), 1)
#define WPACKET_start_sub_packet_u16(pkt) WPACKET_start_sub_packet_len__((pkt), 2)
#define WPACKET_start_sub_packet_u24(pkt) WPACKET_start_sub_packet_len__((pkt), 3)
#define WPACKET_start_sub_packet_u32(pkt) WPACKET_start_sub_packet_len__((pkt), 4)

/* ---- writing ---- */
CRVN_EXPORT int WPACKET_reserve_bytes(WPACKET *pkt, size_t len, unsigned char **allocbytes);
CRVN_EXPORT int WPACKET_allocate_bytes(WPACKET *pkt, size_t len, unsigned char **allocbytes);
CRVN_EXPORT int WPACKET_put_bytes__(WPACKET *pkt, uint64_t val, size_t bytes);
#define WPACKET_put_bytes_u8(pkt, val) WPACKET_put_bytes__((pkt), (val), 1)
#define WPACKET_put_bytes_u16(pkt, val) WPACKET_put_bytes__((pkt), (val), 2)
#define WPACKET_put_bytes_u24(pkt, val) WPACKET_put_bytes__((pkt), (val), 3)
#define WPACKET_put_bytes_u32(pkt, val) WPACKET_put_bytes__((pkt), (val), 4)
CRVN_EXPORT int WPACKET_memcpy(WPACKET *pkt, const void *src, size_t len);
CRVN_EXPORT int WPACKET_memset(WPACKET *pkt, int ch, size_t len);
CRVN_EXPORT int WPACKET_sub_memcpy__(WPACKET *pkt, const void *src, size_t len, size_t lenbytes);
#define WPACKET_sub_memcpy_u8(pkt, src, len) WPACKET_sub_memcpy__((pkt), (src), (len), 1)
#define WPACKET_sub_memcpy_u16(pkt, src, len) WPACKET_sub_memcpy__((pkt), (src), (len), 2)
#define WPACKET_sub_memcpy_u24(pkt, src, len) WPACKET_sub_memcpy__((pkt), (src), (len), 3)
#define WPACKET_sub_memcpy_u32(pkt, src, len) WPACKET_sub_memcpy__((pkt), (src), (len), 4)
CRVN_EXPORT int WPACKET_sub_allocate_bytes__(WPACKET *pkt, size_t len, unsigned char **allocbytes,
                                             size_t lenbytes);
#define WPACKET_sub_allocate_bytes_u8(pkt, len, b) WPACKET_sub_allocate_bytes__((pkt), (len), (b), 1)
#define WPACKET_sub_allocate_bytes_u16(pkt, len, b) WPACKET_sub_allocate_bytes__((pkt), (len), (b), 2)
#define WPACKET_sub_allocate_bytes_u24(pkt, len, b) WPACKET_sub_allocate_bytes__((pkt), (len), (b), 3)
#define WPACKET_sub_allocate_bytes_u32(pkt, len, b) WPACKET_sub_allocate_bytes__((pkt), (len), (b), 4)
CRVN_EXPORT int WPACKET_sub_reserve_bytes__(WPACKET *pkt, size_t len, unsigned char **allocbytes,
                                            size_t lenbytes);
#define WPACKET_sub_reserve_bytes_u8(pkt, len, b) WPACKET_sub_reserve_bytes__((pkt), (len), (b), 1)
#define WPACKET_sub_reserve_bytes_u16(pkt, len, b) WPACKET_sub_reserve_bytes__((pkt), (len), (b), 2)
#define WPACKET_sub_reserve_bytes_u24(pkt, len, b) WPACKET_sub_reserve_bytes__((pkt), (len), (b), 3)
#define WPACKET_sub_reserve_bytes_u32(pkt, len, b) WPACKET_sub_reserve_bytes__((pkt), (len), (b), 4)

/* ---- limits and queries ---- */
CRVN_EXPORT int WPACKET_set_limit(WPACKET *pkt, size_t maxsize);
CRVN_EXPORT int WPACKET_get_total_written(const WPACKET *pkt, size_t *written);
CRVN_EXPORT int WPACKET_get_length(const WPACKET *pkt, size_t *len);
CRVN_EXPORT unsigned char *WPACKET_get_curr(WPACKET *pkt);
CRVN_EXPORT int WPACKET_has_no_buffer(const WPACKET *pkt);

CRVN_END_C

#endif
