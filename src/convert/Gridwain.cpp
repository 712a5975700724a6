/*
 * Implements the public class as a thin shell around Converter, which does the work. Each
 * constructor opens the archive, turns a failure into an invalid-file exception with a cause, and
 * only then builds the Converter. Construction, convert and readRecords run inside withContext, so
 * that their failures carry the input's name; the plain sheet queries are forwarded directly.
 */
#include <utility>

#include "base/FailureContext.h"
#include "base/InputCopy.h"
#include "convert/Converter.h"
#include "csv/OutputEncoding.h"
#include "gridwain/gridwain.h"
#include "package/InputDiagnosis.h"
#include "package/ZipArchive.h"

namespace gridwain {

const char* version() {
  return GRIDWAIN_VERSION;
}

std::vector<EncodingInfo> outputEncodings() {
  std::vector<EncodingInfo> list;
  for (const EncodingEntry& entry : encodingTable())
    list.push_back({entry.name, entry.aliases});
  return list;
}

namespace {

// Returns the exception instead of throwing it, so that the `throw` stays visible at the call.
InvalidXlsxFileException invalidInput(const std::string& name, std::string cause) {
  InvalidXlsxFileException error("Invalid xlsx file: " + name, {.workbook = name});
  error.setCause(std::move(cause));
  return error;
}

}  // namespace

Gridwain::Gridwain(const std::string& path, ConverterOptions options) : inputName_(path) {
  std::string whyNot;
  auto archive = ZipArchive::openPath(path, &whyNot);
  if (!archive) throw invalidInput(path, whyNot);
  withContext({.workbook = inputName_}, [&] {
    // Standard input redirected from a file is that file, which no output may replace.
    std::optional<std::string> inputPath = isStandardInput(path) ? "/dev/stdin" : path;
    converter_ =
        std::make_unique<Converter>(std::move(archive), inputPath, inputName_, std::move(options));
  });
}

Gridwain::Gridwain(std::istream& stream, ConverterOptions options, std::string inputName)
    : inputName_(std::move(inputName)) {
  auto archive = ZipArchive::openStream(stream);
  // The stream is examined for a cause only after opening has failed.
  if (!archive) throw invalidInput(inputName_, diagnoseUnreadableStream(stream));
  withContext({.workbook = inputName_}, [&] {
    // A stream has no path, so the converter gets none to protect from being overwritten.
    converter_ = std::make_unique<Converter>(std::move(archive), std::nullopt, inputName_,
                                             std::move(options));
  });
}

// Defaulted here, where Converter is a complete type, as destroying it requires.
Gridwain::~Gridwain() = default;
Gridwain::Gridwain(Gridwain&&) noexcept = default;
Gridwain& Gridwain::operator=(Gridwain&&) noexcept = default;

std::optional<int> Gridwain::getSheetIdByName(const std::string& name) const {
  return converter_->getSheetIdByName(name);
}

std::vector<SheetInfo> Gridwain::sheets() const {
  return converter_->sheets();
}

void Gridwain::convert(const OutputTarget& outfile, const SheetChoice& sheet) {
  withContext({.workbook = inputName_}, [&] { converter_->convert(outfile, sheet); });
}

void Gridwain::readRecords(const SheetChoice& sheet, const RecordHandler& onRecord,
                           const SheetHandler& onSheet) {
  withContext({.workbook = inputName_}, [&] { converter_->readRecords(sheet, onRecord, onSheet); });
}

void Gridwain::convert(const OutputTarget& outfile, int sheetid,
                       const std::optional<std::string>& sheetname) {
  // A name that is not empty wins over the number; with neither a name nor a number above 0, all
  // sheets are converted.
  if (sheetname && !sheetname->empty())
    convert(outfile, SheetChoice{*sheetname});
  else
    convert(outfile, SheetChoice{sheetid});
}

}  // namespace gridwain
