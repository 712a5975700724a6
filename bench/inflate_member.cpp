// The floor for converting a sheet: only inflating its archive member the way the
// converter reads it (ISA-L, on a second thread for a large member), into a buffer that
// is reused, with nothing parsed or written.
//
//   gridwain_bench_inflate WORKBOOK MEMBER   prints "BYTES SECONDS"
#include <chrono>
#include <cstdio>
#include <exception>
#include <vector>

#include "base/Text.h"
#include "package/ZipArchive.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s WORKBOOK MEMBER\n", argv[0]);
    return 2;
  }
  try {
    auto archive = gridwain::ZipArchive::openPath(argv[1]);
    auto index = archive ? archive->findLowercase(gridwain::asciiLower(argv[2])) : std::nullopt;
    if (!index) {
      std::fprintf(stderr, "%s: no member %s in %s\n", argv[0], argv[2], argv[1]);
      return 1;
    }
    auto start = std::chrono::steady_clock::now();
    auto member = archive->open(*index);
    std::vector<char> buffer(1 << 18);
    long long total = 0;
    while (std::size_t n = member->read(buffer.data(), buffer.size()))
      total += static_cast<long long>(n);
    member.reset();
    std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf("%lld %.6f\n", total, seconds.count());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
}
