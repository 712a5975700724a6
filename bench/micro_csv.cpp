// The CSV record writer on typical rows: mostly plain fields, some that need quotes.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "csv/CsvWriter.h"
#include "csv/OutputSink.h"

namespace {

// Times CsvWriter on 64 prebuilt records under three quoting modes, writing through an OutputSink
// to /dev/null. The rows vary with their index, so that commas, quotes and empty fields turn up at
// fixed intervals: row 7 has a comma, row 11 has quotes. Building the rows and the final flush
// stay outside the timed loop.
std::vector<std::string> typicalRow(int variant) {
  return {std::to_string(100000 + variant),
          variant % 7 == 0 ? "Smith, Jones & Co." : "Customer " + std::to_string(variant % 500),
          "2024-03-" + std::to_string(10 + variant % 18),
          "1234.56",
          variant % 2 ? "TRUE" : "FALSE",
          "",
          variant % 11 == 0 ? "said \"fragile\"" : "standard delivery",
          "0.125",
          "09:30:00",
          "42"};
}

void csvWriter(benchmark::State& state, gridwain::Quoting quoting) {
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < 64; ++i)
    rows.push_back(typicalRow(i));
  std::vector<std::vector<std::string_view>> records;
  std::size_t bytes_per_cycle = 0;
  for (const auto& row : rows) {
    // The views point into the strings of `rows`, which therefore has to be complete by now and
    // stay unchanged while the records are used.
    records.emplace_back(row.begin(), row.end());
    for (const auto& field : row)
      bytes_per_cycle += field.size() + 1;
  }

  std::ofstream devnull("/dev/null", std::ios::binary);
  gridwain::OutputSink sink(devnull);
  gridwain::CsvWriter writer(sink, ",", quoting, "\n");
  for (auto _ : state)
    for (const auto& record : records)
      writer.writeRecord(record);
  sink.flush();
  state.SetItemsProcessed(state.iterations() * static_cast<long>(records.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<long>(bytes_per_cycle));
}

BENCHMARK_CAPTURE(csvWriter, minimal, gridwain::Quoting::minimal);
BENCHMARK_CAPTURE(csvWriter, nonnumeric, gridwain::Quoting::nonnumeric);
BENCHMARK_CAPTURE(csvWriter, all, gridwain::Quoting::all);

}  // namespace
