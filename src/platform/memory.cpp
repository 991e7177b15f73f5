#include "memory.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace {

uint32_t free_paragraphs = kDefaultFreeMemoryKb * 1024 / kParagraphBytes;

// The blocks held now, each with its paragraphs. DOS took a program's memory back when the program ended, so
// the blocks still held at the end (a run that stopped inside an effect, where nothing releases them) go with
// the program.
struct ReservedBlocks {
  std::unordered_map<void*, uint32_t> blocks;
  ~ReservedBlocks() {
    for (const auto& [block, paragraphs] : blocks) std::free(block);
  }
} reserved;

}  // namespace

void SetFreeMemoryKb(uint32_t kb) { free_paragraphs = static_cast<uint32_t>(uint64_t{kb} * 1024 / kParagraphBytes); }

void ResetMemory(uint32_t free_kb) {
  for (const auto& [block, paragraphs] : reserved.blocks) std::free(block);
  reserved.blocks.clear();
  SetFreeMemoryKb(free_kb);
}

uint32_t FreeParagraphs() { return free_paragraphs; }

void* ReserveParagraphs(uint32_t paragraphs) {
  if (paragraphs == 0 || paragraphs > free_paragraphs) return nullptr;
  void* block = std::calloc(paragraphs, kParagraphBytes);
  if (!block) return nullptr;
  reserved.blocks.emplace(block, paragraphs);
  free_paragraphs -= paragraphs;
  return block;
}

void ReleaseParagraphs(void* block) {
  auto found = reserved.blocks.find(block);
  if (found == reserved.blocks.end()) return;
  free_paragraphs += found->second;
  reserved.blocks.erase(found);
  std::free(block);
}
