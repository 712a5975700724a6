#include "package/Workbook.h"

#include <algorithm>
#include <climits>

#include "base/Text.h"
#include "gridwain/errors.h"
#include "package/StreamedPart.h"

namespace gridwain {

// Elements are matched by the root's rule: by namespace and local name when the root has a
// namespace, else by the name as written. The date system comes from the first
// "workbookPr" below the root; the sheets from the "sheet" elements at any depth below
// the first "sheets", each numbered by its position, named or not.
class Workbook::Reader {
 public:
  explicit Reader(Workbook& workbook) : workbook_(workbook) {}

  void start(const ResolvedName& name, const XmlAttributes& attrs, std::size_t depth) {
    if (depth == 0) {
      rootNs_ = name.ns;
      return;
    }
    if (!seenProperties_ && isLike(name, "workbookPr")) {
      seenProperties_ = true;
      if (auto flag = attrs.get("date1904")) {
        std::string value = asciiLower(trimAsciiSpace(*flag));
        workbook_.date1904 = value != "false" && value != "0";
      }
    }
    if (sheets_.holds(depth) && isLike(name, "sheet")) {
      addSheet(attrs);
    } else if (isLike(name, "sheets")) {
      sheets_.start(depth);
    }
  }
  void end(std::size_t depth) { sheets_.end(depth); }

 private:
  bool isLike(const ResolvedName& name, std::string_view local) const {
    return rootNs_.empty() ? name.prefix.empty() && name.local == local
                           : name.ns == rootNs_ && name.local == local;
  }

  void addSheet(const XmlAttributes& attrs) {
    if (number_ == INT_MAX)
      throw DataError("part too large: more sheet elements than can be numbered");
    ++number_;
    auto name = attrs.get("name");
    if (!name) return;  // its number stays used up
    PackedTexts& texts = workbook_.texts_;
    Record record{texts.add(*name), texts.add(attributeAsWritten(attrs, "r:id")),
                  texts.add(attrs.get("state")), number_};
    workbook_.sheets_.push_back(record);
    refuseBeyondKeptBytes(texts.bytes() + workbook_.sheets_.size() * sizeof(Record));
  }

  Workbook& workbook_;
  std::string rootNs_;
  bool seenProperties_ = false;
  FirstContainer sheets_;
  int number_ = 0;
};

void Workbook::parse(const ByteSource& source) {
  Reader reader(*this);
  streamElements(source, reader);
}

SheetEntry Workbook::sheet(std::size_t position) const {
  const Record& record = sheets_[position];
  return SheetEntry{std::string(*texts_.get(record.name)), texts_.copy(record.relationId),
                    record.index, record.index, texts_.copy(record.state)};
}

std::optional<SheetEntry> Workbook::sheetByIndex(int index) const {
  auto found =
      std::lower_bound(sheets_.begin(), sheets_.end(), index,
                       [](const Record& sheet, int wanted) { return sheet.index < wanted; });
  if (found == sheets_.end() || found->index != index) return std::nullopt;
  return sheet(static_cast<std::size_t>(found - sheets_.begin()));
}

}  // namespace gridwain
