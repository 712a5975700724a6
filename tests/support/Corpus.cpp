#include "support/Corpus.h"

#include <dirent.h>

#include <algorithm>
#include <stdexcept>

namespace gridwain::test {

const std::string kCorpusDir = GRIDWAIN_CORPUS_DIR;

std::vector<std::string> corpusWorkbooks() {
  std::vector<std::string> files;
  if (DIR* dir = opendir(kCorpusDir.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name.find(".xl") != std::string::npos) files.push_back(name);
    }
    closedir(dir);
  }
  if (files.empty()) throw std::runtime_error("no workbooks in the shared corpus at " + kCorpusDir);
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace gridwain::test
