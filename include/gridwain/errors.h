// gridwain's failures: one family under `gridwain::Error`, which carries where the
// failure happened. Needs nothing but the standard library, so that every layer of the
// converter can raise them.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace gridwain {

// Where a failure happened, as far as the code it passed through knew; empty fields (and
// a line of 0) are unknown.
struct ErrorContext {
  std::string workbook{};  // the input path, or "<stream>"
  std::string part{};      // the package part, such as xl/worksheets/sheet2.xml
  std::string sheet{};     // the sheet's name
  std::string cell{};      // a cell reference, such as B7
  unsigned long line = 0;  // a position in the part
  unsigned long column = 0;
  std::string unwritten{};  // a file output that the failure kept from being written
};

// The base of every failure gridwain raises: a message, and the context that the
// converter adds as the failure passes. what() joins them in one line, "book.xlsx:
// xl/worksheets/sheet2.xml: line 2, column 27: not well-formed (invalid token)", except
// for the kinds whose message is shown exactly as raised (the XlsxException family and
// the option errors).
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message, ErrorContext context = {})
      : Error(message, std::move(context), Shown::withContext) {}
  const char* what() const noexcept override { return text_.c_str(); }
  const std::string& message() const noexcept { return message_; }
  const ErrorContext& context() const noexcept { return context_; }
  // Fills in the fields that are still unknown.
  void addContext(const ErrorContext& outer) {
    auto fill = [](std::string& field, const std::string& known) {
      if (field.empty()) field = known;
    };
    fill(context_.workbook, outer.workbook);
    fill(context_.part, outer.part);
    fill(context_.sheet, outer.sheet);
    fill(context_.cell, outer.cell);
    fill(context_.unwritten, outer.unwritten);
    if (context_.line == 0) {
      context_.line = outer.line;
      context_.column = outer.column;
    }
    text_ = describe();
  }
  // Why, in words a user can act on, when the message alone does not say.
  const std::string& cause() const noexcept { return cause_; }
  void setCause(std::string cause) { cause_ = std::move(cause); }
  // The line shown after the message: for the kinds shown exactly as raised, the context
  // and the cause ("book.xlsx: no such file"); for the others, the cause. Empty when it
  // would add nothing.
  std::string detail() const {
    if (shown_ == Shown::withContext) return cause_;
    bool located = !context_.part.empty() || !context_.sheet.empty() || !context_.cell.empty();
    if (cause_.empty() && !located) return "";
    return locate(cause_);
  }

 protected:
  enum class Shown { withContext, messageOnly };
  Error(const std::string& message, ErrorContext context, Shown shown)
      : std::runtime_error(message),
        message_(message),
        context_(std::move(context)),
        shown_(shown),
        text_(describe()) {}

 private:
  std::string describe() const {
    return shown_ == Shown::messageOnly ? message_ : locate(message_);
  }

  // The context from the outside in, then `text`, each followed by ": " (the last
  // ": " dropped when `text` is empty).
  std::string locate(const std::string& last) const {
    std::string text;
    auto add = [&text](const std::string& piece) {
      if (!piece.empty()) text += piece + ": ";
    };
    add(context_.workbook);
    add(context_.part);
    if (!context_.sheet.empty()) add("sheet \"" + context_.sheet + "\"");
    if (!context_.cell.empty()) add("cell " + context_.cell);
    if (context_.line != 0)
      add("line " + std::to_string(context_.line) + ", column " + std::to_string(context_.column));
    if (last.empty() && !text.empty()) text.resize(text.size() - 2);
    return text + last;
  }

  std::string message_;
  std::string cause_;
  ErrorContext context_;
  Shown shown_;
  std::string text_;
};

// The error kinds of the converter's interface: each shows its message exactly.
class XlsxException : public Error {
 public:
  explicit XlsxException(const std::string& message, ErrorContext context = {})
      : Error(message, std::move(context), Shown::messageOnly) {}
};
class InvalidXlsxFileException : public XlsxException {
 public:
  using XlsxException::XlsxException;
};
// A sheet asked for that does not exist: a name no sheet bears, or a sheet whose part
// does not open.
class SheetNotFoundException : public XlsxException {
 public:
  using XlsxException::XlsxException;
  // "Sheet 'NAME' not found": the sheet was asked for by a name that no sheet bears.
  static SheetNotFoundException named(const std::string& name) {
    SheetNotFoundException error("Sheet '" + name + "' not found");
    error.requestedByName_ = true;
    return error;
  }
  bool requestedByName() const noexcept { return requestedByName_; }

 private:
  bool requestedByName_ = false;
};
class OutFileAlreadyExistsException : public XlsxException {
 public:
  using XlsxException::XlsxException;
};
class XlsxValueError : public XlsxException {
 public:
  using XlsxException::XlsxException;
  // "Sheet with index N not found or can't be handled": no sheet has the number asked
  // for, which bindings may group with SheetNotFoundException.
  static XlsxValueError noSheetNumbered(int number) {
    XlsxValueError error("Sheet with index " + std::to_string(number) +
                         " not found or can't be handled");
    error.missingSheet_ = true;
    return error;
  }
  bool missingSheet() const noexcept { return missingSheet_; }

 private:
  bool missingSheet_ = false;
};

// The other failures, named by where they arise.
class ZipError : public Error {  // a damaged or unreadable archive member
 public:
  using Error::Error;
};
class XmlError : public Error {  // a part that is not well-formed XML
 public:
  using Error::Error;
};
class DataError : public Error {  // well-formed XML holding unusable values
 public:
  using Error::Error;
};
class OutputError : public Error {  // output that cannot be opened, encoded or written
 public:
  using Error::Error;
};
// A character the output encoding has no representation for; the record holding it was
// not written.
class UnencodableCharacter : public OutputError {
 public:
  UnencodableCharacter(char32_t character, const std::string& message)
      : OutputError(message), character_(character) {}
  char32_t character() const noexcept { return character_; }

 private:
  char32_t character_;
};
// The conversion was asked to stop (ConverterOptions::stop) before it ended.
class ConversionStopped : public Error {
 public:
  using Error::Error;
};
// An input without random access (standard input, a pipe) that cannot be read.
class InputError : public Error {
 public:
  using Error::Error;
};
// A directory of an input tree that cannot be listed or leads back into itself, or an
// entry that is not a file to read (a FIFO, socket or device).
class DirectoryWalkError : public Error {
 public:
  using Error::Error;
};

// Options that cannot be taken: each shows its message exactly.
class OptionError : public Error {
 public:
  explicit OptionError(const std::string& message) : Error(message, {}, Shown::messageOnly) {}
};
// The words of a command line break its rules; the command line adds its usage line.
class UsageError : public OptionError {
 public:
  using OptionError::OptionError;
};
// An option value outside what the option accepts, such as "error: invalid delimiter".
class InvalidOptionValue : public OptionError {
 public:
  using OptionError::OptionError;
};

}  // namespace gridwain
