/*
 * Lists the workbooks of a directory fixed at compile time and extracts the styles XML from each.
 * The styles part is located through the package's content types, not by a fixed path. A workbook
 * that cannot be opened or read is skipped, whereas a corpus without workbooks is an error.
 */
#include "support/Corpus.h"

#include <dirent.h>

#include <algorithm>
#include <stdexcept>

#include "base/ByteSource.h"
#include "base/Text.h"
#include "package/ContentTypes.h"
#include "package/ZipArchive.h"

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
  // readdir promises no order, so sorting keeps runs comparable.
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::pair<std::string, std::string>> corpusStylesParts() {
  std::vector<std::pair<std::string, std::string>> parts;
  for (const std::string& workbook : corpusWorkbooks()) {
    auto archive = ZipArchive::openPath(kCorpusDir + "/" + workbook);
    if (!archive) continue;
    try {
      ContentTypes content_types;
      if (auto index = archive->findLowercase("[content_types].xml"))
        content_types.parse(archive->open(*index)->source());
      const auto& name = content_types.types.styles;
      // Part names begin with a slash that archive entries lack: /xl/styles.xml is looked up as
      // xl/styles.xml.
      auto index = name && !name->empty() ? archive->findLowercase(asciiLower(name->substr(1)))
                                          : std::nullopt;
      if (index) parts.emplace_back(workbook, readAll(archive->open(*index)->source()));
    } catch (const std::exception&) {
      // A damaged workbook of the corpus: its styles part is not reachable.
    }
  }
  return parts;
}

}  // namespace gridwain::test
