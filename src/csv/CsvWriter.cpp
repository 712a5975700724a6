#include "csv/CsvWriter.h"

#include <cstring>

#include "base/Text.h"
#include "base/Utf8.h"

namespace gridwain {

CsvWriter::CsvWriter(OutputSink& sink, std::string delimiter, Quoting quoting,
                     std::string lineterminator, ProgressReport progress, std::stop_token stop)
    : sink_(sink),
      delimiter_(std::move(delimiter)),
      quoting_(quoting),
      lineterminator_(std::move(lineterminator)),
      progress_(std::move(progress)),
      stop_(std::move(stop)) {
  // One well-formed UTF-8 character: a stray byte would leave the output ill-formed.
  if (delimiter_.empty() || utf8SequenceLength(delimiter_) != delimiter_.size())
    throw OutputError("the delimiter must be exactly one character");
  switch (quoting_) {
    case Quoting::minimal:
    case Quoting::all:
    case Quoting::nonnumeric:
    case Quoting::none:
      break;
    default:
      throw OutputError("unknown quoting mode");
  }
  special_['"'] = true;
  // Bytes of the delimiter and of the line terminator; a byte of a multi-byte character
  // is confirmed by comparing whole characters in needsQuotes.
  for (char c : delimiter_)
    special_[static_cast<unsigned char>(c)] = true;
  for (char c : lineterminator_)
    special_[static_cast<unsigned char>(c)] = true;
  std::string distinct;
  for (int c = 0; c < 256; ++c)
    if (special_[static_cast<std::size_t>(c)]) distinct += static_cast<char>(c);
  if (distinct.size() <= 4) {
    std::array<unsigned char, 4> slots{};
    for (std::size_t i = 0; i < slots.size(); ++i)
      slots[i] = static_cast<unsigned char>(distinct[i % distinct.size()]);
    fewSpecials_ = slots;
  }
}

namespace {

// Whether any of the eight bytes of `word` is one of `specials`.
bool wordHasAny(std::uint64_t word, const std::array<unsigned char, 4>& specials) {
  return wordHasByte(word, specials[0]) || wordHasByte(word, specials[1]) ||
         wordHasByte(word, specials[2]) || wordHasByte(word, specials[3]);
}

// The whole character that holds byte `i` of `text`.
std::string_view characterAround(std::string_view text, std::size_t i) {
  std::size_t start = i;
  while (start > 0 && isContinuationByte(text[start]))
    --start;
  std::size_t end = i + 1;
  while (end < text.size() && isContinuationByte(text[end]))
    ++end;
  return text.substr(start, end - start);
}

}  // namespace

bool CsvWriter::needsQuotes(std::string_view field) const {
  std::size_t i = 0;
  if (fewSpecials_)
    while (field.size() - i >= 8 && !wordHasAny(loadWord(field.data() + i), *fewSpecials_))
      i += 8;
  for (; i < field.size(); ++i) {
    auto c = static_cast<unsigned char>(field[i]);
    if (special_[c] && (c < 0x80 || isSpecialCharacter(characterAround(field, i)))) return true;
  }
  return false;
}

// A byte of a multi-byte character is special only as a byte of the delimiter or of a
// character of the line terminator: the whole characters decide.
bool CsvWriter::isSpecialCharacter(std::string_view character) const {
  if (character == delimiter_) return true;
  for (std::size_t p = 0; p < lineterminator_.size();) {
    std::string_view own = characterAround(lineterminator_, p);
    if (character == own) return true;
    p += own.size();
  }
  return false;
}

// Copies a field straight into the output, checked a word at a time as it goes, when it
// holds none of the special bytes: nearly every field is read once instead of twice.
// False, with nothing written, at the first special byte or when the buffer lacks room.
bool CsvWriter::copyPlain(std::string_view field) {
  char* out = sink_.room(field.size());
  if (!out || !fewSpecials_) return false;
  const char* in = field.data();
  std::size_t i = 0;
  for (; field.size() - i >= 8; i += 8) {
    std::uint64_t word = loadWord(in + i);
    if (wordHasAny(word, *fewSpecials_)) return false;
    std::memcpy(out + i, &word, sizeof word);
  }
  for (; i < field.size(); ++i) {
    if (special_[static_cast<unsigned char>(in[i])]) return false;
    out[i] = in[i];
  }
  sink_.commit(field.size());
  return true;
}

void CsvWriter::writeField(std::string_view field) {
  if (quoting_ == Quoting::minimal) {
    if (copyPlain(field)) return;
    if (!needsQuotes(field)) return sink_.write(field);
  } else if (quoting_ == Quoting::none) {
    return sink_.write(field);
  }
  writeQuoted(field);
}

// Doubles each inner quote by writing up to and including it, then one more: a"b goes out as
// "a""b".
void CsvWriter::writeQuoted(std::string_view field) {
  sink_.put('"');
  for (std::size_t quote; (quote = field.find('"')) != std::string_view::npos;) {
    sink_.write(field.substr(0, quote + 1));
    sink_.put('"');
    field.remove_prefix(quote + 1);
  }
  sink_.write(field);
  sink_.put('"');
}

// Nearly every delimiter is one byte: put it without a copy call per field.
void CsvWriter::writeDelimiter() {
  if (delimiter_.size() == 1)
    sink_.put(delimiter_[0]);
  else
    sink_.write(delimiter_);
}

void CsvWriter::writeRecord(const std::vector<std::string_view>& fields) {
  if (fields.size() == 1 && fields[0].empty()) {
    if (quoting_ == Quoting::none)
      throw OutputError("a record of one empty field cannot be written without quoting");
    sink_.write("\"\"");
    endRecord();
    return;
  }
  if (quoting_ == Quoting::none) {
    for (std::string_view field : fields)
      if (needsQuotes(field))
        throw OutputError("the field '" + std::string(field) +
                          "' needs quoting, which the quoting mode none forbids");
  }
  bool first = true;
  for (std::string_view field : fields) {
    if (!first) writeDelimiter();
    first = false;
    writeField(field);
  }
  endRecord();
}

void CsvWriter::endRecord() {
  sink_.write(lineterminator_);
  sink_.endRecord();
  if (++records_ % kProgressInterval != 0) return;
  throwIfStopped(stop_);
  if (progress_) progress_(records_, sink_.textBytes());
}

}  // namespace gridwain
