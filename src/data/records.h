// The record files: flat arrays of 128-byte records, read in chunks of whole records.
#pragma once
#include <cstdint>
#include <string>

#include "data/catalogue.h"

using catalogue::kPicturePaletteByte;
using catalogue::kPicturePixelByte;
using catalogue::kRecordBytes;

constexpr uint32_t kLoadBufferBytes = 39296;  // 307 records

extern uint8_t LoadBuffer[kLoadBufferBytes];

// Opens the file, positions at the first record, reads count records into destination (a short read is no
// error: the rest of the destination keeps what it held), and closes the file. Any failing step ends the
// program with "Runtime error N at ...".
void LoadChunk(const std::string& file_name, uint16_t first_record, uint16_t count, uint8_t* destination);

// The pieces, for the effect that keeps the file open between two reads.
int OpenRecordFile(const std::string& file_name);
void ReadRecords(int handle, const std::string& file_name, uint16_t first_record, uint16_t count,
                 uint8_t* destination);
void CloseRecordFile(int handle, const std::string& file_name);

// Ends the program with "Runtime error <error_number> at <location>." and the error number as exit code.
[[noreturn]] void RuntimeError(int error_number, const std::string& location);
