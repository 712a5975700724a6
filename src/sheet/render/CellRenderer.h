#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sheet/render/CellText.h"
#include "xml/XmlEventSink.h"

namespace gridwain {

class SharedStrings;
class Styles;

// Turns the raw text of a cell's value element into the text the cell shows:
// shared strings resolved, booleans spelled out, numbers rendered by their format.
class NumberFormat;
// A workbook's number formats by format id, built as cells first name them. The sheets that
// one thread converts in turn may share one, so that the codes, which may be megabytes, are
// read once a workbook instead of once a sheet.
using NumberFormatCache = std::unordered_map<long, NumberFormat>;

class CellRenderer {
 public:
  // The general path takes none of the shortcuts for common texts (see ParsePath).
  // `formats`: shared with the renderers of the sheets before, on this thread alone; none
  // gives the renderer its own.
  CellRenderer(const SharedStrings& sharedStrings, const Styles& styles, bool date1904,
               ParsePath path = ParsePath::plain,
               std::shared_ptr<NumberFormatCache> formats = nullptr);
  ~CellRenderer();
  CellRenderer(const CellRenderer&) = delete;
  CellRenderer& operator=(const CellRenderer&) = delete;

  // Sets `shown` from the whole text collected so far for the value element: a shared
  // string as a view into the table. Throws XlsxValueError for values the format cannot
  // render.
  void render(std::string_view text, std::optional<std::string_view> colType,
              std::optional<std::string_view> sAttr, CellText& shown);

  // The sheet's rendering options.
  std::optional<std::string> dateformat;  // "float" renders dates as numbers
  std::string timeformat = "%H:%M";
  std::optional<std::string> floatformat;
  bool scifloat = false;
  std::vector<std::string> ignore_formats;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace gridwain
