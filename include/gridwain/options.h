// The options of a conversion. Needs nothing but the standard library, so that the
// layers of the converter can take them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace gridwain {

enum class Quoting { minimal, all, nonnumeric, none };

// What one run must not write over, and what it has written: shared by the converters of
// a run over many workbooks, so that no output replaces an input or an earlier output.
class OutputLedger;
// A ledger for a run that converts each of `inputs` (paths): no output may replace one.
std::shared_ptr<OutputLedger> makeOutputLedger(const std::vector<std::string>& inputs);
// The file outputs of a conversion run ahead of its turn (ConverterOptions::staging):
// complete but under temporary names until put in place; dropped, it removes them.
class OutputStaging;
std::shared_ptr<OutputStaging> makeOutputStaging();
// Whether every output kept may still go where it goes, now that the outputs of the files
// before it are in place: the checks made when it was opened, made again.
bool stagedOutputsAllowed(const OutputStaging& staging);
// Renames every output kept into place, in the order written, and records it in the ledger.
void putStagedOutputsInPlace(OutputStaging& staging);

// How far the conversion of one sheet has come. Each sheet is reported first with no
// rows, then now and then, then once finished.
struct ConversionProgress {
  int sheet;            // the sheet's number
  std::uint64_t rows;   // records of the sheet written, empty ones included
  std::uint64_t bytes;  // bytes of CSV text (before encoding) given to the output so far
  bool finished;        // the sheet's last report
};

// Every field starts at the converter's default; a caller changes only what it needs.
struct ConverterOptions {
  std::string delimiter = ",";  // exactly one character (UTF-8)
  Quoting quoting = Quoting::minimal;
  std::optional<std::string> sheetdelimiter = std::string("--------");
  std::optional<std::string> dateformat;   // strftime template, or "float"
  std::optional<std::string> timeformat;   // absent or empty keeps "%H:%M"
  std::optional<std::string> floatformat;  // printf template for one double
  bool scifloat = false;
  bool skip_empty_lines = false;
  bool skip_trailing_columns = false;
  bool escape_strings = false;
  bool no_line_breaks = false;
  bool hyperlinks = false;
  std::vector<std::string> include_sheet_pattern{"^.*$"};
  std::vector<std::string> exclude_sheet_pattern{};
  bool exclude_hidden_sheets = false;
  bool merge_cells = false;
  std::vector<std::string> ignore_formats{""};
  std::string lineterminator = "\n";
  std::string outputencoding =
      "utf-8";  // see outputEncodings(); "utf-8-sig" adds a byte-order mark
  // A stream output is written in UTF-8 whatever `outputencoding` says, unless this is on
  // (the command line turns it on when -c is given, so that -c also encodes standard output).
  bool encode_streams = false;
  // Called now and then during each sheet's conversion, and once when it ends.
  std::function<void(const ConversionProgress&)> progress;
  // Once a stop is requested, the conversion ends soon after with ConversionStopped, as
  // any failure ends it (a file output is not put in place). It is asked between reads of
  // a part (the tables as the converter is made, then the sheets) and between records; a
  // token without a source never stops.
  std::stop_token stop;
  // Refuse an output directory reached through a symbolic link instead of writing where
  // the link points. An output file is never written through a link, wherever it lies.
  bool refuse_output_links = false;
  // Shared by the converters of one run (see OutputLedger); absent for a lone conversion.
  std::shared_ptr<OutputLedger> ledger;
  // When set, file outputs stay under their temporary names, kept in it, instead of being
  // put in place; absent for a conversion that runs in its turn.
  std::shared_ptr<OutputStaging> staging;
};

}  // namespace gridwain
