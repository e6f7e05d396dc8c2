// CRC-32 of byte sequences: the checksum zlib, gzip and PNG use (reflected
// polynomial 0xEDB88320), so that a reader can verify a file with any zlib
// (Python's zlib.crc32) against the checksum a run recorded for it.
#ifndef KELVARN_PROGRAM_CHECKSUM_H
#define KELVARN_PROGRAM_CHECKSUM_H

#include <cstddef>
#include <cstdint>

// The CRC-32 of the bytes before `data` (`crc`, 0 for none) followed by the
// `size` bytes at `data`, as zlib's crc32(crc, data, size): a file's
// checksum is the same whatever pieces it is fed in.
std::uint32_t crc32_update(std::uint32_t crc, const void* data, std::size_t size);

// The same, a byte at a time through one table: what crc32_update does on
// machines without a carry-less multiplication, and for the last bytes of
// a piece on those with one.
std::uint32_t crc32_update_bytewise(std::uint32_t crc, const void* data, std::size_t size);

// Size and CRC-32 of one file's bytes, as a run records them.
struct file_checksum {
  std::uint64_t size = 0;  // bytes
  std::uint32_t crc = 0;   // CRC-32 of all of them

  void add(const void* data, std::size_t bytes) {
    crc = crc32_update(crc, data, bytes);
    size = size + bytes;
  }
};

#endif
