#include <utility>

#include "base/FailureContext.h"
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

InvalidXlsxFileException invalidInput(const std::string& name, std::string cause) {
  InvalidXlsxFileException error("Invalid xlsx file: " + name, std::move(cause));
  error.addContext({.workbook = name});
  return error;
}

}  // namespace

Gridwain::Gridwain(const std::string& path, ConverterOptions options) : input_name_(path) {
  auto archive = ZipArchive::openPath(path);
  if (!archive) throw invalidInput(path, diagnoseUnreadablePath(path));
  withContext({.workbook = input_name_}, [&] {
    converter_ = std::make_unique<Converter>(std::move(archive), path, path, std::move(options));
  });
}

Gridwain::Gridwain(std::istream& stream, ConverterOptions options, std::string input_name)
    : input_name_(std::move(input_name)) {
  auto archive = ZipArchive::openStream(stream);
  if (!archive) throw invalidInput(input_name_, diagnoseUnreadableStream(stream));
  withContext({.workbook = input_name_}, [&] {
    converter_ = std::make_unique<Converter>(std::move(archive), std::nullopt, input_name_,
                                             std::move(options));
  });
}

Gridwain::~Gridwain() = default;
Gridwain::Gridwain(Gridwain&&) noexcept = default;
Gridwain& Gridwain::operator=(Gridwain&&) noexcept = default;

std::optional<int> Gridwain::getSheetIdByName(const std::string& name) const {
  return converter_->getSheetIdByName(name);
}

int Gridwain::sheetNumber(const std::string& name) const {
  return withContext({.workbook = input_name_}, [&] { return converter_->sheetNumber(name); });
}

std::vector<SheetInfo> Gridwain::sheets() const {
  return converter_->sheets();
}

void Gridwain::convert(const OutputTarget& outfile, int sheetid,
                       const std::optional<std::string>& sheetname) {
  withContext({.workbook = input_name_}, [&] { converter_->convert(outfile, sheetid, sheetname); });
}

}  // namespace gridwain
