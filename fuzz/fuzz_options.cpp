// libFuzzer entry: any bytes as command-line words (separated by NUL bytes), through the
// option parser and the value normalisers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "options/ConversionOptions.h"
#include "options/GridwainCommand.h"
#include "options/OptionParser.h"
#include "options/OptionValues.h"

namespace {

// Cuts at each NUL and keeps empty words, so n NULs give n + 1 words: "a\0\0b" becomes "a", "" and
// "b", and empty input becomes one empty word.
std::vector<std::string> wordsOf(const std::string& bytes) {
  std::vector<std::string> words;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
    words.push_back(bytes.substr(start, end - start));
  // After a final NUL, start equals bytes.size(), which substr accepts, giving a last empty word
  // instead of throwing.
  words.push_back(bytes.substr(start));
  return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> words = wordsOf(gridwain::fuzz::bytesOf(data, size));
  gridwain::fuzz::refusedCleanly([&] {
    gridwain::ParseResult parsed = gridwain::OptionParser(gridwain::gridwainCommand()).parse(words);
    if (parsed.action == gridwain::ParseResult::Action::run)
      gridwain::makeConversionOptions(parsed.arguments);
  });
  // Words also go straight to the normalisers, which are thus reached even when the parser refuses
  // the whole list. Each call has its own guard, so one refusal does not skip the next.
  for (const std::string& word : words) {
    gridwain::fuzz::refusedCleanly([&] { gridwain::normaliseDelimiter(word); });
    gridwain::fuzz::refusedCleanly([&] { gridwain::normaliseQuoting(word); });
    gridwain::fuzz::refusedCleanly([&] { gridwain::normaliseLineTerminator(word); });
    gridwain::fuzz::refusedCleanly([&] { gridwain::normaliseSheetDelimiter(word); });
  }
  return 0;
}
