// The sheet stream on a worksheet held in memory: parsing, rendering and writing, with
// neither inflating nor file output in the way. It also counts the heap allocations of the
// row loop, through a counting operator new in this binary.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

#include "base/ByteSource.h"
#include "csv/CsvWriter.h"
#include "csv/OutputSink.h"
#include "package/Workbook.h"
#include "sheet/Sheet.h"
#include "tables/SharedStrings.h"
#include "tables/Styles.h"

namespace {
std::atomic<std::size_t> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// GCC takes the free() inside these replacements for a mismatch with the operator new
// they pair with, which is this file's own malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
#pragma GCC diagnostic pop

namespace {

constexpr int kRows = 20000;
// Must match the number of cells that worksheet() writes per row, as the allocation rate is
// divided by it.
constexpr int kCellsPerRow = 8;

// Cell format 1: built-in date 14; 2: "0.00"; 3: "0.00%"; 4: custom "yyyy-mm-dd".
const char* const kStyles =
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<numFmts count="1"><numFmt numFmtId="164" formatCode="yyyy\-mm\-dd"/></numFmts>)"
    R"(<cellXfs count="5"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="2"/>)"
    R"(<xf numFmtId="10"/><xf numFmtId="164"/></cellXfs></styleSheet>)";

std::string worksheet(int rows) {
  std::string text =
      R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
      R"(<dimension ref="A1:H20000"/><sheetData>)";
  for (int row = 1; row <= rows; ++row) {
    std::string r = std::to_string(row);
    text += "<row r=\"" + r + "\" spans=\"1:8\">";
    text += "<c r=\"A" + r + "\"><v>" + r + "</v></c>";
    text += "<c r=\"B" + r + "\" t=\"s\"><v>" + std::to_string(row % 100) + "</v></c>";
    text += "<c r=\"C" + r + "\"><v>" + std::to_string(row * 3.25) + "</v></c>";
    text += "<c r=\"D" + r + "\" s=\"1\"><v>" + std::to_string(40000 + row % 3000) + "</v></c>";
    text += "<c r=\"E" + r + "\" t=\"b\"><v>" + std::to_string(row % 2) + "</v></c>";
    text += "<c r=\"F" + r + "\" s=\"2\"><v>" + std::to_string(row / 7.0) + "</v></c>";
    text += "<c r=\"G" + r + "\" s=\"3\"><v>0.125</v></c>";
    text += "<c r=\"H" + r + "\" s=\"4\"><v>" + std::to_string(41000 + row % 900) + ".5</v></c>";
    text += "</row>";
  }
  return text + "</sheetData></worksheet>";
}

struct Tables {
  Tables() {
    for (int i = 0; i < 100; ++i)
      strings.add(i % 9 == 0 ? "Smith, Jones & Co. " + std::to_string(i)
                             : "Customer " + std::to_string(i));
    styles.parse(gridwain::textSource(kStyles));
  }
  gridwain::Workbook workbook;
  gridwain::SharedStrings strings;
  gridwain::Styles styles;
};

void convert(const Tables& tables, const std::string& text, gridwain::CsvWriter& writer) {
  gridwain::SheetOptions options;
  options.ignoreFormats = {""};
  gridwain::Sheet sheet(
      tables.workbook, tables.strings, tables.styles,
      [&text] { return gridwain::textSource(text); }, {}, options);
  sheet.toCsv(writer);
  sheet.close();
}

// Allocations per 1,000,000 cells once the stream runs: what a sheet of twice the rows
// costs beyond the sheet itself, so that the set-up of each sheet cancels out.
double allocationsPerMillionCells(const Tables& tables, gridwain::CsvWriter& writer) {
  // Both texts are built before any counting, so their own allocations stay out of the result.
  const std::string shorter = worksheet(kRows), longer = worksheet(2 * kRows);
  convert(tables, longer, writer);  // warm-up: buffers reach their working size
  auto count = [&](const std::string& text) {
    std::size_t before = allocations.load();
    convert(tables, text, writer);
    return allocations.load() - before;
  };
  std::size_t for_longer = count(longer), for_shorter = count(shorter);
  // The counts are unsigned, so a smaller count for the longer sheet would wrap; it is taken as 0
  // instead.
  std::size_t extra = for_longer > for_shorter ? for_longer - for_shorter : 0;
  // The longer sheet has 20,000 more rows of 8 cells, or 160,000 cells. 320 extra allocations
  // would give 2,000 per million.
  return 1e6 * static_cast<double>(extra) / (kRows * kCellsPerRow);
}

void sheetStream(benchmark::State& state) {
  const std::string text = worksheet(kRows);
  Tables tables;
  std::ofstream devnull("/dev/null", std::ios::binary);
  gridwain::OutputSink sink(devnull);
  gridwain::CsvWriter writer(sink, ",", gridwain::Quoting::minimal, "\n");
  state.counters["allocs_per_1M_cells"] = allocationsPerMillionCells(tables, writer);
  for (auto _ : state)
    convert(tables, text, writer);
  sink.flush();
  state.SetItemsProcessed(state.iterations() * kRows);
  state.SetBytesProcessed(state.iterations() * static_cast<long>(text.size()));
}

BENCHMARK(sheetStream)->Unit(benchmark::kMillisecond);

}  // namespace
