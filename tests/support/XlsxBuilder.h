#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace gridwain::test {

// Writes a small package from XML strings, member by member, exactly as given.
class XlsxBuilder {
 public:
  XlsxBuilder& add(std::string member_name, std::string content);
  // The usual parts of a workbook whose sheets are given as sheetData bodies: content
  // types, workbook with its relationships, and xl/worksheets/sheetN.xml.
  static XlsxBuilder minimal(const std::vector<std::string>& sheet_data_bodies);
  // Writes the archive to `path`; returns the path.
  std::string write(const std::string& path) const;
  // Writes to a fresh file in a temporary directory.
  std::string writeTemp() const;

  std::vector<std::pair<std::string, std::string>> members;
};

// Wraps a sheetData body in a worksheet part.
std::string worksheet(const std::string& sheet_data_body, const std::string& before_sheet_data = "",
                      const std::string& after_sheet_data = "");

// A fresh empty directory under the system's temporary directory.
std::string makeTempDir();

// Reads a whole file.
std::string readFile(const std::string& path);

}  // namespace gridwain::test
