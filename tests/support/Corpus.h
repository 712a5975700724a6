#pragma once

#include <string>
#include <utility>
#include <vector>

namespace gridwain::test {

// The shared corpus of real workbooks beside the source tree.
extern const std::string kCorpusDir;

// The file names of the corpus's workbooks, sorted. Throws when the corpus is missing or
// holds none, so that a test walking it fails instead of passing on nothing.
std::vector<std::string> corpusWorkbooks();

// The styles part of every workbook of the corpus that has one, as workbook name and XML,
// sorted by name.
std::vector<std::pair<std::string, std::string>> corpusStylesParts();

}  // namespace gridwain::test
