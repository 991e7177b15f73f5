/*
 * Crc32 through zlib's crc32_z, whose size_t length needs no splitting.
 */
#include <zlib.h>

#include "picture/crc32.h"

uint32_t Crc32(uint32_t crc, const void* bytes, size_t size) {
  return static_cast<uint32_t>(crc32_z(crc, static_cast<const Bytef*>(bytes), size));
}
