#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/Stop.h"
#include "csv/OutputSink.h"
#include "csv/RecordSink.h"
#include "gridwain/errors.h"
#include "gridwain/options.h"

namespace gridwain {

// Writes records: fields joined by the delimiter, each record ended by the line
// terminator, quoted with double quotes as the quoting mode asks.
class CsvWriter final : public RecordSink {
 public:
  // Told the records and the bytes of text written so far, every kProgressInterval records.
  using ProgressReport = std::function<void(std::uint64_t records, std::uint64_t bytes)>;
  static constexpr std::uint64_t kProgressInterval = 1 << 14;

  // Throws OutputError when the delimiter is not exactly one character.
  // Every kProgressInterval records written (not appended), a stop requested through `stop`
  // throws ConversionStopped.
  CsvWriter(OutputSink& sink, std::string delimiter, Quoting quoting, std::string lineterminator,
            ProgressReport progress = {}, std::stop_token stop = {});

  // Throws OutputError for a record the mode `none` cannot write, or one the output's
  // encoding cannot represent (UnencodableCharacter); nothing of it is written.
  void writeRecord(const std::vector<std::string_view>& fields) override;
  std::uint64_t records() const { return records_; }
  // Whether records can be written by a twin and appended as bytes: not when the bytes
  // are encoded or progress is told per record.
  bool splits() const { return !progress_ && sink_.isUtf8(); }
  // A writer of the same format into `sink`, for rows converted on another thread.
  CsvWriter twin(OutputSink& sink) const { return {sink, delimiter_, quoting_, lineterminator_}; }
  // Takes the bytes a twin wrote for `count` records, as they stand.
  void append(std::string_view bytes, std::uint64_t count) {
    sink_.write(bytes);
    records_ += count;
  }
  std::uint64_t bytes() const { return sink_.textBytes(); }

 private:
  void endRecord();
  void writeField(std::string_view field);
  bool copyPlain(std::string_view field);
  bool needsQuotes(std::string_view field) const;
  bool isSpecialCharacter(std::string_view character) const;
  void writeQuoted(std::string_view field);
  void writeDelimiter();

  OutputSink& sink_;
  std::string delimiter_;
  Quoting quoting_;
  std::string lineterminator_;
  std::array<bool, 256> special_{};  // bytes that force quoting in the mode minimal
  // The special bytes again, repeated to fill four slots, when there are at most four:
  // fields are then searched a word at a time.
  std::optional<std::array<unsigned char, 4>> fewSpecials_;
  ProgressReport progress_;
  std::stop_token stop_;
  std::uint64_t records_ = 0;
};

}  // namespace gridwain
