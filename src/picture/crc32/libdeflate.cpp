/*
 * Crc32 handed straight to libdeflate, which continues a running CRC likewise.
 */
#include <libdeflate.h>

#include "picture/crc32.h"

uint32_t Crc32(uint32_t crc, const void* bytes, size_t size) { return libdeflate_crc32(crc, bytes, size); }
