// The CRC-32 of the manifest against known values and against the
// definition, a bit at a time: every length and alignment the folding with
// carry-less multiplication treats differently (under 64 bytes, a tail of
// 1-15 bytes, several 64-byte rounds), and pieces fed one after another.
#include "program/checksum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// The CRC-32 by its definition: the reflected polynomial, a bit at a time.
std::uint32_t crc32_by_definition(std::uint32_t crc, const unsigned char* data, std::size_t size) {
  crc = ~crc;
  for (std::size_t k = 0; k < size; ++k) {
    crc = crc ^ data[k];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

}  // namespace

TEST(Checksum, KnownValuesOfZlibsCrc32) {
  struct {
    std::string bytes;
    std::uint32_t crc;
  } cases[] = {
      {"", 0},
      {"123456789", 0xcbf43926u},  // the check value of CRC-32
      {"The quick brown fox jumps over the lazy dog", 0x414fa339u},
      {std::string(100, '\0'), 0x9988c6cau},  // zlib.crc32(bytes(100))
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    EXPECT_EQ(crc32_update(0, c.bytes.data(), c.bytes.size()), c.crc);
    EXPECT_EQ(crc32_update_bytewise(0, c.bytes.data(), c.bytes.size()), c.crc);
  }
}

TEST(Checksum, EveryLengthAndAlignmentAndPieceAgreesWithTheDefinition) {
  std::mt19937 random(20261215);
  std::vector<unsigned char> bytes(4096);
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
  for (std::size_t offset = 0; offset < 16; ++offset)
    for (std::size_t size = 0; offset + size <= 700; size = size + (size < 160 ? 1 : 37)) {
      const unsigned char* data = bytes.data() + offset;
      const std::uint32_t expected = crc32_by_definition(0x12345678u, data, size);
      ASSERT_EQ(crc32_update(0x12345678u, data, size), expected) << offset << " " << size;
      ASSERT_EQ(crc32_update_bytewise(0x12345678u, data, size), expected) << offset << " " << size;
    }
  // A file fed in pieces of any sizes has the checksum of its whole.
  const std::uint32_t whole = crc32_by_definition(0, bytes.data(), bytes.size());
  file_checksum pieces;
  std::uniform_int_distribution<std::size_t> piece(0, 300);
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t size = std::min(piece(random), bytes.size() - at);
    pieces.add(bytes.data() + at, size);
    at = at + size;
  }
  EXPECT_EQ(pieces.crc, whole);
  EXPECT_EQ(pieces.size, bytes.size());
}
