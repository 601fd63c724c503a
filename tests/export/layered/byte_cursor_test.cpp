// VXMByteCursor: integers in both byte orders, byte runs and tags, every
// read bounded by the bytes (negative positions and offsets, positions past
// the end, sums that would overflow), and the stateless reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "export/layered/byte_cursor.h"

namespace {

using ByteCursorBytes = std::vector<uint8_t>;

// Each read is checked twice, for its value and for the position it leaves, because a failed read
// must not move the cursor.
TEST(ByteCursor, IntegersInBothOrdersAdvanceOnlyWhenRead) {
  const ByteCursorBytes two = {0x00, 0x01};
  for (bool big : {true, false}) {
    VXMByteCursor c(two, big);
    EXPECT_EQ(c.readUInt16(), big ? 1 : 256);
    EXPECT_EQ(c.position, 2);
    EXPECT_EQ(c.readUInt16(), std::nullopt);
    EXPECT_EQ(c.position, 2);
  }
  const ByteCursorBytes three = {1, 2, 3};
  VXMByteCursor c(three, true);
  // Three bytes are too few for 32 bits. The 16-bit read that follows gives 0x0102 only if the
  // failed one consumed nothing.
  EXPECT_EQ(c.readUInt32(), std::nullopt);
  EXPECT_EQ(c.position, 0);
  EXPECT_EQ(c.readUInt16(), 0x0102);
  EXPECT_EQ(c.position, 2);

  const ByteCursorBytes one = {0, 0, 0, 1}, ones = {0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(VXMByteCursor(one, true).readUInt32(), 1u);
  EXPECT_EQ(VXMByteCursor(one, false).readUInt32(), 1u << 24);
  // With the top bit set in either order, a signed 32-bit result would come back as -1.
  for (bool big : {true, false}) EXPECT_EQ(VXMByteCursor(ones, big).readUInt32(), 0xFFFFFFFFu) << "never negative";
}

TEST(ByteCursor, RunsTagsAndBounds) {
  const ByteCursorBytes five = {1, 2, 3, 4, 5};
  VXMByteCursor c(five, true);
  EXPECT_EQ(c.readBytes(-1), std::nullopt);
  EXPECT_EQ(c.readBytes(5), five);
  EXPECT_EQ(c.position, 5);
  EXPECT_EQ(c.readBytes(0), ByteCursorBytes()) << "an empty run at the end";
  EXPECT_EQ(c.position, 5);
  // Past the end (or before the start) every read answers nothing and leaves the position.
  for (int64_t at : {int64_t(6), int64_t(-1), std::numeric_limits<int64_t>::max() - 1}) {
    SCOPED_TRACE(at);
    c.position = at;
    // Even an empty run fails here, though it succeeds at position 5, the end itself. From max -
    // 1, adding the 2 or 4 bytes of an integer would overflow.
    EXPECT_EQ(c.readBytes(0), std::nullopt);
    EXPECT_EQ(c.readUInt16(), std::nullopt);
    EXPECT_EQ(c.readUInt32(), std::nullopt);
    EXPECT_EQ(c.readFourCC(), std::nullopt);
    EXPECT_EQ(c.position, at);
  }
  c.position = 1;
  EXPECT_EQ(c.readBytes(std::numeric_limits<int64_t>::max()), std::nullopt) << "the sum would overflow";
  EXPECT_EQ(c.position, 1);

  const ByteCursorBytes tag = {'M', 'I', 'B', '8'};
  // The byte order applies to tags too: read as little-endian, the four bytes come out reversed.
  EXPECT_EQ(VXMByteCursor(tag, false).readFourCC(), "8BIM");
  EXPECT_EQ(VXMByteCursor(tag, true).readFourCC(), "MIB8");
  const ByteCursorBytes high = {'8', 'B', 0xC9, 'M', 0, 7};
  VXMByteCursor h(high, true);
  // A short read and a tag that is not ASCII both answer nothing; only the position tells them
  // apart, 4 here and 0 for the three-byte input below.
  EXPECT_EQ(h.readFourCC(), std::nullopt);
  EXPECT_EQ(h.position, 4) << "a tag that is not ASCII is read all the same";
  EXPECT_EQ(h.readUInt16(), 7);
  const ByteCursorBytes short3 = {'8', 'B', 'I'};
  VXMByteCursor s(short3, true);
  EXPECT_EQ(s.readFourCC(), std::nullopt);
  EXPECT_EQ(s.position, 0);

  // The reader's skip stops at the end.
  VXMByteCursor k(five, true, 2);
  // A negative skip does not move back, and one that is too long is cut to the end instead of
  // being refused as a read is.
  k.skip(-3);
  EXPECT_EQ(k.position, 2);
  k.skip(std::numeric_limits<int64_t>::max());
  EXPECT_EQ(k.position, 5);
}

TEST(ByteCursor, StatelessReadsAtAnOffset) {
  const ByteCursorBytes b = {0x11, 0x22, 0x33, 0x44, 0x55};
  const int64_t n = int64_t(b.size());
  // The flag has the opposite sense to the constructor's, where true means most significant byte
  // first.
  EXPECT_EQ(VXMByteCursor::uint32(n - 4, b, false), 0x22334455u) << "littleEndian false is most significant first";
  EXPECT_EQ(VXMByteCursor::uint32(n - 4, b, true), 0x55443322u);
  EXPECT_EQ(VXMByteCursor::uint32(n - 3, b, false), std::nullopt);
  EXPECT_EQ(VXMByteCursor::uint32(-1, b, false), std::nullopt);
  EXPECT_EQ(VXMByteCursor::uint16(n - 2, b, true), 0x5544);
  EXPECT_EQ(VXMByteCursor::uint16(n - 1, b, true), std::nullopt);
  EXPECT_EQ(VXMByteCursor::uint16(std::numeric_limits<int64_t>::max(), b, true), std::nullopt);
  EXPECT_EQ(b, (ByteCursorBytes{0x11, 0x22, 0x33, 0x44, 0x55}));
}

}  // namespace
