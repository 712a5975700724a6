#include "tables/Styles.h"

#include <limits>

#include "base/Text.h"
#include "base/Utf8.h"
#include "gridwain/errors.h"
#include "tables/Formats.h"
#include "xml/StreamParser.h"
#include "xml/TagGapLimit.h"
#include "xml/XmlDocument.h"
#include "xml/XmlNames.h"

namespace gridwain {

namespace {

// Far above any real workbook (spreadsheet programs allow some 64,000 cell formats and a
// few hundred custom formats); a part claiming more is refused rather than held.
constexpr std::size_t kMaxCellFormats = std::size_t{1} << 20;
constexpr std::size_t kMaxCustomFormats = std::size_t{1} << 16;
// Real codes are at most a few hundred bytes; this bounds the table however long they are.
constexpr std::size_t kMaxCustomCodeBytes = std::size_t{16} << 20;

std::string storedCode(std::string_view code) {
  std::string lowered = unicodeLower(code);
  std::string out;
  out.reserve(lowered.size());
  for (char c : lowered)
    if (c != '\\') out += c;
  return out;
}

// An integer attribute: its value, or absent with a missing or non-integer one, recorded
// as the failure the part gives when its container counts (the first such failure only).
// An integer beyond the range of long is one still, but no format can have it as its id.
struct IntegerAttribute {
  std::optional<long> value;
  bool outOfRange = false;
};
IntegerAttribute integerAttribute(const XmlAttributes& attrs, std::string_view qname,
                                  std::string_view attribute, std::optional<std::string>& failure) {
  auto text = attrs.get(attribute);
  std::optional<long> value = text ? parseInteger(*text) : std::nullopt;
  if (!value && text && isIntegerText(*text)) return {std::nullopt, true};
  if (!value && !failure) {
    failure = text ? "styles: " + std::string(attribute) + " '" + std::string(*text) +
                         "' is not an integer"
                   : "styles: <" + std::string(qname) + "> has no " + std::string(attribute);
  }
  return {value};
}

// Reads the styles part as a stream, keeping the custom formats and one entry per cell
// format. The tables count only when their container is the only one of its kind below
// the root, and the cell formats are resolved once every custom format is known, so the
// result is that of reading the part as a whole tree.
class StylesReader {
 public:
  explicit StylesReader(Styles& styles, TagGapLimit& gap) : styles_(styles), gap_(gap) {}

  void handleStartElement(std::string_view rawName, const XmlAttributes& attrs) {
    gap_.tag();
    if (depth_ >= kMaxElementDepth) refuseDeepNesting();
    ResolvedName name = resolveName(rawName);
    std::string qname = name.qualified();
    if (depth_ == 0) {
      rootNs_ = name.ns;
    } else {
      if (formats_.isChild(depth_)) addFormat(qname, attrs);
      if (cellFormats_.isChild(depth_)) addCellFormat(qname, attrs);
      if (isContainer(name, qname, "numFmts") && formats_.open(depth_)) clearFormats();
      if (isContainer(name, qname, "cellXfs") && cellFormats_.open(depth_)) clearCellFormats();
    }
    ++depth_;
  }
  void handleEndElement(std::string_view) {
    gap_.tag();
    --depth_;
    formats_.close(depth_);
    cellFormats_.close(depth_);
  }
  void handleCharData(std::string_view) {}

  void finish() {
    if (formats_.count == 1 && formats_.failure) throw DataError(*formats_.failure);
    if (cellFormats_.count == 1 && cellFormats_.failure) throw DataError(*cellFormats_.failure);
    for (std::size_t i = 0; i < fallbackIndexes_.size(); ++i) {
      std::size_t index = fallbackIndexes_[i];
      if (!styles_.findFormat(*styles_.cellXfs[index]))
        styles_.cellXfs.set(index, fallbackApplies_[i]);
    }
  }

 private:
  // One kind of container: how many were seen and where the first one is open.
  struct Container {
    int count = 0;
    std::optional<std::size_t> openAt;   // depth of the first container while it is open
    std::optional<std::string> failure;  // the first unusable child of the first container

    // Returns true when this container makes the kind ambiguous, so its table is dropped.
    bool open(std::size_t depth) {
      if (++count == 1) openAt = depth;
      return count == 2;
    }
    void close(std::size_t depth) {
      if (openAt == depth) openAt.reset();
    }
    bool isChild(std::size_t depth) const { return count == 1 && openAt && *openAt + 1 == depth; }
  };

  bool isContainer(const ResolvedName& name, const std::string& qname,
                   std::string_view local) const {
    return rootNs_.empty() ? qname == local : name.ns == rootNs_ && name.local == local;
  }

  void addFormat(const std::string& qname, const XmlAttributes& attrs) {
    std::optional<long> id = integerAttribute(attrs, qname, "numFmtId", formats_.failure).value;
    auto code = attrs.get("formatCode");
    if (!code) refuse(formats_, "styles: <" + qname + "> has no formatCode");
    if (!id || !code) return;
    if (styles_.numFmts.size() >= kMaxCustomFormats && !styles_.numFmts.contains(*id)) {
      refuse(formats_,
             "styles: more than " + std::to_string(kMaxCustomFormats) + " custom number formats");
      return;
    }
    std::string stored = storedCode(*code);
    auto existing = styles_.numFmts.find(*id);
    std::size_t kept =
        codeBytes_ - (existing == styles_.numFmts.end() ? 0 : existing->second.size());
    if (kept + stored.size() > kMaxCustomCodeBytes) {
      refuse(formats_, "styles: custom number formats of more than " +
                           std::to_string(kMaxCustomCodeBytes >> 20) + " MiB");
      return;
    }
    codeBytes_ = kept + stored.size();
    styles_.numFmts[*id] = std::move(stored);
  }

  void clearFormats() {
    styles_.numFmts.clear();
    codeBytes_ = 0;
  }

  void addCellFormat(const std::string& qname, const XmlAttributes& attrs) {
    if (qname != "xf" && !(qname.size() > 3 && qname.ends_with(":xf"))) return;
    if (styles_.cellXfs.size() >= kMaxCellFormats) {
      refuse(cellFormats_,
             "styles: more than " + std::to_string(kMaxCellFormats) + " cell formats");
      return;
    }
    if (!attrs.get("numFmtId")) {
      styles_.cellXfs.emplace_back();
      return;
    }
    auto [id, outOfRange] = integerAttribute(attrs, qname, "numFmtId", cellFormats_.failure);
    auto apply = attrs.get("applyNumberFormat");
    std::optional<long> applied = apply ? parseInteger(*apply) : std::nullopt;
    if (outOfRange) styles_.cellXfs.push_back(applied);  // an id no format has
    if (!id) return;
    styles_.cellXfs.push_back(id);
    // Whether a custom format has this id is known only at the end of the part.
    if (!standardFormat(*id)) {
      fallbackIndexes_.push_back(static_cast<std::uint32_t>(styles_.cellXfs.size() - 1));
      fallbackApplies_.push_back(applied);
    }
  }

  // Records the failure the container gives if it stays the only one of its kind.
  static void refuse(Container& container, std::string failure) {
    if (!container.failure) container.failure = std::move(failure);
  }

  void clearCellFormats() {
    styles_.cellXfs.clear();
    std::vector<std::uint32_t>().swap(fallbackIndexes_);
    fallbackApplies_.clear();
  }

  Styles& styles_;
  TagGapLimit& gap_;
  std::size_t codeBytes_ = 0;  // of the codes in the table
  std::size_t depth_ = 0;
  std::string rootNs_;
  Container formats_;
  Container cellFormats_;
  // The cell formats whose id may name no format, with their applyNumberFormat: 8 bytes
  // each, since every cell format of a large part may be one.
  std::vector<std::uint32_t> fallbackIndexes_;
  CellFormatIds fallbackApplies_;
};

}  // namespace

void CellFormatIds::clear() {
  std::vector<std::uint32_t>().swap(entries_);
  std::vector<long>().swap(wide_);
}

std::vector<std::optional<long>> CellFormatIds::toVector() const {
  std::vector<std::optional<long>> ids;
  ids.reserve(size());
  for (std::size_t i = 0; i < size(); ++i)
    ids.push_back((*this)[i]);
  return ids;
}

std::uint32_t CellFormatIds::encode(std::optional<long> id) {
  if (!id) return kNone;
  if (heldInPlace(*id)) return static_cast<std::uint32_t>(*id);
  wide_.push_back(*id);
  return kWide + static_cast<std::uint32_t>(wide_.size() - 1);
}

void CellFormatIds::set(std::size_t index, std::optional<long> id) {
  std::uint32_t& entry = entries_[index];
  // A wide id replacing a wide id takes its slot, so that replacing every entry of a full
  // table does not grow the side table a second time.
  if (id && !heldInPlace(*id) && entry >= kWide && entry != kNone) {
    wide_[entry - kWide] = *id;
    return;
  }
  entry = encode(id);
}

void Styles::parse(const ByteSource& source) {
  TagGapLimit gap(TagGapLimit::kPartLimit);
  StylesReader reader(*this, gap);
  ByteSource counted = gap.counted(source);
  StreamParser(XmlEventSink::of(reader), StreamParser::Names::resolved).parse(counted);
  reader.finish();
}

std::optional<std::string_view> Styles::findFormat(long id) const {
  if (auto custom = numFmts.find(id); custom != numFmts.end())
    return std::string_view(custom->second);
  return standardFormat(id);
}

}  // namespace gridwain
