#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gridwain/gridwain.h"

namespace gridwain::test {

// Writes a small package from XML strings, member by member, exactly as given.
class XlsxBuilder {
 public:
  struct Member {
    std::string name;
    std::string content;
    bool utf8_flag = true;  // off: the name's bytes are stored as code page 437
  };

  XlsxBuilder& add(std::string member_name, std::string content);
  // Stores the name's bytes unchanged without the UTF-8 flag, so readers decode them as
  // code page 437.
  XlsxBuilder& addCp437(std::string member_name, std::string content);
  // Replaces the content of the first member named `member_name`, or adds it.
  XlsxBuilder& replace(const std::string& member_name, std::string content);
  // Drops every member named `member_name`.
  XlsxBuilder& remove(const std::string& member_name);
  struct SheetDefinition {
    std::string name;  // as written in the XML attribute (escape it yourself)
    std::string sheet_data_body;
    std::string attributes = "";  // more attributes of the sheet element, e.g. state="hidden"
  };

  // The usual parts of a workbook whose sheets are given as sheetData bodies: content
  // types, workbook with its relationships, and xl/worksheets/sheetN.xml.
  static XlsxBuilder minimal(const std::vector<std::string>& sheet_data_bodies);
  // The same with sheet names and attributes of one's choosing.
  static XlsxBuilder withSheets(const std::vector<SheetDefinition>& sheets);
  // Writes the archive to `path`; returns the path.
  std::string write(const std::string& path) const;
  // Writes to a fresh file in a temporary directory.
  std::string writeTemp() const;

  std::vector<Member> members;
};

// Wraps a sheetData body in a worksheet part.
std::string worksheet(const std::string& sheet_data_body, const std::string& before_sheet_data = "",
                      const std::string& after_sheet_data = "");

// A row of cells of type "str", whose text shows as written whatever the number formats:
// stringRow(2, {"a", "", "b"}) fills A2 and C2.
std::string stringRow(int row_number, const std::vector<std::string>& values);

// A workbook part listing the given sheet elements (written out, e.g. <sheet name="A"
// r:id="rId1"/>).
std::string workbookPart(const std::string& sheet_elements, const std::string& before_sheets = "");

// A relationships part holding the given Relationship elements.
std::string relationshipsPart(const std::string& relationship_elements);

// Overwrites bytes in the middle of a member's stored data, so that reading it fails
// while the archive's directory stays intact.
void damageMemberData(const std::string& archive_path, const std::string& member_name);

// Changes the header fields of a member in both its local and its central header: ORs
// `add_flags` into the general-purpose flags (1 marks it encrypted) and, when given,
// replaces the compression method.
void setMemberHeader(const std::string& archive_path, const std::string& member_name,
                     std::uint16_t add_flags, std::optional<std::uint16_t> method = std::nullopt);

// Changes what both headers of a member record about its data: the CRC-32 (XORed with
// `crc_xor`), the compressed size and the uncompressed size (moved by the changes).
struct MemberRecordChange {
  std::uint32_t crc_xor = 0;
  std::int64_t compressed_size_change = 0;
  std::int64_t size_change = 0;
};
void changeMemberRecord(const std::string& archive_path, const std::string& member_name,
                        const MemberRecordChange& change);

// Adds `copies` entries to the central directory that point at the data of `member_name`,
// each under a name of its own of the same length (its first six characters replaced by a
// number), as an archive whose members overlap is made.
void repeatCentralEntry(const std::string& archive_path, const std::string& member_name,
                        int copies);

// Converts sheet `sheetid` (0: all sheets) of the package at `path` to text through a stream.
std::string convertToString(const std::string& path, const ConverterOptions& options = {},
                            int sheetid = 1);

// Reads a whole file.
std::string readFile(const std::string& path);

}  // namespace gridwain::test
