// The plain lexer against the general parser, shared by the unit tests and the fuzz
// targets: each input is read once on each path, and the two outcomes (the events, the
// records or the table, then the failure's message if any) must be equal.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "base/ByteSource.h"
#include "csv/CsvWriter.h"
#include "csv/OutputSink.h"
#include "gridwain/gridwain.h"
#include "package/Relationships.h"
#include "package/Workbook.h"
#include "sheet/Sheet.h"
#include "support/XmlEvents.h"
#include "tables/SharedStrings.h"
#include "tables/Styles.h"
#include "xml/FastScanner.h"
#include "xml/StreamParser.h"

namespace gridwain::test {

// The outcome of both paths for one input.
struct PathOutcomes {
  std::string plain;
  std::string general;
  bool equal() const { return plain == general; }
};

// `read(ParsePath)` gives the outcome of one path.
template <class Read>
PathOutcomes onBothPaths(Read&& read) {
  return {read(ParsePath::plain), read(ParsePath::general)};
}

// What `run` wrote to `out`, then the failure that ended it, if any: its message, but
// for malformed XML only the fact. Expat names the fault it meets by where its reads
// happen to end ("junk after document element" or "invalid token" for the same bytes),
// and the two paths end their reads in different places.
template <class Run>
std::string outcomeOf(std::string& out, Run&& run) {
  try {
    run();
  } catch (const XmlError&) {
    out += "\nfailure: not well-formed";
  } catch (const Error& failure) {
    out += "\nfailure: ";
    out += failure.what();
  }
  return out;
}

// The events of a document, one a line, read in pieces of `piece` bytes.
inline std::string eventsOutcome(const std::string& xml, ParsePath path,
                                 std::size_t piece = 1 << 20) {
  EventRecorder recorder;
  std::string out;
  outcomeOf(out, [&] { StreamParser(XmlEventSink::of(recorder)).parse(pieces(xml, piece), path); });
  std::string events;
  for (const std::string& event : recorder.events)
    events += event + "\n";
  return events + out;
}

// Whether the plain lexer reads the whole document without handing it over.
inline bool scannerFinishes(const std::string& xml, std::size_t piece = 1 << 20) {
  EventRecorder recorder;
  return FastScanner(XmlEventSink::of(recorder)).scan(pieces(xml, piece));
}

// A text output that fails once it has taken `limit` bytes, so that an input whose
// output grows without end (long row gaps, wide padding) ends in an OutputError.
class CappedText : public std::ostream {
 public:
  explicit CappedText(std::size_t limit) : std::ostream(&buffer_), buffer_(limit) {}
  const std::string& text() const { return buffer_.text; }

 private:
  struct Buffer : std::streambuf {
    explicit Buffer(std::size_t limit) : limit(limit) {}
    std::streamsize xsputn(const char* bytes, std::streamsize count) override {
      auto taken = std::min(count, static_cast<std::streamsize>(limit - text.size()));
      text.append(bytes, static_cast<std::size_t>(taken));
      return taken;
    }
    int_type overflow(int_type c) override {
      if (text.size() == limit) return traits_type::eof();
      text += static_cast<char>(c);
      return c;
    }
    std::size_t limit;
    std::string text;
  };
  Buffer buffer_;
};

struct SheetTables {
  Workbook workbook;
  SharedStrings strings;
  Styles styles;
  Relationships relationships;
};

// The records of a worksheet part ("|" between fields), then its failure if any.
inline std::string sheetOutcome(const SheetTables& tables, const std::string& part,
                                SheetOptions options, ParsePath path, std::size_t limit = 1 << 20) {
  options.path = path;
  CappedText text(limit);
  std::string out;
  outcomeOf(out, [&] {
    OutputSink sink(text);
    CsvWriter writer(sink, "|", Quoting::minimal, "\n");
    Sheet sheet(
        tables.workbook, tables.strings, tables.styles, [&part] { return textSource(part); },
        tables.relationships, options);
    sheet.toCsv(writer);
    sheet.close();
    sink.close();
  });
  return text.text() + out;
}

// A sheet converted in chunks of `chunkBytes` (1: cut after every row), against the same
// sheet on one thread: the records and the failure, its message exact, must be equal.
struct ChunkOutcomes {
  std::string seamed;
  std::string whole;
  std::size_t chunks = 0;  // joined in the seamed run: 0 means it never left one thread
  bool equal() const { return seamed == whole; }
};

inline ChunkOutcomes chunkOutcomes(const SheetTables& tables, const std::string& part,
                                   SheetOptions options, std::size_t limit = 1 << 20,
                                   std::size_t chunkBytes = 1) {
  ChunkOutcomes outcomes;
  std::size_t unused = 0;
  for (bool seamed : {true, false}) {
    options.chunkBytes = seamed ? chunkBytes : 0;
    CappedText text(limit);
    std::string out;
    try {
      OutputSink sink(text);
      CsvWriter writer(sink, "|", Quoting::minimal, "\n");
      Sheet sheet(
          tables.workbook, tables.strings, tables.styles, [&part] { return textSource(part); },
          tables.relationships, options);
      struct Close {
        Sheet& sheet;
        ~Close() { sheet.close(); }
      } close{sheet};
      struct Count {
        Sheet& sheet;
        std::size_t& chunks;
        ~Count() { chunks = sheet.chunksJoined(); }
      } count{sheet, seamed ? outcomes.chunks : unused};
      sheet.toCsv(writer);
      sink.close();
    } catch (const Error& failure) {
      out = "\nfailure: " + std::string(failure.what());
    }
    (seamed ? outcomes.seamed : outcomes.whole) = text.text() + out;
  }
  return outcomes;
}

// A workbook converted (every sheet, to one stream) with chunks cut after every row,
// against the same conversion on one thread: output then failure, as a text. The cut is
// forced through the conversion's test switch, GRIDWAIN_TEST_CHUNK_BYTES.
struct WorkbookChunkOutcomes {
  std::string seamed;
  std::string whole;
  bool equal() const { return seamed == whole; }
};

inline WorkbookChunkOutcomes workbookChunkOutcomes(const std::string& path,
                                                   const ConverterOptions& options) {
  auto convert = [&](const char* chunkBytes) {
    setenv("GRIDWAIN_TEST_CHUNK_BYTES", chunkBytes, 1);
    std::ostringstream out;
    std::string failure;
    try {
      Gridwain book(path, options);
      book.convert(out, 0);
    } catch (const Error& error) {
      failure = "\nfailure: " + std::string(error.what());
    }
    unsetenv("GRIDWAIN_TEST_CHUNK_BYTES");
    return out.str() + failure;
  };
  return {convert("1"), convert("0")};
}

// The entries of a shared-strings part, one a line, then its failure if any.
inline std::string sharedStringsOutcome(const std::string& part, ParsePath path) {
  SharedStrings strings;
  std::string out;
  outcomeOf(out, [&] { strings.parse(textSource(part), path); });
  std::string entries;
  for (std::size_t i = 0; i < strings.size(); ++i) {
    entries += strings[i];
    entries += '\n';
  }
  return entries + out;
}

}  // namespace gridwain::test
