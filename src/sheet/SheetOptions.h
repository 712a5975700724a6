#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "xml/XmlEventSink.h"

namespace gridwain {

// How one sheet is converted, fixed when its Sheet is constructed.
struct SheetOptions {
  // Rendering of values (see CellRenderer).
  std::optional<std::string> dateformat;
  std::string timeformat = "%H:%M";
  std::optional<std::string> floatformat;
  bool scifloat = false;
  std::vector<std::string> ignoreFormats;
  // Row assembly.
  bool skipEmptyLines = false;
  bool skipTrailingColumns = false;
  // Cell fill: copies of merged ranges' anchor texts, anchor markup around linked cells.
  bool mergeCells = false;
  bool hyperlinks = false;
  // Escapes the line-break references of the values, when the fill reads the part first.
  bool escapeStrings = false;
  ParsePath path = ParsePath::plain;
  // Rows in chunks of about this many bytes of XML, converted on two threads; 0 keeps
  // the sheet on one.
  std::size_t chunkBytes = 0;
};

}  // namespace gridwain
