// Loads a workbook's shared-string table the way the converter does and reports its cost.
//
//   gridwain_bench_shared_strings WORKBOOK
//   prints "ENTRIES SECONDS MEMORY_BYTES TEXT_BYTES"
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>

#include "package/ZipArchive.h"
#include "tables/SharedStrings.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s WORKBOOK\n", argv[0]);
    return 2;
  }
  try {
    auto archive = gridwain::ZipArchive::openPath(argv[1]);
    auto index = archive ? archive->findLowercase("xl/sharedstrings.xml") : std::nullopt;
    if (!index) {
      std::fprintf(stderr, "%s: no shared strings in %s\n", argv[0], argv[1]);
      return 1;
    }
    auto start = std::chrono::steady_clock::now();
    std::unique_ptr<gridwain::ZipMember> member = archive->open(*index);
    gridwain::SharedStrings strings;
    strings.parse(member->source());  // as the converter reads it
    std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;

    std::size_t text_bytes = 0;
    for (std::size_t i = 0; i < strings.size(); ++i)
      text_bytes += strings[i].size();
    std::printf("%zu %.6f %zu %zu\n", strings.size(), seconds.count(), strings.memoryBytes(),
                text_bytes);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
}
