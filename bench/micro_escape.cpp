// The escape pre-pass over a few MB of worksheet text, with and without references to
// rewrite.
#include <benchmark/benchmark.h>

#include <string>

#include "sheet/EscapePrepass.h"

namespace {

// Times escapeSheetText on a generated worksheet, once as plain text and once with character
// references in every third row. The generator checks the size before each row, so the text ends
// with a whole row just past 4 MiB.
std::string worksheetText(bool with_references) {
  std::string text = "<worksheet><sheetData>";
  for (int row = 1; text.size() < (4 << 20); ++row) {
    text += "<row r=\"" + std::to_string(row) + "\">";
    text += "<c r=\"A" + std::to_string(row) + "\"><v>" + std::to_string(row * 37) + "</v></c>";
    text += "<c r=\"B" + std::to_string(row) + "\" t=\"inlineStr\"><v>";
    text += with_references && row % 3 == 0 ? "first line&#10;second&#9;tabbed&#13;end"
                                            : "plain text value";
    text += "</v></c></row>";
  }
  return text + "</sheetData></worksheet>";
}

void escapePrepass(benchmark::State& state, bool with_references) {
  const std::string original = worksheetText(with_references);
  std::string text;
  for (auto _ : state) {
    state.PauseTiming();
    // Every pass needs the original text again, and the copy is made with the clock stopped so
    // that only the escaping is measured.
    text = original;
    state.ResumeTiming();
    gridwain::escapeSheetText(text);
    benchmark::DoNotOptimize(text.data());
  }
  // Throughput is based on the input size, whatever the length after escaping.
  state.SetBytesProcessed(state.iterations() * static_cast<long>(original.size()));
}

BENCHMARK_CAPTURE(escapePrepass, plain, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(escapePrepass, with_references, true)->Unit(benchmark::kMillisecond);

}  // namespace
