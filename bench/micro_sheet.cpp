// The sheet stream on a worksheet held in memory: parsing, rendering and writing, with
// neither inflating nor file output in the way.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "csv/CsvWriter.h"
#include "csv/OutputSink.h"
#include "package/Workbook.h"
#include "sheet/Sheet.h"
#include "tables/SharedStrings.h"
#include "tables/Styles.h"
#include "base/ByteSource.h"

namespace {

constexpr int kRows = 20000;

// Cell format 1: built-in date 14; 2: "0.00"; 3: "0.00%"; 4: custom "yyyy-mm-dd".
const char* const kStyles =
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<numFmts count="1"><numFmt numFmtId="164" formatCode="yyyy\-mm\-dd"/></numFmts>)"
    R"(<cellXfs count="5"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="2"/>)"
    R"(<xf numFmtId="10"/><xf numFmtId="164"/></cellXfs></styleSheet>)";

std::string worksheet() {
  std::string text = R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                     R"(<dimension ref="A1:H20000"/><sheetData>)";
  for (int row = 1; row <= kRows; ++row) {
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

void sheetStream(benchmark::State& state) {
  const std::string text = worksheet();
  gridwain::Workbook workbook;
  gridwain::SharedStrings strings;
  for (int i = 0; i < 100; ++i) strings.add(i % 9 == 0 ? "Smith, Jones & Co. " + std::to_string(i) : "Customer " + std::to_string(i));
  gridwain::Styles styles;
  styles.parse(gridwain::textSource(kStyles));

  std::ofstream devnull("/dev/null", std::ios::binary);
  gridwain::OutputSink sink(devnull);
  gridwain::CsvWriter writer(sink, ",", gridwain::Quoting::minimal, "\n");
  for (auto _ : state) {
    gridwain::Sheet sheet(workbook, strings, styles, [&text] { return gridwain::textSource(text); });
    sheet.set_dateformat(std::nullopt);
    sheet.set_timeformat(std::nullopt);
    sheet.set_floatformat(std::nullopt);
    sheet.set_ignore_formats({""});
    sheet.to_csv(writer);
    sheet.close();
  }
  sink.flush();
  state.SetItemsProcessed(state.iterations() * kRows);
  state.SetBytesProcessed(state.iterations() * static_cast<long>(text.size()));
}

BENCHMARK(sheetStream)->Unit(benchmark::kMillisecond);

}  // namespace
