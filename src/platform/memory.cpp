#include "memory.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace {

uint32_t free_paragraphs = kDefaultFreeMemoryKb * 1024 / kParagraphBytes;
std::unordered_map<void*, uint32_t> reserved;  // block -> paragraphs

}  // namespace

void SetFreeMemoryKb(uint32_t kb) { free_paragraphs = static_cast<uint32_t>(uint64_t{kb} * 1024 / kParagraphBytes); }

uint32_t FreeParagraphs() { return free_paragraphs; }

void* ReserveParagraphs(uint32_t paragraphs) {
  if (paragraphs == 0 || paragraphs > free_paragraphs) return nullptr;
  void* block = std::calloc(paragraphs, kParagraphBytes);
  if (!block) return nullptr;
  reserved.emplace(block, paragraphs);
  free_paragraphs -= paragraphs;
  return block;
}

void ReleaseParagraphs(void* block) {
  auto found = reserved.find(block);
  if (found == reserved.end()) return;
  free_paragraphs += found->second;
  reserved.erase(found);
  std::free(block);
}
