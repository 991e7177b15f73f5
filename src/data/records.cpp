// LoadChunk and the load buffer: whole 128-byte records, each step a separate request to the file service.
#include "data/records.h"

#include <string>

#include "display/console.h"
#include "platform/files.h"
#include "platform/program_end.h"

uint8_t LoadBuffer[kLoadBufferBytes];

namespace {

std::string Location(const std::string& file_name, const char* step, uint32_t record) {
  return step + std::string(" of ") + file_name + " record " + std::to_string(record);
}

}  // namespace

void RuntimeError(int error_number, const std::string& location) {
  // Written at the cursor in whatever view is active, as the run-time library's message was.
  ConsoleWriteLine("Runtime error " + std::to_string(error_number) + " at " + location + ".");
  EndProgram(error_number);  // the program's end stops the music
}

int OpenRecordFile(const std::string& file_name) {
  int error = 0;
  const int handle = FileOpen(file_name, &error);
  if (handle < 0) RuntimeError(error, "open of " + file_name);
  return handle;
}

void ReadRecords(int handle, const std::string& file_name, uint16_t first_record, uint16_t count,
                 uint8_t* destination) {
  int error = 0;
  if (!FileSeek(handle, uint32_t{first_record} * kRecordBytes, &error))
    RuntimeError(error, Location(file_name, "seek", first_record));
  // A file that ends early is no error: the bytes that were not there keep what the destination held.
  if (FileRead(handle, destination, uint32_t{count} * kRecordBytes, &error) < 0)
    RuntimeError(error, Location(file_name, "read", first_record));
}

void CloseRecordFile(int handle, const std::string& file_name) {
  int error = 0;
  if (!FileClose(handle, &error)) RuntimeError(error, "close of " + file_name);
}

void LoadChunk(const std::string& file_name, uint16_t first_record, uint16_t count, uint8_t* destination) {
  const int handle = OpenRecordFile(file_name);
  ReadRecords(handle, file_name, first_record, count, destination);
  CloseRecordFile(handle, file_name);
}
