#include <string>

#include "gridwain/gridwain.h"

namespace gridwain {

namespace {

void fillUnknown(FailureContext& inner, const FailureContext& outer) {
  auto fill = [](std::string& field, const std::string& known) {
    if (field.empty()) field = known;
  };
  fill(inner.workbook, outer.workbook);
  fill(inner.part, outer.part);
  fill(inner.sheet, outer.sheet);
  fill(inner.cell, outer.cell);
  fill(inner.unwritten, outer.unwritten);
  if (inner.line == 0) {
    inner.line = outer.line;
    inner.column = outer.column;
  }
}

// The context as one line, from the outside in: "book.xlsx: xl/worksheets/sheet2.xml:
// sheet "Data": cell B7: " followed by `message` (without the last ": " when it is empty).
std::string describeFailure(const FailureContext& where, const std::string& message) {
  std::string text;
  auto add = [&text](const std::string& piece) {
    if (!piece.empty()) text += piece + ": ";
  };
  add(where.workbook);
  add(where.part);
  if (!where.sheet.empty()) add("sheet \"" + where.sheet + "\"");
  if (!where.cell.empty()) add("cell " + where.cell);
  if (where.line != 0)
    add("line " + std::to_string(where.line) + ", column " + std::to_string(where.column));
  if (message.empty() && !text.empty()) text.resize(text.size() - 2);
  return text + message;
}

}  // namespace

Failure::Failure(const std::string& message, FailureContext context)
    : std::runtime_error(message),
      message_(message),
      context_(std::move(context)),
      text_(describeFailure(context_, message_)) {}

void Failure::addContext(const FailureContext& outer) {
  fillUnknown(context_, outer);
  text_ = describeFailure(context_, message_);
}

XlsxException::XlsxException(const std::string& message, std::string cause)
    : std::runtime_error(message), cause_(std::move(cause)) {}

void XlsxException::addContext(const FailureContext& outer) {
  fillUnknown(context_, outer);
}

std::string XlsxException::detail() const {
  // The workbook alone says nothing the message and the run do not.
  if (cause_.empty() && context_.part.empty() && context_.sheet.empty() && context_.cell.empty())
    return "";
  return describeFailure(context_, cause_);
}

}  // namespace gridwain
