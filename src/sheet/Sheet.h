#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/ByteSource.h"
#include "package/Relationships.h"
#include "sheet/CellFill.h"
#include "sheet/RowAssembler.h"
#include "sheet/SheetOptions.h"
#include "sheet/render/CellRenderer.h"
#include "xml/FastScanner.h"
#include "xml/XmlAttributes.h"
#include "xml/XmlEventSink.h"

namespace gridwain {

class RecordSink;
class CsvWriter;
class SharedStrings;
class Styles;
class StreamParser;
class Workbook;

// A place between two rows where the conversion can go on: what the lexer and the rows
// before it left.
struct SheetSeam {
  ScanSeam scan;
  RowStart rows;
};

// How a chunk of a sheet's XML ended: with the document, at a seam between rows, or
// elsewhere (neither).
struct ChunkEnd {
  bool documentEnded = false;
  std::optional<SheetSeam> seam;
};

// Streams one worksheet part and writes one CSV record per row as the row ends, holding
// only the current row. Follows the sheet data, its rows and cells through the parser's
// events; the plain lexer takes plain cells whole through the same cell steps.
class Sheet {
 public:
  // `opener` opens the part (read twice when merged ranges or hyperlinks are asked for);
  // `sheetRelationships` are the sheet's own; `formats`, if given, the number formats this
  // thread's sheets before it built (its chunks on another thread build their own).
  Sheet(const Workbook& workbook, const SharedStrings& sharedStrings, const Styles& styles,
        ByteSourceOpener opener, Relationships sheetRelationships, const SheetOptions& sheetOptions,
        std::shared_ptr<NumberFormatCache> formats = nullptr);
  ~Sheet();
  Sheet(const Sheet&) = delete;
  Sheet& operator=(const Sheet&) = delete;

  void close();
  void toCsv(RecordSink& records);
  // The chunks of rows the last toCsv() converted apart and joined; 0 on one thread.
  std::size_t chunksJoined() const { return joinedChunks; }

  // Another sheet of the same tables, options and kept blocks of merged ranges and
  // hyperlinks, without a part of its own, for converting chunks of this one's rows.
  std::unique_ptr<Sheet> twin() const;
  // Streams the rows of `source`, from the part's start or from `seam` on.
  void streamRows(RecordSink& records, const ByteSource& source, const SheetSeam* seam);
  // The rows of one chunk of the part, from its start or from `seam` on, on the plain
  // lexer alone; `gapJoin` as RowAssembler takes it.
  ChunkEnd convertChunk(RecordSink& records, std::string_view xml, const SheetSeam* seam,
                        GapJoin gapJoin);
  // After convertChunk: whether its merged-cell fill needed no anchor text of the rows
  // before the chunk, and the anchor texts it recorded.
  bool chunkSelfContained() const { return fill.chunkSelfContained(); }
  MergedCells::Anchors chunkAnchors() const { return fill.chunkAnchors(); }
  // Takes the anchor texts of a chunk joined, so that rows after it fill as on one thread.
  void adoptChunkAnchors(const MergedCells::Anchors& anchors) { fill.adoptAnchors(anchors); }
  // Whether a chunk had better start with `bytes`, the part right after a row.
  bool mayStartChunk(std::string_view bytes) { return fill.mayStartChunk(bytes); }

  void handleCharData(std::string_view text);
  void handleStartElement(std::string_view name, const XmlAttributes& attrs);
  void handleEndElement(std::string_view name);
  // The plain lexer's content reader: a plain cell ("<c r=.. s=.. t=..><v>..</v></c>").
  std::size_t measureElement(std::string_view bytes);
  void takeElement();

 private:
  // A plain cell as measureElement found it: views into the lexer's buffer.
  struct PlainCell {
    static constexpr std::size_t kMaxAttributes = 8;
    std::array<XmlAttribute, kMaxAttributes> attributes;
    std::size_t count = 0;
    bool hasValue = false;
    std::string_view value;
  };
  std::size_t plainCellTagEnd(std::string_view bytes);
  void renderValue(std::string_view text);
  void settleValue();
  void clearValue();  // the text collected, for a new value
  void cellStart(const XmlAttributes& attrs, bool copyAttributes = true);
  void valueStart();
  void rowStart(const XmlAttributes& attrs);
  void dimensionCount(const XmlAttributes& attrs);
  void cellEnd();
  void rowEnd();
  std::string currentCellReference() const;
  // Runs `step` of the current cell, naming the cell in its failure.
  template <class Step>
  void forCurrentCell(Step&& step);
  void startRows(RecordSink& records, const SheetSeam* seam, GapJoin gapJoin);
  bool splits(const CsvWriter* writer) const;
  bool atRowSeam() const { return inSheet && !inRow && !inCell && !inCellValue; }

  const Workbook& book;
  const SharedStrings& strings;
  const Styles& styleTable;
  ByteSourceOpener filehandle;
  Relationships relationships;
  SheetOptions options;
  CellRenderer renderer;
  CellFill fill;
  std::unique_ptr<StreamParser> parser;
  std::optional<RowAssembler> rows;

  bool inSheet = false;
  bool inRow = false;
  bool inCell = false;
  bool inCellValue = false;
  bool valuePending = false;  // text collected since the value was last rendered
  std::string colNum;
  std::int64_t colNumber = 0;  // of colNum
  long colIndex = 0;
  bool rowAscii = true;  // whether the row's "r" is ASCII
  // The cell's "r", "t" and "s": views into the lexer's buffer for a cell it takes whole
  // (valid until the cell ends), else into the copies, since the general parser's
  // attributes end with the start tag's event.
  std::optional<std::string_view> cellReference, cellType, cellStyle;
  std::string cellId, typeCopy, styleCopy;
  CellText data;
  std::string collectedString;
  // The bytes rendered of the value since it was cleared, bounded by kMaxValueRenderBytes.
  std::size_t renderedOfValue = 0;
  static constexpr std::size_t kMaxValueRenderBytes = std::size_t{128} << 20;
  PlainCell plainCell;
  std::size_t joinedChunks = 0;
};

}  // namespace gridwain
