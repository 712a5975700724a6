// libFuzzer entry: any bytes as command-line words (separated by NUL bytes), through the
// option parser and the value normalisers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "cli/CommandLine.h"
#include "cli/CommandLineErrors.h"
#include "cli/GridwainCommand.h"
#include "cli/OptionParser.h"
#include "cli/OptionValues.h"

namespace {

std::vector<std::string> wordsOf(const std::string& bytes) {
  std::vector<std::string> words;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
    words.push_back(bytes.substr(start, end - start));
  words.push_back(bytes.substr(start));
  return words;
}

// The command line's own failures, besides the library's.
template <class Body>
void refusedByCommandLine(Body&& body) {
  try {
    gridwain::fuzz::refusedCleanly(body);
  } catch (const gridwain::UsageError&) {
  } catch (const gridwain::InvalidOptionValue&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> words = wordsOf(gridwain::fuzz::bytesOf(data, size));
  refusedByCommandLine([&] {
    gridwain::ParseResult parsed = gridwain::OptionParser(gridwain::gridwainCommand()).parse(words);
    if (parsed.action == gridwain::ParseResult::Action::run)
      gridwain::makeInvocation(parsed.arguments);
  });
  for (const std::string& word : words) {
    refusedByCommandLine([&] { gridwain::normaliseDelimiter(word); });
    refusedByCommandLine([&] { gridwain::normaliseQuoting(word); });
    refusedByCommandLine([&] { gridwain::normaliseLineTerminator(word); });
    refusedByCommandLine([&] { gridwain::normaliseSheetDelimiter(word); });
  }
  return 0;
}
