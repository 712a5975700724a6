#include "sheet/render/CellRenderer.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "base/Text.h"
#include "gridwain/errors.h"
#include "sheet/render/DateTimeFormat.h"
#include "sheet/render/FloatFormat.h"
#include "sheet/render/NumberFormat.h"
#include "sheet/render/NumberText.h"
#include "tables/Formats.h"
#include "tables/SharedStrings.h"
#include "tables/Styles.h"

namespace gridwain {

namespace {

[[noreturn]] void invalidNumber() {
  throw XlsxValueError("Error: potential invalid date format.");
}

// Types whose cells show their stored text whatever their style: strings, and error values
// and ISO 8601 date texts, which no number format can render.
bool isStoredTextType(std::optional<std::string_view> colType) {
  return equalsLiteral(colType, "str") || equalsLiteral(colType, "inlineStr") ||
         equalsLiteral(colType, "e") || equalsLiteral(colType, "d");
}

bool hasRendering(FormatType type) {
  return type == FormatType::date || type == FormatType::time || type == FormatType::float_;
}

// Bytes of the Unicode white-space character that starts at `i`, or 0.
std::size_t whiteSpaceAt(std::string_view text, std::size_t i) {
  auto byte = [&](std::size_t k) {
    return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u;
  };
  const unsigned lead = byte(i);
  if (lead == ' ' || (lead >= '\t' && lead <= '\r')) return 1;
  if (lead == 0xC2 && (byte(i + 1) == 0x85 || byte(i + 1) == 0xA0)) return 2;  // U+0085, U+00A0
  if (lead == 0xE1 && byte(i + 1) == 0x9A && byte(i + 2) == 0x80) return 3;    // U+1680
  if (lead == 0xE3 && byte(i + 1) == 0x80 && byte(i + 2) == 0x80) return 3;    // U+3000
  if (lead == 0xE2 && byte(i + 1) == 0x81 && byte(i + 2) == 0x9F) return 3;    // U+205F
  if (lead == 0xE2 && byte(i + 1) == 0x80) {  // U+2000 to U+200A, U+2028, U+2029, U+202F
    const unsigned last = byte(i + 2);
    if ((last >= 0x80 && last <= 0x8A) || last == 0xA8 || last == 0xA9 || last == 0xAF) return 3;
  }
  return 0;
}

// Tries the last one, two and three bytes and accepts only a character that fills exactly that
// length. For E2 80 83 the first two tries fail and the third gives 3, so a continuation byte
// alone is not taken for white space.
std::size_t whiteSpaceEndingAt(std::string_view text, std::size_t end) {
  for (std::size_t length = 1; length <= 3 && length <= end; ++length)
    if (whiteSpaceAt(text, end - length) == length) return length;
  return 0;
}

void trimWhiteSpace(std::string& text) {
  std::size_t end = text.size();
  while (std::size_t length = whiteSpaceEndingAt(text, end))
    end -= length;
  text.resize(end);
  std::size_t begin = 0;
  while (std::size_t length = whiteSpaceAt(text, begin))
    begin += length;
  text.erase(0, begin);
}

// Expects `data` to hold the raw text already; anything other than 0 or 1 leaves it as it is.
void spellBoolean(std::string_view text, std::string& data) {
  std::optional<long> value = parseInteger(text);
  if (value == 1) data.assign("TRUE");
  if (value == 0) data.assign("FALSE");
}

// A plain integer under a format without a template: `data` holds its text already, which
// is what "%f" trimmed prints; "%.<n>f" adds the point and n zeros.
void renderPlainInteger(const NumberFormat& format, std::string& data) {
  if (std::optional<int> decimals = format.fixedDecimals()) {
    format.checkRenderable();
    if (*decimals > 0) {
      data += '.';
      data.append(static_cast<std::size_t>(*decimals), '0');
    }
  }
}

void renderFloat(const std::optional<std::string>& floatformat, std::string_view text,
                 double number, const NumberFormat& format, std::string& data) {
  const bool useTemplate = floatformat && !floatformat->empty();
  if (std::any_of(text.begin(), text.end(), [](char c) { return c == 'e' || c == 'E'; })) {
    if (useTemplate)
      formatWithTemplate(*floatformat, number, data);
    else
      formatFixed(number, 6, data);
  } else if (std::optional<int> decimals = format.fixedDecimals()) {
    if (useTemplate) {
      formatWithTemplate(*floatformat, number, data);
    } else {
      format.checkRenderable();
      formatFixed(number, *decimals, data);
    }
  } else {
    formatTrimmed(number, data);
  }
}

}  // namespace

struct CellRenderer::Impl {
  Impl(const SharedStrings& strings, const Styles& styleTable, bool dates1904, ParsePath way,
       std::shared_ptr<NumberFormatCache> formats)
      : sharedStrings(strings),
        styles(styleTable),
        date1904(dates1904),
        path(way),
        formatsById(formats ? std::move(formats) : std::make_shared<NumberFormatCache>()) {}

  void resolveSharedString(std::string_view text, CellText& data) const;
  const NumberFormat& formatOfStyle(std::string_view sAttr);
  const NumberFormat& formatOfId(std::optional<long> id);
  std::string_view codeOfFormat(std::optional<long> formatId) const;
  static double number(std::string_view text, const ShortDecimal* shortcut);
  std::optional<DateTime> momentOf(std::string_view text, const ShortDecimal* shortcut) const;
  void renderDate(const CellRenderer& options, std::string_view text, const ShortDecimal* shortcut,
                  const NumberFormat& format, std::string& data);
  void renderTime(const CellRenderer& options, std::string_view text, const ShortDecimal* shortcut,
                  std::string& data);
  static void renderNumber(const CellRenderer& options, std::string_view text,
                           const ShortDecimal* shortcut, const NumberFormat& format,
                           std::string& data);

  const SharedStrings& sharedStrings;
  const Styles& styles;
  const bool date1904;
  const ParsePath path;  // the general path takes none of the shortcuts
  const NumberFormat general{"general"};
  // By format id, filled as cells name them: a few entries, however many cell formats
  // the styles part lists.
  std::shared_ptr<NumberFormatCache> formatsById;
  // The format of each style index seen so far, for the first kCachedStyles indexes:
  // a sheet names the same few styles millions of times.
  static constexpr std::size_t kCachedStyles = 4096;
  // Points into formatsById or holds null for an index not resolved yet; it grows only as far as
  // the highest cached index seen.
  std::vector<const NumberFormat*> formatOfIndex;
  // Keeps a scratch buffer between calls, so one renderer must not serve two threads at once.
  DateTimeFormat dateTimes;
};

// An index that names no entry of the table (a missing or unreadable shared-strings part)
// shows as an empty cell: the number is a position in a table we do not have, not a value.
void CellRenderer::Impl::resolveSharedString(std::string_view text, CellText& data) const {
  std::optional<long> index = parseInteger(text);
  if (index && *index >= 0 && static_cast<std::size_t>(*index) < sharedStrings.size()) {
    std::string_view entry = sharedStrings[static_cast<std::size_t>(*index)];
    // A large table is read out of order and the entry is first touched when the row is
    // written: fetching it now overlaps the cache miss with the rest of the row.
    if (!entry.empty()) {
      __builtin_prefetch(entry.data());
      __builtin_prefetch(&entry.back());
    }
    data.refer(entry);
  } else {
    data.clear();
  }
}

const NumberFormat& CellRenderer::Impl::formatOfStyle(std::string_view sAttr) {
  std::optional<long> index = parseInteger(sAttr);
  if (!index && !isIntegerText(sAttr))
    throw DataError("style index \"" + shownInMessage(sAttr) + "\" is not an integer");
  // Negative indexes and those beyond the table (even beyond a long) name no cell format.
  if (!index || *index < 0 || static_cast<std::size_t>(*index) >= styles.cellXfs.size())
    return general;
  auto position = static_cast<std::size_t>(*index);
  if (position < formatOfIndex.size() && formatOfIndex[position]) return *formatOfIndex[position];
  const NumberFormat& format = formatOfId(styles.cellXfs[position]);
  if (position < kCachedStyles) {
    if (position >= formatOfIndex.size()) formatOfIndex.resize(position + 1);
    formatOfIndex[position] = &format;  // map nodes never move
  }
  return format;
}

const NumberFormat& CellRenderer::Impl::formatOfId(std::optional<long> id) {
  if (!id) return general;
  auto found = formatsById->find(*id);
  if (found == formatsById->end())
    found = formatsById->emplace(*id, NumberFormat(codeOfFormat(id))).first;
  return found->second;
}

std::string_view CellRenderer::Impl::codeOfFormat(std::optional<long> formatId) const {
  if (!formatId) return "general";
  auto custom = styles.numFmts.find(*formatId);
  std::string_view code = custom != styles.numFmts.end()
                              ? custom->second
                              : standardFormat(*formatId).value_or("general");
  if (code.empty()) throw XlsxValueError("unknown format  at " + std::to_string(*formatId));
  return code;
}

// The value of a number text, by the shortcut where it applies; throws XlsxValueError for
// any other text.
double CellRenderer::Impl::number(std::string_view text, const ShortDecimal* shortcut) {
  if (shortcut) return shortcut->value();
  std::optional<double> value = parseNumber(text);
  if (!value) invalidNumber();
  return *value;
}

// The moment of a serial text: by integers where they give it, without a double.
std::optional<DateTime> CellRenderer::Impl::momentOf(std::string_view text,
                                                     const ShortDecimal* shortcut) const {
  if (shortcut)
    if (std::optional<std::int64_t> offset = DateTimeFormat::shortSerialOffset(*shortcut))
      return DateTimeFormat::fromOffset(*offset, date1904);
  return DateTimeFormat::fromSerial(number(text, shortcut), date1904);
}

void CellRenderer::Impl::renderDate(const CellRenderer& options, std::string_view text,
                                    const ShortDecimal* shortcut, const NumberFormat& format,
                                    std::string& data) {
  std::optional<DateTime> moment = momentOf(text, shortcut);
  if (!moment) invalidNumber();
  if (options.dateformat && !options.dateformat->empty()) {
    dateTimes.format(*options.dateformat, *moment, data);
  } else {
    format.checkRenderable();
    dateTimes.format(format.dateTemplate(), *moment, data);
    trimWhiteSpace(data);
  }
}

void CellRenderer::Impl::renderTime(const CellRenderer& options, std::string_view text,
                                    const ShortDecimal* shortcut, std::string& data) {
  std::optional<DateTime> moment = DateTimeFormat::timeOfDay(number(text, shortcut));
  if (!moment) invalidNumber();
  dateTimes.format(options.timeformat, *moment, data);
}

void CellRenderer::Impl::renderNumber(const CellRenderer& options, std::string_view text,
                                      const ShortDecimal* shortcut, const NumberFormat& format,
                                      std::string& data) {
  const bool useTemplate = options.floatformat && !options.floatformat->empty();
  if (shortcut && shortcut->plainInteger && !useTemplate) return renderPlainInteger(format, data);
  renderFloat(options.floatformat, text, number(text, shortcut), format, data);
}

CellRenderer::CellRenderer(const SharedStrings& sharedStrings, const Styles& styles, bool date1904,
                           ParsePath path, std::shared_ptr<NumberFormatCache> formats)
    : impl_(std::make_unique<Impl>(sharedStrings, styles, date1904, path, std::move(formats))) {}

CellRenderer::~CellRenderer() = default;

void CellRenderer::render(std::string_view text, std::optional<std::string_view> colType,
                          std::optional<std::string_view> sAttr, CellText& shown) {
  if (equalsLiteral(colType, "s")) return impl_->resolveSharedString(text, shown);
  shown.assign(text);
  std::string& data = shown.owned();
  if (equalsLiteral(colType, "b")) return spellBoolean(text, data);
  if (isStoredTextType(colType)) return;

  const NumberFormat* format = &impl_->general;
  FormatType type = FormatType::float_;
  if (sAttr && !sAttr->empty()) {
    format = &impl_->formatOfStyle(*sAttr);
    type = format->classify(text, scifloat, impl_->path);
    if (type == FormatType::date && dateformat == "float") type = FormatType::float_;
  } else if (colType != "n") {
    return;
  }
  if (!hasRendering(type) || std::find(ignore_formats.begin(), ignore_formats.end(),
                                       formatTypeName(type)) != ignore_formats.end())
    return;

  std::optional<ShortDecimal> read =
      impl_->path == ParsePath::plain ? readShortDecimal(text) : std::nullopt;
  const ShortDecimal* shortcut = read ? &*read : nullptr;
  switch (type) {
    case FormatType::date:
      return impl_->renderDate(*this, text, shortcut, *format, data);
    case FormatType::time:
      return impl_->renderTime(*this, text, shortcut, data);
    default:
      return Impl::renderNumber(*this, text, shortcut, *format, data);
  }
}

}  // namespace gridwain
