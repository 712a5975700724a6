/*
 * Builds spreadsheet packages for tests and then, where a test needs it, bends the finished
 * archive. A builder holds an ordered list of named parts; the static makers fill it with matching
 * content types, workbook, relationships and worksheets, and `write` hands the list to libzip. The
 * free functions that damage or relabel members work on a file already written: they load the
 * whole archive into `ArchiveBytes`, find headers by member name, patch little-endian fields in
 * place and write everything back. They must therefore run after `write` and before the file is
 * opened for reading.
 */
#include "support/XlsxBuilder.h"

#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "support/TempDir.h"

namespace gridwain::test {

// Appends without looking for an equal name. libzip refuses a second member of the same name, so a
// duplicate shows up as an exception from `write`, not here; use `replace` to change a part that
// `withSheets` has already added.
XlsxBuilder& XlsxBuilder::add(std::string member_name, std::string content) {
  members.push_back(Member{std::move(member_name), std::move(content), true});
  return *this;
}

XlsxBuilder& XlsxBuilder::addCp437(std::string member_name, std::string content) {
  members.push_back(Member{std::move(member_name), std::move(content), false});
  return *this;
}

XlsxBuilder& XlsxBuilder::replace(const std::string& member_name, std::string content) {
  auto found = std::find_if(members.begin(), members.end(),
                            [&](const Member& m) { return m.name == member_name; });
  if (found == members.end()) return add(member_name, std::move(content));
  // Only the content changes: the member keeps its place in the archive and its `utf8_flag`, while
  // a member added by the line above goes last with the flag on.
  found->content = std::move(content);
  return *this;
}

XlsxBuilder& XlsxBuilder::remove(const std::string& member_name) {
  std::erase_if(members, [&](const Member& m) { return m.name == member_name; });
  return *this;
}

std::string worksheet(const std::string& body, const std::string& before,
                      const std::string& after) {
  // Nothing is escaped or checked here, so `body`, `before` and `after` must already be XML.
  // `before` and `after` let a caller put elements on either side of sheetData, inside the
  // worksheet element.
  return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
         R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
         R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)" +
         before + "<sheetData>" + body + "</sheetData>" + after + "</worksheet>";
}

std::string workbookPart(const std::string& sheet_elements, const std::string& before_sheets) {
  return R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
         R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)" +
         before_sheets + "<sheets>" + sheet_elements + "</sheets></workbook>";
}

std::string relationshipsPart(const std::string& relationship_elements) {
  return R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" +
         relationship_elements + "</Relationships>";
}

XlsxBuilder XlsxBuilder::minimal(const std::vector<std::string>& bodies) {
  std::vector<SheetDefinition> sheets;
  // Sheets are named from 1, so two bodies give Sheet1 and Sheet2.
  for (std::size_t i = 1; i <= bodies.size(); ++i)
    sheets.push_back({"Sheet" + std::to_string(i), bodies[i - 1]});
  return withSheets(sheets);
}

XlsxBuilder XlsxBuilder::withSheets(const std::vector<SheetDefinition>& sheets_given) {
  std::string overrides, sheets, rels;
  // One number ties the parts together: the second sheet gets sheetId="2" and r:id="rId2", the
  // relationship rId2 targets worksheets/sheet2.xml, and the loop further down stores the part
  // under that name. Changing the numbering in one place breaks the link.
  for (std::size_t i = 1; i <= sheets_given.size(); ++i) {
    std::string n = std::to_string(i);
    const SheetDefinition& sheet = sheets_given[i - 1];
    overrides +=
        R"(<Override PartName="/xl/worksheets/sheet)" + n +
        R"(.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)";
    sheets += R"(<sheet name=")" + sheet.name + R"(" sheetId=")" + n + R"(" r:id="rId)" + n +
              "\" " + sheet.attributes + "/>";
    rels +=
        R"(<Relationship Id="rId)" + n +
        R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet)" +
        n + R"(.xml"/>)";
  }
  XlsxBuilder b;
  b.add(
      "[Content_Types].xml",
      R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
      R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
      R"(<Override PartName="/xl/_rels/workbook.xml.rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)" +
          overrides + "</Types>");
  b.add("xl/workbook.xml", workbookPart(sheets));
  b.add("xl/_rels/workbook.xml.rels", relationshipsPart(rels));
  for (std::size_t i = 1; i <= sheets_given.size(); ++i)
    b.add("xl/worksheets/sheet" + std::to_string(i) + ".xml",
          worksheet(sheets_given[i - 1].sheet_data_body));
  return b;
}

std::string stringRow(int row_number, const std::vector<std::string>& values) {
  std::string r = std::to_string(row_number);
  std::string row = "<row r=\"" + r + "\">";
  for (std::size_t i = 0; i < values.size(); ++i) {
    // An empty value writes no cell, but the index still moves on, so later values keep their
    // columns. The values go into the XML unescaped.
    if (values[i].empty()) continue;
    std::string column(1, static_cast<char>('A' + i));  // up to column Z
    row += "<c r=\"" + column + r + "\" t=\"str\"><v>" + values[i] + "</v></c>";
  }
  return row + "</row>";
}

namespace {

// The raw bytes of an archive, with the header fields the helpers below patch.
struct ArchiveBytes {
  static constexpr std::string_view kLocalHeader{"PK\x03\x04", 4};
  static constexpr std::string_view kCentralHeader{"PK\x01\x02", 4};

  std::string bytes;

  // The cast to unsigned char keeps bytes from 0x80 up from turning negative and smearing ones
  // over the higher bits when combined. `at` throws when an offset lies past the end. The bytes 34
  // 12 read through `le16` as 0x1234.
  std::uint32_t byte(std::size_t at) const { return static_cast<unsigned char>(bytes.at(at)); }
  std::uint32_t le16(std::size_t at) const { return byte(at) | byte(at + 1) << 8; }
  std::uint32_t le32(std::size_t at) const { return le16(at) | le16(at + 2) << 16; }
  // Stores the low byte first and drops whatever does not fit in 16 bits.
  void put16(std::size_t at, std::uint32_t value) {
    bytes.at(at) = static_cast<char>(value & 0xFF);
    bytes.at(at + 1) = static_cast<char>(value >> 8 & 0xFF);
  }
  void put32(std::size_t at, std::uint32_t value) {
    put16(at, value & 0xFFFF);
    put16(at + 2, value >> 16);
  }

  // Offsets of the headers of one kind whose name is `name`; the name lies at
  // `name_offset` from the signature, its length at `length_offset`.
  std::vector<std::size_t> headers(std::string_view signature, std::size_t length_offset,
                                   std::size_t name_offset, const std::string& name) const {
    // Looks at each place where the signature bytes occur, then lets the name length and the name
    // itself decide. Comparing the length as well keeps "a.xml" from matching "a.xml.rels". The
    // bounds test comes first because `compare` throws when its start lies past the end.
    std::vector<std::size_t> found;
    for (std::size_t at = bytes.find(signature); at != std::string::npos;
         at = bytes.find(signature, at + 1))
      if (at + name_offset <= bytes.size() && le16(at + length_offset) == name.size() &&
          bytes.compare(at + name_offset, name.size(), name) == 0)
        found.push_back(at);
    // The result is never empty, which is what lets callers take `front()` without a check.
    if (found.empty()) throw std::runtime_error("no member " + name);
    return found;
  }
  std::vector<std::size_t> localHeaders(const std::string& name) const {
    return headers(kLocalHeader, 26, 30, name);
  }
  std::vector<std::size_t> centralHeaders(const std::string& name) const {
    return headers(kCentralHeader, 28, 46, name);
  }
};

ArchiveBytes readArchive(const std::string& path) {
  return ArchiveBytes{readFile(path)};
}

void writeArchive(const std::string& path, const ArchiveBytes& archive) {
  // The temporary stream is closed at the end of this statement, so the bytes are flushed before a
  // caller opens the file again.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << archive.bytes;
}

// libzip sets the UTF-8 flag for every name that reads as UTF-8; clear it afterwards.
void clearUtf8Flag(const std::string& path, const std::string& name) {
  // The flags stand at offset 6 of a local header and at 8 of a central one, which has one more
  // 16-bit field ahead of them. Masking leaves the other flags alone: 0x0808 becomes 0x0008.
  constexpr std::uint32_t kUtf8Flag = 1u << 11;
  ArchiveBytes archive = readArchive(path);
  for (std::size_t at : archive.localHeaders(name))
    archive.put16(at + 6, archive.le16(at + 6) & ~kUtf8Flag);
  for (std::size_t at : archive.centralHeaders(name))
    archive.put16(at + 8, archive.le16(at + 8) & ~kUtf8Flag);
  writeArchive(path, archive);
}

}  // namespace

std::string XlsxBuilder::write(const std::string& path) const {
  int error = 0;
  // Truncating means that whatever archive was at `path` before contributes no members.
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) throw std::runtime_error("cannot create " + path);
  for (const Member& member : members) {
    // libzip copies the bytes when the archive is closed; keep them alive until then.
    zip_source_t* source =
        zip_source_buffer(archive, member.content.data(), member.content.size(), 0);
    if (!source || zip_file_add(archive, member.name.c_str(), source, ZIP_FL_ENC_GUESS) < 0) {
      // libzip takes over the source only when the add succeeds; after a failure it is still ours
      // to free. Discarding then drops the archive without writing it.
      zip_source_free(source);
      zip_discard(archive);
      throw std::runtime_error("cannot add " + member.name);
    }
  }
  if (zip_close(archive) < 0) {
    // A failed close leaves the archive handle open, so it has to be discarded separately.
    zip_discard(archive);
    throw std::runtime_error("cannot write " + path);
  }
  // The headers reach the file only when the archive is closed, so the flag can be cleared no
  // earlier than this.
  for (const Member& member : members)
    if (!member.utf8_flag) clearUtf8Flag(path, member.name);
  return path;
}

std::string XlsxBuilder::writeTemp() const {
  // One directory for the whole test process, removed when the process ends.
  static const TempDir directory;
  // The atomic counter gives each call its own number, even from several threads: book1.xlsx, then
  // book2.xlsx.
  static std::atomic<unsigned> written{0};
  return write(directory.file("book" + std::to_string(++written) + ".xlsx"));
}

std::string readFile(const std::string& path) {
  // Binary mode matters because archives pass through here and their bytes must not be translated.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream out;
  // An empty file makes this insertion set the fail bit on `out`, yet `str()` still returns an
  // empty string, so it is not an error.
  out << in.rdbuf();
  return out.str();
}

void damageMemberData(const std::string& archive_path, const std::string& member_name) {
  ArchiveBytes archive = readArchive(archive_path);
  std::size_t at = archive.localHeaders(member_name).front();
  // The data follows the 30 fixed bytes of the local header, the name and the extra field, whose
  // length stands at offset 28. The compressed size is read from offset 18.
  std::size_t data = at + 30 + member_name.size() + archive.le16(at + 28);
  std::size_t size = archive.le32(at + 18);
  if (size < 8) throw std::runtime_error("member too small to damage: " + member_name);
  // Inverts the middle half, so each byte touched is certain to differ: of 100 bytes, 25 to 74
  // change. The smallest accepted size, 8, changes bytes 2 to 5.
  for (std::size_t i = size / 4; i < size * 3 / 4; ++i)
    archive.bytes[data + i] = static_cast<char>(~archive.bytes[data + i]);
  writeArchive(archive_path, archive);
}

void setMemberHeader(const std::string& archive_path, const std::string& member_name,
                     std::uint16_t add_flags, std::optional<std::uint16_t> method) {
  ArchiveBytes archive = readArchive(archive_path);
  // The method directly follows the flags in both kinds of header, so one lambda serves both once
  // it is given the offset of the flags. ORing can set flags but not clear them.
  auto patch = [&](std::size_t flags_at) {
    archive.put16(flags_at, archive.le16(flags_at) | add_flags);
    if (method) archive.put16(flags_at + 2, *method);
  };
  for (std::size_t at : archive.localHeaders(member_name))
    patch(at + 6);
  for (std::size_t at : archive.centralHeaders(member_name))
    patch(at + 8);
  writeArchive(archive_path, archive);
}

void changeMemberRecord(const std::string& archive_path, const std::string& member_name,
                        const MemberRecordChange& change) {
  ArchiveBytes archive = readArchive(archive_path);
  // The CRC-32, compressed and uncompressed sizes follow one another in both headers.
  auto patch = [&](std::size_t crc_at) {
    archive.put32(crc_at, archive.le32(crc_at) ^ change.crc_xor);
    // The sum is taken in 64 signed bits and cut to 32, so a negative change works: 100 with -1
    // becomes 99, while 0 with -1 wraps to 0xFFFFFFFF.
    archive.put32(crc_at + 4, static_cast<std::uint32_t>(archive.le32(crc_at + 4) +
                                                         change.compressed_size_change));
    archive.put32(crc_at + 8,
                  static_cast<std::uint32_t>(archive.le32(crc_at + 8) + change.size_change));
  };
  for (std::size_t at : archive.localHeaders(member_name))
    patch(at + 14);
  for (std::size_t at : archive.centralHeaders(member_name))
    patch(at + 16);
  writeArchive(archive_path, archive);
}

void repeatCentralEntry(const std::string& archive_path, const std::string& member_name,
                        int copies) {
  ArchiveBytes archive = readArchive(archive_path);
  std::size_t at = archive.centralHeaders(member_name).front();
  // A central entry is 46 fixed bytes followed by name, extra field and comment, whose lengths
  // stand at 28, 30 and 32.
  std::size_t length = 46 + archive.le16(at + 28) + archive.le16(at + 30) + archive.le16(at + 32);
  const std::string entry = archive.bytes.substr(at, length);
  std::string added;
  for (int i = 0; i < copies; ++i) {
    std::string copy = entry;
    // Adding 1000000 and dropping the first digit pads the number to six places: for copy 12,
    // "xl/worksheets/sheet1.xml" becomes "000012ksheets/sheet1.xml". The length stays the same, so
    // the copied length fields still hold. Names stay distinct for up to a million copies.
    copy.replace(46, 6, std::to_string(1000000 + i).substr(1));  // names of six or more
    added += copy;
  }
  // Searching from the back finds the end record, which follows the central directory. Inserting
  // there leaves the directory's start offset valid.
  std::size_t end = archive.bytes.rfind(std::string("PK\x05\x06", 4));
  archive.bytes.insert(end, added);
  // The insertion pushed the end record back, so its offset must move before its fields are
  // patched: both entry counts at 8 and 10, and the directory size at 12.
  end += added.size();
  archive.put16(end + 8, archive.le16(end + 8) + static_cast<std::uint32_t>(copies));
  archive.put16(end + 10, archive.le16(end + 10) + static_cast<std::uint32_t>(copies));
  archive.put32(end + 12, archive.le32(end + 12) + static_cast<std::uint32_t>(added.size()));
  writeArchive(archive_path, archive);
}

std::string convertToString(const std::string& path, const ConverterOptions& options, int sheetid) {
  Gridwain book(path, options);
  std::ostringstream out;
  book.convert(out, sheetid);
  return out.str();
}

}  // namespace gridwain::test
