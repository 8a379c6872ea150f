/*
 * Byte-order loads and stores, rotations and block buffering shared by the
 * hash cores.  Every helper has internal linkage on purpose: the kernel files
 * are compiled with extra instruction-set flags, and an inline function with
 * external linkage instantiated there could be picked by the linker for the
 * portable code as well, which would then fault on processors without those
 * instructions.
 */
#ifndef CRVN_INTERNAL_MD_BYTES_H
#define CRVN_INTERNAL_MD_BYTES_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace corvane {
namespace {

inline uint32_t rotl32(uint32_t x, unsigned n) { return (x << (n & 31)) | (x >> ((32 - n) & 31)); }
inline uint32_t rotr32(uint32_t x, unsigned n) { return (x >> (n & 31)) | (x << ((32 - n) & 31)); }
inline uint64_t rotl64(uint64_t x, unsigned n) { return (x << (n & 63)) | (x >> ((64 - n) & 63)); }
inline uint64_t rotr64(uint64_t x, unsigned n) { return (x >> (n & 63)) | (x << ((64 - n) & 63)); }

inline uint32_t load_be32(const unsigned char *p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}
inline uint32_t load_le32(const unsigned char *p)
{
    return (uint32_t)p[3] << 24 | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | (uint32_t)p[0];
}
inline uint64_t load_be64(const unsigned char *p) { return (uint64_t)load_be32(p) << 32 | load_be32(p + 4); }
inline uint64_t load_le64(const unsigned char *p) { return (uint64_t)load_le32(p + 4) << 32 | load_le32(p); }

inline void store_be32(unsigned char *p, uint32_t v)
{
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}
inline void store_le32(unsigned char *p, uint32_t v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}
inline void store_be64(unsigned char *p, uint64_t v)
{
    store_be32(p, (uint32_t)(v >> 32));
    store_be32(p + 4, (uint32_t)v);
}
inline void store_le64(unsigned char *p, uint64_t v)
{
    store_le32(p, (uint32_t)v);
    store_le32(p + 4, (uint32_t)(v >> 32));
}

/*
 * Merkle-Damgard buffering for a block size of B bytes: tops up the partial
 * block in `buf`, hands every whole block straight from the input to
 * `blocks(ptr, count)` in one call, and keeps the tail.  `num` is the number
 * of buffered bytes, always below B.
 */
template <size_t B, class Blocks>
inline void md_absorb(unsigned char *buf, unsigned &num, const unsigned char *p, size_t len, Blocks &&blocks)
{
    if (num != 0) {
        size_t take = B - num;
        if (len < take) {
            std::memcpy(buf + num, p, len);
            num += (unsigned)len;
            return;
        }
        std::memcpy(buf + num, p, take);
        blocks(buf, (size_t)1);
        p += take;
        len -= take;
        num = 0;
    }
    if (len >= B) {
        blocks(p, len / B);
        p += len - len % B;
        len %= B;
    }
    if (len != 0)
        std::memcpy(buf, p, len);
    num = (unsigned)len;
}

/*
 * Appends the 0x80 marker and zeros so that exactly `lenbytes` bytes remain
 * free at the end of the last block, running an extra block when the marker
 * does not leave room.  The caller writes the length there and runs the
 * final block.
 */
template <size_t B, class Blocks>
inline void md_pad(unsigned char *buf, unsigned num, size_t lenbytes, Blocks &&blocks)
{
    buf[num++] = 0x80;
    if (num > B - lenbytes) {
        std::memset(buf + num, 0, B - num);
        blocks(buf, (size_t)1);
        num = 0;
    }
    std::memset(buf + num, 0, B - lenbytes - num);
}

}  // namespace
}  // namespace corvane

#endif
