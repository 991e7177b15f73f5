/*
 * Splits the variable's text into words and has them parsed leniently, so one bad option costs
 * only itself, while an unclosed quote gives back default options.
 */
#include "core_options.h"

namespace {

// Used just for the messages; CoreOptions in libretro_core.cpp spells the name again to read the
// environment, so change both together.
constexpr const char* kVariable = "SKYWARD_LIBRETRO_OPTIONS";

// The words of text; false when a quote is not closed.
bool OptionWords(const std::string& text, std::vector<std::string>* words) {
  std::string word;
  // Kept apart from word being empty, so that '' still makes a word. A closing quote does not end
  // the word: a"b c"d is one.
  bool in_word = false;
  char quote = 0;
  for (const char c : text) {
    if (quote) {
      if (c == quote)
        quote = 0;
      else
        word += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      in_word = true;
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (in_word) words->push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words->push_back(word);
  return quote == 0;
}

}  // namespace

Options DiagnosticOptions(const char* text, std::vector<std::string>* left_out) {
  std::vector<std::string> words;
  if (text && !OptionWords(text, &words)) {
    left_out->push_back(std::string(kVariable) + " has a quote that is not closed: all of it is left out");
    return Options{};
  }
  std::vector<std::string> problems;
  Options options = ParseOptionsLeniently(words, OptionHost::Core, &problems);
  for (const std::string& problem : problems)
    left_out->push_back(std::string(kVariable) + ": " + problem + " (left out)");
  return options;
}
