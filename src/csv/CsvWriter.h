#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "gridwain/gridwain.h"
#include "csv/OutputSink.h"

namespace gridwain {

// Writes records: fields joined by the delimiter, each record ended by the line
// terminator, quoted with double quotes as the quoting mode asks.
class CsvWriter {
 public:
  // Throws OutputError when the delimiter is not exactly one character.
  CsvWriter(OutputSink& sink, std::string delimiter, Quoting quoting, std::string lineterminator);

  // Throws OutputError for a record the mode `none` cannot write; nothing of it is written.
  void writeRecord(const std::vector<std::string_view>& fields);

 private:
  bool needsQuotes(std::string_view field) const;
  void writeQuoted(std::string_view field);
  void writeDelimiter();

  OutputSink& sink_;
  std::string delimiter_;
  Quoting quoting_;
  std::string lineterminator_;
  std::array<bool, 256> special_{};  // bytes that force quoting in the mode minimal
};

}  // namespace gridwain
