// The floor for converting a sheet: only inflating its archive member, into a buffer
// that is reused, with nothing parsed or written.
//
//   gridwain_bench_inflate WORKBOOK MEMBER   prints "BYTES SECONDS"
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s WORKBOOK MEMBER\n", argv[0]);
    return 2;
  }
  int error = 0;
  zip_t* archive = zip_open(argv[1], ZIP_RDONLY, &error);
  if (!archive) {
    std::fprintf(stderr, "%s: cannot open %s\n", argv[0], argv[1]);
    return 1;
  }
  auto start = std::chrono::steady_clock::now();
  zip_file_t* member = zip_fopen(archive, argv[2], 0);
  if (!member) {
    std::fprintf(stderr, "%s: no member %s\n", argv[0], argv[2]);
    return 1;
  }
  std::vector<char> buffer(1 << 20);
  long long total = 0;
  for (zip_int64_t n; (n = zip_fread(member, buffer.data(), buffer.size())) != 0; total += n)
    if (n < 0) {
      std::fprintf(stderr, "%s: %s\n", argv[0], zip_file_strerror(member));
      return 1;
    }
  zip_fclose(member);
  std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  zip_close(archive);
  std::printf("%lld %.6f\n", total, seconds.count());
}
