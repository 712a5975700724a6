#include <utility>

#include "convert/Converter.h"
#include "gridwain/gridwain.h"
#include "package/ZipArchive.h"

namespace gridwain {

const char* version() { return GRIDWAIN_VERSION; }

Gridwain::Gridwain(const std::string& path, ConverterOptions options) {
  auto archive = ZipArchive::openPath(path);
  if (!archive) throw InvalidXlsxFileException("Invalid xlsx file: " + path);
  converter_ = std::make_unique<Converter>(std::move(archive), path, std::move(options));
}

Gridwain::Gridwain(std::istream& stream, ConverterOptions options) {
  auto archive = ZipArchive::openStream(stream);
  if (!archive) throw InvalidXlsxFileException("Invalid xlsx file: <stream>");
  converter_ = std::make_unique<Converter>(std::move(archive), std::nullopt, std::move(options));
}

Gridwain::~Gridwain() = default;
Gridwain::Gridwain(Gridwain&&) noexcept = default;
Gridwain& Gridwain::operator=(Gridwain&&) noexcept = default;

std::optional<int> Gridwain::getSheetIdByName(const std::string& name) const {
  return converter_->getSheetIdByName(name);
}

std::vector<SheetInfo> Gridwain::sheets() const { return converter_->sheets(); }

void Gridwain::convert(const OutputTarget& outfile, int sheetid, const std::optional<std::string>& sheetname) {
  converter_->convert(outfile, sheetid, sheetname);
}

}  // namespace gridwain
