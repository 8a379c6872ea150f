/* The writer's growable mode over a BUF_MEM, the buffer most callers use. */
#include <gtest/gtest.h>

#include <corvane/buffer.h>

#include "internal/packet.h"
#include "testutil/testutil.h"

namespace {

// Runs the writer over a BUF_MEM that it enlarges as data arrives, then reads the result straight
// from the buffer's data. One test follows the growth steps and a prefix filled on close, the
// other a root prefix that caps the packet and is filled on finish. The test owns the BUF_MEM and
// frees it after finishing the writer.
TEST(WpacketBufMem, GrowsFrom256ByDoublingAndWritesInPlace)
{
    BUF_MEM *buf = BUF_MEM_new();
    ASSERT_NE(buf, nullptr);
    WPACKET pkt;
    ASSERT_TRUE(WPACKET_init(&pkt, buf));
    EXPECT_FALSE(WPACKET_has_no_buffer(&pkt));
    ASSERT_TRUE(WPACKET_start_sub_packet_u16(&pkt));
    EXPECT_EQ(buf->length, 256u);
    ASSERT_TRUE(WPACKET_memset(&pkt, 0x61, 300));
    // Only the 300 bytes requested are doubled; the 2 prefix bytes already written are not added
    // first, so the size is 600 and not 604.
    EXPECT_EQ(buf->length, 600u) << "a request past the buffer grows it to twice the request";
    ASSERT_TRUE(WPACKET_close(&pkt));
    size_t total = 0;
    ASSERT_TRUE(WPACKET_get_total_written(&pkt, &total));
    ASSERT_TRUE(WPACKET_finish(&pkt));
    ASSERT_EQ(total, 302u);
    // The data pointer is read only now because growth may have moved it; 300 is 0x012c.
    EXPECT_EQ(crvn_test::to_hex(reinterpret_cast<unsigned char *>(buf->data), 3), "012c61");
    BUF_MEM_free(buf);
}

TEST(WpacketBufMem, RootPrefixIsFilledOnFinish)
{
    BUF_MEM *buf = BUF_MEM_new();
    ASSERT_NE(buf, nullptr);
    WPACKET pkt;
    ASSERT_TRUE(WPACKET_init_with_prefix(&pkt, buf, 1));
    ASSERT_TRUE(WPACKET_put_bytes_u16(&pkt, 0xBEEF));
    // Prefix 1, content 2 and 254 more would make 257; the refused write adds nothing, so finish
    // records a length of 2.
    EXPECT_FALSE(WPACKET_memset(&pkt, 0, 254)) << "a 1-byte root prefix caps the packet at 256";
    ASSERT_TRUE(WPACKET_finish(&pkt));
    EXPECT_EQ(crvn_test::to_hex(reinterpret_cast<unsigned char *>(buf->data), 3), "02beef");
    BUF_MEM_free(buf);
}

}  // namespace
