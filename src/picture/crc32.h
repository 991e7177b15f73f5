// The standard CRC-32 (that of zlib, PNG and gzip): libdeflate's where the build has it, being the faster, zlib's
// otherwise (src/picture/CMakeLists.txt chooses the source in crc32/).
#pragma once
#include <cstddef>
#include <cstdint>

// The CRC-32 of size bytes following those whose CRC-32 is crc (0 before the first byte).
uint32_t Crc32(uint32_t crc, const void* bytes, size_t size);
