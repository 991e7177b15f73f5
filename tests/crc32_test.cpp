// Crc32, by whichever library the build chose, against zlib's crc32: the standard CRC-32's check value, lengths on
// both sides of the vector loops' blocks at every alignment, the picture and its bands, and a CRC continued over
// pieces. tests/CMakeLists.txt builds it again over the zlib source (zlib.*) where the build chose libdeflate.
#include <gtest/gtest.h>
#include <zlib.h>

#include <initializer_list>
#include <random>
#include <vector>

#include "display/vga.h"
#include "picture/crc32.h"

namespace {

uint32_t ZlibCrc(uint32_t crc, const uint8_t* bytes, size_t size) {
  return static_cast<uint32_t>(crc32_z(crc, bytes, size));
}

std::vector<uint8_t> RandomBytes(size_t size) {
  std::mt19937 random(2026);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

TEST(Crc32, IsTheStandardCrc32) {
  EXPECT_EQ(Crc32(0, "123456789", 9), 0xCBF43926u);
  EXPECT_EQ(Crc32(0, "", 0), 0u);
}

// Beyond 65,535 bytes too: a length cut to 16 bits shows.
TEST(Crc32, EqualsZlibsAtEveryLengthAndAlignment) {
  const std::vector<uint8_t> bytes = RandomBytes(70016);
  const std::initializer_list<size_t> sizes = {1, 3, 7, 8, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129,
                                              255, 256, 257, 4109, kRowBandBytes, kScreenBytes, 70000};
  for (size_t size : sizes)
    for (size_t offset = 0; offset < 16; ++offset)
      ASSERT_EQ(Crc32(0, bytes.data() + offset, size), ZlibCrc(0, bytes.data() + offset, size))
          << size << " bytes from byte " << offset;
}

// A CRC continued from one of its own or of zlib's, over pieces of every kind (an empty one too), is the CRC of the
// whole.
TEST(Crc32, ContinuesACrc) {
  const std::vector<uint8_t> bytes = RandomBytes(kScreenBytes);
  const uint32_t whole = ZlibCrc(0, bytes.data(), bytes.size());
  for (size_t cut : std::initializer_list<size_t>{0, 1, 100, kRowBandBytes, kScreenBytes - 5}) {
    const uint8_t* rest = bytes.data() + cut;
    EXPECT_EQ(Crc32(Crc32(0, bytes.data(), cut), rest, bytes.size() - cut), whole) << "cut at " << cut;
    EXPECT_EQ(Crc32(ZlibCrc(0, bytes.data(), cut), rest, bytes.size() - cut), whole) << "cut at " << cut;
  }
  uint32_t banded = 0;
  for (int band = 0; band < kRowBands; ++band)
    banded = Crc32(banded, bytes.data() + band * kRowBandBytes, kRowBandBytes);
  EXPECT_EQ(banded, whole);
}

}  // namespace
